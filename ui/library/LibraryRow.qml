// One PDF of the History or Favourites list: a 54 px card with the file's
// name over its folder, opened by a click or the card's accessible press
// action, and a star button at the right end that adds the file to the
// favourites or removes it (click, Space or Return while the star has focus,
// or the star's accessible press action). A click on the star never opens.
// The row shows only its model row (`name`, `folder`, `path`, `favourite`)
// and changes nothing itself: a new star state arrives through the model.
import QtQuick
import MarlPdf.Ui

Rectangle {
    id: root

    required property string name
    required property string folder
    required property string path
    required property bool favourite

    signal open
    signal toggle_favourite

    readonly property string open_label: "Open " + name
    readonly property string star_tip: favourite ? "Remove from favourites" : "Add to favourites"
    readonly property bool star_focused: star_focus.activeFocus

    QtObject {
        id: d

        readonly property color hover_colour: Theme.dark ? "#172427" : "#ffffff"
        readonly property color clear_hover_colour: Qt.rgba(hover_colour.r, hover_colour.g, hover_colour.b, 0)
        readonly property real star_size: 30
        readonly property real icon_size: 16
    }

    implicitHeight: 54
    radius: 10
    color: row_pointer.containsMouse ? d.hover_colour : d.clear_hover_colour
    Accessible.role: Accessible.Button
    Accessible.name: open_label
    Accessible.onPressAction: root.open()

    Behavior on color {
        ColorAnimation {
            duration: 140
        }
    }

    MouseArea {
        id: row_pointer

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.open()
    }

    Column {
        objectName: "text_column"
        x: 12
        width: Math.max(star_button.x - 10 - x, 0)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            objectName: "name_line"
            width: parent.width
            text: root.name
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            font.family: Theme.family
            font.pointSize: 13.5 * 0.75
            font.weight: Font.DemiBold
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "folder_line"
            width: parent.width
            text: root.folder
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            font.family: Theme.family
            font.pixelSize: 12
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Rectangle {
        id: star_button

        objectName: "star_button"
        x: root.width - 10 - width
        y: 12
        width: d.star_size
        height: d.star_size
        radius: 8.4
        color: star_pointer.containsMouse ? d.hover_colour : d.clear_hover_colour
        border.width: star_focus.activeFocus ? 2 : 0
        border.color: Theme.accent
        Accessible.role: Accessible.Button
        Accessible.name: root.star_tip
        Accessible.checkable: true
        Accessible.checked: root.favourite
        Accessible.onPressAction: root.toggle_favourite()

        Behavior on color {
            ColorAnimation {
                duration: 140
            }
        }

        MouseArea {
            id: star_pointer

            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.toggle_favourite()
        }

        KeyScope {
            id: star_focus

            objectName: "star_focus"
            height: parent.height
            onActivated: root.toggle_favourite()
        }

        Item {
            objectName: "star_scale"
            x: 7
            y: 7
            width: d.icon_size
            height: d.icon_size
            scale: star_pointer.pressed ? 0.9 : 1

            Behavior on scale {
                NumberAnimation {
                    duration: 120
                    easing.type: Easing.Bezier
                    easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                }
            }

            Icon {
                objectName: "star_icon"
                kind: Icon.Star
                size: d.icon_size
                filled: root.favourite
                color: root.favourite ? Theme.accent : star_pointer.containsMouse ? Theme.text : Theme.icon
            }
        }

        TooltipTrigger {
            objectName: "star_tooltip"
            text: root.star_tip
        }
    }
}
