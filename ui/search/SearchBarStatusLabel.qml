// The search field's placeholder, shown while the field is empty: where the
// search looks ("Search in " + the scope's name while scoped).
import QtQuick
import MarlPdf.Ui

Text {
    text: AppWindowApi.scope_kind !== 0 ? "Search in " + AppWindowApi.scope_name : "Search inside your PDFs"
    textFormat: Text.PlainText
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    font.pointSize: 16.5 * 0.75
    color: Theme.muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
