import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The viewer column's forwarders: each pane callback reaches the window's
// callback with side 0 first (step_match without a side).
TestCase {
    id: test_case

    property CompareView view: null
    property var calls: []
    property var handlers: ({})
    readonly property var recorded: ["clear_selection", "swap_viewer_sides", "set_compare_mode", "copy_selection", "float_page", "go_to_page", "open_side_in_viewer", "show_side_in_folder", "search_for_selection", "drag_text_selection", "selection_made", "zoom_viewer_side", "step_match", "step_page", "filter_contents", "favourite_viewer_file", "pin_viewer_page"]

    function init() {
        AppWindowApi.active_side = 1;
        AppWindowApi.maximize_viewer = false;
        for (const name of recorded) {
            handlers[name] = (...args) => calls.push([name].concat(args));
            AppWindowApi[name].connect(handlers[name]);
        }
        view = createTemporaryObject(view_component, test_case);
        calls = [];
    }

    function cleanup() {
        close_sides();
        for (const name of recorded)
            AppWindowApi[name].disconnect(handlers[name]);
        AppWindowApi.active_side = 0;
        AppWindowApi.maximize_viewer = false;
        view = null;
        focus_spy.clear();
    }

    function test_forwarders_data() {
        return [
            { tag: "clear_selection", emit: p => p.clear_selection(), calls: [["clear_selection", 0]] },
            { tag: "close_side", emit: p => p.close_side(), calls: [["swap_viewer_sides"], ["set_compare_mode", false]] },
            { tag: "copy_selection", emit: p => p.copy_selection("quote"), calls: [["copy_selection", 0, "quote"]] },
            { tag: "float_selection", emit: p => p.float_selection(1, 2, 3, 4), calls: [["float_page", 0, 1, 2, 3, 4]] },
            { tag: "go_to_page", emit: p => p.go_to_page(7), calls: [["go_to_page", 0, 7]] },
            { tag: "open_in_viewer", emit: p => p.open_in_viewer(), calls: [["open_side_in_viewer", 0]] },
            { tag: "show_in_folder", emit: p => p.show_in_folder(), calls: [["show_side_in_folder", 0]] },
            { tag: "search_for_selection", emit: p => p.search_for_selection(), calls: [["search_for_selection", 0]] },
            { tag: "selection_dragged", emit: p => p.selection_dragged(1, 2, 3, 4), calls: [["drag_text_selection", 0, 1, 2, 3, 4]] },
            { tag: "selection_made", emit: p => p.selection_made(1, 2, 3, 4, true), calls: [["selection_made", 0, 1, 2, 3, 4, true]] },
            { tag: "zoom_changed", emit: p => p.zoom_changed(false, 1.5), calls: [["zoom_viewer_side", 0, 1.5]] },
            { tag: "step_match", emit: p => p.step_match(-1), calls: [["step_match", -1]] },
            { tag: "step_page", emit: p => p.step_page(1), calls: [["step_page", 0, 1]] },
            { tag: "contents_filter_changed", emit: p => p.contents_filter_changed("intro"), calls: [["filter_contents", 0, "intro"]] },
            { tag: "toggle_favourite_file", emit: p => p.toggle_favourite_file(), calls: [["favourite_viewer_file", 0]], active: 0 },
            { tag: "toggle_pin", emit: p => p.toggle_pin(), calls: [["pin_viewer_page", 0]], active: 0 },
            { tag: "activate", emit: p => p.activate(), calls: [], active: 0 },
            { tag: "toggle_maximized", emit: p => p.toggle_maximized(), calls: [], maximized: true },
        ];
    }

    function test_forwarders(data) {
        data.emit(view.pane);
        compare(calls, data.calls);
        if (data.active !== undefined)
            compare(AppWindowApi.active_side, data.active);
        if (data.maximized !== undefined)
            compare(AppWindowApi.maximize_viewer, data.maximized);
    }

    // The compare side routes the same callbacks with side 1; its close
    // only ends compare mode (the right page is the one going away).
    function test_right_side_forwarders_data() {
        return [
            { tag: "clear_selection", emit: p => p.clear_selection(), calls: [["clear_selection", 1]] },
            { tag: "close_side", emit: p => p.close_side(), calls: [["set_compare_mode", false]] },
            { tag: "copy_selection", emit: p => p.copy_selection("table"), calls: [["copy_selection", 1, "table"]] },
            { tag: "float_selection", emit: p => p.float_selection(5, 6, 7, 8), calls: [["float_page", 1, 5, 6, 7, 8]] },
            { tag: "go_to_page", emit: p => p.go_to_page(2), calls: [["go_to_page", 1, 2]] },
            { tag: "open_in_viewer", emit: p => p.open_in_viewer(), calls: [["open_side_in_viewer", 1]] },
            { tag: "show_in_folder", emit: p => p.show_in_folder(), calls: [["show_side_in_folder", 1]] },
            { tag: "search_for_selection", emit: p => p.search_for_selection(), calls: [["search_for_selection", 1]] },
            { tag: "selection_dragged", emit: p => p.selection_dragged(1, 2, 3, 4), calls: [["drag_text_selection", 1, 1, 2, 3, 4]] },
            { tag: "selection_made", emit: p => p.selection_made(1, 2, 3, 4, false), calls: [["selection_made", 1, 1, 2, 3, 4, false]] },
            { tag: "zoom_changed", emit: p => p.zoom_changed(true, 2), calls: [["zoom_viewer_side", 1, 2]] },
            { tag: "step_match", emit: p => p.step_match(1), calls: [["step_match", 1]] },
            { tag: "step_page", emit: p => p.step_page(-1), calls: [["step_page", 1, -1]] },
            { tag: "contents_filter_changed", emit: p => p.contents_filter_changed("x"), calls: [["filter_contents", 1, "x"]] },
            { tag: "toggle_favourite_file", emit: p => p.toggle_favourite_file(), calls: [["favourite_viewer_file", 1]], active: 1 },
            { tag: "toggle_pin", emit: p => p.toggle_pin(), calls: [["pin_viewer_page", 1]], active: 1 },
            { tag: "activate", emit: p => p.activate(), calls: [], active: 1 },
            { tag: "toggle_maximized", emit: p => p.toggle_maximized(), calls: [], maximized: true },
        ];
    }

    function test_right_side_forwarders(data) {
        AppWindowApi.compare_mode = true;
        AppWindowApi.active_side = 0;
        const pane = view.right_pane;
        verify(pane !== null);
        data.emit(pane);
        compare(calls, data.calls);
        if (data.active !== undefined)
            compare(AppWindowApi.active_side, data.active);
        if (data.maximized !== undefined)
            compare(AppWindowApi.maximize_viewer, data.maximized);
        AppWindowApi.compare_mode = false;
    }

    function test_right_search_in_pdf_activates_it() {
        AppWindowApi.compare_mode = true;
        AppWindowApi.active_side = 0;
        view.right_pane.search_in_pdf();
        compare(AppWindowApi.active_side, 1);
        compare(focus_spy.count, 1);
        AppWindowApi.compare_mode = false;
    }

    function test_geometry_data() {
        return [
            { tag: "single", compare_mode: false, pins: [], y: 0 },
            { tag: "single, pinned", compare_mode: false, pins: [{ path: "/a.pdf", label: "a", page: 1 }], y: 36 },
            { tag: "compare", compare_mode: true, pins: [], y: 0 },
            { tag: "compare, pinned", compare_mode: true, pins: [{ path: "/a.pdf", label: "a", page: 1 }], y: 36 },
        ];
    }

    function test_geometry(data) {
        UiTestSupport.set_api_rows(AppWindowApi, "pin_rows", data.pins);
        AppWindowApi.compare_mode = data.compare_mode;
        const left = view.pane;
        const right = view.right_pane;
        const divider = findChild(view, "compare_divider");
        compare(left.x, 0);
        compare(left.y, data.y);
        compare(left.height, 400 - data.y);
        compare(right !== null, data.compare_mode);
        compare(divider.item !== null, data.compare_mode);
        if (data.compare_mode) {
            compare(left.width, (600 - 1) / 2);
            compare(divider.x, (600 - 1) / 2);
            compare(divider.y, data.y);
            compare(divider.width, 1);
            const right_rect = right.mapToItem(view, 0, 0, right.width, right.height);
            compare(right_rect.x, (600 - 1) / 2 + 1);
            compare(right_rect.y, data.y);
            compare(right_rect.width, (600 - 1) / 2);
            compare(right_rect.height, 400 - data.y);
            compare(right.side_index, 1);
            compare(right.compact, true);
            verify(right.side === AppWindowApi.right_side);
        } else {
            compare(left.width, 600);
        }
        const strip = findChild(view, "pins_strip").item;
        compare(strip !== null, data.pins.length > 0);
        if (strip)
            compare(strip.width, 600 - 32);
        AppWindowApi.compare_mode = false;
        UiTestSupport.set_api_rows(AppWindowApi, "pin_rows", []);
    }

    function test_active_sides_data() {
        return [
            { tag: "right active", side: 1, left: false, right: true },
            { tag: "left active", side: 0, left: true, right: false },
        ];
    }

    function test_active_sides(data) {
        AppWindowApi.compare_mode = true;
        AppWindowApi.active_side = data.side;
        compare(view.pane.is_active_side, data.left);
        compare(view.right_pane.is_active_side, data.right);
        AppWindowApi.compare_mode = false;
    }

    function test_right_hit_test_passes_side_one() {
        AppWindowApi.compare_mode = true;
        const hit_test = view.right_pane.hit_test_word;
        compare(hit_test(3, 4), false);
        AppWindowApi.compare_mode = false;
    }

    SignalSpy {
        id: focus_spy

        target: test_case.view
        signalName: "focus_search_requested"
    }

    function test_search_in_pdf_asks_for_the_field() {
        view.pane.search_in_pdf();
        compare(AppWindowApi.active_side, 0);
        compare(focus_spy.count, 1);
    }

    function test_the_hit_test_without_a_handler_is_false() {
        const hit_test = view.pane.hit_test_word;
        compare(hit_test(10, 10), false);
    }

    function test_nothing_after_the_column_is_gone() {
        const pane = view.pane;
        const hit_test = pane.hit_test_word;
        view.Component.onDestruction.connect(() => {
            pane.go_to_page(3);
            compare(hit_test(1, 1), false);
        });
        view.destroy();
        wait(0);
        compare(calls, []);
    }

    function test_the_pane_is_bound_to_the_window_data() {
        return [
            { tag: "single", compare_mode: false, side: 1, active: true },
            { tag: "compare, side 1 active", compare_mode: true, side: 1, active: false },
            { tag: "compare, side 0 active", compare_mode: true, side: 0, active: true },
        ];
    }

    function test_the_pane_is_bound_to_the_window(data) {
        AppWindowApi.compare_mode = data.compare_mode;
        AppWindowApi.active_side = data.side;
        compare(view.pane.is_active_side, data.active);
        compare(view.pane.compact, data.compare_mode);
        compare(view.pane.side_index, 0);
        verify(view.pane.side === AppWindowApi.left_side);
        AppWindowApi.compare_mode = false;
    }

    function test_two_way_links() {
        const requests = [];
        view.area_select_mode_requested.connect(on => requests.push(on));
        view.pane.area_mode_requested(true);
        compare(requests, [true], "a side's toggle asks the window");
        view.area_select_mode = true;
        verify(view.pane.area_mode, "the side shows the window's flag");
    }

    function open_side(side) {
        side.title = "Relay manual";
        side.page = 2;
        side.page_count = 9;
        side.page_width = 300;
        side.page_height = 400;
        side.fit = true;
        side.open = true;
    }

    function close_sides() {
        for (const side of [AppWindowApi.left_side, AppWindowApi.right_side]) {
            side.title = "";
            side.open = false;
            side.page_width = 0;
            side.page_height = 0;
        }
        AppWindowApi.compare_mode = false;
    }

    // The centre of a side's page, in the view's coordinates.
    function page_centre(pane: ViewerPane): point {
        const area = findChild(pane, "page_touch_area");
        return area.mapToItem(view, area.width / 2, area.height / 2);
    }

    // The column's page-hover flag is either side's hover, whatever order
    // the sides' enter and leave come in: one move from one side's page
    // straight onto the other's keeps it on.
    function test_the_page_hover_is_either_sides_data() {
        return [
            { tag: "left to right", from: 0 },
            { tag: "right to left", from: 1 },
        ];
    }

    function test_the_page_hover_is_either_sides(data) {
        AppWindowApi.compare_mode = true;
        open_side(AppWindowApi.left_side);
        open_side(AppWindowApi.right_side);
        waitForRendering(view);
        const from = data.from === 0 ? view.pane : view.right_pane;
        const to = data.from === 0 ? view.right_pane : view.pane;
        const a = page_centre(from), b = page_centre(to);
        mouseMove(view, a.x, a.y);
        verify(from.pointer_over_page);
        verify(view.viewer_page_hovered, "over the first page");
        mouseMove(view, b.x, b.y);
        verify(!from.pointer_over_page);
        verify(to.pointer_over_page);
        verify(view.viewer_page_hovered, "over the other page");
        // The toolbar's strip above the page.
        mouseMove(view, b.x, 8);
        verify(!view.viewer_page_hovered, "off the pages");
    }

    // An empty side's hint says "Click this side, then a pin or a match":
    // a press on it makes it the active side, on either side.
    function test_a_press_on_an_empty_side_makes_it_active_data() {
        return [
            { tag: "the right side empty", empty: 1 },
            { tag: "the left side empty", empty: 0 },
        ];
    }

    function test_a_press_on_an_empty_side_makes_it_active(data) {
        AppWindowApi.compare_mode = true;
        open_side(data.empty === 0 ? AppWindowApi.right_side : AppWindowApi.left_side);
        AppWindowApi.active_side = 1 - data.empty;
        const empty = data.empty === 0 ? view.pane : view.right_pane;
        const notice = findChild(empty, "empty_notice_slot").item;
        compare(findChild(notice, "hint").text, "Click this side, then a pin or a match, to open it here.");
        mouseClick(empty, empty.width / 2, empty.height / 2);
        compare(AppWindowApi.active_side, data.empty);
        compare(empty.is_active_side, true);
        compare(calls, []);
    }

    Component {
        id: view_component

        CompareView {
            width: 600
            height: 400
        }
    }

    width: 600
    height: 400
    visible: true
    name: "CompareView"
    when: windowShown
}
