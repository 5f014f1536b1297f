import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The refine panel in the window: who opens it, where it sits, the window's
// filters_active and clear_filters, and what survives closing it.
TestCase {
    id: test_case

    property Main window: null
    property var calls: []
    property var handler: null
    readonly property var choices: ["modified_filter", "created_filter", "pages_filter", "size_filter", "sort_order"]

    function reset_api() {
        const api = AppWindowApi;
        for (const name of choices.concat(["scope_kind"]))
            api[name] = 0;
        for (const name of ["author_filter", "value_min_text", "value_max_text", "value_unit_text", "value_filter_error", "query_text", "published_query_text"])
            api[name] = "";
        UiTestSupport.set_api_rows(api, "indexed_folder_rows", []);
        api.has_results = false;
        api.query_blank = true;
        api.preview_visible = false;
    }

    function init() {
        reset_api();
        calls = [];
        // Each call keeps what the handler would read.
        handler = () => calls.push({
                    "choices": choices.map(name => AppWindowApi[name]),
                    "author": AppWindowApi.author_filter
                });
        AppWindowApi.apply_refine_filters.connect(handler);
        window = createTemporaryObject(main_component, test_case);
        window.minimumWidth = 0;
        window.minimumHeight = 0;
        window.width = 1240;
        window.height = 900;
        window.show();
        tryVerify(() => window.visible, 5000);
    }

    function cleanup() {
        AppWindowApi.apply_refine_filters.disconnect(handler);
        window = null;
        reset_api();
    }

    function slot(): Loader {
        return findChild(window.contentItem, "slot_10");
    }

    function panel(): RefinePanel {
        return slot().item as RefinePanel;
    }

    function settle() {
        window.contentItem.update();
        waitForRendering(window.contentItem);
    }

    Component {
        id: main_component

        Main {
        }
    }

    width: 400
    height: 200
    name: "MainRefine"
    visible: true
    when: windowShown

    function test_openers() {
        const button = findChild(window.contentItem, "search_area").refine_button;
        compare(panel(), null);
        mouseClick(button);
        verify(panel() !== null, "the button opens");
        window.run_tip_action("refine");
        verify(panel() !== null, "the tip leaves it open");
        mouseClick(button);
        compare(panel(), null, "the button closes");
        window.run_tip_action("refine");
        verify(panel() !== null, "the tip opens");
    }

    function test_filters_active_data() {
        return [{
                "tag": "nothing set",
                "set": {},
                "active": false
            }, {
                "tag": "Newest first alone",
                "set": {
                    "sort_order": 1
                },
                "active": true
            }, {
                "tag": "author of spaces",
                "set": {
                    "author_filter": "  "
                },
                "active": true
            }, {
                "tag": "Modified",
                "set": {
                    "modified_filter": 1
                },
                "active": true
            }, {
                "tag": "Created",
                "set": {
                    "created_filter": 4
                },
                "active": true
            }, {
                "tag": "Pages",
                "set": {
                    "pages_filter": 3
                },
                "active": true
            }, {
                "tag": "Size",
                "set": {
                    "size_filter": 2
                },
                "active": true
            }, {
                "tag": "value texts only",
                "set": {
                    "value_min_text": "3",
                    "value_unit_text": "V"
                },
                "active": false
            }, {
                "tag": "scope only",
                "set": {
                    "scope_kind": 2
                },
                "active": false
            },];
    }

    function test_filters_active(data) {
        for (const name in data.set)
            AppWindowApi[name] = data.set[name];
        compare(window.filters_active, data.active);
        window.refine_open = true;
        compare(panel().clear_button !== null, data.active, "the row from the first frame");
    }

    // The six writes come first, the callback once after them; the value
    // texts, the message, the query and the scope stay. The panel may be
    // open or closed.
    function test_clear_filters_data() {
        return [{
                "tag": "panel closed",
                "open": false
            }, {
                "tag": "panel open",
                "open": true
            },];
    }

    function test_clear_filters(data) {
        AppWindowApi.modified_filter = 2;
        AppWindowApi.created_filter = 3;
        AppWindowApi.pages_filter = 1;
        AppWindowApi.size_filter = 3;
        AppWindowApi.sort_order = 1;
        AppWindowApi.author_filter = "Ann";
        AppWindowApi.value_min_text = "3.3";
        AppWindowApi.value_unit_text = "V";
        AppWindowApi.value_filter_error = "Enter numbers, like 3.3 and 5";
        AppWindowApi.query_text = "pump 1..2V";
        AppWindowApi.scope_kind = 2;
        window.refine_open = data.open;
        window.clear_filters();
        compare(calls.length, 1);
        compare(calls[0].choices, [0, 0, 0, 0, 0]);
        compare(calls[0].author, "");
        verify(!window.filters_active);
        compare(AppWindowApi.value_min_text, "3.3");
        compare(AppWindowApi.value_unit_text, "V");
        compare(AppWindowApi.value_filter_error, "Enter numbers, like 3.3 and 5");
        compare(AppWindowApi.query_text, "pump 1..2V");
        compare(AppWindowApi.scope_kind, 2);
        window.refine_open = true;
        compare(panel().clear_button, null);
    }

    // Clearing from the no-results panel while the refine panel is open
    // takes the row away, and the panel is 42 px shorter.
    function test_clear_from_the_results_area() {
        AppWindowApi.size_filter = 1;
        window.refine_open = true;
        settle();
        const before = slot().height;
        verify(panel().clear_button !== null);
        const area = findChild(window.contentItem, "slot_13").item as ResultsArea;
        area.clear_filters();
        compare(calls.length, 1);
        compare(panel().clear_button, null);
        settle();
        compare(slot().height, before - 42);
        compare(panel().frame.height, before - 8 - 42);
    }

    function test_panel_button_clears() {
        AppWindowApi.sort_order = 1;
        window.refine_open = true;
        settle();
        mouseClick(panel().clear_button);
        compare(calls.length, 1);
        compare(AppWindowApi.sort_order, 0);
    }

    function test_reopen_shows_the_same_state() {
        window.refine_open = true;
        settle();
        const p = panel();
        mouseClick(findChild(findChild(p, "sort_row").control, "segment_1"));
        mouseClick(findChild(findChild(p, "modified_row").control, "segment_2"));
        mouseClick(p.author_field);
        keyClick(Qt.Key_A);
        mouseClick(p.min_field);
        keyClick("3");
        mouseClick(p.unit_field);
        keyClick(Qt.Key_V);
        window.refine_open = false;
        compare(panel(), null);
        window.refine_open = true;
        const q = panel();
        compare(findChild(q, "sort_row").control.current, 1);
        compare(findChild(q, "modified_row").control.current, 2);
        compare(q.author_field.shown_text, "a");
        compare(q.min_field.shown_text, "3");
        compare(q.unit_field.shown_text, "v");
        verify(!q.min_field.focused && !q.author_field.focused, "focus starts cleared");
    }

    // 16 px in from each side of the results column at any width.
    function test_geometry_data() {
        return [{
                "tag": "wide, no preview",
                "width": 1240,
                "preview": false
            }, {
                "tag": "preview",
                "width": 1240,
                "preview": true
            }, {
                "tag": "narrow preview",
                "width": 820,
                "preview": true
            },];
    }

    function test_geometry(data) {
        window.width = data.width;
        AppWindowApi.preview_visible = data.preview;
        window.refine_open = true;
        tryVerify(() => Math.abs(window.left_column_width - window.split_position) < 0.5, 3000, "the column settles");
        settle();
        const place = panel().mapToItem(window.contentItem, 0, 0);
        compare(place.x, 16);
        fuzzyCompare(panel().width, window.left_column_width - 32, 0.5);
        compare(panel().frame.width, panel().width);
        compare(slot().height, panel().implicitHeight);
    }

    // The lowest bottom edge, in `space`, of the visible texts under `item`.
    function lowest_text_bottom(item, space) {
        let bottom = 0;
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i];
            if (!child.visible)
                continue;
            if (child instanceof Text)
                bottom = Math.max(bottom, child.mapToItem(space, 0, child.height).y);
            bottom = Math.max(bottom, lowest_text_bottom(child, space));
        }
        return bottom;
    }

    // The refine panel with "Clear filters" at every height the window
    // allows: the dock stays inside the window, the results keep 50 px, and
    // the panel scrolls in what is left once it does not fit.
    function test_the_dock_stays_in_the_window_data() {
        const rows = [];
        for (const height of [640, 700, 800, 900, 1100])
            for (const results of [false, true])
                rows.push({
                        "tag": height + (results ? " with results" : " nothing found"),
                        "height": height,
                        "results": results
                    });
        return rows;
    }

    function test_the_dock_stays_in_the_window(data) {
        window.minimumHeight = 640;
        window.height = data.height;
        AppWindowApi.query_text = "relay";
        AppWindowApi.has_results = data.results;
        AppWindowApi.sort_order = 1;
        window.refine_open = true;
        tryVerify(() => panel() !== null && panel().clear_button !== null);
        settle();
        compare(window.height, data.height);
        const dock = findChild(window.contentItem, "dock");
        const dock_top = dock.mapToItem(window.contentItem, 0, 0).y;
        compare(dock.height, 70);
        compare(dock_top + dock.height, window.height, "the dock at the window's bottom edge");
        const results = findChild(window.contentItem, data.results ? "slot_12" : "slot_13");
        verify(results.height >= 50 - 0.5, "the results keep " + results.height);
        const view = findChild(window.contentItem, "search_area").refine_view;
        const fits = panel().implicitHeight <= view.height + 0.5;
        compare(view.scrolls, !fits);
        compare(view.clip, !fits);
        if (!fits) {
            // The last row can be scrolled into view.
            view.contentY = view.contentHeight - view.height;
            settle();
            const clear = panel().clear_button.mapToItem(view, 0, 0);
            verify(clear.y >= 0 && clear.y + panel().clear_button.height <= view.height + 0.5, "Clear filters in view at " + clear.y);
        }
    }

    // Every state of the results area under an open refine panel, at every
    // height the window allows: the add-folder prompt, the search tools, the
    // no-results panel of a search the size filter empties, and a list of
    // cards. A state starts in view below the tab row, never under it; one
    // taller than its room scrolls, cut at the dock, and scrolled to its end
    // shows its last line; a list keeps room for more than one card.
    function test_every_state_stays_readable_under_the_panel_data() {
        const rows = [];
        for (const height of [640, 700, 800, 900, 1100])
            for (const state of ["add folder", "search tools", "no results", "results"])
                rows.push({
                        "tag": height + " " + state,
                        "height": height,
                        "state": state
                    });
        return rows;
    }

    function test_every_state_stays_readable_under_the_panel(data) {
        window.minimumHeight = 640;
        window.height = data.height;
        if (data.state !== "add folder")
            UiTestSupport.set_api_rows(AppWindowApi, "indexed_folder_rows", ["/home/marl/Documents"]);
        if (data.state === "no results" || data.state === "results") {
            AppWindowApi.size_filter = 2;
            AppWindowApi.query_text = "package";
            AppWindowApi.query_blank = false;
            AppWindowApi.published_query_text = "package";
            AppWindowApi.empty_result_hint = "Try fewer or different words, or include file names.";
        }
        AppWindowApi.has_results = data.state === "results";
        window.refine_open = true;
        tryVerify(() => panel() !== null);
        settle();
        const content = window.contentItem;
        const tabs = findChild(content, "tab_row");
        const tabs_bottom = tabs.mapToItem(content, 0, tabs.height).y;
        const dock_top = findChild(content, "dock").mapToItem(content, 0, 0).y;
        if (data.state === "results") {
            const list = findChild(content, "slot_12");
            verify(list.height >= 160, "room for more than one card: " + list.height);
            compare(list.mapToItem(content, 0, list.height).y, dock_top);
            return;
        }
        const area = findChild(content, "slot_13");
        verify(area.item !== null);
        const shown = {
            "add folder": "add_folder_prompt",
            "search tools": "search_tools_card",
            "no results": "scope_bar"
        }[data.state];
        verify(findChild(area.item, shown).item !== null, "the " + data.state + " state shows");
        const top = area.mapToItem(content, 0, 0).y;
        verify(top >= tabs_bottom - 0.5, "below the tab row");
        compare(top + area.height, dock_top);
        verify(area.clip, "never drawn over the dock");
        const texts = [];
        const collect = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i];
                if (!child.visible)
                    continue;
                if (child instanceof Text && child.text !== "")
                    texts.push(child);
                collect(child);
            }
        };
        collect(area.item);
        verify(texts.length > 0);
        const first = texts.reduce((a, b) => a.mapToItem(area, 0, 0).y <= b.mapToItem(area, 0, 0).y ? a : b);
        verify(first.mapToItem(area, 0, 0).y >= -0.5, "the first line in view: " + first.text);
        let bottom = lowest_text_bottom(area.item, area);
        if (bottom > area.height + 0.5) {
            const view = area.item.view ?? null;
            verify(view !== null, "a state taller than its room scrolls (" + bottom + " in " + area.height + ")");
            view.contentY = Math.max(0, view.contentHeight - view.height);
            settle();
            bottom = lowest_text_bottom(area.item, area);
        }
        verify(bottom <= area.height + 0.5, "the last line reached (" + bottom + " in " + area.height + ")");
    }
}
