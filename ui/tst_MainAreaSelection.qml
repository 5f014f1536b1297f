import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The area-selection flag in the window: each side's "Select an area"
// button, the dock's "area" tip and the window's own flag all change the
// one flag, and both sides always show it, in whatever order they come.
TestCase {
    id: test_case

    property Main window: null

    function reset_api() {
        const api = AppWindowApi;
        api.compare_mode = false;
        api.maximize_viewer = false;
        api.active_side = 0;
        api.indexed_file_count = 0;
        api.show_tips = true;
        for (const side of [api.left_side, api.right_side]) {
            side.open = false;
            side.page_width = 0;
            side.page_height = 0;
        }
        UiTestSupport.set_api_rows(api, "tips", []);
        UiTestSupport.set_api_rows(api, "pin_rows", []);
    }

    function open_side(side) {
        side.title = "Relay manual";
        side.page = 2;
        side.page_count = 9;
        side.page_width = 600;
        side.page_height = 800;
        side.open = true;
    }

    function init() {
        reset_api();
        window = createTemporaryObject(main_component, test_case);
        // Wide enough for the results and two sides with all their buttons.
        window.width = 2200;
        window.height = 900;
        window.show();
        window.requestActivate();
        tryVerify(() => window.active, 5000);
    }

    function cleanup() {
        window = null;
        reset_api();
    }

    function view(): CompareView {
        return findChild(window.contentItem, "slot_20").item as CompareView;
    }

    function area_button(side: int): Item {
        const pane = side === 0 ? view().pane : view().right_pane;
        verify(pane !== null, "side " + side);
        return findChild(pane.toolbar_slot.item, "area_button");
    }

    function step(action) {
        if (action[0] === "click") {
            const button = area_button(action[1]);
            mouseClick(button, button.width / 2, button.height / 2);
        } else if (action[0] === "tip") {
            const dock = findChild(window.contentItem, "slot_15").parent as BottomDock;
            compare(dock.current_tip_key, "area");
            mouseClick(dock.tip_area, 5, 5);
        } else {
            window.area_select_mode = action[1];
        }
    }

    function expect_flag(on: bool, sides: int, label: string) {
        compare(window.area_select_mode, on, label + ": the window's flag");
        for (let side = 0; side < sides; ++side) {
            const pane = side === 0 ? view().pane : view().right_pane;
            compare(pane.area_mode, on, label + ": side " + side);
            compare(pane.press_selects, on || !pane.can_pan || pane.word_under_pointer, label + ": side " + side + " presses");
            const face = findChild(area_button(side), "face");
            compare(UiTestSupport.accessible(face).checked, on, label + ": side " + side + "'s button");
        }
    }

    function test_every_write_reaches_both_sides_data() {
        return [
            { tag: "side 0 on, side 1 off, the tip, the window off", compare: true, steps: [["click", 0, true], ["click", 1, false], ["tip", true], ["window", false]] },
            { tag: "side 1 on, side 0 off, side 1 on", compare: true, steps: [["click", 1, true], ["click", 0, false], ["click", 1, true]] },
            { tag: "the window on, side 1 off, the tip, side 0 off", compare: true, steps: [["window", true], ["click", 1, false], ["tip", true], ["click", 0, false]] },
            { tag: "one side: on, the tip after off, the window off, on", compare: false, steps: [["click", 0, true], ["click", 0, false], ["tip", true], ["window", false], ["click", 0, true]] },
        ];
    }

    function test_every_write_reaches_both_sides(data) {
        open_side(AppWindowApi.left_side);
        open_side(AppWindowApi.right_side);
        AppWindowApi.indexed_file_count = 2;
        UiTestSupport.set_api_rows(AppWindowApi, "tips", [{ key: "area", text: "Shift+drag to select an area" }]);
        AppWindowApi.compare_mode = data.compare;
        // Compare mode fills the window with the viewer; the results come
        // back (and with them the dock) as with "Show results".
        AppWindowApi.maximize_viewer = false;
        window.split_ratio = 0.3;
        const sides = data.compare ? 2 : 1;
        verify(window.tips_visible);
        window.contentItem.update();
        waitForRendering(window.contentItem);
        expect_flag(false, sides, "at first");
        for (const action of data.steps) {
            step(action);
            const on = action[action.length - 1];
            expect_flag(on, sides, action.join(" "));
        }
    }

    Component {
        id: main_component

        Main {
        }
    }

    name: "MainAreaSelection"
    when: windowShown
}
