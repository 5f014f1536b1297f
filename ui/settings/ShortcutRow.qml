// One line of the settings page's keyboard-and-mouse list: a key cap that
// shows a key or gesture, then what it does. The cap is at least 30 px wide
// and keeps its width; the description takes the rest and wraps at words
// when it is longer (a cut description would hide how a gesture works), the
// row growing by its extra lines.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property string key
    property string description

    readonly property real cap_width: Math.max(key_text.implicitWidth + 14, 30)

    implicitWidth: cap_width + 36 + description_text.implicitWidth
    implicitHeight: description_text.lineCount > 1 ? Math.ceil(description_text.implicitHeight) + 14 : 32

    Rectangle {
        objectName: "cap"
        x: 14
        y: 5
        width: root.cap_width
        height: 22
        radius: 6
        color: Theme.surface

        Text {
            id: key_text

            anchors.centerIn: parent
            text: root.key
            textFormat: Text.PlainText
            font.family: Theme.family
            font.pointSize: 12.5 * 0.75
            font.weight: Font.DemiBold
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Text {
        id: description_text

        objectName: "description"
        x: 14 + root.cap_width + 10
        width: Math.max(root.width - x - 12, 0)
        height: root.height
        text: root.description
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        font.family: Theme.family
        font.pixelSize: 13
        color: Theme.icon
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
