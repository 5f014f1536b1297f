// A square button showing one Icon: it fills while the pointer is over it
// (140 ms), shows an accent ring while its key scope has the keyboard focus,
// and shrinks only its icon to 0.9 while pressed (120 ms). A click, Space or
// Return on the focused button and the accessible press action all fire
// `clicked`; other keys pass on. The button is an accessible button named
// `accessible_name`.
import QtQuick

Rectangle {
    id: root

    property int icon_kind: Icon.Close
    property real icon_size: 18
    property real icon_stroke_width: 1.8
    property string accessible_name
    // A button that stays on or off reports it (the accessible checkable and
    // checked states).
    property bool accessible_checkable: false
    property bool accessible_checked: false
    // The icon takes the accent colour (a button whose state is on).
    property bool icon_accent: false
    property real ring_width: 2
    // The looks; overlays that keep their colours in both themes set them.
    property color hover_fill: Theme.hover
    property color ring_color: Theme.accent
    property color icon_color: Theme.icon
    property color icon_hover_color: Theme.text
    // Shown after the pointer rests on the button (none when empty).
    property string tooltip
    property bool tooltip_top_level: false
    // The tip is the light bubble in both themes (the viewer's overlays).
    property bool tooltip_always_light: false

    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed
    readonly property bool keyboard_focus: keys.activeFocus
    readonly property Icon icon: icon_item
    // The zero-width item that takes the keyboard focus (Tab).
    readonly property Item key_scope: keys
    // The trigger of `tooltip`.
    readonly property TooltipTrigger tooltip_trigger: tip

    signal clicked

    implicitWidth: 36
    implicitHeight: 36
    radius: 10.08
    color: root.hovered ? root.hover_fill : Qt.rgba(root.hover_fill.r, root.hover_fill.g, root.hover_fill.b, 0)
    border.color: root.ring_color
    border.width: keys.activeFocus ? root.ring_width : 0
    Accessible.role: Accessible.Button
    Accessible.name: root.accessible_name
    Accessible.checkable: root.accessible_checkable
    Accessible.checked: root.accessible_checkable && root.accessible_checked
    Accessible.onPressAction: root.clicked()

    Behavior on color {
        ColorAnimation {
            duration: 140
        }
    }

    MouseArea {
        id: mouse

        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }
    TooltipTrigger {
        id: tip

        text: root.tooltip
        top_level: root.tooltip_top_level
        always_light: root.tooltip_always_light
    }
    KeyScope {
        id: keys

        height: root.height
        onActivated: root.clicked()
    }
    Icon {
        id: icon_item

        x: (root.width - root.icon_size) / 2
        y: (root.height - root.icon_size) / 2
        kind: root.icon_kind
        size: root.icon_size
        stroke_width: root.icon_stroke_width
        color: root.icon_accent ? Theme.accent : root.hovered ? root.icon_hover_color : root.icon_color
        scale: mouse.pressed ? 0.9 : 1

        Behavior on scale {
            NumberAnimation {
                duration: 120
                easing.type: Easing.Bezier
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }
    }
}
