// The zoom choices of a page navigator too narrow for the row of five: one
// button that reads the current choice ("Zoom" while none matches) and
// opens a menu of the five. Choosing an entry, also the current one, sends
// its index as the row would. A click, Space, Return or Enter (any
// modifiers) on the focused button opens the menu; other keys pass on.
// Fixed colours in both themes; the light tip after 500 ms of rest.
import QtQuick
import QtQuick.Controls as QQC
import MarlPdf.Ui

Item {
    id: root

    property var items: []
    // The highlighted choice, −1 for none.
    property int current: -1

    readonly property bool hovered: pointer.containsMouse
    readonly property QQC.Menu menu: choices

    signal selected(int index)

    function open_menu() {
        choices.popup(root, 0, -choices.implicitHeight - 4);
    }

    implicitWidth: 60
    implicitHeight: 34
    width: 60
    height: 34

    Rectangle {
        objectName: "face"
        anchors.fill: parent
        radius: 9.52
        color: root.hovered ? "#17ffffff" : "#00ffffff"
        border.color: "#8fe3d1"
        border.width: keys.activeFocus ? 2 : 0
        Accessible.role: Accessible.Button
        Accessible.name: "Zoom"
        Accessible.description: label.text
        Accessible.onPressAction: root.open_menu()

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
            onClicked: root.open_menu()
        }
        KeyScope {
            id: keys

            objectName: "key_scope"
            height: 34
            onActivated: root.open_menu()
        }
        Text {
            id: label

            objectName: "label"
            x: 8
            width: 30
            height: 34
            text: root.current >= 0 && root.current < root.items.length ? root.items[root.current] : "Zoom"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.family
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: root.current >= 0 ? "#8fe3d1" : "#e6eeec"
        }
        Icon {
            x: 40
            y: 10
            kind: Icon.ChevronUp
            size: 14
            color: root.hovered ? "#ffffff" : "#b8cbc7"
        }
        TooltipTrigger {
            text: "Zoom"
            always_light: true
        }
    }
    // One choice of the menu. (The linter cannot follow this file's ids
    // into an inline component.)
    // qmllint disable unqualified
    component ZoomEntry: QQC.MenuItem {
        property int choice

        objectName: "zoom_entry_" + choice
        text: root.items[choice] ?? ""
        checkable: true
        checked: choice === root.current
        onTriggered: {
            root.selected(choice);
            // The press flipped the mark; the current choice sets it again.
            checked = Qt.binding(() => choice === root.current);
        }
    }

    // qmllint enable unqualified
    PopupMenu {
        id: choices

        objectName: "zoom_menu"

        ZoomEntry {
            choice: 0
        }
        ZoomEntry {
            choice: 1
        }
        ZoomEntry {
            choice: 2
        }
        ZoomEntry {
            choice: 3
        }
        ZoomEntry {
            choice: 4
        }
    }
}
