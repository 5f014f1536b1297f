import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The controlled switch: it asks for the opposite of what it shows and never
// moves by itself; its look per state and theme; keys and accessibility.
TestCase {
    id: test_case

    property var asked: []

    width: 200
    height: 100
    name: "SettingsSwitch"
    visible: true
    when: windowShown

    Component {
        id: switch_component

        SettingsSwitch {
            x: 20
            y: 20
            accessible_name: "Page preview"
        }
    }

    function make(checked: bool): SettingsSwitch {
        const item = createTemporaryObject(switch_component, test_case, { checked: checked });
        item.toggled.connect(on => test_case.asked.push(on));
        return item;
    }

    function init() {
        asked = [];
    }

    function cleanup() {
        Theme.dark = true;
    }

    function test_input_asks_for_the_opposite_data() {
        return [
            { tag: "click while off", checked: false, act: item => mouseClick(item), asked: [true] },
            { tag: "click while on", checked: true, act: item => mouseClick(item), asked: [false] },
            { tag: "Space", checked: false, act: () => keyClick(Qt.Key_Space), asked: [true] },
            { tag: "Return with Shift", checked: true, act: () => keyClick(Qt.Key_Return, Qt.ShiftModifier), asked: [false] },
            { tag: "Enter", checked: true, act: () => keyClick(Qt.Key_Enter), asked: [false] },
            { tag: "Escape passes on", checked: true, act: () => keyClick(Qt.Key_Escape), asked: [] },
        ];
    }

    function test_input_asks_for_the_opposite(data) {
        const item = make(data.checked);
        findChild(item, "key_scope").forceActiveFocus();
        data.act(item);
        compare(asked, data.asked);
        compare(item.checked, data.checked, "never moves by itself");
    }

    function test_space_twice_without_an_answer_asks_the_same_twice() {
        const item = make(false);
        item.toggled.connect(on => item.checked = on);
        findChild(item, "key_scope").forceActiveFocus();
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Space);
        compare(asked, [true, false], "with the host answering it flips back");
    }

    function test_look_data() {
        return [
            { tag: "dark on", dark: true, checked: true, track: "#8fe3d1", knob: "#0a1917", x: 19 },
            { tag: "light on", dark: false, checked: true, track: "#0d7566", knob: "#ffffff", x: 19 },
            { tag: "dark off", dark: true, checked: false, track: "#2d4447", knob: "#ffffff", x: 3 },
            { tag: "light off", dark: false, checked: false, track: "#c0cecb", knob: "#ffffff", x: 3 },
        ];
    }

    function test_look(data) {
        Theme.dark = data.dark;
        const item = make(data.checked);
        compare(item.width, 40);
        compare(item.height, 24);
        tryCompare(findChild(item, "track"), "color", Qt.color(data.track));
        compare(findChild(item, "knob").color, Qt.color(data.knob));
        tryCompare(findChild(item, "knob"), "x", data.x);
        // The knob's shadow: 1 px down, blurred over 3 px, under the knob.
        const shadow = findChild(item, "knob_shadow");
        compare([shadow.offset_y, shadow.blur, shadow.radius], [1, 3, 9]);
        verify(Qt.colorEqual(shadow.color, "#4d000000"));
        compare(shadow.mapToItem(item, 0, 0), Qt.point(data.x, 3));
    }

    function test_focus_ring_and_accessibility() {
        const item = make(false);
        const track = findChild(item, "track");
        compare(track.border.width, 0);
        findChild(item, "key_scope").forceActiveFocus();
        compare(track.border.width, 2);
        let info = UiTestSupport.accessible(track);
        compare(info.name, "Page preview");
        verify(info.checkable);
        compare(info.checked, false);
        item.checked = true;
        info = UiTestSupport.accessible(track);
        compare(info.checked, true);
        // A screen reader turns it as the pointer does: one action, the
        // toggle, which asks for the opposite of what the switch shows.
        compare(info.actions, ["Toggle"]);
        compare(info.focusable, false, "the key scope takes the focus, not the track");
        const asked = [];
        item.toggled.connect(on => asked.push(on));
        verify(UiTestSupport.do_action(track, "Toggle"));
        item.checked = false;
        verify(UiTestSupport.do_action(track, "Toggle"));
        compare(asked, [false, true]);
        compare(item.checked, false, "the owner decides");
    }
}
