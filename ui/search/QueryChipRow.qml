// The parsed query as a row of chips under the search box, 30 px high: one
// QueryChip per row of `query_chips`, left to right, 6 px apart; a chip is
// never wider than the row, the row never wraps and is clipped at its right
// edge. A chip's cross fires `toggle_query_term` with the chip's index.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    readonly property Row chips: chip_row

    implicitHeight: 30
    clip: true

    Row {
        id: chip_row

        y: 3
        spacing: 6

        Repeater {
            model: AppWindowApi.query_chips

            // qmllint disable unqualified
            QueryChip {
                max_width: root.width
                onRemove: index => AppWindowApi.toggle_query_term(index)
            }
        }
    }
}
