import QtQuick
import QtTest
import MarlPdf.Ui

// The index progress panel over the window's index state: placement and
// presence, the header's percentage and OCR button, the stage rows per
// phase, the meaning row, the rail's marker and the press blocker. The
// counts are AppWindowApi's; the window's derived values are given as the
// window would bind them.
TestCase {
    id: test_case

    property int results_presses: 0
    property var ocr_requests: []

    when: windowShown
    visible: true
    width: 520
    height: 800

    // The results list under the panel.
    MouseArea {
        id: results

        anchors.fill: parent
        onPressed: test_case.results_presses += 1
    }

    Component {
        id: panel_component

        IndexProgressPanel {
            width: 520
            height: 800
        }
    }

    function record_ocr(on: bool) {
        ocr_requests.push(on);
    }

    function init() {
        results_presses = 0;
        ocr_requests = [];
        AppWindowApi.toggle_ocr.connect(record_ocr);
    }

    function cleanup() {
        AppWindowApi.toggle_ocr.disconnect(record_ocr);
        const api = AppWindowApi;
        api.scanning = false;
        api.indexer_busy = false;
        api.reading_text = false;
        api.scan_folders_searched = 0;
        api.scan_pdfs_found = 0;
        api.indexed_file_count = 0;
        api.text_file_count = 0;
        api.scanned_file_count = 0;
        api.read_text_done = 0;
        api.read_text_total = 0;
        api.index_current_file = "";
        api.index_detail_count = 0;
        api.ocr_pages_waiting = 0;
        api.ocr_done_pages = 0;
        api.ocr_pages_total = 0;
        api.ocr_enabled = true;
        api.ocr_notice_dismissed = false;
        api.ocr_consent_visible = false;
        api.semantic_enabled = false;
        api.model_downloading = false;
        api.model_download_progress = 0;
        api.model_status_text = "";
        api.embedding_running = false;
        api.embedding_done = 0;
        api.embedding_total = 0;
        api.indexing_paused_text = "";
        api.ocr_unavailable_text = "";
        Theme.dark = true;
    }

    // A panel over the given window state: `api` values go to AppWindowApi,
    // the rest are the window's derived values.
    function make(api: var, window: var): IndexProgressPanel {
        for (const key in api)
            AppWindowApi[key] = api[key];
        const props = Object.assign({ expanded: true }, window);
        const panel = createTemporaryObject(panel_component, test_case, props);
        waitForRendering(panel);
        return panel;
    }

    function row(panel: IndexProgressPanel, name: string): StageRow {
        return findChild(panel, name) as StageRow;
    }

    function test_placement() {
        const panel = make({ reading_text: true, read_text_total: 40 }, { expanded: false });
        const card = panel.card;
        const h = card.height;
        compare(card.y, 800 - 70 - h + 16, "hidden: 16 px low");
        compare(card.opacity, 0);
        verify(!card.visible, "not drawn");
        compare(card.width, 520);
        mousePress(test_case, 100, 800 - 70 - h / 2);
        mouseRelease(test_case, 100, 800 - 70 - h / 2);
        compare(results_presses, 1, "a hidden panel lets presses through");

        panel.expanded = true;
        tryCompare(card, "opacity", 1, 1000);
        tryCompare(card, "y", 800 - 70 - h, 1000);
        mousePress(test_case, 100, card.y + h - 4);
        mouseRelease(test_case, 100, card.y + h - 4);
        compare(results_presses, 1, "a shown panel takes presses on its empty parts");
        compare(card.height, 14 + findChild(panel, "title").height + 8 + 3 * row(panel, "find_row").height + 10);
    }

    function test_percentage_data() {
        return [
            { tag: "walk", api: { scanning: true }, window: { scan_or_indexer_busy: true, index_progress: -1 }, text: null },
            { tag: "upgrade", api: { indexer_busy: true }, window: { scan_or_indexer_busy: true, index_progress: -1 }, text: null },
            { tag: "ocr paused", api: { ocr_pages_waiting: 4, ocr_enabled: false }, window: { ocr_paused: true, index_progress: 0.3 }, text: null },
            { tag: "zero", api: { reading_text: true }, window: { index_progress: 0 }, text: "0%" },
            { tag: "half", api: { reading_text: true }, window: { index_progress: 0.5 }, text: "50%" },
            { tag: "almost", api: { reading_text: true }, window: { index_progress: 0.999 }, text: "99%" },
            { tag: "all", api: { ocr_pages_waiting: 1 }, window: { ocr_running: true, index_progress: 1 }, text: "100%" },
        ];
    }

    function test_percentage(data) {
        const panel = make(data.api, data.window);
        const part = findChild(panel, "percentage");
        if (data.text === null) {
            verify(part.item === null);
            return;
        }
        compare(part.item.text, data.text);
        compare(part.item.font.family, "Mona Sans Expanded");
        compare(part.item.font.pixelSize, 22);
        compare(part.item.font.weight, Font.Bold);
        verify(Qt.colorEqual(part.item.color, "#f4c152"));
    }

    // The percentage sizes itself: its changes never loop through the loader.
    function test_the_percentage_follows_its_text_without_a_binding_loop() {
        failOnWarning(/Binding loop/);
        const panel = make({ reading_text: true }, { index_progress: 0.05 });
        const part = findChild(panel, "percentage");
        for (const progress of [0.1, 0.55, 0.999, 1, 0.02]) {
            panel.index_progress = progress;
            waitForRendering(panel);
            compare(part.width, Math.ceil(part.item.implicitWidth));
        }
    }

    function test_ocr_button_data() {
        return [
            { tag: "pause", enabled: true, dismissed: false, label: "Pause OCR", kind: ActionButton.Neutral, toggles: [false], consent: false },
            { tag: "turn on asks first", enabled: false, dismissed: false, label: "Turn on OCR", kind: ActionButton.Accent, toggles: [], consent: true },
            { tag: "turn on, asked before", enabled: false, dismissed: true, label: "Turn on OCR", kind: ActionButton.Accent, toggles: [true], consent: false },
        ];
    }

    function test_ocr_button(data) {
        const panel = make({ ocr_pages_waiting: 5, ocr_enabled: data.enabled, ocr_notice_dismissed: data.dismissed }, { ocr_work_pending: true, ocr_running: data.enabled, ocr_paused: !data.enabled });
        const button = findChild(panel, "ocr_button").item as ActionButton;
        compare(button.text, data.label);
        compare(button.kind, data.kind);
        compare(button.height, 30);
        mouseClick(button);
        compare(ocr_requests, data.toggles);
        compare(AppWindowApi.ocr_consent_visible, data.consent);
        compare(button.text, data.label, "the label waits for the setting");
        const header = findChild(panel, "title").parent;
        compare(header.height, 30);
    }

    function test_no_ocr_button_without_scanned_work() {
        const panel = make({ reading_text: true }, { ocr_work_pending: false });
        verify(findChild(panel, "ocr_button").item === null);
    }

    // One row per phase: each stage row's state text, detail, done, bar and
    // dimming.
    function test_phases_data() {
        const base = { scan_pdfs_found: 12, indexed_file_count: 30, scan_folders_searched: 5, text_file_count: 20, scanned_file_count: 3 };
        return [
            { tag: "upgrade", api: Object.assign({ indexer_busy: true }, base), window: { scan_or_indexer_busy: true }, rows: [
                    ["12 found", "5 folders searched", false, false, true],
                    ["Next", "Text becomes searchable right away", false, false, true],
                    ["Last", "Pages without a text layer are read last", false, false, true]] },
            { tag: "walk", api: Object.assign({ scanning: true }, base), window: { scan_or_indexer_busy: true }, rows: [
                    ["12 found", "5 folders searched", false, true, false],
                    ["Next", "Text becomes searchable right away", false, false, true],
                    ["Last", "Pages without a text layer are read last", false, false, true]] },
            { tag: "reading text", api: Object.assign({ reading_text: true, read_text_done: 7, read_text_total: 40, index_current_file: "relay.pdf" }, base), window: { read_text_progress: 7 / 40 }, rows: [
                    ["12 found", "5 folders searched", true, false, false],
                    ["7 of 40", "relay.pdf", false, false, false],
                    ["3 PDFs queued", "Pages without a text layer are read last", false, false, true]] },
            { tag: "ocr on", api: Object.assign({ ocr_pages_waiting: 8, ocr_done_pages: 2, ocr_pages_total: 10, index_current_file: "scan.pdf", index_detail_count: 3 }, base), window: { ocr_running: true, ocr_progress: 0.2 }, rows: [
                    ["12 found", "5 folders searched", true, false, false],
                    ["20 with text", "3 PDFs have no text layer", true, false, false],
                    ["2 of 10 pages", "scan.pdf, page 3", false, false, false]] },
            { tag: "ocr paused", api: Object.assign({ ocr_pages_waiting: 8, ocr_done_pages: 2, ocr_pages_total: 10, ocr_enabled: false }, base), window: { ocr_paused: true, ocr_progress: 0.2 }, rows: [
                    ["12 found", "5 folders searched", true, false, false],
                    ["20 with text", "3 PDFs have no text layer", true, false, false],
                    ["Paused", "8 pages are waiting for OCR", false, false, false]] },
            // The name of the last file the text stage read is no page of OCR.
            { tag: "ocr on, before its first page", api: Object.assign({ ocr_pages_waiting: 8, ocr_done_pages: 2, ocr_pages_total: 10, index_current_file: "dtk-bibliography.pdf", index_detail_count: 0 }, base), window: { ocr_running: true, ocr_progress: 0.2 }, rows: [
                    ["12 found", "5 folders searched", true, false, false],
                    ["20 with text", "3 PDFs have no text layer", true, false, false],
                    ["2 of 10 pages", "Pages without a text layer are read last", false, false, false]] },
            // The disk ran full while text was read: the stage ended short
            // and waits, as OCR does; neither reads as done or at work.
            { tag: "indexing paused", api: Object.assign({ indexing_paused_text: "Indexing is paused because the disk is full.", read_text_done: 5, read_text_total: 23, ocr_pages_waiting: 8, ocr_pages_total: 8 }, base), window: { ocr_running: true, read_text_progress: 5 / 23 }, rows: [
                    ["12 found", "5 folders searched", true, false, false],
                    ["Paused", "Waits until the index can be written", false, false, false],
                    ["Paused", "8 pages are waiting for OCR", false, false, false]] },
            { tag: "nothing left", api: base, window: {}, rows: [
                    ["12 found", "5 folders searched", true, false, false],
                    ["20 with text", "3 PDFs have no text layer", true, false, false],
                    ["Last", "Pages without a text layer are read last", false, false, false]] },
        ];
    }

    function test_phases(data) {
        const panel = make(data.api, data.window);
        const names = ["find_row", "read_row", "ocr_row"];
        for (let i = 0; i < 3; ++i) {
            const r = row(panel, names[i]);
            const [state, detail, done, sliding, waiting] = data.rows[i];
            compare(r.state_text, state, names[i] + " state");
            compare(r.detail, detail, names[i] + " detail");
            compare(r.done, done, names[i] + " done");
            compare(r.indeterminate, sliding, names[i] + " sliding");
            compare(r.waiting, waiting, names[i] + " waiting");
        }
        const ocr = row(panel, "ocr_row");
        fuzzyCompare(ocr.progress, data.window.ocr_progress ?? 0, 0.0001, "row 3's bar: the OCR fraction while OCR runs or waits");
        if (AppWindowApi.indexing_paused_text !== "")
            verify(!findChild(panel, "percentage").active, "no percentage while nothing moves");
        compare(row(panel, "read_row").progress, data.window.read_text_progress ?? 0);
    }

    function test_meaning_row_data() {
        return [
            { tag: "nothing yet", api: {}, state: "Next", detail: "Pages are read for meaning after their text", done: false, progress: 0 },
            { tag: "download outranks embedding", api: { model_downloading: true, model_download_progress: 0.25, model_status_text: "Downloading model (12 MB of 45 MB)", embedding_running: true, embedding_done: 1, embedding_total: 4 }, state: "Downloading model", detail: "Downloading model (12 MB of 45 MB)", done: false, progress: 0.25 },
            { tag: "embedding", api: { embedding_running: true, embedding_done: 12, embedding_total: 40 }, window: { embedding_progress: 0.3 }, state: "12 of 40 pages", detail: "Pages are read for meaning after their text", done: false, progress: 0.3 },
            { tag: "all embedded", api: { embedding_done: 40, embedding_total: 40 }, window: { embedding_progress: 1 }, state: "Done", detail: "Pages are read for meaning after their text", done: true, progress: 1 },
            { tag: "a new walk dims a done row", api: { embedding_done: 40, embedding_total: 40, scanning: true }, window: { embedding_progress: 1, scan_or_indexer_busy: true }, state: "Done", detail: "Pages are read for meaning after their text", done: true, progress: 1, waiting: true },
        ];
    }

    function test_meaning_row(data) {
        const panel = make(Object.assign({ semantic_enabled: true }, data.api), data.window ?? {});
        const r = findChild(panel, "meaning_row").item as StageRow;
        compare(r.title, "Read for meaning");
        compare(r.state_text, data.state);
        compare(r.detail, data.detail);
        compare(r.done, data.done);
        fuzzyCompare(r.progress, data.progress, 0.0001);
        compare(r.indeterminate, false);
        compare(r.waiting, data.waiting === true);
    }

    function test_meaning_row_grows_the_panel_upward() {
        const panel = make({ reading_text: true }, {});
        verify(findChild(panel, "meaning_row").item === null);
        const before = panel.card.height;
        const bottom = panel.card.y + panel.card.height;
        AppWindowApi.semantic_enabled = true;
        const added = findChild(panel, "meaning_row").item;
        verify(added !== null);
        tryCompare(panel.card, "height", before + added.height, 1000);
        tryCompare(panel.card, "y", bottom - panel.card.height, 1000);
        compare(added.height, row(panel, "find_row").height);
        compare(panel.rail.height, 4 * added.height, "the rail spans the four rows");
        compare(panel.rail.children.length, 4, "three segments and the marker");
    }

    function test_a_pause_shows_under_the_header_and_goes_on_resume() {
        const panel = make({ ocr_pages_waiting: 50, ocr_pages_total: 50 }, { ocr_running: true, ocr_work_pending: true });
        const notice = findChild(panel, "pause_notice");
        verify(!notice.visible);
        const before = panel.card.height;
        const bottom = panel.card.y + panel.card.height;
        AppWindowApi.indexing_paused_text = "Indexing is paused because the disk is full.";
        verify(notice.visible);
        compare(notice.text, "Indexing is paused because the disk is full.");
        compare(notice.Accessible.name, notice.text);
        tryCompare(panel.card, "height", before + notice.implicitHeight + 8, 1000);
        tryCompare(panel.card, "y", bottom - panel.card.height, 1000);
        verify(notice.y + notice.height <= panel.rail.parent.y, "above the stage rows");
        AppWindowApi.indexing_paused_text = "";
        verify(!notice.visible);
        tryCompare(panel.card, "height", before, 1000);
    }

    // OCR's turn while its engine cannot start: the reason where the pause
    // shows, the row stopped with its waiting pages, no percentage, the
    // marker still; a pause of the index outranks it.
    function test_ocr_that_cannot_start_says_why() {
        const reason = "OCR could not start: ppocrv6_dict.txt is missing. Run scripts/setup to put the OCR models back; OCR starts by itself once the files are in place.";
        const panel = make({ ocr_pages_waiting: 20, ocr_pages_total: 20, index_current_file: "ltxdoc-scan.pdf", index_detail_count: 1, ocr_unavailable_text: reason }, { ocr_running: true, ocr_stopped: true, ocr_work_pending: true });
        const notice = findChild(panel, "pause_notice");
        verify(notice.visible);
        compare(notice.text, reason);
        compare(notice.Accessible.name, reason);
        compare(notice.wrapMode, Text.Wrap);
        const ocr = row(panel, "ocr_row");
        compare(ocr.state_text, "Stopped");
        compare(ocr.detail, "20 pages are waiting for OCR");
        verify(!findChild(panel, "percentage").active, "no percentage that never moves");
        verify(!findChild(panel, "ocr_button").active, "no Pause OCR for OCR that cannot start");
        verify(!panel.marker.glowing);
        verify(Qt.colorEqual(panel.marker.fill, "#7c9591"));
        AppWindowApi.indexing_paused_text = "Indexing is paused because the disk is full.";
        compare(notice.text, "Indexing is paused because the disk is full.");
        AppWindowApi.indexing_paused_text = "";
        panel.ocr_stopped = false;
        verify(!notice.visible, "once OCR runs the reason goes");
        compare(ocr.state_text, "0 of 20 pages");
        compare(ocr.detail, "ltxdoc-scan.pdf, page 1");
        verify(findChild(panel, "percentage").active);
        verify(findChild(panel, "ocr_button").active, "Pause OCR once OCR runs");
    }

    function test_marker_data() {
        return [
            { tag: "finding", api: { scanning: true }, window: { scan_or_indexer_busy: true }, f: 0.16, glow: true },
            { tag: "upgrade", api: { indexer_busy: true }, window: { scan_or_indexer_busy: true }, f: 0.16, glow: true },
            { tag: "reading", api: { reading_text: true }, window: {}, f: 0.5, glow: true },
            { tag: "ocr", api: { ocr_pages_waiting: 3 }, window: { ocr_running: true }, f: 0.83, glow: true },
            { tag: "ocr paused", api: { ocr_pages_waiting: 3, ocr_enabled: false }, window: { ocr_paused: true }, f: 0.83, glow: false },
        ];
    }

    function test_marker(data) {
        const panel = make(data.api, data.window);
        tryCompare(panel.marker, "y", data.f * panel.rail.height - 6, 1500);
        compare(panel.marker.glowing, data.glow);
        verify(Qt.colorEqual(panel.marker.fill, data.glow ? "#f4c152" : "#7c9591"));
    }

    function test_narrow_column_shrinks_the_title() {
        const panel = make({ ocr_pages_waiting: 3 }, { ocr_running: true, ocr_work_pending: true, index_progress: 0.5 });
        panel.width = 200;
        waitForRendering(panel);
        const button = findChild(panel, "ocr_button");
        const percentage = findChild(panel, "percentage");
        // The layout rounds a cell to whole pixels.
        fuzzyCompare(button.width, button.item.implicitWidth, 1);
        fuzzyCompare(percentage.width, percentage.item.implicitWidth, 1);
        verify(findChild(panel, "title").width < findChild(panel, "title").implicitWidth);
    }

    name: "IndexProgressPanel"
}
