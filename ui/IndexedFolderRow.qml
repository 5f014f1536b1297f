// One folder of a settings folder list: a divider above every row but the
// first, then the folder's path with its remove button (at least 46 px
// high). Its × fires `remove_requested(index)`; the row itself changes
// nothing.
import QtQuick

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

    FolderListRow {
        objectName: "folder_row"
        width: root.width
        height: Math.max(46, implicitHeight)
        text: root.text
        tooltip: root.tooltip
        onRemove: root.remove_requested(root.index)
    }
}
