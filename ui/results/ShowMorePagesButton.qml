// The last line of a card's page hits while some matching pages are not
// listed: "+N more pages" in a 30 px box that a click (or the accessible
// press action) turns into `clicked`. It takes no keyboard focus and has no
// pressed look.
import QtQuick
import MarlPdf.Ui

Rectangle {
    id: root

    property int count: 0

    signal clicked

    readonly property string label_text: "+" + root.count + (root.count === 1 ? " more page" : " more pages")
    readonly property string accessible_label: "Show " + root.count + (root.count === 1 ? " more page" : " more pages")

    implicitHeight: 30
    radius: 8
    color: pointer.containsMouse ? Theme.hover : Qt.rgba(Theme.hover.r, Theme.hover.g, Theme.hover.b, 0)
    Accessible.role: Accessible.Button
    Accessible.name: root.accessible_label
    Accessible.onPressAction: root.clicked()

    MouseArea {
        id: pointer

        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }

    Text {
        objectName: "label"
        x: 28
        anchors.verticalCenter: parent.verticalCenter
        text: root.label_text
        textFormat: Text.PlainText
        font.family: Theme.family
        font.pointSize: 12.5 * 0.75
        color: Theme.muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
