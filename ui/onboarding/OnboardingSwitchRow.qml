// A choice of the first-run card: a bordered box with a title, a wrapped
// note and an OnboardingSwitch 13 px from the top (it stays there when the
// note makes the row taller). Without a note the row is 56 px high and the
// title is centred in it. The row never changes `checked`: `toggled`
// asks the owner for the new state.
import QtQuick
import MarlPdf.Ui

Rectangle {
    id: root

    property string title
    property string note
    property bool checked: false

    signal toggled(bool on)

    readonly property alias switch_control: switch_control
    readonly property alias title_label: title_label
    readonly property alias note_label: note_label

    implicitWidth: 544
    implicitHeight: Math.max(56, text_column.implicitHeight + 26)
    color: Theme.hover
    border.width: 1
    border.color: Theme.divider
    radius: 13

    Column {
        id: text_column

        x: 14
        y: 13 + Math.max(root.height - 26 - implicitHeight, 0) / 2
        width: root.width - 14 - 12 - 12 - switch_control.width
        // An empty note takes no room and no gap: the title alone is
        // centred.
        spacing: root.note !== "" ? 3 : 0

        Text {
            id: title_label

            objectName: "title"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            font.family: Theme.family
            font.pointSize: 13.5 * 0.75
            font.weight: Font.Medium
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: note_label

            objectName: "note"
            width: parent.width
            height: root.note !== "" ? implicitHeight : 0
            text: root.note
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.family
            font.pixelSize: 12
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    OnboardingSwitch {
        id: switch_control

        objectName: "switch"
        x: root.width - 12 - width
        y: 13
        checked: root.checked
        accessible_name: root.title
        onToggled: on => root.toggled(on)
    }
}
