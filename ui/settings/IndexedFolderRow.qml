// One folder of a settings folder list: a divider above every row but the
// first, then the folder's path with its remove button (46 px high). Its ×
// fires `remove_requested(index)`; the row itself changes nothing. The rows
// past the first screenful build their content in the frames after the
// page's first one, so a long list does not hold the page back; the row has
// its full height from the start, so the column's layout never moves.
import QtQuick
import MarlPdf.Ui

Column {
    id: root

    required property int index
    required property string text
    property string tooltip: "Stop indexing this folder"

    signal remove_requested(int index)

    Loader {
        objectName: "divider"
        active: root.index > 0
        width: root.width
        sourceComponent: Divider {
        }
    }

    Loader {
        objectName: "folder_row_loader"
        width: root.width
        height: 46
        // A 680 px card shows at most 14 rows.
        asynchronous: root.index >= 14

        // The linter cannot follow this file's ids into the component.
        // qmllint disable unqualified
        sourceComponent: FolderListRow {
            objectName: "folder_row"
            text: root.text
            tooltip: root.tooltip
            onRemove: root.remove_requested(root.index)
        }
        // qmllint enable unqualified
    }
}
