import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The dock: status texts over the index flags, progress, tips and their
// timers, the status area.
TestCase {
    id: test_case

    property Main window: null
    property BottomDock dock: null

    readonly property var flags: ["indexer_busy", "scanning", "reading_text", "semantic_enabled", "model_downloading", "embedding_running"]
    readonly property var counts: ["scan_folders_searched", "scan_pdfs_found", "read_text_done", "read_text_total", "ocr_done_pages", "ocr_pages_total", "ocr_pages_waiting", "embedding_done", "embedding_total", "figure_pages_left", "indexed_file_count", "text_file_count", "scanned_file_count"]

    function reset_api() {
        for (const flag of flags)
            AppWindowApi[flag] = false;
        for (const count of counts)
            AppWindowApi[count] = 0;
        AppWindowApi.ocr_enabled = true;
        AppWindowApi.show_tips = true;
        AppWindowApi.show_mascot = true;
        AppWindowApi.model_status_text = "";
        AppWindowApi.indexing_paused_text = "";
        AppWindowApi.ocr_unavailable_text = "";
        UiTestSupport.set_api_rows(AppWindowApi, "tips", []);
    }

    // Layouts are placed before the next frame: wait for it.
    function settle() {
        window.contentItem.update();
        waitForRendering(window.contentItem);
    }

    function init() {
        reset_api();
        window = createTemporaryObject(main_component, test_case);
        window.show();
        window.requestActivate();
        tryVerify(() => window.active, 5000);
        dock = findChild(window.contentItem, "slot_15").parent;
        verify(dock instanceof BottomDock);
        settle();
    }

    function cleanup() {
        reset_api();
        window = null;
        dock = null;
    }

    function apply(state) {
        for (const name in state)
            AppWindowApi[name] = state[name];
    }

    function test_status_texts_data() {
        return [
            { tag: "0 indexed", state: {}, phase: "0 PDFs indexed", detail: "0 with text, 0 scanned" },
            { tag: "1 indexed", state: { indexed_file_count: 1, text_file_count: 1, show_tips: false }, phase: "1 PDF indexed", detail: "1 with text, 0 scanned" },
            { tag: "2 indexed", state: { indexed_file_count: 2, text_file_count: 1, scanned_file_count: 1, show_tips: false }, phase: "2 PDFs indexed", detail: "1 with text, 1 scanned" },
            { tag: "upgrade over scan", state: { indexer_busy: true, scanning: true }, phase: "Upgrading the index", detail: "One-time update, search keeps working" },
            { tag: "scan over text", state: { scanning: true, reading_text: true, scan_folders_searched: 1, scan_pdfs_found: 1 }, phase: "Digging for PDFs", detail: "1 folders searched, 1 PDFs found" },
            { tag: "text over OCR", state: { reading_text: true, read_text_done: 1, read_text_total: 1, ocr_pages_waiting: 4 }, phase: "Reading text", detail: "1 of 1 PDFs" },
            { tag: "OCR over meaning", state: { ocr_pages_waiting: 4, ocr_done_pages: 12000, ocr_pages_total: 12004, semantic_enabled: true, embedding_running: true }, phase: "Reading scanned pages", detail: "12000 of 12004 pages" },
            { tag: "download", state: { semantic_enabled: true, model_downloading: true, model_status_text: "12 of 90 MB" }, phase: "Downloading language model", detail: "12 of 90 MB" },
            { tag: "download without meaning", state: { model_downloading: true, indexed_file_count: 3, show_tips: false }, phase: "3 PDFs indexed", detail: "0 with text, 0 scanned" },
            { tag: "meaning", state: { semantic_enabled: true, embedding_running: true, embedding_done: 5, embedding_total: 9 }, phase: "Reading for meaning", detail: "5 of 9 pages" },
            { tag: "1 figure page", state: { figure_pages_left: 1 }, phase: "Finding figures", detail: "1 page left" },
            { tag: "2 figure pages", state: { figure_pages_left: 2 }, phase: "Finding figures", detail: "2 pages left" },
            { tag: "figures without OCR", state: { figure_pages_left: 1, ocr_enabled: false, text_file_count: 2, scanned_file_count: 3 }, phase: "0 PDFs indexed", detail: "2 with text, 3 scanned" },
            { tag: "OCR paused", state: { ocr_enabled: false, ocr_pages_waiting: 7, show_tips: false }, phase: "OCR paused", detail: "7 scanned pages waiting" },
            { tag: "OCR cannot start", state: { ocr_unavailable_text: "OCR could not start: x.", ocr_pages_waiting: 20, ocr_pages_total: 20 }, phase: "OCR could not start", detail: "OCR could not start: x." },
            { tag: "text over OCR that cannot start", state: { ocr_unavailable_text: "OCR could not start: x.", reading_text: true, read_text_done: 1, read_text_total: 2, ocr_pages_waiting: 20 }, phase: "Reading text", detail: "1 of 2 PDFs" },
            { tag: "OCR off over OCR that cannot start", state: { ocr_unavailable_text: "OCR could not start: x.", ocr_enabled: false, ocr_pages_waiting: 7, show_tips: false }, phase: "OCR paused", detail: "7 scanned pages waiting" },
            { tag: "disk full over OCR that cannot start", state: { indexing_paused_text: "Indexing is paused because the disk is full.", ocr_unavailable_text: "OCR could not start: x.", ocr_pages_waiting: 20 }, phase: "Indexing paused", detail: "Indexing is paused because the disk is full." },
            { tag: "disk full over OCR", state: { indexing_paused_text: "Indexing is paused because the disk is full.", ocr_pages_waiting: 50, ocr_pages_total: 50 }, phase: "Indexing paused", detail: "Indexing is paused because the disk is full." },
            { tag: "disk full over a scan and tips", state: { indexing_paused_text: "Indexing is paused because the disk is full.", scanning: true, indexed_file_count: 3 }, phase: "Indexing paused", detail: "Indexing is paused because the disk is full." },
            { tag: "negative count", state: { reading_text: true, read_text_done: -1, read_text_total: 3 }, phase: "Reading text", detail: "-1 of 3 PDFs" },
        ];
    }

    function test_status_texts(data) {
        apply(data.state);
        compare(dock.phase_label.text, data.phase);
        compare(dock.detail_label.text, data.detail);
    }

    function test_index_progress_data() {
        return [
            { tag: "idle", state: {}, expected: 0, activity: false },
            { tag: "scan", state: { scanning: true, reading_text: true, read_text_done: 1, read_text_total: 2 }, expected: -1, activity: true },
            { tag: "upgrade", state: { indexer_busy: true, ocr_pages_waiting: 3 }, expected: -1, activity: true },
            { tag: "text", state: { reading_text: true, read_text_done: 1, read_text_total: 4 }, expected: 0.25, activity: true },
            { tag: "OCR", state: { ocr_pages_waiting: 3, ocr_done_pages: 1, ocr_pages_total: 4 }, expected: 0.25, activity: true },
            { tag: "OCR paused", state: { ocr_enabled: false, ocr_pages_waiting: 3, ocr_done_pages: 1, ocr_pages_total: 4 }, expected: 0.25, activity: true, paused: true },
            { tag: "OCR cannot start", state: { ocr_unavailable_text: "OCR could not start: x.", ocr_pages_waiting: 3, ocr_done_pages: 1, ocr_pages_total: 4 }, expected: 0.25, activity: true, paused: true },
        ];
    }

    function test_index_progress(data) {
        apply(data.state);
        fuzzyCompare(window.index_progress, data.expected, 0.0001);
        compare(window.index_activity, data.activity);
        compare(dock.progress_track.at_rest, !data.activity);
        compare(dock.progress_track.paused, data.paused === true);
        fuzzyCompare(dock.progress_track.progress, data.expected, 0.0001);
        compare(findChild(window.contentItem, "slot_17").item !== null, data.activity);
    }

    function test_tips_need_indexed_files() {
        UiTestSupport.set_api_rows(AppWindowApi, "tips", [{ key: "pin", text: "Pin a page with P" }]);
        verify(!window.tips_visible);
        AppWindowApi.indexed_file_count = 1;
        verify(window.tips_visible);
        compare(dock.detail_label.text, "Pin a page with P");
        tryCompare(dock.detail_label.parent, "height", 30);
        compare(dock.detail_label.wrapMode, Text.WordWrap);
        AppWindowApi.show_tips = false;
        tryCompare(dock.detail_label.parent, "height", 16);
    }

    function test_a_tip_action_data() {
        return [
            { tag: "with an action", key: "pin", acts: true },
            { tag: "key none", key: "none", acts: false },
        ];
    }

    function test_a_tip_action(data) {
        UiTestSupport.set_api_rows(AppWindowApi, "tips", [{ key: data.key, text: "A tip" }]);
        AppWindowApi.indexed_file_count = 1;
        const area = dock.tip_area;
        mouseMove(area, 5, 5);
        compare(area.cursorShape, data.acts ? Qt.PointingHandCursor : Qt.ArrowCursor);
        verify(Qt.colorEqual(dock.detail_label.color, data.acts ? Theme.accent : Theme.muted));
        window.mascot_playing = false;
        mouseClick(area, 5, 5);
        compare(window.mascot_playing && window.mascot_kind === 10, data.acts);
    }

    // The pause text takes the tip's place, as the progress texts do while
    // the tips are off: then nothing of the tip is live or named. The line
    // neither lights up, nor runs the hidden tip, nor rotates; it has no
    // "Next tip" button, no counts tooltip and no second line; and the
    // accessible tree names no tip.
    function test_the_pause_text_is_no_tip_data() {
        return [
            { tag: "a tip shows", paused: "", tips: true, live: true, detail: "Pin a page with P" },
            { tag: "the pause text shows", paused: "Indexing is paused because the disk is full.", tips: true, live: false, detail: "Indexing is paused because the disk is full." },
            { tag: "the tips are off", paused: "", tips: false, live: false, detail: "0 with text, 0 scanned" },
        ];
    }

    function test_the_pause_text_is_no_tip(data) {
        UiTestSupport.set_api_rows(AppWindowApi, "tips", [{ key: "pin", text: "Pin a page with P" }, { key: "range", text: "Look for a range" }]);
        AppWindowApi.indexed_file_count = 1;
        AppWindowApi.show_tips = data.tips;
        AppWindowApi.indexing_paused_text = data.paused;
        compare(window.tips_visible, data.tips);
        compare(dock.detail_label.text, data.detail);
        settle();
        const area = dock.tip_area;
        const line = dock.detail_label.parent;
        compare(line.height, data.live ? 30 : 16, "two lines for a tip only");
        compare(dock.detail_label.wrapMode, data.live ? Text.WordWrap : Text.NoWrap);
        const next = findChild(window.contentItem, "slot_16");
        compare(next.item !== null, data.live, "the Next tip button");
        compare(findChild(window.contentItem, "slot_15").item !== null, data.live, "the counts tooltip");
        compare(timer("tip_rotation").running, data.live, "the rotation");
        const named = UiTestSupport.accessible(area);
        compare(named.name, data.live ? "Pin a page with P" : "", "the tip line's accessible name");
        mouseMove(area, 5, 5);
        compare(area.cursorShape === Qt.PointingHandCursor, data.live, "hand cursor");
        verify(Qt.colorEqual(dock.detail_label.color, data.live ? Theme.accent : Theme.muted), "colour");
        window.mascot_playing = false;
        mouseClick(area, 5, 5);
        compare(window.mascot_playing && window.mascot_kind === 10, data.live, "a click runs the tip");
        window.mascot_playing = false;
        UiTestSupport.press(area);
        compare(window.mascot_playing && window.mascot_kind === 10, data.live, "the accessible press runs the tip");
        if (!data.live)
            return;
        let faded = false;
        const watch = () => faded = faded || line.opacity < 1;
        line.opacityChanged.connect(watch);
        mouseClick(next.item);
        tryCompare(window, "tip_changing", false, 1000);
        tryCompare(line, "opacity", 1, 1000);
        line.opacityChanged.disconnect(watch);
        verify(faded, "Next tip fades the line");
        compare(window.tip_index, 1, "Next tip moves on");
    }

    function test_the_mole_has_a_hand_cursor() {
        verify(dock.mascot.visible);
        mouseMove(dock.mascot, 30, 20);
        compare(dock.mascot.press_area.cursorShape, Qt.PointingHandCursor);
        compare(UiTestSupport.cursor_shape(window), Qt.PointingHandCursor);
    }

    // While the mole goes down or comes up it takes no pointer: no hand, no
    // click. Once it is out, a pointer resting on it gets the greeting.
    function test_the_mole_is_out_of_reach_while_it_hides_or_emerges_data() {
        return [
            { tag: "emerging", show: true, pose: 13 },
            { tag: "hiding", show: false, pose: 12 },
        ];
    }

    function test_the_mole_is_out_of_reach_while_it_hides_or_emerges(data) {
        // For the emerge the mole goes down first, its hide played to the
        // end; for the hide it is out, as the session started.
        if (data.show) {
            AppWindowApi.show_mascot = false;
            for (let i = 0; i < 16; ++i)
                window.mascot_tick();
            verify(!window.mascot_frames_running);
        }
        mouseMove(dock.mascot, 30, 20);
        window.mascot_playing = false;
        AppWindowApi.show_mascot = data.show;
        compare(window.mascot_pose, data.pose);
        mouseMove(dock.mascot, 32, 22);
        settle();
        compare(UiTestSupport.cursor_shape(window), Qt.ArrowCursor, "no hand over the mole");
        mouseClick(dock.mascot, 32, 22);
        compare(window.mascot_kind, data.pose, "a click starts nothing");
        if (data.show) {
            tryCompare(window, "mascot_kind", 9, 5000, "the greeting follows the emerge");
            compare(UiTestSupport.cursor_shape(window), Qt.PointingHandCursor);
        } else {
            tryVerify(() => !window.mascot_frames_running, 5000);
        }
    }

    function test_the_status_area_data() {
        return [
            { tag: "idle", state: {}, acts: false },
            { tag: "indexing", state: { reading_text: true }, acts: true },
        ];
    }

    function test_the_status_area(data) {
        apply(data.state);
        window.mascot_idle_ticks = 50;
        mouseClick(dock.status_area, dock.width - 30, 10);
        compare(window.progress_expanded, data.acts);
        compare(window.progress_collapsed_by_user, false);
        compare(window.mascot_idle_ticks, data.acts ? 0 : 50);
        if (data.acts) {
            mouseClick(dock.status_area, dock.width - 30, 10);
            compare(window.progress_expanded, false);
            compare(window.progress_collapsed_by_user, true);
        }
    }

    // A screen reader opens and closes the progress details as the pointer
    // does: while indexing runs the status is a button named by the phase,
    // which says whether the details show; idle, there is nothing to open.
    function test_the_status_area_for_a_screen_reader_data() {
        return test_the_status_area_data();
    }

    function test_the_status_area_for_a_screen_reader(data) {
        apply(data.state);
        const read = () => {
            const info = UiTestSupport.accessible(dock.status_area);
            return [info.in_tree, info.role, info.name, info.expanded, info.collapsed, info.actions];
        };
        if (!data.acts) {
            verify(!read()[0], "not in the tree while idle");
            verify(!UiTestSupport.press(dock.status_area));
            compare(window.progress_expanded, false);
            return;
        }
        compare(read(), [true, Accessible.Button, dock.phase_text, false, true, ["Press"]]);
        verify(UiTestSupport.press(dock.status_area));
        compare(window.progress_expanded, true);
        compare(read(), [true, Accessible.Button, dock.phase_text, true, false, ["Press"]]);
        verify(UiTestSupport.press(dock.status_area));
        compare(window.progress_expanded, false);
        compare(window.progress_collapsed_by_user, true);
    }

    function test_left_padding_follows_the_mascot() {
        compare(dock.left_padding, 94);
        AppWindowApi.show_mascot = false;
        tryCompare(dock, "left_padding", 16, 1000);
        AppWindowApi.show_mascot = true;
        tryCompare(dock, "left_padding", 94, 1000);
    }

    // ---- Timers ----------------------------------------------------------------

    function timer(name: string): Timer {
        const found = findChild(window.contentItem, { tip_rotation: "tip_rotation_timer", tip_change: "tip_change_timer", collapse: "progress_collapse_timer" }[name]);
        verify(found !== null, name);
        return found as Timer;
    }

    function test_no_tips_gives_tip_zero() {
        window.tip_index = 3;
        window.tip_changing = true;
        tryCompare(window, "tip_changing", false, 1000);
        compare(window.tip_index, 0);
    }

    function test_the_pointer_on_the_tip_keeps_it() {
        UiTestSupport.set_api_rows(AppWindowApi, "tips", [{ key: "a", text: "One" }, { key: "b", text: "Two" }]);
        AppWindowApi.indexed_file_count = 1;
        const rotation = timer("tip_rotation");
        verify(rotation.running);
        mouseMove(dock.tip_area, 5, 5);
        verify(window.dock_hovered);
        verify(!rotation.running, "paused under the pointer");
        mouseMove(window.contentItem, 200, 200);
        verify(rotation.running, "a full interval again");
    }

    function test_the_idle_dock_outside_the_tip_does_not_pause() {
        UiTestSupport.set_api_rows(AppWindowApi, "tips", [{ key: "a", text: "One" }]);
        AppWindowApi.indexed_file_count = 1;
        mouseMove(dock, dock.width - 30, 8);
        verify(!window.dock_hovered);
    }

    // A real pointer on each part of the dock with tips shown: the counts
    // tooltip opens anywhere on the band except over "Next tip", which shows
    // its own (one tip at a time); the rotation pauses on the tip line, and
    // anywhere on the dock while indexing runs (here: scanned pages waiting
    // with OCR off, so the tips show).
    function test_the_pointer_on_the_dock_data() {
        const idle = {};
        const indexing = { ocr_enabled: false, ocr_pages_waiting: 4 };
        return [
            { tag: "tip line", state: idle, place: "tip", counts: true, paused: true },
            { tag: "next tip", state: idle, place: "next", counts: false, paused: false },
            { tag: "mole", state: idle, place: "mole", counts: true, paused: false },
            { tag: "mole, low", state: idle, place: "mole low", counts: true, paused: false },
            { tag: "margin", state: idle, place: "margin", counts: true, paused: false },
            { tag: "tip line, indexing", state: indexing, place: "tip", counts: true, paused: true },
            { tag: "next tip, indexing", state: indexing, place: "next", counts: false, paused: true },
            { tag: "mole, indexing", state: indexing, place: "mole", counts: true, paused: true },
            { tag: "ring, indexing", state: indexing, place: "ring", counts: true, paused: true },
        ];
    }

    // The counts' tooltip is a hover handler on the dock itself, made with
    // its slot each time the tips come and going with it: none is left
    // behind when the tips go.
    function test_the_counts_tooltip_goes_with_its_slot() {
        AppWindowApi.indexed_file_count = 3;
        verify(window.tips_visible);
        const on_dock = () => Array.from(UiTestSupport.tooltip_triggers(dock)).filter(t => t.parent === dock).length;
        compare(on_dock(), 1);
        for (let i = 0; i < 3; ++i) {
            AppWindowApi.show_tips = false;
            tryCompare(findChild(window.contentItem, "slot_15"), "item", null);
            tryVerify(() => on_dock() === 0, 1000, "gone with the tips");
            AppWindowApi.show_tips = true;
            compare(on_dock(), 1);
        }
    }

    function test_the_pointer_on_the_dock(data) {
        UiTestSupport.set_api_rows(AppWindowApi, "tips", [{ key: "pin", text: "One" }, { key: "none", text: "Two" }]);
        AppWindowApi.indexed_file_count = 3;
        AppWindowApi.text_file_count = 2;
        AppWindowApi.scanned_file_count = 1;
        apply(data.state);
        verify(window.tips_visible);
        compare(window.index_activity, data.state.ocr_pages_waiting > 0);
        settle();
        const counts = findChild(window.contentItem, "slot_15").item.trigger;
        const next = findChild(window.contentItem, "slot_16").item as IconButton;
        const rotation = timer("tip_rotation");
        const target = {
            tip: [dock.tip_area, 4, 6],
            next: [next, 12, 12],
            mole: [dock.mascot, 30, 25],
            "mole low": [dock.mascot, 30, 46],
            margin: [dock, dock.width - 6, 4],
            ring: [dock.progress_track, 20, 20],
        }[data.place];
        mouseMove(target[0], target[1] - 2, target[2] - 2);
        mouseMove(target[0], target[1], target[2]);
        compare(window.dock_hovered, data.paused);
        compare(rotation.running, !data.paused);
        if (data.place === "next")
            verify(next.hovered, "Next tip shows its hover");
        if (data.counts) {
            tryVerify(() => counts.shown, 1500, "the counts tooltip");
            compare(counts.popup.text, "2 with text, 1 scanned");
            // Below the pointer, or above it where the window ends: never
            // under it, so the tip stays.
            const pointer = target[0].mapToItem(null, target[1], target[2]);
            const tip = counts.popup.contentItem.mapToItem(null, 0, 0);
            verify(pointer.y < tip.y || pointer.y > tip.y + counts.popup.height, "the tip leaves the pointer free: " + pointer.y + " / " + tip.y);
            verify(tip.y + counts.popup.height <= window.height);
            wait(700);
            verify(counts.shown, "the tip stays open");
        } else {
            const own = findChild(next, "next_tip_tooltip").trigger;
            tryVerify(() => own.shown, 1500, "Next tip's own tooltip");
            wait(100);
            verify(!counts.shown, "one tooltip at a time");
        }
        mouseMove(window.contentItem, 200, 200);
        verify(!counts.shown);
        verify(rotation.running);
    }

    // A tip takes its two lines: a text too long for one line wraps onto the
    // second whole, without an ellipsis, and only a text longer than two
    // lines ends in one.
    function test_a_long_tip_takes_two_lines_data() {
        const two = "Zoomed in? Drag from text to select, from blank space to pan; Shift+drag always selects, Ctrl+drag always pans";
        return [
            { tag: "one line", text: "Press P to pin a page", lines: 1, truncated: false },
            { tag: "two lines", text: two, lines: 2, truncated: false },
            { tag: "more than two", text: two + "; " + two, lines: 2, truncated: true },
        ];
    }

    function test_a_long_tip_takes_two_lines(data) {
        window.width = 1240;
        UiTestSupport.set_api_rows(AppWindowApi, "tips", [{ key: "area", text: data.text }]);
        AppWindowApi.indexed_file_count = 3;
        verify(window.tips_visible);
        settle();
        const label = dock.detail_label;
        compare(label.text, data.text);
        compare(label.lineCount, data.lines);
        compare(label.truncated, data.truncated);
        // The lines lie inside the dock.
        const bottom = label.mapToItem(dock, 0, label.contentHeight).y;
        verify(bottom <= dock.height, "the text ends at " + bottom + " in a dock of " + dock.height);
    }

    function test_two_next_tip_clicks_advance_once() {
        UiTestSupport.set_api_rows(AppWindowApi, "tips", [{ key: "a", text: "One" }, { key: "b", text: "Two" }, { key: "c", text: "Three" }]);
        AppWindowApi.indexed_file_count = 1;
        const button = findChild(window.contentItem, "slot_16").item;
        mouseClick(button);
        mouseClick(button);
        verify(window.tip_changing);
        tryCompare(window, "tip_changing", false, 1000);
        compare(window.tip_index, 1);
        wait(250);
        compare(window.tip_index, 1);
    }

    function test_automatic_details_close_after_the_work() {
        AppWindowApi.reading_text = true;
        AppWindowApi.read_text_total = 20;
        verify(window.progress_expanded);
        const collapse = timer("collapse");
        verify(!collapse.running, "not while busy");
        AppWindowApi.reading_text = false;
        verify(collapse.running, "5 s after the last busy flag");
        collapse.triggered();
        verify(!window.progress_expanded);
    }

    function test_busy_again_stops_the_close() {
        AppWindowApi.reading_text = true;
        AppWindowApi.read_text_total = 20;
        verify(window.progress_expanded);
        const collapse = timer("collapse");
        AppWindowApi.reading_text = false;
        verify(collapse.running);
        AppWindowApi.scanning = true;
        verify(!collapse.running, "busy again: no close");
        verify(window.progress_expanded);
        AppWindowApi.scanning = false;
        verify(collapse.running, "a full 5 s from the new quiet");
        compare(collapse.interval, 5000);
    }

    function test_a_panel_the_user_opens_stays_open() {
        AppWindowApi.ocr_pages_waiting = 3;
        verify(!window.progress_expanded, "nothing opens it by itself");
        mouseClick(dock.status_area, dock.width - 30, 10);
        verify(window.progress_expanded);
        verify(!timer("collapse").running);
        AppWindowApi.ocr_pages_waiting = 0;
        verify(!timer("collapse").running, "the user's panel never closes by itself");
    }

    function test_a_user_click_keeps_the_users_state() {
        AppWindowApi.reading_text = true;
        AppWindowApi.read_text_total = 20;
        AppWindowApi.ocr_pages_waiting = 3;
        verify(window.progress_expanded);
        mouseClick(dock.status_area, dock.width - 30, 10);
        mouseClick(dock.status_area, dock.width - 30, 10);
        verify(window.progress_expanded);
        AppWindowApi.reading_text = false;
        verify(!timer("collapse").running);
    }

    Component {
        id: main_component

        Main {
        }
    }

    name: "MainDock"
}
