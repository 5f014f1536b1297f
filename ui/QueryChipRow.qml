// The parsed query as a row of chips under the search box, 30 px high: one
// QueryChip per row of `query_chips`, left to right; the row never wraps and
// is clipped at its right edge.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    readonly property Row chips: chip_row

    implicitHeight: 30
    clip: true

    Row {
        id: chip_row

        height: parent.height
        spacing: 6

        Repeater {
            model: AppWindowApi.query_chips

            QueryChip {
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
