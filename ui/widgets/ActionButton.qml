// The push button of dialogs and cards: 10 px corners, a label with 14 px on
// each side, 34 px high unless the host sets another height. `kind` picks
// the look: Accent (filled with the accent), Neutral (a quiet face with a
// border) or Quiet (transparent, red label, faint red border). A click,
// Space or Return while it has keyboard focus (reached by Tab only) and the
// accessible press action all fire `clicked`. Held down it shrinks to 97 %
// about its centre. With `icon_kind` set (an Icon kind; -1 none) a 15 px
// icon leads the label and the left padding is 11 px instead of 14. While
// `action_enabled` is false (a press would do nothing: work that runs)
// nothing fires `clicked`, and a screen reader finds the button disabled.
import QtQuick

FocusScope {
    id: root

    enum ActionButtonKind {
        Accent,
        Neutral,
        Quiet
    }

    property string text
    property int kind: ActionButton.Accent
    property int icon_kind: -1
    property bool action_enabled: true

    signal clicked

    // The one guarded path of a click, the keys and the accessible press.
    function activate() {
        if (root.action_enabled)
            root.clicked();
    }

    readonly property bool hovered: pointer.containsMouse
    readonly property bool pressed: pointer.pressed
    readonly property bool focused: key_scope.activeFocus

    implicitWidth: label.implicitWidth + (d.has_icon ? d.icon_left + d.icon_size + d.icon_gap + 14 : 28)
    implicitHeight: 34

    QtObject {
        id: d

        readonly property bool has_icon: root.icon_kind >= 0
        readonly property real icon_left: 11
        readonly property real icon_size: 15
        readonly property real icon_gap: 7

        readonly property color neutral_face: Theme.dark ? "#172427" : "#ffffff"
        // The accent brightened by 6 % of its HSV value: with hue and
        // saturation kept, every channel grows by the same factor.
        readonly property color accent_hovered: Qt.rgba(Math.min(Theme.accent.r * 1.06, 1), Math.min(Theme.accent.g * 1.06, 1), Math.min(Theme.accent.b * 1.06, 1), Theme.accent.a)
        readonly property color background: {
            switch (root.kind) {
            case ActionButton.Neutral:
                return root.hovered ? Theme.surface : neutral_face;
            case ActionButton.Quiet:
                return root.hovered ? Theme.surface : Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0);
            default:
                return root.hovered ? accent_hovered : Theme.accent;
            }
        }
        readonly property color label_colour: {
            switch (root.kind) {
            case ActionButton.Neutral:
                return Theme.text;
            case ActionButton.Quiet:
                return Theme.red;
            default:
                return Theme.dark ? "#0a1917" : "#ffffff";
            }
        }
        readonly property real border_width: root.focused ? 2 : root.kind === ActionButton.Neutral || root.kind === ActionButton.Quiet ? 1 : 0
        readonly property color border_colour: {
            if (root.focused)
                return root.kind === ActionButton.Neutral || root.kind === ActionButton.Quiet ? Theme.accent : Theme.text;
            if (root.kind === ActionButton.Quiet)
                return Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, Theme.red.a * 0.4);
            return Theme.border;
        }
    }

    transform: Scale {
        objectName: "press_scale"
        origin.x: root.width / 2
        origin.y: root.height / 2
        xScale: root.pressed ? 0.97 : 1
        yScale: xScale

        Behavior on xScale {
            NumberAnimation {
                duration: 110
                easing.type: Easing.Bezier
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }
    }

    Rectangle {
        objectName: "face"
        anchors.fill: parent
        radius: 10
        color: d.background
        border.width: d.border_width
        border.color: d.border_colour
        readonly property bool accessible_enabled: root.action_enabled

        Accessible.role: Accessible.Button
        Accessible.name: root.text
        Accessible.onPressAction: root.activate()

        Behavior on color {
            ColorAnimation {
                duration: 140
            }
        }

        MouseArea {
            id: pointer

            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.activate()
        }

        KeyScope {
            id: key_scope

            objectName: "key_scope"
            focus: true
            height: root.height
            onActivated: root.activate()
        }

        Icon {
            objectName: "leading_icon"
            visible: d.has_icon
            x: d.icon_left
            y: (parent.height - d.icon_size) / 2
            kind: root.icon_kind
            size: d.icon_size
            stroke_width: 2
            color: Theme.icon
        }

        Text {
            id: label

            objectName: "label"
            x: d.has_icon ? d.icon_left + d.icon_size + d.icon_gap : (parent.width - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font.family: Theme.family
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: d.label_colour
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
