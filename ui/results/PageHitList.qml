// The page hits of an unfolded result card: one PageHitRow per row of
// `pages`, in order and without gaps, then the 30 px show-more button while
// the card lists fewer pages than match (`hidden_pages` > 0), which asks for
// all of them (expand_card with the card's file id).
import QtQuick
import MarlPdf.Ui

Column {
    id: root

    property var pages: null
    property int file_id: 0
    // The search is limited to this PDF already.
    property bool scoped: false
    property int hidden_pages: 0
    // The viewer side whose page marks a row as selected.
    property ViewerSideView active_side: null

    // A row was opened in the built-in viewer.
    signal page_opened

    readonly property Repeater rows: rows

    Repeater {
        id: rows

        model: root.pages

        // The linter cannot follow this file's ids into a delegate or Component.

        // qmllint disable unqualified
        delegate: PageHitRow {
            width: root.width
            active_side: root.active_side
            scoped: root.scoped
            onOpened: root.page_opened()
        }
        // qmllint enable unqualified
    }

    ShowMorePagesButton {
        objectName: "show_more"
        width: root.width
        height: 30
        visible: root.hidden_pages > 0
        count: root.hidden_pages
        onClicked: AppWindowApi.expand_card(root.file_id)
    }
}
