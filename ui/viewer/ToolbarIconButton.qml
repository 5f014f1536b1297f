// A 34 px square icon button of the viewer's overlays (toolbar, page and
// match navigators). While `action_enabled` is false it is drawn at 0.4
// opacity with no hover fill, cannot take the keyboard focus, and a click
// or the accessible press does nothing (a screen reader finds it disabled
// and is offered no press); the press still shrinks its icon
// and the pointer still whitens it. A click, Space, Return or Enter (any
// modifiers) on the focused button and the accessible press fire `clicked`;
// other keys pass on to the pane. A toggle (`checkable`) switched on (`checked`) draws
// its icon amber, also while hovered. Fixed colours in both themes except
// that amber. The tooltip is the light tip, 500 ms after the pointer rests.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property int icon_kind: Icon.Close
    property string tooltip
    property bool action_enabled: true
    // A toggle reports itself checkable whether it is on or off.
    property bool checkable: false
    property bool checked: false
    property bool filled: false

    readonly property bool hovered: pointer.containsMouse
    readonly property bool pressed: pointer.pressed
    readonly property Item key_scope: keys
    readonly property TooltipTrigger tip: tip_trigger

    signal clicked

    // The one guarded path of a click and the accessible press.
    function press_action() {
        if (root.action_enabled)
            root.clicked();
    }

    implicitWidth: 34
    implicitHeight: 34
    width: 34
    height: 34

    Item {
        objectName: "opacity_layer"
        anchors.fill: parent
        opacity: root.action_enabled ? 1 : 0.4

        Rectangle {
            objectName: "face"
            anchors.fill: parent
            radius: 9.52
            color: root.hovered && root.action_enabled ? "#17ffffff" : "#00ffffff"
            border.color: "#8fe3d1"
            border.width: keys.activeFocus ? 2 : 0
            // Marked disabled, with no action, while its action is off.
            readonly property bool accessible_enabled: root.action_enabled

            Accessible.role: Accessible.Button
            Accessible.name: root.tooltip
            Accessible.checkable: root.checkable
            Accessible.checked: root.checked
            Accessible.onPressAction: root.press_action()

            Behavior on color  {
                ColorAnimation {
                    duration: 140
                }
            }

            MouseArea {
                id: pointer

                objectName: "touch_area"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.press_action()
            }
            KeyScope {
                id: keys

                objectName: "key_scope"
                height: 34
                enabled: root.action_enabled
                activeFocusOnTab: root.action_enabled
                onActivated: root.clicked()
            }
            Icon {
                objectName: "icon"
                x: 8
                y: 8
                kind: root.icon_kind
                size: 18
                filled: root.filled
                color: root.checked ? Theme.amber : root.hovered ? "#ffffff" : "#b8cbc7"
                scale: pointer.pressed ? 0.9 : 1

                Behavior on scale  {
                    NumberAnimation {
                        duration: 120
                        easing.type: Easing.Bezier
                        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                    }
                }
            }
            TooltipTrigger {
                id: tip_trigger

                text: root.tooltip
                always_light: true
            }
        }
    }
}
