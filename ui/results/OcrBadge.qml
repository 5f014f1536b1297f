// The "OCR" pill of a result card whose top page was read by OCR: 19 px high
// and as wide as its text plus 12 px, which it keeps however narrow the card.
import QtQuick
import MarlPdf.Ui

Rectangle {
    implicitWidth: label.implicitWidth + 12
    implicitHeight: 19
    radius: 5
    color: Theme.surface

    Text {
        id: label

        objectName: "label"
        anchors.centerIn: parent
        text: "OCR"
        textFormat: Text.PlainText
        font.family: Theme.family
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Theme.icon
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
