// The Search tab before anything can be searched (no folder, no indexing):
// a title, one sentence and the accent button "Add folder", centred above a
// 40 px bottom margin, 36 px in from both sides. The button brightens while
// hovered (140 ms), shrinks to 97 % while pressed (110 ms) and shows a 2 px
// border while it has the keyboard focus. A click, Space or Return on the
// focused button and the accessible press fire `activated`.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Item {
    id: root

    readonly property Text title: title
    readonly property Text body: body
    readonly property Rectangle button: button
    readonly property Item column: column

    signal activated

    implicitHeight: column.implicitHeight + 40
    implicitWidth: column.implicitWidth + 72

    ColumnLayout {
        id: column

        x: 36
        width: Math.max(0, root.width - 72)
        y: Math.max(0, (root.height - 40 - height) / 2)
        spacing: 10

        Text {
            id: title

            Layout.fillWidth: true
            text: "Add a folder to start digging"
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.family_expanded
            font.pixelSize: 24
            font.weight: Font.Bold
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: body

            Layout.fillWidth: true
            text: "Pick the folders that hold your PDFs. Text is searchable as soon as a file is read; scanned pages follow through OCR."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 42

            Rectangle {
                id: button

                readonly property bool hovered: mouse.containsMouse
                readonly property bool pressed: mouse.pressed
                readonly property bool keyboard_focus: keys.activeFocus
                readonly property Item key_scope: keys
                readonly property color rest_colour: Theme.accent

                objectName: "add_folder_button"
                y: 8
                width: 11 + 15 + 7 + label.implicitWidth + 14
                height: 34
                radius: 10
                color: hovered ? Qt.hsva(rest_colour.hsvHue, rest_colour.hsvSaturation, Math.min(1, rest_colour.hsvValue * 1.06), rest_colour.a) : rest_colour
                border.width: keys.activeFocus ? 2 : 0
                border.color: keys.activeFocus ? Theme.text : Theme.border
                scale: mouse.pressed ? 0.97 : 1
                Accessible.role: Accessible.Button
                Accessible.name: "Add folder"
                Accessible.onPressAction: root.activated()

                Behavior on color {
                    ColorAnimation {
                        duration: 140
                    }
                }
                Behavior on scale {
                    NumberAnimation {
                        duration: 110
                        easing.type: Easing.Bezier
                        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                    }
                }

                MouseArea {
                    id: mouse

                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.activated()
                }
                KeyScope {
                    id: keys

                    height: button.height
                    onActivated: root.activated()
                }
                Icon {
                    x: 11
                    y: 9.5
                    kind: Icon.Plus
                    size: 15
                    stroke_width: 2
                    color: Theme.dark ? "#0a1917" : "#ffffff"
                }
                Text {
                    id: label

                    x: 11 + 15 + 7
                    height: 34
                    text: "Add folder"
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.dark ? "#0a1917" : "#ffffff"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
