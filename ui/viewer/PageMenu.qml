// The menu of a right click on a viewer page: the copies of the selection,
// its search and float, the page's pin, the file's favourite, and the file's
// own places. Everything it does is a callback of `pane` (a ViewerPane),
// whose side record also says which entries are enabled. Made by the pane at
// its first right click and kept.
import QtQuick
import QtQuick.Controls as QQC
import MarlPdf.Ui

PopupMenu {
    id: root

    // The pane whose page the menu acts on.
    property var pane: null

    objectName: "page_menu"
    // Not modal: a right click outside closes it and reaches the page,
    // which opens it again there.
    modal: false
    dim: false
    closePolicy: QQC.Popup.CloseOnPressOutside | QQC.Popup.CloseOnEscape

    QQC.MenuItem {
        text: "Copy"
        enabled: root.pane.side.selected_count > 0
        onTriggered: root.pane.copy_selection("text")
    }
    QQC.MenuItem {
        text: "Copy with citation"
        enabled: root.pane.side.selected_count > 0
        onTriggered: root.pane.copy_selection("quote")
    }
    QQC.MenuItem {
        text: "Copy as table"
        enabled: root.pane.side.area_selection && root.pane.side.table_selection
        onTriggered: root.pane.copy_selection("table")
    }
    QQC.MenuItem {
        text: "Append to copied table"
        enabled: root.pane.side.area_selection && root.pane.side.table_selection && root.pane.side.table_copied
        onTriggered: root.pane.copy_selection("table_append")
    }
    QQC.MenuItem {
        text: "Copy image of selection"
        enabled: root.pane.side.has_selection && root.pane.side.area_selection
        onTriggered: root.pane.copy_selection("image")
    }
    QQC.MenuItem {
        text: "Float on top"
        enabled: root.pane.side.has_selection && root.pane.side.area_selection
        onTriggered: root.pane.viewer_pane_float_selection()
    }
    QQC.MenuItem {
        text: "Search for selection"
        enabled: root.pane.side.selected_count > 0
        onTriggered: root.pane.search_for_selection()
    }
    QQC.MenuSeparator {
    }
    QQC.MenuItem {
        text: root.pane.side.pinned ? "Unpin this page" : "Pin this page"
        onTriggered: root.pane.toggle_pin()
    }
    QQC.MenuItem {
        text: root.pane.side.favourite ? "Remove from favourites" : "Add to favourites"
        onTriggered: root.pane.toggle_favourite_file()
    }
    QQC.MenuItem {
        text: "Search in this PDF"
        onTriggered: root.pane.search_in_pdf()
    }
    QQC.MenuItem {
        text: "Open in viewer"
        onTriggered: root.pane.open_in_viewer()
    }
    QQC.MenuItem {
        text: "Show in folder"
        onTriggered: root.pane.show_in_folder()
    }
}
