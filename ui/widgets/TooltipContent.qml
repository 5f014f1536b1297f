// The tip's bubble: one line of text, never wrapped. In the dark theme it is
// light with dark text and in the light theme dark with light text; an
// `always_light` bubble is the light one in both themes.
import QtQuick

Rectangle {
    id: root

    property string text
    property bool always_light: false

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 10
    radius: 7
    color: always_light ? "#e6eeec" : Theme.text

    Text {
        id: label

        objectName: "label"
        x: 8
        y: 5
        width: root.width - 16
        height: root.height - 10
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        font.family: Theme.family
        font.pixelSize: 12
        font.weight: Font.Medium
        color: root.always_light ? "#0e1618" : Theme.tooltip_ink
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
