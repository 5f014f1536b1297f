// One entry of the settings page's folder lists: a folder icon, the folder's
// path (elided at the end) and a 30 × 30 remove button with a cross. The
// button fires `remove` on a click, on Space or Return while it has keyboard
// focus, and on its accessible press action; `tooltip` is its tip (an empty
// text gives no tip), and its accessible label with the folder's path after
// it, so a screen reader tells the rows' buttons apart (`text` is the shown
// path, already isolated). The row is 30 px high. The
// button takes the keyboard focus by Tab only: a press leaves the focus
// where it was (the page's rows are updated in place, so a focus taken by
// the press would pass to the next folder's button).
import QtQuick
import MarlPdf.Ui

FocusScope {
    id: root

    property string text
    property string tooltip

    signal remove

    readonly property bool button_focused: focus_item.activeFocus
    // The keyboard's focus on its button brings the whole row into view.
    readonly property bool scroll_whole_into_view: true

    implicitWidth: 17 + path_text.implicitWidth + 30 + 46
    implicitHeight: 30

    Icon {
        objectName: "folder_icon"
        x: 14
        y: (root.height - size) / 2
        kind: Icon.Folder
        size: 17
        color: Theme.muted
    }

    Text {
        id: path_text

        objectName: "path_text"
        x: 14 + 17 + 12
        width: Math.max(button.x - 12 - x, 0)
        height: root.height
        text: root.text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        font.family: Theme.family
        font.pixelSize: 13
        color: Theme.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Rectangle {
        id: button

        readonly property color hover_colour: Theme.dark ? "#172427" : "#ffffff"

        objectName: "remove_button"
        x: root.width - 8 - width
        y: (root.height - height) / 2
        width: 30
        height: 30
        radius: 8.4
        color: pointer.containsMouse ? hover_colour : Qt.rgba(hover_colour.r, hover_colour.g, hover_colour.b, 0)
        border.width: focus_item.activeFocus ? 2 : 0
        border.color: Theme.accent
        Accessible.role: Accessible.Button
        Accessible.name: root.tooltip !== "" && root.text !== "" ? root.tooltip + ": " + root.text : root.tooltip
        Accessible.checkable: false
        Accessible.checked: false
        Accessible.onPressAction: root.remove()

        Behavior on color {
            ColorAnimation {
                duration: 140
            }
        }

        MouseArea {
            id: pointer

            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.remove()
        }

        KeyScope {
            id: focus_item

            objectName: "focus_item"
            focus: true
            height: parent.height
            onActivated: root.remove()
        }

        Item {
            objectName: "cross_scale"
            x: 7.5
            y: 7.5
            width: 15
            height: 15
            scale: pointer.pressed ? 0.9 : 1

            Behavior on scale {
                NumberAnimation {
                    duration: 120
                    easing.type: Easing.Bezier
                    easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                }
            }

            Icon {
                objectName: "cross"
                kind: Icon.Close
                size: 15
                color: pointer.containsMouse ? Theme.text : Theme.icon
            }
        }

        TooltipTrigger {
            objectName: "tooltip_trigger"
            text: root.tooltip
        }
    }
}
