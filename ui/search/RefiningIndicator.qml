// "Refining…" beside the search field while a search by meaning still
// improves the results shown.
import QtQuick
import MarlPdf.Ui

Text {
    text: "Refining…"
    verticalAlignment: Text.AlignVCenter
    font.pixelSize: 12
    color: Theme.muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
