// The label cell of a refine panel row: 74 px wide, as tall as its row, the
// text vertically centred in the label colour.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Text {
    Layout.minimumWidth: 74
    Layout.preferredWidth: 74
    Layout.maximumWidth: 74
    Layout.fillHeight: true
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    font.family: Theme.family
    font.pixelSize: 13
    color: Theme.icon
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
