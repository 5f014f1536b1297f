// The program's two-state check box: an 18 px box that fills with the accent
// and pops a tick in when checked, followed by its label. Controlled: a click
// on the box or the label, Space or Return while it has focus, and the
// accessible press action report the wanted state (the negation of
// `checked`) through `toggled`; the box changes only when the host writes
// `checked`. It takes the keyboard focus by Tab only, as every key scope
// does: a click leaves the focus where it was (in a dialog, with the
// dialog's keys, so Escape still cancels). The 1.5 px ring shows focus.
import QtQuick

FocusScope {
    id: root

    property bool checked: false
    property string text

    signal toggled(bool checked)

    readonly property bool focused: focus_item.activeFocus

    function activate() {
        root.toggled(!root.checked);
    }

    implicitWidth: label.implicitWidth + 36
    implicitHeight: 30

    // The face, whose border is the focus ring.
    Rectangle {
        objectName: "face"
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: root.focused ? 1.5 : 0
        border.color: Theme.accent
        Accessible.role: Accessible.CheckBox
        Accessible.name: root.text
        Accessible.checkable: true
        Accessible.checked: root.checked
        Accessible.onPressAction: root.activate()
        Accessible.onToggleAction: root.activate()
    }

    MouseArea {
        id: pointer

        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.activate()
    }

    KeyScope {
        id: focus_item

        objectName: "focus_item"
        focus: true
        height: 30
        onActivated: root.activate()
    }

    Rectangle {
        id: box

        objectName: "box"
        x: 4
        y: 6
        width: 18
        height: 18
        radius: 5
        // Fades through the accent's own transparent form, not through black.
        color: root.checked ? Theme.accent : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0)
        border.width: root.checked ? 0 : 1.5
        border.color: pointer.containsMouse ? Theme.muted : Theme.border

        Behavior on color {
            ColorAnimation {
                duration: 160
            }
        }

        Item {
            id: tick_scale

            // The pop overshoots on its way in and out; on the way out it
            // would pass below 0, and the software renderer fails on a
            // mirrored icon, so the tick stops at 0 instead.
            property real popped: root.checked ? 1 : 0

            objectName: "tick_scale"
            x: 2
            y: 2
            width: 14
            height: 14
            scale: Math.max(0, popped)

            Behavior on popped {
                NumberAnimation {
                    duration: 260
                    easing.type: Easing.Bezier
                    easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
                }
            }

            Icon {
                kind: Icon.Check
                size: 14
                stroke_width: 2.4
                color: Theme.dark ? "#0a1917" : "#ffffff"
            }
        }
    }

    Text {
        id: label

        objectName: "label"
        x: 30
        width: Math.max(root.width - 36, 0)
        height: 30
        text: root.text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.family: Theme.family
        font.pixelSize: 13
        color: Theme.icon
    }
}
