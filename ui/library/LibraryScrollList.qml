// The History or Favourites list: one LibraryRow per entry of `model` (rows
// of name, folder, path, favourite), 54 px high and 4 px apart, starting 8 px
// below the top with 16 px free under the last; each card is the width less
// 16 px, 8 px from the left. Rows are recycled delegates that show only their
// model row, so an entry changed in place keeps its row. A row's actions
// leave the list with the row's path.
import QtQuick
import QtQuick.Controls as QQC

ListView {
    id: root

    signal open(string path)
    signal toggle_favourite(string path)

    spacing: 4
    topMargin: 8
    bottomMargin: 16
    clip: true
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    QQC.ScrollBar.vertical: QQC.ScrollBar {}

    delegate: LibraryRow {
        id: row

        x: 8
        width: ListView.view.width - 16
        height: 54
        onOpen: (ListView.view as LibraryScrollList).open(row.path)
        onToggle_favourite: (ListView.view as LibraryScrollList).toggle_favourite(row.path)
    }
}
