// The History or Favourites list of the left column: the rows of `rows`, or
// while it has none the notice `empty_title` over `empty_hint`. A row's
// actions leave the pane with the row's path, unchanged.
import QtQuick

Item {
    id: root

    property string empty_title
    property string empty_hint
    property var rows: null

    readonly property LibraryScrollList list: list
    readonly property LibraryEmptyNotice notice: notice

    signal open_entry(string path)
    signal toggle_entry_favourite(string path)

    LibraryScrollList {
        id: list

        anchors.fill: parent
        visible: count > 0
        model: root.rows
        onOpen: path => root.open_entry(path)
        onToggle_favourite: path => root.toggle_entry_favourite(path)
    }
    LibraryEmptyNotice {
        id: notice

        objectName: "library_empty_notice"
        anchors.fill: parent
        visible: list.count === 0
        title: root.empty_title
        hint: root.empty_hint
    }
}
