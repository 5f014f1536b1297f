// One search option as a pill: a check circle with a dot and the label.
// The pill never changes `checked` itself: a click, Space or Return on its
// focused pill and the accessible press action ask for the opposite state
// through `toggle_requested`, and the host writes `checked` back. Its width
// is the label's preferred width + 38 px (9 + 12 + 7 + 10).
import QtQuick
import MarlPdf.Ui

Rectangle {
    id: root

    property string label
    property bool checked: false

    readonly property bool hovered: mouse.containsMouse
    readonly property bool keyboard_focus: keys.activeFocus
    readonly property Rectangle check_dot: dot
    readonly property Text label_item: label_text
    // The zero-width item that takes the keyboard focus (Tab).
    readonly property Item key_scope: keys

    signal toggle_requested(bool on)

    implicitWidth: label_text.implicitWidth + 38
    implicitHeight: 30
    radius: 9
    color: root.hovered ? Theme.hover : Qt.rgba(Theme.hover.r, Theme.hover.g, Theme.hover.b, 0)
    border.color: Theme.accent
    border.width: keys.activeFocus ? 1.5 : 0
    Accessible.role: Accessible.CheckBox
    Accessible.name: root.label
    Accessible.checkable: true
    Accessible.checked: root.checked
    Accessible.onPressAction: root.toggle_requested(!root.checked)
    Accessible.onToggleAction: root.toggle_requested(!root.checked)

    Behavior on color {
        ColorAnimation {
            duration: 140
        }
    }

    MouseArea {
        id: mouse

        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.toggle_requested(!root.checked)
    }
    KeyScope {
        id: keys

        height: root.height
        onActivated: root.toggle_requested(!root.checked)
    }
    Rectangle {
        id: circle

        x: 9
        y: 9
        width: 12
        height: 12
        radius: 6
        color: root.checked ? Theme.accent_tint : Qt.rgba(Theme.accent_tint.r, Theme.accent_tint.g, Theme.accent_tint.b, 0)

        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }

        Rectangle {
            id: dot

            x: 3
            y: 3
            width: 6
            height: 6
            radius: 3
            color: root.checked ? Theme.accent : Theme.border

            Behavior on color {
                ColorAnimation {
                    duration: 200
                }
            }
        }
    }
    Text {
        id: label_text

        x: 28
        width: root.width - 38
        height: 30
        text: root.label
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: 13
        font.weight: Font.Medium
        color: root.checked || root.hovered ? Theme.text : Theme.muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text

        Behavior on color {
            ColorAnimation {
                duration: 140
            }
        }
    }
}
