import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    function make(properties) {
        const host = createTemporaryObject(host_component, test_case, properties);
        verify(host !== null);
        toggles.target = host.box;
        toggles.clear();
        passed_keys.target = host;
        passed_keys.clear();
        return host;
    }

    function cleanup() {
        Theme.dark = true;
        mouseMove(test_case, 390, 190);
    }

    width: 400
    height: 200
    name: "CheckBox"
    visible: true
    when: windowShown

    SignalSpy {
        id: toggles

        signalName: "toggled"
    }

    SignalSpy {
        id: passed_keys

        signalName: "key_passed"
    }

    Component {
        id: host_component

        FocusScope {
            id: host

            property alias box: box
            property alias checked: box.checked
            property bool writes_back: false

            signal key_passed(int key)

            width: 300
            height: 60
            Keys.onPressed: event => host.key_passed(event.key)

            CheckBox {
                id: box

                x: 10
                y: 10
                width: 220
                text: "Don't show this again"
                onToggled: checked => {
                    if (host.writes_back)
                        box.checked = checked;
                }
            }
        }
    }

    function test_host_that_ignores_toggled_keeps_the_box_data() {
        return [
            {
                tag: "unchecked",
                checked: false
            },
            {
                tag: "checked",
                checked: true
            },
        ];
    }

    function test_host_that_ignores_toggled_keeps_the_box(data) {
        const host = make({
            checked: data.checked
        });
        for (let i = 0; i < 3; ++i)
            mouseClick(host.box, 11, 15);
        compare(toggles.count, 3);
        for (let i = 0; i < 3; ++i)
            compare(toggles.signalArguments[i][0], !data.checked);
        compare(host.box.checked, data.checked);
        compare(findChild(host.box, "tick_scale").scale, data.checked ? 1 : 0);
    }

    function test_label_toggles_like_the_box_data() {
        return [
            {
                tag: "box",
                x: 12
            },
            {
                tag: "label",
                x: 90
            },
            {
                tag: "past the label's text",
                x: 210
            },
        ];
    }

    // A click toggles but takes no focus: the focus stays where it was,
    // with no ring, and the keys still reach its holder.
    function test_label_toggles_like_the_box(data) {
        const host = make({
            writes_back: true
        });
        host.forceActiveFocus();
        mouseClick(host.box, data.x, 15);
        compare(toggles.count, 1);
        verify(host.box.checked);
        verify(!host.box.focused, "a click does not focus the box");
        verify(host.activeFocus, "the focus stays where it was");
        compare(findChild(host.box, "face").border.width, 0, "no ring");
        keyClick(Qt.Key_Escape);
        compare(passed_keys.count, 1, "keys reach the focus holder");
        compare(toggles.count, 1);
    }

    // Space and Return act only while the box has focus, which is exactly
    // while its ring shows; other keys pass on.
    function test_keys_only_while_focused_data() {
        return [
            {
                tag: "Space",
                key: Qt.Key_Space,
                toggles: true
            },
            {
                tag: "Return",
                key: Qt.Key_Return,
                toggles: true
            },
            {
                tag: "Enter",
                key: Qt.Key_Enter,
                toggles: true
            },
            {
                tag: "letter",
                key: Qt.Key_X,
                toggles: false
            },
        ];
    }

    function test_keys_only_while_focused(data) {
        const host = make({});
        const face = findChild(host.box, "face");
        host.forceActiveFocus();
        verify(!host.box.focused);
        compare(face.border.width, 0);
        keyClick(data.key);
        compare(toggles.count, 0, "not focused");
        compare(passed_keys.count, 1);
        host.box.forceActiveFocus();
        verify(host.box.focused);
        compare(face.border.width, 1.5);
        verify(Qt.colorEqual(face.border.color, "#8fe3d1"));
        keyClick(data.key);
        compare(toggles.count, data.toggles ? 1 : 0);
        compare(passed_keys.count, data.toggles ? 1 : 2);
    }

    function test_tab_reaches_the_box() {
        const host = make({});
        host.forceActiveFocus();
        keyClick(Qt.Key_Tab);
        verify(host.box.focused);
    }

    // Both ways the fill fades and the tick scales instead of jumping.
    function test_fill_and_tick_animate_data() {
        return [
            {
                tag: "checking",
                from: false
            },
            {
                tag: "unchecking",
                from: true
            },
        ];
    }

    function test_fill_and_tick_animate(data) {
        const host = make({
            checked: data.from
        });
        const box = findChild(host.box, "box");
        const tick = findChild(host.box, "tick_scale");
        compare(box.color.a, data.from ? 1 : 0);
        compare(box.border.width, data.from ? 0 : 1.5);
        host.box.checked = !data.from;
        compare(box.color.a, data.from ? 1 : 0, "the fill starts where it was");
        compare(tick.scale, data.from ? 1 : 0, "the tick starts where it was");
        compare(box.border.width, data.from ? 1.5 : 0, "the border changes at once");
        tryCompare(box.color, "a", data.from ? 0 : 1);
        tryCompare(tick, "scale", data.from ? 0 : 1);
        verify(Qt.colorEqual(Qt.rgba(box.color.r, box.color.g, box.color.b, 1), "#8fe3d1"), "the accent, fading");
    }

    function test_colours_data() {
        return [
            {
                tag: "dark",
                dark: true,
                fill: "#8fe3d1",
                tick: "#0a1917",
                border: "#2d4447",
                hovered_border: "#7c9591",
                label: "#a7bab6"
            },
            {
                tag: "light",
                dark: false,
                fill: "#0d7566",
                tick: "#ffffff",
                border: "#c0cecb",
                hovered_border: "#57706d",
                label: "#3b5351"
            },
        ];
    }

    function test_colours(data) {
        Theme.dark = data.dark;
        const host = make({});
        const box = findChild(host.box, "box");
        verify(Qt.colorEqual(box.border.color, data.border));
        mouseMove(host.box, 100, 15);
        verify(Qt.colorEqual(box.border.color, data.hovered_border));
        verify(Qt.colorEqual(findChild(host.box, "label").color, data.label));
        host.box.checked = true;
        tryVerify(() => Qt.colorEqual(box.color, data.fill));
        const tick_icon = findChild(host.box, "tick_scale").children[0];
        verify(Qt.colorEqual(tick_icon.color, data.tick));
        compare(tick_icon.stroke_width, 2.4);
        compare(tick_icon.size, 14);
    }

    function test_accessibility() {
        const host = make({});
        const face = findChild(host.box, "face");
        let info = UiTestSupport.accessible(face);
        compare(info.role, Accessible.CheckBox);
        compare(info.name, "Don't show this again");
        verify(info.checkable);
        verify(!info.checked);
        verify(UiTestSupport.press(face));
        compare(toggles.count, 1);
        compare(toggles.signalArguments[0][0], true);
        host.box.checked = true;
        verify(UiTestSupport.accessible(face).checked);
    }

    function test_size() {
        const host = make({});
        const box = findChild(host.box, "box");
        compare(host.box.height, 30);
        compare(box.x, 4);
        compare(box.y, 6);
        compare(box.width, 18);
        compare(host.box.implicitWidth, findChild(host.box, "label").implicitWidth + 36);
    }
}
