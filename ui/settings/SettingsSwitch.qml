// The settings page's on/off switch, 40 × 24. It only shows `checked`: a
// click, Space or Return while it has keyboard focus (reached by Tab only)
// fire `toggled` with the opposite of what it shows, and the host decides
// whether `checked` changes. Every other key passes on.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property bool checked
    property string accessible_name

    signal toggled(bool on)

    readonly property bool focused: key_scope.activeFocus

    implicitWidth: 40
    implicitHeight: 24

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: 12
        color: root.checked ? Theme.accent : Theme.border
        border.width: root.focused ? 2 : 0
        border.color: Theme.text
        Accessible.role: Accessible.CheckBox
        Accessible.name: root.accessible_name
        Accessible.checkable: true
        Accessible.checked: root.checked

        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }
    }

    MouseArea {
        objectName: "pointer"
        anchors.fill: parent
        onClicked: root.toggled(!root.checked)
    }

    KeyScope {
        id: key_scope

        objectName: "key_scope"
        height: root.height
        onActivated: root.toggled(!root.checked)
    }

    Rectangle {
        objectName: "knob_shadow"
        x: knob.x
        y: knob.y + 1
        width: 18
        height: 18
        radius: 9
        color: "#4d000000"
    }

    Rectangle {
        id: knob

        objectName: "knob"
        x: root.checked ? 19 : 3
        y: 3
        width: 18
        height: 18
        radius: 9
        color: root.checked && Theme.dark ? "#0a1917" : "#ffffff"

        Behavior on x {
            NumberAnimation {
                duration: 320
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
            }
        }
    }
}
