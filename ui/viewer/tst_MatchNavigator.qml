import QtQuick
import QtTest
import MarlPdf.Ui

// The match navigator inside a real viewer pane with a stub side record:
// when it exists, where it stands, when the pointer over the page shows it,
// and what its buttons send.
TestCase {
    id: test_case

    property ViewerPane pane: null
    property ViewerSideDefaults side: null
    property var calls: []
    readonly property var callbacks: ["activate", "step_match"]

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
            has_results: true
        }
    }

    function init() {
        mouseMove(test_case, test_case.width - 2, test_case.height - 2);
        side = createTemporaryObject(side_component, test_case, {
                "page": 2,
                "page_count": 5,
                "page_width": 300,
                "page_height": 400,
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
        mouseMove(test_case, test_case.width - 2, test_case.height - 2);
    }

    function navigator() {
        return pane.match_navigator_slot.item;
    }

    // Moves the pointer to (x, y) of the pane, in two steps as a real
    // pointer would: the page area reports where the pointer is on moves
    // after it entered.
    function point_at(x, y) {
        mouseMove(pane, x - 1, y);
        mouseMove(pane, x, y);
    }

    function test_exists_while_open_with_results() {
        verify(navigator() !== null);
        pane.has_results = false;
        compare(pane.match_navigator_slot.item, null);
        pane.has_results = true;
        side.open = false;
        compare(pane.match_navigator_slot.item, null);
    }

    function test_placement_data() {
        return [{
                "tag": "narrow page",
                "compact": false,
                "fit": false,
                "zoom": 1,
                "scroll": 0
            }, {
                "tag": "wide page scrolled",
                "compact": false,
                "fit": false,
                "zoom": 4,
                "scroll": -300,
                "x": 36
            }, {
                "tag": "wide page compact",
                "compact": true,
                "fit": false,
                "zoom": 4,
                "scroll": -120,
                "x": 24
            }];
    }

    function test_placement(data) {
        pane.compact = data.compact;
        side.fit = data.fit;
        side.zoom = data.zoom;
        pane.viewport_x = data.scroll;
        const nav = navigator();
        const margin = data.compact ? 12 : 24;
        const page_left = margin + pane.viewport_x + (pane.content_width - pane.page_display_width) / 2;
        compare(nav.x, data.x !== undefined ? data.x : page_left + 12);
        compare(nav.y, (600 - 78) / 2);
        compare(nav.width, 42);
        compare(nav.height, 78);
    }

    function test_pointer_distance_data() {
        return [{
                "tag": "109 across",
                "dx": 109,
                "dy": 0,
                "near": true
            }, {
                "tag": "110 across",
                "dx": 110,
                "dy": 0,
                "near": false
            }, {
                "tag": "169 down",
                "dx": 0,
                "dy": 169,
                "near": true
            }, {
                "tag": "170 down",
                "dx": 0,
                "dy": 170,
                "near": false
            }, {
                "tag": "169 up",
                "dx": 0,
                "dy": -169,
                "near": true
            }];
    }

    // The page fills the pane at zoom 4, so every point tested is over it.
    function test_pointer_distance(data) {
        side.fit = false;
        side.zoom = 4;
        const nav = navigator();
        const cx = nav.x + 21, cy = nav.y + 39;
        point_at(cx + data.dx, cy + data.dy);
        compare(nav.pointer_near, data.near);
        tryCompare(nav, "opacity", data.near ? 1 : 0);
        compare(nav.visible, data.near);
    }

    function test_outside_the_page_area_never_counts() {
        side.fit = false;
        side.zoom = 4;
        const nav = navigator();
        // Over the toolbar band, straight above the navigator's centre, and
        // in the left margin beside the page area.
        point_at(nav.x + 21, 30);
        verify(!nav.pointer_near);
        point_at(10, nav.y + 39);
        verify(!nav.pointer_near);
        tryCompare(nav, "opacity", 0);
        verify(!nav.visible);
    }

    function test_stays_while_on_it_and_takes_no_clicks_when_hidden() {
        side.fit = false;
        side.zoom = 4;
        const nav = navigator();
        point_at(nav.x + 60, nav.y + 39);
        tryCompare(nav, "opacity", 1);
        mouseMove(nav, 21, 20);
        verify(!nav.pointer_near);
        wait(200);
        compare(nav.opacity, 1);
        mouseClick(nav, 21, 20);
        compare(calls, [["activate"], ["step_match", -1]]);
        point_at(nav.x + 300, nav.y + 39);
        tryCompare(nav, "opacity", 0);
        verify(!nav.visible);
        calls = [];
        mouseClick(pane, nav.x + 21, nav.y + 57);
        verify(calls.every(c => c[0] !== "step_match"));
    }

    function test_buttons_always_step_data() {
        return [{
                "tag": "previous by click",
                "button": "previous_match_button",
                "key": -1,
                "step": -1
            }, {
                "tag": "next by click",
                "button": "next_match_button",
                "key": -1,
                "step": 1
            }, {
                "tag": "previous by shift+space",
                "button": "previous_match_button",
                "key": Qt.Key_Space,
                "mods": Qt.ShiftModifier,
                "step": -1
            }, {
                "tag": "next by ctrl+enter",
                "button": "next_match_button",
                "key": Qt.Key_Enter,
                "mods": Qt.ControlModifier,
                "step": 1
            }, {
                "tag": "arrow passes",
                "button": "next_match_button",
                "key": Qt.Key_Down,
                "mods": Qt.NoModifier,
                "step": 0
            }];
    }

    // First and last match alike: the buttons never dim.
    function test_buttons_always_step(data) {
        side.current_match = 0;
        side.fit = false;
        side.zoom = 4;
        const nav = navigator();
        point_at(nav.x + 21, nav.y + 39);
        tryCompare(nav, "opacity", 1);
        const button = findChild(nav, data.button);
        compare(findChild(button, "opacity_layer").opacity, 1);
        if (data.key < 0) {
            mouseClick(button);
        } else {
            button.key_scope.forceActiveFocus();
            keyClick(data.key, data.mods);
        }
        compare(calls, data.step ? [["activate"], ["step_match", data.step]] : []);
    }
}
