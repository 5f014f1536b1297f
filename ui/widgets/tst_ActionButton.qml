import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    function make(properties) {
        const host = createTemporaryObject(host_component, test_case, properties);
        verify(host !== null);
        clicks.target = host.button;
        clicks.clear();
        passed_keys.target = host;
        passed_keys.clear();
        return host;
    }

    function face_of(host) {
        return findChild(host.button, "face");
    }

    function cleanup() {
        Theme.dark = true;
        mouseMove(test_case, 390, 190);
    }

    width: 400
    height: 200
    name: "ActionButton"
    visible: true
    when: windowShown

    SignalSpy {
        id: clicks

        signalName: "clicked"
    }

    SignalSpy {
        id: passed_keys

        signalName: "key_passed"
    }

    Component {
        id: host_component

        FocusScope {
            id: host

            property alias button: button
            property alias kind: button.kind
            property alias text: button.text

            signal key_passed(int key)

            width: 300
            height: 100
            Keys.onPressed: event => host.key_passed(event.key)

            Item {
                id: before

                objectName: "before"
                activeFocusOnTab: true
            }

            ActionButton {
                id: button

                x: 20
                y: 20
                text: "Turn on OCR"
            }
        }
    }

    // Each way of pressing fires `clicked` once; other keys pass on.
    function test_activation_data() {
        return [
            {
                tag: "click",
                how: "click",
                fires: true
            },
            {
                tag: "Space",
                how: "key",
                key: Qt.Key_Space,
                fires: true
            },
            {
                tag: "Return",
                how: "key",
                key: Qt.Key_Return,
                fires: true
            },
            {
                tag: "Enter",
                how: "key",
                key: Qt.Key_Enter,
                fires: true
            },
            {
                tag: "letter",
                how: "key",
                key: Qt.Key_T,
                fires: false
            },
            {
                tag: "accessible press",
                how: "accessible",
                fires: true
            },
        ];
    }

    function test_activation(data) {
        const host = make({});
        if (data.how === "click") {
            mouseClick(host.button);
        } else if (data.how === "key") {
            host.button.forceActiveFocus();
            verify(host.button.focused);
            keyClick(data.key);
            compare(passed_keys.count, data.fires ? 0 : 1);
        } else {
            verify(UiTestSupport.press(face_of(host)));
        }
        compare(clicks.count, data.fires ? 1 : 0);
    }

    function test_focus_by_tab_not_by_click() {
        const host = make({});
        mouseClick(host.button);
        verify(!host.button.focused);
        findChild(host, "before").forceActiveFocus();
        keyClick(Qt.Key_Tab);
        verify(host.button.focused);
    }

    function test_size_data() {
        return [
            {
                tag: "label",
                text: "Turn on OCR",
                height: 34
            },
            {
                tag: "empty label",
                text: "",
                height: 34
            },
            {
                tag: "30 high",
                text: "Pause OCR",
                height: 30
            },
        ];
    }

    function test_size(data) {
        const host = make({
            text: data.text
        });
        host.button.height = data.height;
        const label = findChild(host.button, "label");
        compare(host.button.width, label.implicitWidth + 28);
        if (data.text === "")
            compare(host.button.width, 28);
        compare(face_of(host).height, data.height);
        compare(face_of(host).radius, 10);
        const scale = host.button.transform[0];
        compare(scale.origin.x, host.button.width / 2);
        compare(scale.origin.y, data.height / 2);
        fuzzyCompare(label.y + label.height / 2, data.height / 2, 0.5);
    }

    function test_press_shrinks_about_the_centre() {
        const host = make({});
        const scale = host.button.transform[0];
        mousePress(host.button);
        tryCompare(scale, "xScale", 0.97);
        compare(scale.yScale, 0.97);
        mouseRelease(host.button);
        tryCompare(scale, "xScale", 1);
        compare(clicks.count, 1);
    }

    // Background, label and border by look, hover and focus, in both
    // themes; the hovered accent is the accent's HSV value times 1.06.
    function test_looks_data() {
        const brighter = (r, g, b) => Qt.rgba(r * 1.06 / 255, g * 1.06 / 255, b * 1.06 / 255, 1);
        return [
            {
                tag: "accent, dark",
                dark: true,
                kind: ActionButton.Accent,
                background: "#8fe3d1",
                hovered: brighter(0x8f, 0xe3, 0xd1),
                label: "#0a1917",
                border: 0,
                focus_border: "#e6eeec"
            },
            {
                tag: "accent, light",
                dark: false,
                kind: ActionButton.Accent,
                background: "#0d7566",
                hovered: brighter(0x0d, 0x75, 0x66),
                label: "#ffffff",
                border: 0,
                focus_border: "#0e1e1d"
            },
            {
                tag: "neutral, dark",
                dark: true,
                kind: ActionButton.Neutral,
                background: "#172427",
                hovered: "#1d2d30",
                label: "#e6eeec",
                border: 1,
                border_colour: "#2d4447",
                focus_border: "#8fe3d1"
            },
            {
                tag: "neutral, light",
                dark: false,
                kind: ActionButton.Neutral,
                background: "#ffffff",
                hovered: "#e4eceb",
                label: "#0e1e1d",
                border: 1,
                border_colour: "#c0cecb",
                focus_border: "#0d7566"
            },
            {
                tag: "quiet, dark",
                dark: true,
                kind: ActionButton.Quiet,
                background: "#001d2d30",
                hovered: "#1d2d30",
                label: "#ff8a7a",
                border: 1,
                border_colour: Qt.rgba(0xff / 255, 0x8a / 255, 0x7a / 255, 0.4),
                focus_border: "#8fe3d1"
            },
            {
                tag: "quiet, light",
                dark: false,
                kind: ActionButton.Quiet,
                background: "#00e4eceb",
                hovered: "#e4eceb",
                label: "#c23a26",
                border: 1,
                border_colour: Qt.rgba(0xc2 / 255, 0x3a / 255, 0x26 / 255, 0.4),
                focus_border: "#0d7566"
            },
        ];
    }

    function test_looks(data) {
        Theme.dark = data.dark;
        const host = make({
            kind: data.kind
        });
        const face = face_of(host);
        verify(Qt.colorEqual(face.color, data.background), `${face.color}`);
        verify(Qt.colorEqual(findChild(host.button, "label").color, data.label));
        compare(face.border.width, data.border);
        if (data.border > 0)
            verify(Qt.colorEqual(face.border.color, data.border_colour), `${face.border.color}`);
        mouseMove(host.button);
        verify(!Qt.colorEqual(face.color, data.hovered), "the background fades");
        tryVerify(() => Qt.colorEqual(face.color, data.hovered), 1000, `${face.color}`);
        host.button.forceActiveFocus();
        compare(face.border.width, 2);
        verify(Qt.colorEqual(face.border.color, data.focus_border));
    }

    function test_kind_changes_live() {
        const host = make({});
        host.kind = ActionButton.Neutral;
        compare(face_of(host).border.width, 1);
        verify(Qt.colorEqual(findChild(host.button, "label").color, "#e6eeec"));
    }

    function test_accessibility() {
        const host = make({});
        const face = UiTestSupport.accessible(face_of(host));
        compare(face.role, Accessible.Button);
        compare(face.name, "Turn on OCR");
        compare(face.actions, ["Press"], "one press, listed once");
        compare([face.disabled, face.focusable], [false, false]);
        const label = UiTestSupport.accessible(findChild(host.button, "label"));
        compare(label.role, Accessible.StaticText);
        compare(label.name, "Turn on OCR");
        compare([label.focusable, label.actions], [false, []], "a label is read, not focused");
    }

    // A button whose press would do nothing says so: disabled, no press,
    // and neither the pointer nor the keys fire it.
    function test_an_action_that_is_off() {
        const host = make({});
        let clicks = 0;
        host.button.clicked.connect(() => clicks += 1);
        host.button.action_enabled = false;
        const face = face_of(host);
        const info = UiTestSupport.accessible(face);
        compare([info.disabled, info.actions], [true, []]);
        verify(!UiTestSupport.press(face));
        mouseClick(face);
        findChild(host.button, "key_scope").forceActiveFocus();
        keyClick(Qt.Key_Space);
        compare(clicks, 0);
        host.button.action_enabled = true;
        compare(UiTestSupport.accessible(face).disabled, false);
        verify(UiTestSupport.press(face));
        compare(clicks, 1);
    }
}
