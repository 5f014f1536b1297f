import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The results area, the library pane, the toast and the overlays in the
// window.
TestCase {
    id: test_case

    property Main window: null

    function slot(n: int): Loader {
        return findChild(window.contentItem, "slot_" + n);
    }

    function reset_api() {
        const api = AppWindowApi;
        api.query_text = "";
        api.query_blank = true;
        api.refining = false;
        api.weaker_hidden_count = 0;
        api.has_results = false;
        api.published_query_text = "";
        api.scanning = false;
        api.toast_text = "";
        api.settings_open = false;
        api.onboarding_visible = false;
        api.ocr_consent_visible = false;
        api.notice_visible = false;
        api.duplicate_picker_visible = false;
        UiTestSupport.set_api_rows(api, "indexed_folder_rows", []);
        UiTestSupport.set_api_rows(api, "history_rows", []);
        UiTestSupport.set_api_rows(api, "favourite_rows", []);
    }

    function init() {
        reset_api();
        window = createTemporaryObject(main_component, test_case);
        window.minimumWidth = 0;
        window.minimumHeight = 0;
        window.show();
        window.requestActivate();
        tryVerify(() => window.active, 5000);
    }

    function cleanup() {
        reset_api();
        window = null;
    }

    // ---- Results area ------------------------------------------------------------

    function test_one_part_of_the_results_area_data() {
        return [
            { tag: "no folder", state: {}, part: "add_folder_prompt" },
            { tag: "no folder, text", state: { query_text: "relay", query_blank: false }, part: "add_folder_prompt" },
            { tag: "scanning, nothing typed", state: { scanning: true }, part: "search_tools_card" },
            { tag: "folder, blank text", folders: true, state: { query_text: "-", query_blank: true }, part: "search_tools_card" },
            { tag: "folder, weaker matches", folders: true, state: { query_text: "relay", query_blank: false, weaker_hidden_count: 3, published_query_text: "relay" }, part: "no_match_panel" },
            { tag: "folder, nothing found", folders: true, state: { query_text: "relay", query_blank: false, weaker_hidden_count: 0, published_query_text: "relay" }, part: "scope_bar" },
            { tag: "refining", folders: true, state: { query_text: "relay", query_blank: false, refining: true, published_query_text: "relay" }, part: "" },
            // Typed, but no search for this text has been published yet: the
            // first query, or one typed after a search that found nothing.
            { tag: "first search still running", folders: true, state: { query_text: "relay", query_blank: false }, part: "" },
            { tag: "typed on after nothing found", folders: true, state: { query_text: "relays", query_blank: false, weaker_hidden_count: 0, published_query_text: "relay" }, part: "" },
            { tag: "typed on after weaker matches", folders: true, state: { query_text: "relays", query_blank: false, weaker_hidden_count: 2, published_query_text: "relay" }, part: "" },
        ];
    }

    function test_one_part_of_the_results_area(data) {
        if (data.folders)
            UiTestSupport.set_api_rows(AppWindowApi, "indexed_folder_rows", ["/home/a/Manuals"]);
        for (const name in data.state)
            AppWindowApi[name] = data.state[name];
        const area = slot(13).item;
        const parts = ["add_folder_prompt", "search_tools_card", "no_match_panel", "scope_bar"];
        for (const part of parts)
            compare(findChild(area, part).item !== null, part === data.part, part);
    }

    // ---- Library pane --------------------------------------------------------------

    function test_empty_library_notices_data() {
        return [
            { tag: "History", tab: 1, title: "Nothing opened yet", hint: "The last 100 PDFs you open show up here, newest first." },
            { tag: "Favourites", tab: 2, title: "No favourites yet", hint: "Star a PDF in the viewer or in History to keep it here." },
        ];
    }

    function test_empty_library_notices(data) {
        window.active_tab = data.tab;
        const pane = slot(14).item as LibraryListPane;
        const notice = pane.notice;
        verify(notice.visible);
        compare(notice.title, data.title);
        compare(notice.hint, data.hint);
    }

    function test_switching_library_tabs_keeps_the_pane() {
        const tabs = findChild(window.contentItem, "tabs");
        mouseClick(tabs, 96 + 3 + 40, tabs.height / 2);
        compare(window.active_tab, 1);
        const pane = slot(14).item as LibraryListPane;
        mouseClick(tabs, 2 * 98 + 3 + 40, tabs.height / 2);
        compare(window.active_tab, 2);
        verify(slot(14).item === pane);
        compare(pane.empty_title, "No favourites yet");
    }

    function test_a_path_reaches_the_callbacks_unchanged() {
        const path = "/home/a/Manuals/\udcff odd name\\x.pdf";
        UiTestSupport.set_api_rows(AppWindowApi, "history_rows", [{ name: "x.pdf", folder: "Manuals", path: path, favourite: false }]);
        window.active_tab = 1;
        const pane = slot(14).item as LibraryListPane;
        const opened = [];
        const starred = [];
        const on_open = p => opened.push(p);
        const on_star = p => starred.push(p);
        AppWindowApi.open_library_file.connect(on_open);
        AppWindowApi.toggle_favourite_path.connect(on_star);
        pane.list.open(path);
        pane.list.toggle_favourite(path);
        AppWindowApi.open_library_file.disconnect(on_open);
        AppWindowApi.toggle_favourite_path.disconnect(on_star);
        compare(opened, [path]);
        compare(starred, [path]);
        verify(pane.list.visible);
        verify(!pane.notice.visible);
    }

    // ---- Toast ---------------------------------------------------------------------

    function test_the_toast_geometry() {
        window.width = 800;
        window.height = 600;
        AppWindowApi.show_toast("Copied");
        const bubble = slot(22).item;
        tryCompare(bubble, "y", 600 - 70 - 12 - 40, 1000);
        compare(bubble.height, 40);
        const ring = (findChild(window.contentItem, "slot_15").parent as BottomDock).progress_track;
        const ring_top = ring.mapToItem(window.contentItem, 0, 0).y;
        verify(bubble.y + bubble.height < ring_top, "above the dock's ring");
        compare(bubble.x, (800 - bubble.width) / 2);
        fuzzyCompare(bubble.width, bubble.label.implicitWidth + 32, 0.01);
        window.toast_visible = false;
        tryCompare(bubble, "y", 600 - 70 - 12 - 40 + 20, 1000);
        tryVerify(() => !bubble.visible, 1000);
    }

    // A message that an overlay's action raises ("Command copied" on the
    // settings page, "Already indexed as part of …" from its Add folder)
    // is read over that overlay, not hidden behind it.
    function test_a_message_shows_over_the_overlays_data() {
        return [
            { tag: "settings page", open: "settings_open", n: 24 },
            { tag: "first-run card", open: "onboarding_visible", n: 23 },
        ];
    }

    function test_a_message_shows_over_the_overlays(data) {
        window.width = 800;
        window.height = 600;
        AppWindowApi[data.open] = true;
        tryVerify(() => slot(data.n).item !== null && slot(data.n).status === Loader.Ready);
        AppWindowApi.show_toast("Command copied");
        const bubble = slot(22).item as StatusBubble;
        tryCompare(bubble, "opacity", 1, 1000);
        tryCompare(bubble, "y", 600 - 70 - 12 - 40, 1000);
        wait(50);
        const at = bubble.mapToItem(window.contentItem, bubble.width / 2, 5);
        const image = UiTestSupport.grab(window.contentItem);
        const seen = Qt.rgba(image.red(at.x, at.y) / 255, image.green(at.x, at.y) / 255, image.blue(at.x, at.y) / 255, 1);
        verify(Math.abs(seen.r - Theme.text.r) < 0.05 && Math.abs(seen.g - Theme.text.g) < 0.05 && Math.abs(seen.b - Theme.text.b) < 0.05,
               "the bubble's colour at its top, not the overlay's: " + seen);
        AppWindowApi[data.open] = false;
    }

    function test_a_long_toast_is_cut_to_the_window() {
        window.width = 400;
        AppWindowApi.show_toast("A message far wider than this narrow window could ever hold on one line");
        compare((slot(22).item as Item).width, 400 - 48);
    }

    function test_the_same_text_twice_shows_twice() {
        AppWindowApi.show_toast("Copied");
        window.toast_visible = false;
        AppWindowApi.show_toast("Copied");
        verify(window.toast_visible);
    }

    // The waits are shortened here; what is checked is their order.
    function shorten_toast_waits(read_time: int, hide_after: int) {
        window.toasts.read_time = read_time;
        window.toasts.hide_after = hide_after;
    }

    // A message that comes while another shows waits until the first has been
    // read, then shows with a wait of its own.
    function test_a_second_message_waits_for_the_first_to_be_read() {
        shorten_toast_waits(1000, 2500);
        AppWindowApi.show_toast("Could not open PDF: no viewer");
        const bubble = slot(22).item as StatusBubble;
        wait(100);
        AppWindowApi.show_toast("Could not reveal file: no file manager");
        compare(bubble.label.text, "Could not open PDF: no viewer", "the first is not replaced at once");
        wait(150);
        compare(bubble.label.text, "Could not open PDF: no viewer", "nor before its read time");
        tryCompare(bubble.label, "text", "Could not reveal file: no file manager", 2000);
        // The first's wait ends 2.5 s after it came, the second's 1 s later.
        wait(1700);
        verify(window.toast_visible, "still shown after the first's wait");
        tryVerify(() => !window.toast_visible, 2500, "hidden after its own wait");
    }

    // A message equal to the one shown neither restarts its wait nor holds
    // the bubble up: it goes as if it had come once.
    function test_the_same_message_again_does_not_hold_the_bubble_up() {
        shorten_toast_waits(400, 1200);
        AppWindowApi.show_toast("Search failed: database is locked");
        for (let i = 0; i < 3; ++i) {
            wait(300);
            AppWindowApi.show_toast("Search failed: database is locked");
        }
        // 900 ms in: the first's wait ends at 1200 ms, a restarted one at 2100.
        tryVerify(() => !window.toast_visible, 700, "gone at the end of the first wait");
    }

    // A message repeated at every refresh comes again just as its bubble
    // goes: the bubble stays down a while before the same message shows
    // again, so it does not stay up for the whole run; another message
    // shows at once, and the same one again after the rest.
    function test_a_repeated_message_lets_the_bubble_go() {
        shorten_toast_waits(400, 800);
        const message = "Search failed: database is locked";
        const repeat_as_it_goes = () => {
            if (!window.toast_visible)
                AppWindowApi.show_toast(message);
        };
        AppWindowApi.show_toast(message);
        window.toasts.shownChanged.connect(repeat_as_it_goes);
        tryVerify(() => !window.toast_visible, 1500, "gone at the end of its wait");
        window.toasts.shownChanged.disconnect(repeat_as_it_goes);
        verify(!window.toast_visible, "the repeat that came as it went does not bring it back");
        AppWindowApi.show_toast(message);
        verify(!window.toast_visible, "nor one during the rest");
        AppWindowApi.show_toast("Could not open PDF: no viewer");
        verify(window.toast_visible, "another message shows at once");
        compare(window.toasts.text, "Could not open PDF: no viewer");
        tryVerify(() => !window.toast_visible, 1500);
        wait(window.toasts.rest_time + 100);
        AppWindowApi.show_toast("Could not open PDF: no viewer");
        verify(window.toast_visible, "the same message after the rest shows again");
    }

    // A message the user asks for again just after its bubble went (a
    // press repeated) shows again at once: only a message that came again
    // while it showed rests.
    function test_the_users_repeat_after_the_bubble_went_shows() {
        shorten_toast_waits(400, 800);
        const message = "Up to 8 pages can be pinned — unpin one first";
        AppWindowApi.show_toast(message);
        tryVerify(() => !window.toast_visible, 1500, "gone at the end of its wait");
        AppWindowApi.show_toast(message);
        verify(window.toast_visible, "the repeat shows");
        compare(window.toasts.text, message);
    }

    // Many messages at once: each one shown is read before the next, at
    // most three wait (the newest), and the bubble goes in a bounded time.
    function test_many_messages_go_in_a_bounded_time() {
        shorten_toast_waits(150, 450);
        const seen = [];
        const bubble_text = () => window.toasts.text;
        const on_text = () => seen.push(bubble_text());
        window.toasts.textChanged.connect(on_text);
        for (let i = 0; i < 10; ++i)
            AppWindowApi.show_toast("Message " + i);
        tryVerify(() => !window.toast_visible, (3 + 1) * 450 + 1000);
        window.toasts.textChanged.disconnect(on_text);
        compare(seen, ["Message 0", "Message 7", "Message 8", "Message 9"]);
    }

    function test_an_empty_text_removes_the_bubble() {
        AppWindowApi.show_toast("Copied");
        verify(slot(22).item !== null);
        AppWindowApi.toast_text = "";
        compare(slot(22).item, null);
    }

    // ---- Overlays ------------------------------------------------------------------

    // The dialogs' cards have the keyboard at once: Escape closes them, and
    // the next opening is a new instance.
    function test_a_dialog_closes_on_the_first_escape_data() {
        return [
            { tag: "consent", n: 25, open: "ocr_consent_visible" },
            { tag: "notice", n: 26, open: "notice_visible" },
            { tag: "picker", n: 27, open: "duplicate_picker_visible" },
        ];
    }

    function test_a_dialog_closes_on_the_first_escape(data) {
        AppWindowApi[data.open] = true;
        const overlay = slot(data.n).item;
        verify(overlay.entered);
        keyClick(Qt.Key_Escape);
        compare(AppWindowApi[data.open], false);
        compare(slot(data.n).item, null);
        AppWindowApi[data.open] = true;
        verify(slot(data.n).item !== null && slot(data.n).item !== overlay, "a new instance");
        AppWindowApi[data.open] = false;
    }

    property int closes: 0

    function count_close() {
        closes += 1;
    }

    // The settings page takes the focus when it opens: Escape right away
    // asks to close it.
    function test_escape_right_after_opening_closes_the_settings() {
        closes = 0;
        AppWindowApi.close_settings.connect(count_close);
        AppWindowApi.settings_open = true;
        keyClick(Qt.Key_Escape);
        AppWindowApi.close_settings.disconnect(count_close);
        compare(closes, 1);
    }

    function test_the_picker_is_on_top_with_everything_open() {
        closes = 0;
        AppWindowApi.close_settings.connect(count_close);
        AppWindowApi.onboarding_visible = true;
        AppWindowApi.settings_open = true;
        AppWindowApi.ocr_consent_visible = true;
        AppWindowApi.notice_visible = true;
        AppWindowApi.duplicate_picker_visible = true;
        const picker = slot(27).item as CopyPickerDialog;
        verify(picker.activeFocus);
        const top = window.contentItem.childAt(window.width / 2, window.height / 2);
        verify(top === slot(27), "the picker is drawn on top");
        keyClick(Qt.Key_Escape);
        compare(AppWindowApi.duplicate_picker_visible, false);
        compare(AppWindowApi.notice_visible, true, "only the top one takes the key");
        AppWindowApi.close_settings.disconnect(count_close);
        compare(closes, 0, "the settings page under it has not seen the key");
    }

    Component {
        id: main_component

        Main {
        }
    }

    name: "MainPanels"
}
