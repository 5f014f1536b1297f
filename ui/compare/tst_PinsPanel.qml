import QtQuick
import QtQuick.Controls as QQC
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The pins strip and its chips over the window's real pin_rows model: the
// callbacks and their arguments, the looks that follow open_side and
// compare_mode, the tooltip texts, the menu, the keys and the layout.
TestCase {
    id: test_case

    property PinsPanel panel: null
    property var calls: []
    property var handlers: ({})
    readonly property var recorded: ["open_pinned_page", "unpin_page", "set_compare_mode", "swap_viewer_sides"]
    readonly property var three_pins: [
        { path: "/docs/a.pdf", label: "Alpha", page: 12, open_side: 0 },
        { path: "/docs/b.pdf", label: "Beta", page: 3, open_side: 1 },
        { path: "/docs/c.pdf", label: "Gamma", page: 7, open_side: -1 },
    ]

    function init() {
        for (const name of recorded) {
            handlers[name] = (...args) => calls.push([name].concat(args));
            AppWindowApi[name].connect(handlers[name]);
        }
        AppWindowApi.compare_mode = false;
        AppWindowApi.active_side = 0;
        UiTestSupport.set_api_rows(AppWindowApi, "pin_rows", three_pins);
        panel = createTemporaryObject(panel_component, test_case);
        calls = [];
    }

    function cleanup() {
        for (const name of recorded)
            AppWindowApi[name].disconnect(handlers[name]);
        AppWindowApi.compare_mode = false;
        AppWindowApi.active_side = 0;
        UiTestSupport.set_api_rows(AppWindowApi, "pin_rows", []);
        panel = null;
    }

    function chip(i) {
        return panel.chips.itemAt(i);
    }

    function test_geometry() {
        compare(panel.x, 16);
        compare(panel.y, 14);
        compare(panel.height, 28);
        verify(panel.clip);
        compare(panel.chips.count, 3);
        for (let i = 0; i < 3; ++i) {
            compare(chip(i).height, 28);
            verify(Math.abs(chip(i).width - chip(i).implicitWidth) < 1, "the chip takes its preferred width");
            // At its preferred width a chip shows its whole label.
            verify(!findChild(chip(i), "label_line").truncated, i);
        }
        // The group sits at the right end.
        verify(Math.abs(panel.group.x + panel.group.width - panel.width) < 1);
    }

    function test_chip_clicks_data() {
        return [
            { tag: "single mode opens on the left", compare_mode: false, active: 1, side: 0 },
            { tag: "compare, left active", compare_mode: true, active: 0, side: 0 },
            { tag: "compare, right active", compare_mode: true, active: 1, side: 1 },
        ];
    }

    function test_chip_clicks(data) {
        AppWindowApi.compare_mode = data.compare_mode;
        AppWindowApi.active_side = data.active;
        mouseClick(chip(2), 4, 14);
        compare(calls, [["open_pinned_page", 2, data.side]]);
    }

    function test_unpin_button_and_keys() {
        const button = chip(1).unpin_button;
        compare(button.width, 20);
        compare(button.height, 20);
        compare(button.y, 4);
        mouseClick(button);
        compare(calls, [["unpin_page", 1]]);
        calls = [];
        button.key_scope.forceActiveFocus();
        compare(button.border.width, 2);
        keyClick(Qt.Key_Tab);
        compare(calls, []);
        button.key_scope.forceActiveFocus();
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Return);
        compare(calls, [["unpin_page", 1], ["unpin_page", 1]]);
    }

    function test_tab_reaches_unpin() {
        chip(0).unpin_button.key_scope.forceActiveFocus();
        keyClick(Qt.Key_Tab);
        verify(chip(1).unpin_button.keyboard_focus);
    }

    function test_looks_data() {
        return [
            { tag: "left", row: 0, width: 1.5, border: "#8fe3d1", icon: "#8fe3d1" },
            { tag: "right", row: 1, width: 1.5, border: "#f4c152", icon: "#f4c152" },
            { tag: "no side", row: 2, width: 1, border: "#14ffffff", icon: "#8fe3d1" },
        ];
    }

    function test_looks(data) {
        const c = chip(data.row);
        compare(c.border.width, data.width);
        verify(Qt.colorEqual(c.border.color, data.border), String(c.border.color));
        verify(Qt.colorEqual(c.pin_icon.color, data.icon));
        verify(Qt.colorEqual(c.color, "#c40a1214"));
        compare(c.radius, 9);
    }

    function test_texts() {
        compare(findChild(chip(0), "page_line").text, " · p.12");
        compare(findChild(chip(0), "label_line").text, "Alpha");
        const a = UiTestSupport.accessible(chip(0));
        compare(a.name, "Alpha");
        const unpin = UiTestSupport.accessible(chip(0).unpin_button);
        compare(unpin.name, "Unpin");
        compare(unpin.checkable, false);
    }

    function test_tooltips_data() {
        return [
            { tag: "single", compare_mode: false, active: 1, row: 0, text: "/docs/a.pdf, page 12" },
            { tag: "on the left", compare_mode: true, active: 1, row: 0, text: "/docs/a.pdf, page 12 · on the left" },
            { tag: "on the right", compare_mode: true, active: 0, row: 1, text: "/docs/b.pdf, page 3 · on the right" },
            { tag: "opens on the right", compare_mode: true, active: 1, row: 2, text: "/docs/c.pdf, page 7 · opens on the right" },
            { tag: "opens on the left", compare_mode: true, active: 0, row: 2, text: "/docs/c.pdf, page 7 · opens on the left" },
        ];
    }

    function test_tooltips(data) {
        AppWindowApi.compare_mode = data.compare_mode;
        AppWindowApi.active_side = data.active;
        compare(chip(data.row).description, data.text);
        compare(findChild(chip(data.row), "chip_tooltip").text, data.text);
    }

    // Tips open in the window's popup layer; the number shown.
    function open_tips(): int {
        const overlay = QQC.Overlay.overlay;
        let count = 0;
        for (let i = 0; i < overlay.children.length; ++i)
            count += overlay.children[i].visible ? 1 : 0;
        return count;
    }

    // The pointer rests on a chip, then on its cross, then on the chip
    // again: one tip at a time, the cross's own over the cross.
    function test_one_tooltip_at_a_time() {
        const row = chip(0);
        const chip_tip = findChild(row, "chip_tooltip");
        const unpin_tip = row.unpin_button.tooltip_trigger;
        const label = findChild(row, "label_line");
        mouseMove(label, 4, 10);
        mouseMove(label, 6, 12);
        tryVerify(() => chip_tip.shown, 1500, "the chip's tip");
        compare(open_tips(), 1);
        mouseMove(row.unpin_button, 8, 8);
        mouseMove(row.unpin_button, 10, 10);
        verify(!chip_tip.shown, "the chip's tip closes over the cross");
        tryVerify(() => unpin_tip.shown, 1500, "the cross's tip");
        compare(unpin_tip.popup.text, "Unpin");
        wait(700);
        verify(!chip_tip.shown, "the chip's tip stays closed over the cross");
        compare(open_tips(), 1);
        mouseMove(label, 6, 12);
        mouseMove(label, 8, 12);
        verify(!unpin_tip.shown);
        tryVerify(() => chip_tip.shown, 1500, "the chip's tip again");
        compare(open_tips(), 1);
        mouseMove(test_case, 990, 90);
        compare(open_tips(), 0);
    }

    function test_menu_data() {
        return [
            { tag: "single", compare_mode: false, titles: ["Open", "Open side by side", "", "Unpin"] },
            { tag: "compare", compare_mode: true, titles: ["Open on the left", "Open on the right", "", "Unpin"] },
        ];
    }

    function test_menu(data) {
        AppWindowApi.compare_mode = data.compare_mode;
        mouseClick(chip(2), 10, 10, Qt.RightButton);
        const menu = chip(2).menu;
        verify(menu !== null);
        tryCompare(menu, "opened", true);
        const titles = [];
        for (let i = 0; i < menu.count; ++i)
            titles.push(menu.itemAt(i).text ?? "");
        compare(titles, data.titles);
        // The titles follow compare mode while the menu is open.
        AppWindowApi.compare_mode = !data.compare_mode;
        compare(menu.itemAt(0).text, data.compare_mode ? "Open" : "Open on the left");
        const entries = [[0, ["open_pinned_page", 2, 0]], [1, ["open_pinned_page", 2, 1]], [3, ["unpin_page", 2]]];
        for (const [i, call] of entries) {
            calls = [];
            menu.itemAt(i).triggered();
            compare(calls, [call]);
        }
        menu.close();
    }

    function test_indices_follow_the_model() {
        // An unpin rebuilds the rows: the later chips fire their new index.
        UiTestSupport.set_api_rows(AppWindowApi, "pin_rows", [three_pins[0], three_pins[2]]);
        compare(panel.chips.count, 2);
        compare(findChild(chip(1), "label_line").text, "Gamma");
        mouseClick(chip(1).unpin_button);
        mouseClick(chip(1), 4, 14);
        compare(calls, [["unpin_page", 1], ["open_pinned_page", 1, 0]]);
    }

    function test_toggle_data() {
        return [
            { tag: "off", compare_mode: false, wanted: true, mark: "#e6eeec", border: "#14ffffff", swap: false },
            { tag: "on", compare_mode: true, wanted: false, mark: "#8fe3d1", border: "#8fe3d1", swap: true },
        ];
    }

    function test_toggle(data) {
        AppWindowApi.compare_mode = data.compare_mode;
        const toggle = panel.toggle;
        // The group's row is laid out at the next polish.
        tryCompare(panel.group, "width", toggle.width + (data.swap ? 26 : 0));
        mouseClick(toggle);
        findChild(toggle, "toggle_keys").forceActiveFocus();
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Enter);
        keyClick(Qt.Key_A);
        verify(UiTestSupport.press(toggle));
        compare(calls, Array(4).fill(["set_compare_mode", data.wanted]));
        verify(Qt.colorEqual(findChild(toggle, "toggle_icon").color, data.mark));
        verify(Qt.colorEqual(panel.group.border.color, data.border));
        compare(panel.swap_button !== null, data.swap);
        const a = UiTestSupport.accessible(toggle);
        compare(a.name, "Compare");
        // A switch whether it is on or off.
        compare([a.checkable, a.checked], [true, data.compare_mode]);
    }

    function test_swap_button() {
        AppWindowApi.compare_mode = true;
        // The group's row places the new button at its next polish.
        tryCompare(panel.toggle, "x", 26);
        const swap = panel.swap_button;
        compare(swap.width, 26);
        compare(swap.parent.y, 1);
        compare(UiTestSupport.accessible(swap).name, "Swap sides");
        mouseClick(swap);
        compare(calls, [["swap_viewer_sides"]]);
        const x_on = chip(0).x;
        AppWindowApi.compare_mode = false;
        compare(panel.swap_button, null);
        // The gap absorbs the narrower group: the chips stay put.
        compare(chip(0).x, x_on);
    }

    function test_narrow_strip_shrinks_chips() {
        const many = [];
        for (let i = 0; i < 8; ++i)
            many.push({ path: "/docs/long-" + i + ".pdf", label: "A rather long section title " + i, page: i + 1, open_side: -1 });
        UiTestSupport.set_api_rows(AppWindowApi, "pin_rows", many);
        AppWindowApi.compare_mode = true;
        panel.width = 1100;
        compare(panel.chips.count, 8);
        // The layout runs at the next polish.
        tryVerify(() => chip(0).width < chip(0).implicitWidth);
        for (let i = 0; i < 8; ++i) {
            verify(chip(i).width < chip(i).implicitWidth, i + ": " + chip(i).width + " < " + chip(i).implicitWidth + ", min " + chip(i).minimum_width);
            verify(chip(i).width >= chip(i).minimum_width - 0.5);
            compare(chip(i).unpin_button.width, 20);
            compare(chip(i).pin_icon.width, 13);
        }
        // The group keeps its full width.
        compare(panel.group.width, panel.toggle.width + 26);
    }

    // Widths down to the narrowest viewer column the window allows (360 px,
    // less the strip's 32 px of margins): the group keeps its full width
    // inside the strip, its buttons answer, and the chips take what is left,
    // at no less than their minimums, cut off inside their own area.
    function test_narrow_strip_keeps_the_group_data() {
        const rows = [];
        for (const pins of [3, 8]) {
            for (const width of [328, 408, 600]) {
                for (const compare_mode of [false, true])
                    rows.push({ tag: pins + " pins, " + width + " px, compare " + compare_mode, pins: pins, width: width, compare_mode: compare_mode });
            }
        }
        return rows;
    }

    function test_narrow_strip_keeps_the_group(data) {
        const many = [];
        for (let i = 0; i < data.pins; ++i)
            many.push({ path: "/docs/long-" + i + ".pdf", label: "A rather long section title " + i, page: 10 + i, open_side: i < 2 ? i : -1 });
        UiTestSupport.set_api_rows(AppWindowApi, "pin_rows", many);
        AppWindowApi.compare_mode = data.compare_mode;
        panel.width = data.width;
        const group_width = panel.toggle.width + (data.compare_mode ? 26 : 0);
        // The layouts run at the next polish.
        tryCompare(panel.group, "width", group_width);
        tryVerify(() => Math.abs(panel.group.x + group_width - data.width) < 1.5, 5000, "group at the right end: " + panel.group.x + " + " + group_width + " in " + panel.width);
        const area = panel.chip_area;
        verify(area.clip);
        verify(area.x + area.width <= panel.group.x - 16 + 0.5, "chips end before the gap: " + (area.x + area.width) + " / " + panel.group.x);
        for (let i = 0; i < data.pins; ++i) {
            tryVerify(() => chip(i).width >= chip(i).minimum_width - 0.5, 5000, i + ": " + chip(i).width + " >= " + chip(i).minimum_width);
            verify(chip(i).width <= chip(i).implicitWidth + 0.5);
        }
        compare(chip(0).mapToItem(panel, 0, 0).x, 0);
        // Every button of the group lies wholly inside the strip and answers.
        const buttons = data.compare_mode ? [panel.swap_button, panel.toggle] : [panel.toggle];
        for (const button of buttons) {
            const left = button.mapToItem(panel, 0, 0).x;
            verify(left >= 0 && left + button.width <= data.width + 1, left + " + " + button.width);
        }
        mouseClick(panel.toggle);
        const expected = [["set_compare_mode", !data.compare_mode]];
        if (data.compare_mode) {
            mouseClick(panel.swap_button);
            expected.push(["swap_viewer_sides"]);
        }
        compare(calls, expected);
        // Widened again, the chips get back their preferred widths.
        let wide = 8 + group_width + 10;
        for (let i = 0; i < data.pins; ++i)
            wide += chip(i).implicitWidth + 8;
        panel.width = wide;
        for (let i = 0; i < data.pins; ++i)
            tryVerify(() => Math.abs(chip(i).width - chip(i).implicitWidth) < 1, 5000, i + ": " + chip(i).width);
        verify(Math.abs(panel.group.x + group_width - wide) < 1.5, panel.group.x + " + " + group_width + " in " + wide);
    }

    Component {
        id: panel_component

        PinsPanel {
            width: 900
        }
    }

    name: "PinsPanel"
    visible: true
    when: windowShown
    width: 1000
    height: 100
}
