// What a side shows with nothing open: "Nothing open" and a hint, centred
// in the band between the pane's 66 px top and 78 px bottom strips. The
// colours are the same in both themes. Takes no input.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property real pane_width: 0
    property real pane_height: 0
    property bool compact: false

    readonly property string hint: compact ? "Click this side, then a pin or a match, to open it here." : "Pick a match to see its page, with every hit highlighted."

    y: 66
    width: pane_width
    height: pane_height - 144
    implicitHeight: column.implicitHeight + 80

    Column {
        id: column

        x: 40
        width: root.pane_width - 80
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Text {
            objectName: "title"
            width: parent.width
            text: "Nothing open"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.family
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: "#e6eeec"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "hint"
            width: parent.width
            text: root.hint
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.family: Theme.family
            font.pixelSize: 14
            color: "#8ea6a2"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
