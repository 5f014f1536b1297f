import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The add-folder prompt: texts and colours per theme, press, hover and
// focus feedback, activation by pointer, keys and the accessible press, and
// the centred block in a narrow pane.
TestCase {
    id: test_case

    property int activations: 0

    Component {
        id: prompt_component

        AddFolderPrompt {
            width: 500
            height: 600
        }
    }

    function prompt(props: var): AddFolderPrompt {
        const item = createTemporaryObject(prompt_component, test_case, props);
        item.activated.connect(() => activations += 1);
        waitForRendering(item);
        return item;
    }

    function init() {
        activations = 0;
    }

    function cleanup() {
        Theme.dark = true;
    }

    function test_looks_data() {
        return [
            { tag: "dark", dark: true, fill: "#8fe3d1", ink: "#0a1917", ring: "#e6eeec" },
            { tag: "light", dark: false, fill: "#0d7566", ink: "#ffffff", ring: "#0e1e1d" },
        ];
    }

    function test_looks(data) {
        Theme.dark = data.dark;
        const p = prompt({});
        compare(p.title.text, "Add a folder to start digging");
        compare(p.title.font.family, "Mona Sans Expanded");
        compare(p.body.text, "Pick the folders that hold your PDFs. Text is searchable as soon as a file is read; scanned pages follow through OCR.");
        const b = p.button;
        compare(b.height, 34);
        compare(b.radius, 10);
        verify(Qt.colorEqual(b.color, data.fill));
        compare(b.border.width, 0);
        const icon = Array.from(b.children).find(c => c instanceof Icon);
        compare(icon.kind, Icon.Plus);
        compare(icon.size, 15);
        compare(icon.stroke_width, 2);
        verify(Qt.colorEqual(icon.color, data.ink));
        b.key_scope.forceActiveFocus(Qt.TabFocusReason);
        compare(b.border.width, 2);
        verify(Qt.colorEqual(b.border.color, data.ring));
        compare(UiTestSupport.accessible(b).name, "Add folder");
    }

    function test_hover_brightens() {
        const p = prompt({});
        const b = p.button;
        const rest = Qt.color(Theme.accent);
        mouseMove(b, 20, 17);
        tryVerify(() => b.hovered);
        const bright = Qt.hsva(rest.hsvHue, rest.hsvSaturation, Math.min(1, rest.hsvValue * 1.06), 1);
        tryVerify(() => Qt.colorEqual(b.color, bright), 1000);
        mouseMove(p, 400, 500);
        tryVerify(() => Qt.colorEqual(b.color, rest), 1000);
    }

    function test_press_and_release_outside() {
        const p = prompt({});
        const b = p.button;
        mousePress(b, 20, 17);
        tryCompare(b, "scale", 0.97);
        mouseMove(p, 400, 500);
        mouseRelease(p, 400, 500);
        tryCompare(b, "scale", 1);
        compare(activations, 0);
    }

    function test_activation_data() {
        return [
            { tag: "click", how: "click", fired: 1 },
            { tag: "space", how: "key", key: Qt.Key_Space, fired: 1 },
            { tag: "return", how: "key", key: Qt.Key_Return, fired: 1 },
            { tag: "enter", how: "key", key: Qt.Key_Enter, fired: 1 },
            { tag: "other key", how: "key", key: Qt.Key_A, fired: 0 },
            { tag: "accessible press", how: "press", fired: 1 },
        ];
    }

    function test_activation(data) {
        const p = prompt({});
        const b = p.button;
        if (data.how === "click") {
            mouseClick(b);
        } else if (data.how === "key") {
            b.key_scope.forceActiveFocus(Qt.TabFocusReason);
            keyClick(data.key);
        } else {
            verify(UiTestSupport.press(b));
        }
        compare(activations, data.fired);
    }

    function test_narrow_pane_stays_centred() {
        const wide = prompt({});
        const button_width = wide.button.width;
        const p = prompt({ width: 220 });
        waitForRendering(p);
        verify(p.title.lineCount > 1);
        verify(p.body.lineCount > 2);
        compare(p.button.width, button_width);
        compare(p.column.x, 36);
        fuzzyCompare(p.column.y + p.column.height / 2, (600 - 40) / 2, 1);
    }

    name: "AddFolderPrompt"
    width: 600
    height: 700
    visible: true
    when: windowShown
}
