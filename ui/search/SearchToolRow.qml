// One row of the search tools card, 32 px high: a chip with a syntax example
// and, after it, its explanation (muted, one line, elided). Hovering fills
// the row with the chip's colour and turns the chip to the surface colour.
// A click and the accessible press action fire `clicked`.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Rectangle {
    id: root

    property string example
    property string explanation

    readonly property bool hovered: mouse.containsMouse
    readonly property Rectangle chip: chip
    readonly property Text explanation_text: explanation_text

    signal clicked

    implicitHeight: 32
    implicitWidth: chip.width + 24 + explanation_text.implicitWidth
    radius: 8
    color: root.hovered ? Theme.hover : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: root.example + ": " + root.explanation
    Accessible.onPressAction: root.clicked()

    MouseArea {
        id: mouse

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 8
        spacing: 10

        Rectangle {
            id: chip

            Layout.preferredWidth: Math.max(chip_text.implicitWidth + 14, 30)
            Layout.minimumWidth: Layout.preferredWidth
            Layout.maximumWidth: Layout.preferredWidth
            Layout.preferredHeight: 22
            width: Layout.preferredWidth
            radius: 6
            color: root.hovered ? Theme.surface : Theme.hover

            Text {
                id: chip_text

                anchors.centerIn: parent
                text: root.example
                textFormat: Text.PlainText
                font.pointSize: 12.5 * 0.75
                font.weight: Font.DemiBold
                color: Theme.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Text {
            id: explanation_text

            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.fillHeight: true
            text: root.explanation
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pixelSize: 13
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
