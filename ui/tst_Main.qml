import QtQuick
import QtQuick.Controls as QQC
import QtTest
import MarlPdf.Ui

TestCase {
    id: test_case

    property Main window: null

    // The slot loader `n` (1 to 27) of the window.
    function slot(n: int): Loader {
        const loader = findChild(window.contentItem, "slot_" + n);
        verify(loader !== null, "slot " + n);
        return loader;
    }

    function open_window() {
        window = createTemporaryObject(main_component, test_case);
        verify(window !== null);
    }

    function show_window() {
        window.show();
        window.requestActivate();
        tryVerify(() => window.active, 5000, "the window becomes active");
    }

    // Back to the interface's defaults for everything these tests write.
    function reset_api() {
        const api = AppWindowApi;
        api.compare_mode = false;
        api.maximize_viewer = false;
        api.active_side = 0;
        api.dark_mode = true;
        api.query_text = "";
        api.onboarding_visible = false;
        api.settings_open = false;
        api.ocr_consent_visible = false;
        api.notice_visible = false;
        api.duplicate_picker_visible = false;
        api.toast_text = "";
        api.scope_kind = 0;
        api.refining = false;
        api.has_results = false;
        api.preview_visible = true;
        api.indexed_file_count = 0;
        api.show_tips = true;
        api.scanning = false;
        api.reading_text = false;
        api.read_text_done = 0;
        api.read_text_total = 0;
        api.embedding_done = 0;
        api.embedding_total = 0;
        api.sort_order = 0;
        api.modified_filter = 0;
        api.author_filter = "";
    }

    function init() {
        reset_api();
        open_window();
    }

    function cleanup() {
        reset_api();
        window = null;
    }

    // ---- Construction ------------------------------------------------------

    function test_size_title_and_first_state() {
        compare(window.title, "MarlPdf");
        compare(window.minimumWidth, 980);
        compare(window.minimumHeight, 640);
        compare(window.width, 1240);
        compare(window.height, 800);
        // Dark, on the Search tab, no results, no notice, no progress.
        verify(Theme.dark);
        compare(window.active_tab, 0);
        compare(AppWindowApi.has_results, false);
        compare(AppWindowApi.notice_visible, false);
        compare(window.progress_expanded, false);
        compare(window.index_activity, false);
        compare(AppWindowApi.max_results, 500);
    }

    function test_first_pass_creates_exactly_the_slots_whose_condition_holds() {
        const expected = [1, 2, 3, 5, 8, 13, 19, 20, 21];
        for (let n = 1; n <= 27; ++n)
            compare(slot(n).item !== null, expected.includes(n), "slot " + n);
    }

    // ---- Theme ---------------------------------------------------------------

    Component {
        id: scroll_bar_component

        QQC.ScrollBar {
        }
    }

    function test_dark_mode_switches_everything_in_the_same_frame() {
        const bar = createTemporaryObject(scroll_bar_component, window.contentItem);
        verify(Qt.colorEqual(window.color, "#0e1618"));
        verify(Qt.colorEqual(window.palette.window, "#121c1f"));
        verify(Qt.colorEqual(bar.palette.mid, "#7c9591"));

        // No event is processed between the write and the checks.
        AppWindowApi.dark_mode = false;
        verify(!Theme.dark);
        verify(Qt.colorEqual(window.color, "#e6eceb"));
        verify(Qt.colorEqual(Theme.accent, "#0d7566"));
        verify(Qt.colorEqual(window.palette.window, "#f4f7f6"));
        verify(Qt.colorEqual(window.palette.text, "#0e1e1d"));
        verify(Qt.colorEqual(bar.palette.mid, "#57706d"));

        AppWindowApi.dark_mode = true;
        verify(Qt.colorEqual(window.color, "#0e1618"));
        verify(Qt.colorEqual(bar.palette.mid, "#7c9591"));
    }

    // ---- Fonts ---------------------------------------------------------------

    Component {
        id: text_component

        Text {
            text: "Mona Sans ő ạ"
        }
    }

    function test_faces_resolve_to_the_embedded_fonts_data() {
        return [
            { tag: "Mona Sans 400", family: "Mona Sans", weight: 400 },
            { tag: "Mona Sans 500", family: "Mona Sans", weight: 500 },
            { tag: "Mona Sans 600", family: "Mona Sans", weight: 600 },
            { tag: "Mona Sans 700", family: "Mona Sans", weight: 700 },
            { tag: "Mona Sans Expanded 700", family: "Mona Sans Expanded", weight: 700 },
            { tag: "Mona Sans SemiExpanded 600", family: "Mona Sans SemiExpanded", weight: 600 },
        ];
    }

    function test_faces_resolve_to_the_embedded_fonts(data) {
        const text = createTemporaryObject(text_component, window.contentItem, {
            "font.family": data.family,
            "font.weight": data.weight
        });
        compare(text.fontInfo.family, data.family);
        compare(text.fontInfo.weight, data.weight);
    }

    function test_a_text_without_a_family_is_mona_sans() {
        const text = createTemporaryObject(text_component, window.contentItem);
        compare(text.fontInfo.family, "Mona Sans");
        compare(text.fontInfo.weight, 400);
    }

    // Qt 6.4 loads a face at a whole pixel size, so the 13.5 px text takes
    // the width of one of its neighbours; it must never fall outside them.
    function test_a_fractional_size_lies_between_its_neighbours() {
        const small = createTemporaryObject(text_component, window.contentItem, { "font.pixelSize": 13 });
        const middle = createTemporaryObject(text_component, window.contentItem, { "font.pointSize": 13.5 * 0.75 });
        const large = createTemporaryObject(text_component, window.contentItem, { "font.pixelSize": 14 });
        verify(small.contentWidth < large.contentWidth);
        verify(small.contentWidth <= middle.contentWidth, `${small.contentWidth} <= ${middle.contentWidth}`);
        verify(middle.contentWidth <= large.contentWidth, `${middle.contentWidth} <= ${large.contentWidth}`);
    }

    // ---- Change handlers -----------------------------------------------------

    function test_compare_mode_maximizes_and_restores_data() {
        return [
            { tag: "was not maximized", before: false },
            { tag: "was maximized", before: true },
        ];
    }

    function test_compare_mode_maximizes_and_restores(data) {
        AppWindowApi.maximize_viewer = data.before;
        AppWindowApi.compare_mode = true;
        compare(AppWindowApi.maximize_viewer, true);
        AppWindowApi.compare_mode = false;
        compare(AppWindowApi.maximize_viewer, data.before);
    }

    function test_a_query_selects_the_search_tab_data() {
        return [
            { tag: "text", text: "relay", tab: 0 },
            { tag: "empty", text: "", tab: 1 },
        ];
    }

    function test_a_query_selects_the_search_tab(data) {
        AppWindowApi.query_text = "something else";
        window.active_tab = 1;
        AppWindowApi.query_text = data.text;
        compare(window.active_tab, data.tab);
        compare(window.search_field_text, data.text);
    }

    function test_overlays_take_the_focus_and_give_it_back() {
        show_window();
        verify(window.search_field.activeFocus);
        AppWindowApi.settings_open = true;
        verify(!window.search_field.activeFocus);
        verify((slot(24).item as Item).activeFocus);
        AppWindowApi.ocr_consent_visible = true;
        verify((slot(25).item as Item).activeFocus);
        AppWindowApi.settings_open = false;
        verify(!window.search_field.activeFocus, "the consent dialog is still open");
        AppWindowApi.ocr_consent_visible = false;
        verify(window.search_field.activeFocus);
        AppWindowApi.onboarding_visible = true;
        verify(!window.search_field.activeFocus);
        AppWindowApi.onboarding_visible = false;
        verify(window.search_field.activeFocus);
    }

    function test_progress_details_open_once_per_indexing_activity() {
        AppWindowApi.reading_text = true;
        AppWindowApi.read_text_total = 11;
        verify(window.progress_expanded);
        verify(window.progress_auto_expanded);
        window.progress_expanded = false;
        window.progress_auto_expanded = false;

        // A second long stage in the same activity does not open them again.
        AppWindowApi.read_text_total = 4;
        AppWindowApi.read_text_total = 30;
        verify(!window.progress_expanded);

        // Once the activity ended, the next long stage opens them.
        AppWindowApi.reading_text = false;
        verify(!window.index_activity);
        AppWindowApi.reading_text = true;
        verify(window.progress_expanded);
    }

    function test_the_user_collapsing_the_details_keeps_them_closed() {
        window.progress_collapsed_by_user = true;
        AppWindowApi.reading_text = true;
        AppWindowApi.read_text_total = 11;
        verify(!window.progress_expanded);
    }

    function test_a_toast_shows_with_its_serial() {
        AppWindowApi.show_toast("Copied");
        verify(window.toast_visible);
        AppWindowApi.toast_text = "";
        AppWindowApi.toast_serial += 1;
        verify(!window.toast_visible);
    }

    function test_a_window_request_reaches_the_window() {
        show_window();
        AppWindowApi.set_search_text_and_search("po");
        verify(window.search_pending);
        AppWindowApi.set_search_text_and_search("");
        verify(!window.search_pending);
        window.active_tab = 2;
        AppWindowApi.submit_search();
        compare(window.active_tab, 0);
        compare(window.mascot_kind, 2);
        verify(window.mascot_playing);
    }

    function test_the_search_delay_submits_once() {
        let submitted = 0;
        const count = () => ++submitted;
        AppWindowApi.submit_query.connect(count);
        AppWindowApi.set_search_text_and_search("p");
        AppWindowApi.set_search_text_and_search("po");
        tryVerify(() => submitted === 1, 2000);
        verify(!window.search_pending);
        wait(300);
        compare(submitted, 1);
        AppWindowApi.submit_query.disconnect(count);
    }

    // ---- Derived state -------------------------------------------------------

    function test_read_text_progress_data() {
        return [
            { tag: "3 of 7", done: 3, total: 7, expected: 0.4286 },
            { tag: "0 of 0", done: 0, total: 0, expected: 0 },
            { tag: "9 of 7", done: 9, total: 7, expected: 1 },
            { tag: "5 of -1", done: 5, total: -1, expected: 0 },
        ];
    }

    function test_read_text_progress(data) {
        AppWindowApi.read_text_done = data.done;
        AppWindowApi.read_text_total = data.total;
        fuzzyCompare(window.read_text_progress, data.expected, 0.0001);
        AppWindowApi.embedding_done = data.done;
        AppWindowApi.embedding_total = data.total;
        fuzzyCompare(window.embedding_progress, data.expected, 0.0001);
    }

    function test_reading_many_files_data() {
        return [
            { tag: "10 files", reading: true, total: 10, expected: false },
            { tag: "11 files", reading: true, total: 11, expected: true },
            { tag: "11 files, stage not running", reading: false, total: 11, expected: false },
        ];
    }

    function test_reading_many_files(data) {
        AppWindowApi.read_text_total = data.total;
        AppWindowApi.reading_text = data.reading;
        compare(window.reading_many_files, data.expected);
    }

    function test_the_sort_order_alone_is_a_filter() {
        verify(!window.filters_active);
        AppWindowApi.sort_order = 1;
        verify(window.filters_active);
        AppWindowApi.sort_order = 0;
        verify(!window.filters_active);
        AppWindowApi.author_filter = "Marl";
        verify(window.filters_active);
    }

    function test_active_side_state_data() {
        return [
            { tag: "single, side 0", compare_mode: false, side: 0, right: false },
            { tag: "single, side 1", compare_mode: false, side: 1, right: false },
            { tag: "compare, side 0", compare_mode: true, side: 0, right: false },
            { tag: "compare, side 1", compare_mode: true, side: 1, right: true },
        ];
    }

    function test_active_side_state(data) {
        AppWindowApi.compare_mode = data.compare_mode;
        AppWindowApi.active_side = data.side;
        verify(window.active_side_state === (data.right ? AppWindowApi.right_side : AppWindowApi.left_side));
    }

    // ---- Conditional slots ---------------------------------------------------

    // Each row turns the slot's condition on and off; `always` slots have no
    // off state.
    function test_slot_exists_exactly_while_its_condition_holds_data() {
        const api = AppWindowApi;
        return [
            { tag: "1 theme tooltip", n: 1, always: true },
            { tag: "2 feedback tooltip", n: 2, always: true },
            { tag: "3 settings tooltip", n: 3, always: true },
            { tag: "4 scope chip", n: 4, on: () => api.scope_kind = 1, off: () => api.scope_kind = 0 },
            { tag: "5 placeholder", n: 5, on: () => window.search_field_text = "", off: () => window.search_field_text = "x" },
            { tag: "6 refining", n: 6, on: () => api.refining = true, off: () => api.refining = false },
            { tag: "7 clear button", n: 7, on: () => window.search_field_text = "x", off: () => window.search_field_text = "" },
            { tag: "8 refine tooltip", n: 8, always: true },
            { tag: "10 refine panel", n: 10, on: () => window.refine_open = true, off: () => window.refine_open = false },
            { tag: "11 results header", n: 11, on: () => { window.active_tab = 0; api.has_results = true; }, off: () => window.active_tab = 1 },
            { tag: "12 result list", n: 12, on: () => api.has_results = true, off: () => api.has_results = false },
            { tag: "13 results area", n: 13, on: () => api.has_results = false, off: () => api.has_results = true },
            { tag: "14 library pane", n: 14, on: () => window.active_tab = 2, off: () => window.active_tab = 0 },
            { tag: "15 dock tooltip", n: 15, on: () => { api.show_tips = true; api.indexed_file_count = 3; }, off: () => api.show_tips = false },
            { tag: "16 next tip", n: 16, on: () => api.indexed_file_count = 3, off: () => api.indexed_file_count = 0 },
            { tag: "17 chevron", n: 17, on: () => api.scanning = true, off: () => api.scanning = false },
            { tag: "18 progress panel", n: 18, on: () => api.reading_text = true, off: () => api.reading_text = false },
            { tag: "19 split line", n: 19, on: () => api.maximize_viewer = false, off: () => api.maximize_viewer = true },
            { tag: "20 viewer column", n: 20, on: () => api.preview_visible = true, off: () => api.preview_visible = false },
            { tag: "21 split drag", n: 21, on: () => api.preview_visible = true, off: () => api.preview_visible = false },
            { tag: "22 status bubble", n: 22, on: () => api.toast_text = "Copied", off: () => api.toast_text = "" },
            { tag: "23 first-run card", n: 23, overlay: true, on: () => api.onboarding_visible = true, off: () => api.onboarding_visible = false },
            { tag: "24 settings page", n: 24, overlay: true, focus: true, on: () => api.settings_open = true, off: () => api.settings_open = false },
            { tag: "25 OCR consent", n: 25, overlay: true, focus: true, on: () => api.ocr_consent_visible = true, off: () => api.ocr_consent_visible = false },
            { tag: "26 notice", n: 26, overlay: true, focus: true, on: () => api.notice_visible = true, off: () => api.notice_visible = false },
            { tag: "27 copy picker", n: 27, overlay: true, focus: true, on: () => api.duplicate_picker_visible = true, off: () => api.duplicate_picker_visible = false },
        ];
    }

    function test_slot_exists_exactly_while_its_condition_holds(data) {
        show_window();
        const loader = slot(data.n);
        if (data.always) {
            verify(loader.item !== null);
            return;
        }
        data.on();
        const first = loader.item;
        verify(first !== null, "present while the condition holds");
        if (data.overlay) {
            verify(first.entered, "entered right after loading");
            compare(first.activeFocus, data.focus === true);
        }
        data.off();
        verify(loader.item === null, "gone once the condition fails");
        data.on();
        verify(loader.item !== null);
        verify(loader.item !== first, "a slot that comes back is a new instance");
    }

    // The toast (slot 22) is raised over them all, so that a message the
    // settings page or the first-run card raises is read there.
    function test_a_later_overlay_lies_above_an_earlier_one() {
        const siblings = window.contentItem.children;
        let previous = -1;
        for (let n = 19; n <= 27; ++n) {
            const index = Array.prototype.indexOf.call(siblings, slot(n));
            verify(index > previous, "slot " + n + " after slot " + (n - 1));
            compare(slot(n).z, n === 22 ? 1 : 0);
            previous = index;
        }
    }

    Component {
        id: main_component

        Main {
        }
    }

    name: "Main"
}
