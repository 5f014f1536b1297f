// The on/off switch of the first-run card and the settings page: a 40 × 24
// track with an 18 px knob, whose shadow is 1 px down and blurred over 3 px.
// It never changes `checked` itself: a click on the track, or Space or
// Return while its key scope has focus (reached by Tab only, never by a
// click), reports the wanted state through `toggled` and the owner writes
// `checked`. Every other key passes on. No hover or press look; the focus
// ring shows keyboard focus. A screen reader reads it as a check box with
// the row's title, checkable and checked while on; its one action, the
// toggle, reports the opposite of `checked` as a click does.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property bool checked: false
    // The accessible label: the title of the row the switch belongs to.
    property string accessible_name

    signal toggled(bool on)

    readonly property bool focused: key_scope.activeFocus
    readonly property alias key_scope: key_scope
    readonly property alias knob: knob

    implicitWidth: 40
    implicitHeight: 24

    Rectangle {
        id: track

        objectName: "track"
        anchors.fill: parent
        radius: 12
        color: root.checked ? Theme.accent : Theme.border
        border.width: root.focused ? 2 : 0
        border.color: Theme.text
        // A screen reader turns it as the pointer and the keys do.
        Accessible.role: Accessible.CheckBox
        Accessible.name: root.accessible_name
        Accessible.checkable: true
        Accessible.checked: root.checked
        Accessible.onToggleAction: root.toggled(!root.checked)

        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }
    }
    MouseArea {
        objectName: "touch_area"
        anchors.fill: parent
        onClicked: root.toggled(!root.checked)
    }
    KeyScope {
        id: key_scope

        objectName: "key_scope"
        height: root.height
        onActivated: root.toggled(!root.checked)
    }
    Item {
        id: knob

        objectName: "knob"
        x: root.checked ? 19 : 3
        y: 3
        width: 18
        height: 18

        readonly property color color: face.color
        readonly property color fill: face.color

        Behavior on x {
            NumberAnimation {
                duration: 320
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
            }
        }

        SoftShadow {
            objectName: "knob_shadow"
            anchors.fill: parent
            offset_y: 1
            blur: 3
            radius: 9
            layers: 3
            color: "#4d000000"
        }
        Rectangle {
            id: face

            anchors.fill: parent
            radius: 9
            color: root.checked && Theme.dark ? "#0a1917" : "#ffffff"
        }
    }
}
