import QtQuick
import QtTest
import MarlPdf.Ui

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
        for (const name of recorded)
            AppWindowApi[name].disconnect(handlers[name]);
        AppWindowApi.active_side = 0;
        AppWindowApi.maximize_viewer = false;
        view = null;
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
        view.pane.area_mode = true;
        verify(view.area_select_mode);
        view.viewer_page_hovered = true;
        verify(view.pane.pointer_over_page);
    }

    Component {
        id: view_component

        CompareView {
            width: 600
            height: 400
        }
    }

    name: "CompareView"
}
