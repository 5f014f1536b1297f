import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The first-run card's switch row: looks per theme and state, the switch's
// place, keys (Space, Return, Enter toggle; others pass on), clicks that
// never focus, and that the row only asks for the new state.
TestCase {
    id: test_case

    property var requests: []

    when: windowShown
    visible: true

    Component {
        id: row_component

        OnboardingSwitchRow {
            width: 544
            title: "Check for updates"
            note: "Asks the host for the latest version number when the app starts."
            onToggled: on => test_case.requests.push(on)
        }
    }

    function make(props: var): OnboardingSwitchRow {
        const row = createTemporaryObject(row_component, test_case, props);
        waitForRendering(row);
        return row;
    }

    function init() {
        requests = [];
    }

    function cleanup() {
        Theme.dark = true;
    }

    function test_looks_data() {
        return [
            { tag: "dark on", dark: true, checked: true, track: "#8fe3d1", knob: "#0a1917", x: 19 },
            { tag: "dark off", dark: true, checked: false, track: "#2d4447", knob: "#ffffff", x: 3 },
            { tag: "light on", dark: false, checked: true, track: "#0d7566", knob: "#ffffff", x: 19 },
            { tag: "light off", dark: false, checked: false, track: "#c0cecb", knob: "#ffffff", x: 3 },
        ];
    }

    function test_looks(data) {
        Theme.dark = data.dark;
        const row = make({ checked: data.checked });
        const sw = row.switch_control;
        verify(Qt.colorEqual(findChild(sw, "track").color, data.track));
        verify(Qt.colorEqual(sw.knob.fill, data.knob));
        compare(sw.knob.x, data.x);
        compare(sw.width, 40);
        compare(sw.height, 24);
        compare(sw.y, 13);
        compare(sw.x, 544 - 12 - 40);
        verify(Qt.colorEqual(row.color, data.dark ? "#172427" : "#ffffff"));
        verify(Qt.colorEqual(row.border.color, data.dark ? "#213235" : "#d6e0de"));
        compare(row.radius, 13);
        verify(Qt.colorEqual(row.note_label.color, data.dark ? "#7c9591" : "#57706d"));
        const a = UiTestSupport.accessible(findChild(sw, "track"));
        compare(a.name, "Check for updates");
        compare(a.checkable, true);
        compare(a.checked, data.checked);
        // A screen reader turns it as the pointer does: one toggle, which
        // asks for the opposite of what it shows.
        compare(a.actions, ["Toggle"]);
        verify(!UiTestSupport.press(findChild(sw, "track")), "no second action");
        compare(test_case.requests, []);
        verify(UiTestSupport.do_action(findChild(sw, "track"), "Toggle"));
        compare(test_case.requests, [!data.checked]);
    }

    function test_height_follows_the_note() {
        const row = make({ note: "One line." });
        compare(row.height, Math.max(56, row.title_label.implicitHeight + 3 + row.note_label.implicitHeight + 26));
        row.note = "A long note that wraps over several lines of the switch row because it keeps on going and going and going, and then some more words to be sure it needs a third line in the column.";
        verify(row.note_label.lineCount >= 3);
        tryCompare(row, "height", row.title_label.implicitHeight + 3 + row.note_label.implicitHeight + 26, 1000);
        compare(row.switch_control.y, 13, "the switch stays at the top");
    }

    // An empty note leaves no gap: the row is 56 px and the title sits in
    // the middle of the 30 px between the paddings. The note is still there
    // for a screen reader, as an empty text.
    function test_an_empty_note_centres_the_title_data() {
        return [
            { tag: "no note", note: "", height: 56 },
            { tag: "a one-line note", note: "One line." },
        ];
    }

    function test_an_empty_note_centres_the_title(data) {
        const row = make({ note: data.note });
        const title = row.title_label;
        const title_top = title.mapToItem(row, 0, 0).y;
        if (data.note === "") {
            compare(row.height, 56);
            fuzzyCompare(title_top, 13 + (30 - title.height) / 2, 0.5);
        } else {
            const note_top = row.note_label.mapToItem(row, 0, 0).y;
            compare(note_top - (title_top + title.height), 3, "3 px between title and note");
            compare(row.height, Math.max(56, title.height + 3 + row.note_label.implicitHeight + 26));
        }
        const note = UiTestSupport.accessible(row.note_label);
        compare([note.role, note.name], [Accessible.StaticText, data.note]);
    }

    function test_click_asks_without_focus() {
        const row = make({ checked: true });
        mouseClick(row.switch_control);
        compare(requests, [false]);
        verify(!row.switch_control.focused, "a click never focuses");
        compare(row.switch_control.knob.x, 19, "the row does not change itself");
        mouseClick(row.title_label);
        mouseClick(row, 200, row.height - 5);
        compare(requests, [false], "only the switch takes the pointer");
    }

    function test_keys_data() {
        return [
            { tag: "space", key: Qt.Key_Space, fires: true },
            { tag: "return", key: Qt.Key_Return, fires: true },
            { tag: "enter", key: Qt.Key_Enter, fires: true },
            { tag: "shift+space", key: Qt.Key_Space, modifiers: Qt.ShiftModifier, fires: true },
            { tag: "escape", key: Qt.Key_Escape, fires: false },
            { tag: "letter", key: Qt.Key_A, fires: false },
        ];
    }

    function test_keys(data) {
        const row = make({ checked: false });
        row.switch_control.key_scope.forceActiveFocus(Qt.TabFocusReason);
        verify(row.switch_control.focused);
        compare(findChild(row.switch_control, "track").border.width, 2, "the focus ring");
        keyClick(data.key, data.modifiers ?? Qt.NoModifier);
        compare(requests, data.fires ? [true] : []);
    }

    name: "OnboardingSwitchRow"
}
