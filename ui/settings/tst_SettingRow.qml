import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// A settings row: its height from the texts and the control, the control's
// place, the text pair centred; the hint a text for a screen reader, an
// empty one too.
TestCase {
    id: test_case

    width: 600
    height: 300
    name: "SettingRow"
    visible: true
    when: windowShown

    Component {
        id: row_component

        SettingRow {
            id: row

            width: 548
            title: "Show Marl the mole"

            SettingsSwitch {
                objectName: "switch"
            }
        }
    }

    function test_height_data() {
        return [
            { tag: "no hint", hint: "", width: 548, tall: false },
            { tag: "one-line hint", hint: "Digs when you search.", width: 548, tall: true },
            { tag: "hint wrapping on a narrow row", hint: "Digs when you search and reads along while the index works. ".repeat(6), width: 300, tall: true },
        ];
    }

    function test_height(data) {
        const row = createTemporaryObject(row_component, test_case, { hint: data.hint, width: data.width });
        const title = findChild(row, "title");
        const hint = findChild(row, "hint");
        const text = title.implicitHeight + (data.hint.length > 0 ? 3 + hint.implicitHeight : 0);
        compare(row.height, Math.max(56, 26 + text));
        compare(row.height > 56, data.tall);
        const control = findChild(row, "switch");
        compare(control.mapToItem(row, 0, 0).y, 13);
        compare(control.mapToItem(row, 0, 0).x, row.width - 12 - 40);
        const column = findChild(row, "text_column");
        compare(column.x, 14);
        compare(column.width, row.width - 14 - 12 - 12 - 40);
        fuzzyCompare(title.y, (column.height - text) / 2, 0.01);
        if (data.hint.length > 0)
            compare(hint.y, title.y + title.height + 3);        verify(hint.visible, "the hint is there, also empty");
        const read = UiTestSupport.accessible(hint);
        compare([read.role, read.name, read.in_tree], [Accessible.StaticText, data.hint, true]);
    }
}
