// A text button of the selection action bar: 30 px high, its label plus
// 10 px on each side wide. Fires `clicked` on a click released inside it,
// on Space or Return (any modifiers) while it has keyboard focus, and on
// the accessible default action. A pointer press never takes the focus, so
// the 2 px ring shows only for keyboard navigation. Fixed colours in both
// themes.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property string label

    signal clicked

    implicitWidth: text_item.implicitWidth + 20
    implicitHeight: 30
    width: implicitWidth
    height: 30

    Rectangle {
        objectName: "face"
        anchors.fill: parent
        radius: 9
        color: pointer.containsMouse ? "#17ffffff" : "#00000000"
        border.color: "#8fe3d1"
        border.width: key_scope.activeFocus ? 2 : 0
        Accessible.role: Accessible.Button
        Accessible.name: root.label
        Accessible.checkable: false
        Accessible.checked: false
        Accessible.onPressAction: root.clicked()

        Behavior on color  {
            ColorAnimation {
                duration: 140
            }
        }

        MouseArea {
            id: pointer

            anchors.fill: parent
            hoverEnabled: true
            onClicked: root.clicked()
        }
        KeyScope {
            id: key_scope

            objectName: "key_scope"
            height: 30
            onActivated: root.clicked()
        }
        Text {
            id: text_item

            objectName: "label"
            x: 10
            height: 30
            text: root.label
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.family
            font.pointSize: 12.5 * 0.75
            font.weight: Font.DemiBold
            color: "#e6eeec"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
