// One segment of a SegmentedControl: its box with the focus border, the
// pointer area and the centred text. A zero-width focus item at the left
// edge takes keyboard focus by Tab only, so a click activates the segment
// without focusing it.
import QtQuick

Rectangle {
    id: root

    property int segment_index: 0
    property string text
    property bool selected: false
    property real margin: 0
    property real item_width: 64
    property real item_height: 30
    property bool on_dark: false

    signal activated

    readonly property bool hovered: pointer.containsMouse
    readonly property bool focused: focus_item.activeFocus

    objectName: "segment_" + segment_index
    x: margin + segment_index * (item_width + 2)
    y: margin
    width: item_width
    height: item_height
    radius: 9
    color: "transparent"
    border.width: focused ? 1.5 : 0
    border.color: on_dark ? "#8fe3d1" : Theme.accent
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: root.activated()

    MouseArea {
        id: pointer

        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.activated()
    }

    KeyScope {
        id: focus_item

        objectName: "focus_item"
        height: root.height
        onActivated: root.activated()
    }

    Text {
        objectName: "label"
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        font.family: Theme.family
        font.pointSize: (root.on_dark ? 12.5 : 13) * 0.75
        font.weight: root.selected ? Font.DemiBold : Font.Medium
        color: root.selected ? (root.on_dark ? "#8fe3d1" : Theme.accent) : root.hovered ? (root.on_dark ? "#ffffff" : Theme.text) : (root.on_dark ? "#8ea6a2" : Theme.muted)
        Accessible.role: Accessible.StaticText
        Accessible.name: text

        Behavior on color {
            ColorAnimation {
                duration: 160
            }
        }
    }
}
