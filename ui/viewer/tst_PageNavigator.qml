import QtQuick
import QtTest
import MarlPdf.Ui

// The page navigator inside a real viewer pane with a stub side record:
// label, placement, which buttons act, the highlighted zoom choice and what
// choosing one does.
TestCase {
    id: test_case

    property ViewerPane pane: null
    property ViewerSideDefaults side: null
    property var calls: []
    readonly property var callbacks: ["activate", "step_page", "zoom_changed"]

    width: 900
    height: 700
    visible: true
    when: windowShown

    Component {
        id: side_component

        ViewerSideDefaults {
        }
    }
    Component {
        id: pane_component

        ViewerPane {
            width: 800
            height: 600
        }
    }

    function init() {
        mouseMove(test_case, test_case.width - 2, 2);
        side = createTemporaryObject(side_component, test_case, {
                "title": "Field manual",
                "page": 3,
                "page_count": 12,
                "page_width": 500,
                "page_height": 700,
                "open": true
            });
        pane = createTemporaryObject(pane_component, test_case, {
                "side": side
            });
        for (const name of callbacks)
            pane[name].connect(function () {
                    calls.push([name].concat(Array.from(arguments)));
                });
        calls = [];
    }

    function cleanup() {
        pane = null;
        side = null;
    }

    function navigator() {
        return pane.page_navigator_slot.item;
    }

    function part(name) {
        return findChild(navigator(), name);
    }

    function test_exists_while_a_page_is_open() {
        verify(navigator() !== null);
        side.open = false;
        compare(pane.page_navigator_slot.item, null);
    }

    function test_buttons_by_page_data() {
        return [{
                "tag": "one page",
                "page": 1,
                "count": 1,
                "label": "1 / 1",
                "previous": false,
                "next": false
            }, {
                "tag": "first of twelve",
                "page": 1,
                "count": 12,
                "label": "1 / 12",
                "previous": false,
                "next": true
            }, {
                "tag": "middle",
                "page": 3,
                "count": 12,
                "label": "3 / 12",
                "previous": true,
                "next": true
            }, {
                "tag": "last",
                "page": 12,
                "count": 12,
                "label": "12 / 12",
                "previous": true,
                "next": false
            }];
    }

    function test_buttons_by_page(data) {
        side.page = data.page;
        side.page_count = data.count;
        compare(part("page_label").text, data.label);
        const previous = part("previous_button"), next = part("next_button");
        compare(findChild(previous, "opacity_layer").opacity, data.previous ? 1 : 0.4);
        compare(findChild(next, "opacity_layer").opacity, data.next ? 1 : 0.4);
        mouseClick(previous);
        mouseClick(next);
        let expected = [];
        if (data.previous)
            expected.push(["activate"], ["step_page", -1]);
        if (data.next)
            expected.push(["activate"], ["step_page", 1]);
        compare(calls, expected);
        // Keys: only an acting button can hold the focus.
        calls = [];
        for (const button of [previous, next]) {
            button.key_scope.forceActiveFocus();
            keyClick(Qt.Key_Return, Qt.ControlModifier);
        }
        compare(calls, expected);
    }

    function test_disabled_button_still_shrinks_on_press() {
        side.page = 1;
        const previous = part("previous_button");
        mousePress(previous, 17, 17);
        tryCompare(findChild(previous, "icon"), "scale", 0.9);
        mouseRelease(previous, 17, 17);
        compare(calls, []);
    }

    function test_placement_data() {
        return [{
                "tag": "short label",
                "page": 3,
                "count": 12,
                "pane": 800,
                "width": 357
            }, {
                "tag": "narrow pane",
                "page": 3,
                "count": 12,
                "pane": 300,
                "width": 357
            }];
    }

    function test_placement(data) {
        side.page = data.page;
        side.page_count = data.count;
        pane.width = data.pane;
        const nav = navigator();
        compare(nav.width, data.width);
        compare(nav.x, (data.pane - data.width) / 2);
        compare(nav.y, pane.height - 60);
        compare(nav.height, 42);
    }

    function test_long_label_widens_the_pill() {
        side.page = 12345;
        side.page_count = 67890;
        const label = part("page_label");
        verify(label.implicitWidth > 56);
        compare(navigator().width, label.implicitWidth + 301);
        compare(navigator().x, (pane.width - navigator().width) / 2);
    }

    function test_zoom_choice_data() {
        return [{
                "tag": "fit whatever the zoom",
                "fit": true,
                "zoom": 2,
                "current": 0
            }, {
                "tag": "1.0019",
                "fit": false,
                "zoom": 1.0019,
                "current": 2
            }, {
                "tag": "1.0021",
                "fit": false,
                "zoom": 1.0021,
                "current": -1
            }, {
                "tag": "wheel zoom 1.075",
                "fit": false,
                "zoom": 1.075,
                "current": -1
            }, {
                "tag": "200",
                "fit": false,
                "zoom": 2,
                "current": 3
            }, {
                "tag": "400",
                "fit": false,
                "zoom": 4,
                "current": 4
            }, {
                "tag": "width zoom 1.0 is Width",
                "fit": false,
                "zoom": 1,
                "page_width": -1,
                "current": 1
            }];
    }

    function test_zoom_choice(data) {
        if (data.page_width === -1)
            side.page_width = pane.visible_width;
        side.fit = data.fit;
        side.zoom = data.zoom;
        const choices = part("zoom_choices");
        compare(choices.current, data.current);
        compare(findChild(choices, "highlight").visible, data.current >= 0);
    }

    function test_choosing_data() {
        return [{
                "tag": "Fit",
                "index": 0,
                "fit": true
            }, {
                "tag": "100",
                "index": 2,
                "fit": false,
                "zoom": 1
            }, {
                "tag": "200",
                "index": 3,
                "fit": false,
                "zoom": 2
            }, {
                "tag": "400",
                "index": 4,
                "fit": false,
                "zoom": 4
            }];
    }

    function test_choosing(data) {
        side.fit = !data.fit;
        side.zoom = 1.5;
        part("zoom_choices").selected(data.index);
        compare(calls[0], ["activate"]);
        compare(calls.length, 2);
        compare(calls[1][0], "zoom_changed");
        compare(side.fit, data.fit);
        if (!data.fit)
            compare(side.zoom, data.zoom);
        compare(part("zoom_choices").current, data.index);
        // The highlighted choice chosen again activates and zooms again.
        calls = [];
        part("zoom_choices").selected(data.index);
        compare(calls.map(c => c[0]), ["activate", "zoom_changed"]);
    }

    function test_width_is_a_one_time_value() {
        side.fit = true;
        const expected = pane.width_zoom;
        part("zoom_choices").selected(1);
        compare(side.fit, false);
        fuzzyCompare(side.zoom, expected, 1e-6);
        compare(part("zoom_choices").current, 1);
        pane.width = 700;
        compare(part("zoom_choices").current, -1);
        fuzzyCompare(side.zoom, expected, 1e-6);
    }

    function test_click_on_a_zoom_segment() {
        side.fit = true;
        const choices = part("zoom_choices");
        mouseClick(choices, 3 * 42 + 20, 16);
        compare(calls.map(c => c[0]), ["activate", "zoom_changed"]);
        compare(side.zoom, 2);
    }

    // A compare side too narrow for the pill and 12 px either side folds
    // the zoom choices into one menu button; the main viewer never does.
    function test_narrow_compare_side_data() {
        return [{
                "tag": "compare side with room",
                "compact": true,
                "pane": 381,
                "menu": false,
                "width": 357
            }, {
                "tag": "compare side one px short",
                "compact": true,
                "pane": 380,
                "menu": true,
                "width": 209
            }, {
                "tag": "narrowest compare side",
                "compact": true,
                "pane": 233,
                "menu": true,
                "width": 209
            }, {
                "tag": "narrow main viewer",
                "compact": false,
                "pane": 300,
                "menu": false,
                "width": 357
            }];
    }

    function test_narrow_compare_side(data) {
        pane.compact = data.compact;
        pane.width = data.pane;
        wait(0);
        compare(part("zoom_menu_button") !== null, data.menu);
        compare(part("zoom_choices") !== null, !data.menu);
        compare(navigator().width, data.width);
        compare(navigator().x, (data.pane - data.width) / 2);
        if (data.menu) {
            verify(navigator().x >= 12);
            const row_end = part("zoom_menu_button").mapToItem(navigator(), 60, 0).x;
            compare(row_end, data.width - 4);
        }
    }

    function test_zoom_menu_chooses_like_the_row() {
        pane.compact = true;
        pane.width = 300;
        side.fit = true;
        wait(0);
        const button = part("zoom_menu_button");
        compare(findChild(button, "label").text, "Fit");
        mouseClick(button);
        const menu = button.menu;
        tryCompare(menu, "opened", true);
        compare(calls, []);
        const entry = findChild(menu.contentItem, "zoom_entry_3");
        verify(entry.checked === false);
        mouseClick(entry);
        compare(calls.map(c => c[0]), ["activate", "zoom_changed"]);
        compare(side.fit, false);
        compare(side.zoom, 2);
        tryCompare(menu, "opened", false);
        compare(findChild(button, "label").text, "200");
        // A wheel zoom matches no choice.
        side.zoom = 1.075;
        compare(findChild(button, "label").text, "Zoom");
        // The keys open it as a click does.
        calls = [];
        button.forceActiveFocus();
        findChild(button, "key_scope").forceActiveFocus();
        keyClick(Qt.Key_Return);
        tryCompare(menu, "opened", true);
        keyClick(Qt.Key_Escape);
        tryCompare(menu, "opened", false);
        compare(calls, []);
    }
}
