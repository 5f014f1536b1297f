// The title above a section of the settings page: one line of muted text at
// its natural size.
import QtQuick
import MarlPdf.Ui

Text {
    id: root

    textFormat: Text.PlainText
    wrapMode: Text.NoWrap
    font.family: Theme.family
    font.pointSize: 12.5 * 0.75
    font.weight: Font.DemiBold
    color: Theme.muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
