import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// Every tooltip of the main window, shown by a pointer resting on its
// control, in both themes: the tips of the viewer (its toolbar, navigators,
// contents panel and selection bar) and of the compare view and its pins
// are the light bubble in both themes; all others are light in the dark
// theme and dark in the light one. The clips window's own tips are in
// tst_ClipCard.
TestCase {
    id: test_case

    property Main window: null

    readonly property color light_fill: "#e6eeec"
    readonly property color light_ink: "#0e1618"
    readonly property color dark_fill: "#0e1e1d"
    readonly property color dark_ink: "#e6eceb"

    function reset_api() {
        const api = AppWindowApi;
        api.settings_open = false;
        api.compare_mode = false;
        api.maximize_viewer = false;
        api.active_side = 0;
        api.has_results = false;
        api.scope_kind = 0;
        api.scope_name = "";
        api.scope_path = "";
        api.query_text = "";
        api.indexed_file_count = 0;
        api.text_file_count = 0;
        api.scanned_file_count = 0;
        api.show_tips = true;
        for (const side of [api.left_side, api.right_side]) {
            side.open = false;
            side.has_outline = false;
            side.contents_shown = false;
            side.has_selection = false;
            side.selection_label = "";
            side.page_width = 0;
            side.page_height = 0;
            UiTestSupport.set_api_rows(side, "match_rects", []);
        }
        for (const list of ["result_cards", "query_chips", "pin_rows", "history_rows", "indexed_folder_rows", "skipped_folder_rows", "tips"])
            UiTestSupport.set_api_rows(api, list, []);
    }

    function open_side(side, title) {
        side.title = title;
        side.page = 2;
        side.page_count = 9;
        side.page_width = 600;
        side.page_height = 800;
        side.open = true;
    }

    // The window's states in which each group of tips has its controls.
    function apply_state(name: string) {
        const api = AppWindowApi;
        api.indexed_file_count = 3;
        api.text_file_count = 2;
        api.scanned_file_count = 1;
        UiTestSupport.set_api_rows(api, "tips", [{ key: "none", text: "A tip" }]);
        if (name === "search") {
            api.query_text = "relay coil";
            api.scope_kind = 1;
            api.scope_name = "manual.pdf";
            api.scope_path = "/docs/manual.pdf";
            UiTestSupport.set_api_rows(api, "query_chips", [{ key: "", label: "Phrase", text: "relay coil", is_hint: false }]);
            UiTestSupport.set_api_rows(api, "result_cards", [{ title: "manual.pdf", subtitle: "docs", file_id: 1, page_count: 1, pages: [{ page: 2, path: "/docs/manual.pdf", styled: "relay" }] }]);
            api.has_results = true;
            window.refine_open = true;
        } else if (name === "history") {
            UiTestSupport.set_api_rows(api, "history_rows", [{ name: "manual.pdf", folder: "docs", path: "/docs/manual.pdf", favourite: false }]);
            window.active_tab = 1;
        } else if (name === "settings") {
            UiTestSupport.set_api_rows(api, "indexed_folder_rows", ["/docs"]);
            UiTestSupport.set_api_rows(api, "skipped_folder_rows", ["/docs/old"]);
            api.settings_open = true;
        } else if (name === "viewer") {
            api.has_results = true;
            open_side(api.left_side, "Relay manual");
            api.left_side.has_outline = true;
            api.left_side.contents_shown = true;
            api.left_side.has_selection = true;
            api.left_side.selection_label = "3 words";
            UiTestSupport.set_api_rows(api, "pin_rows", [{ path: "/docs/manual.pdf", label: "manual.pdf", page: 2, open_side: 0 }]);
        } else if (name === "matches") {
            api.has_results = true;
            open_side(api.left_side, "Relay manual");
            UiTestSupport.set_api_rows(api.left_side, "match_rects", [{ x: 0.2, y: 0.2, w: 0.1, h: 0.02 }]);
        } else if (name === "compare" || name === "narrow compare") {
            // Sides too narrow for the page navigator's zoom buttons and
            // for every toolbar button.
            if (name === "narrow compare") {
                window.minimumWidth = 0;
                window.width = 700;
            }
            open_side(api.left_side, "Relay manual");
            open_side(api.right_side, "Pump handbook");
            UiTestSupport.set_api_rows(api, "pin_rows", [{ path: "/docs/manual.pdf", label: "manual.pdf", page: 2, open_side: 0 }]);
            api.compare_mode = true;
        }
    }

    function settle() {
        window.contentItem.update();
        waitForRendering(window.contentItem);
    }

    function init() {
        reset_api();
        Theme.dark = true;
        window = createTemporaryObject(main_component, test_case);
        window.width = 1400;
        window.height = 900;
        window.show();
        window.requestActivate();
        tryVerify(() => window.active, 5000);
    }

    function cleanup() {
        mouseMove(window.contentItem, 2, 2);
        window = null;
        reset_api();
        Theme.dark = true;
    }

    // The trigger showing `text` under the window part `within`.
    function trigger_for(within: string, text: string): var {
        const root = within === "window" ? window.contentItem : findChild(window.contentItem, within);
        verify(root !== null, within);
        // Each compare side has its toolbar: the left one's tips come first.
        const found = Array.from(UiTestSupport.tooltip_triggers(root)).filter(t => t.text === text);
        verify(found.length > 0, "a tip \"" + text + "\" in " + within);
        return found[0];
    }

    // The window's sliding columns and fading panels have come to rest
    // around `item`. (Untyped: Qt 6.4's qmllint crashes now and then over
    // this function with an Item parameter.)
    function wait_until_still(item) {
        let last = item.mapToItem(null, 0, 0);
        for (let i = 0; i < 60; ++i) {
            wait(50);
            const now = item.mapToItem(null, 0, 0);
            if (now.x === last.x && now.y === last.y)
                return;
            last = now;
        }
        fail("still moving");
    }

    function bubble_of(trigger): var {
        return trigger.popup !== null ? trigger.popup.contentItem : null;
    }

    function test_a_tip_and_its_theme_data() {
        const rows = [];
        const add = (state, within, text, light) => rows.push({ tag: text, state: state, within: within, text: text, always_light: light });
        // The left column, the dock and the settings page.
        add("search", "left_column", "Theme: auto", false);
        add("search", "left_column", "Send feedback", false);
        add("search", "left_column", "Settings", false);
        add("search", "left_column", "Refine and filter", false);
        add("search", "left_column", "Clear search", false);
        add("search", "left_column", "Searching only /docs/manual.pdf", false);
        add("search", "left_column", "Search everywhere", false);
        add("search", "left_column", "Remove relay coil", false);
        add("search", "left_column", "Add value filter", false);
        add("search", "left_column", "Search in this PDF", false);
        add("search", "left_column", "2 with text, 1 scanned", false);
        add("search", "left_column", "Next tip", false);
        add("history", "left_column", "Add to favourites", false);
        add("settings", "slot_24", "Close settings", false);
        add("settings", "slot_24", "Stop indexing this folder", false);
        add("settings", "slot_24", "Stop skipping this folder", false);
        // The viewer, the compare view and the pins.
        add("viewer", "slot_20", "Pin page (P)", true);
        add("viewer", "slot_20", "Add to favourites", true);
        add("viewer", "slot_20", "Select an area (Shift+drag)", true);
        add("viewer", "slot_20", "Maximize viewer", true);
        add("viewer", "slot_20", "Open in viewer", true);
        add("viewer", "slot_20", "Show in folder", true);
        add("viewer", "slot_20", "Previous page", true);
        add("viewer", "slot_20", "Next page", true);
        add("matches", "slot_20", "Previous match", true);
        add("matches", "slot_20", "Next match", true);
        add("viewer", "slot_20", "Close contents", true);
        add("viewer", "slot_20", "Clear selection", true);
        add("viewer", "slot_20", "Unpin", true);
        add("viewer", "slot_20", "/docs/manual.pdf, page 2", true);
        add("compare", "slot_20", "Search in this PDF (Ctrl+F)", true);
        add("compare", "slot_20", "Swap sides", true);
        add("narrow compare", "slot_20", "Zoom", true);
        add("narrow compare", "slot_20", "More actions", true);
        add("compare", "slot_20", "Close this side", true);
        return rows;
    }

    function test_a_tip_and_its_theme(data) {
        apply_state(data.state);
        settle();
        // The match navigator comes with the pointer near the page's left edge.
        if (data.state === "matches") {
            const navigator = findChild(window.contentItem, "match_navigator");
            wait_until_still(navigator);
            mouseMove(navigator, 20, 38);
            mouseMove(navigator, 21, 39);
            tryVerify(() => navigator.made, 2000, "the match navigator shows");
            settle();
        }
        const trigger = trigger_for(data.within, data.text);
        compare(trigger.always_light, data.always_light);
        const control = trigger.parent;
        Theme.dark = false;
        settle();
        wait_until_still(control);
        mouseMove(control, control.width / 2 - 1, control.height / 2 - 1);
        mouseMove(control, control.width / 2, control.height / 2);
        tryVerify(() => trigger.shown, 2000, "the tip opens over its control");
        const bubble = bubble_of(trigger);
        verify(bubble !== null);
        compare(bubble.text, data.text);
        const label = findChild(bubble, "label");
        verify(Qt.colorEqual(bubble.color, data.always_light ? light_fill : dark_fill), "light theme: " + bubble.color);
        verify(Qt.colorEqual(label.color, data.always_light ? light_ink : dark_ink), "light theme ink: " + label.color);
        // The open tip follows a theme switch at once.
        Theme.dark = true;
        verify(Qt.colorEqual(bubble.color, light_fill), "dark theme: " + bubble.color);
        verify(Qt.colorEqual(label.color, light_ink), "dark theme ink: " + label.color);
        Theme.dark = false;
        verify(Qt.colorEqual(bubble.color, data.always_light ? light_fill : dark_fill), "light again: " + bubble.color);
    }

    Component {
        id: main_component

        Main {
        }
    }

    name: "MainTooltips"
    when: windowShown
}
