// A card of the settings page: the section's rows stacked with no gaps on a
// rounded, bordered face as tall as its rows.
import QtQuick
import MarlPdf.Ui

Rectangle {
    id: root

    default property alias rows: column.data

    implicitHeight: column.implicitHeight
    radius: 13
    color: Theme.dark ? "#172427" : "#ffffff"
    border.width: 1
    border.color: Theme.divider

    Column {
        id: column

        width: root.width
    }
}
