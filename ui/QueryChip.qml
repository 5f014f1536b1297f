// One part of the parsed query under the search box: its label and text.
// A stand-in, 24 px high, until the chip with its remove button exists.
import QtQuick

Rectangle {
    id: root

    required property string label
    required property string text

    implicitWidth: row_text.implicitWidth + 16
    implicitHeight: 24
    radius: 8
    color: Theme.surface

    Text {
        id: row_text

        anchors.centerIn: parent
        text: root.label === "" ? root.text : root.label + " " + root.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.text
    }
}
