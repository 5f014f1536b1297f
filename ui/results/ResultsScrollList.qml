// The result cards of the last published search: one ResultCard per row of
// the window's `result_cards`, 4 px apart, 8 px below the top and with 16 px
// free under the last item, each the list's width less 16 px at x 8. While
// the search kept weaker matches out, the weaker-matches footer follows the
// last card. The list scrolls only vertically, with a scroll bar only when
// there is something to scroll. The cards are delegates of a view over the
// one persistent card model, which the controller updates row by row: a
// republish changes cards in place and never moves the scroll offset; a
// list created anew starts at the top.
import QtQuick
import MarlPdf.Ui
import QtQuick.Controls as QQC

ListView {
    id: root

    // The viewer side whose page marks a page row as selected.
    property ViewerSideView active_side: null

    // A page row was opened in the built-in viewer.
    signal page_opened

    model: AppWindowApi.result_cards
    spacing: 4
    topMargin: 8
    bottomMargin: 16
    clip: true
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    QQC.ScrollBar.vertical: QQC.ScrollBar {
        objectName: "vertical_bar"
        policy: QQC.ScrollBar.AsNeeded
    }

    // The linter cannot follow this file's ids into a delegate or Component.

    // qmllint disable unqualified
    delegate: ResultCard {
        x: 8
        width: root.width - 16
        active_side: root.active_side
        onPage_opened: root.page_opened()
    }

    footer: AppWindowApi.weaker_hidden_count > 0 ? footer_component : null

    Component {
        id: footer_component

        WeakerMatchesFooter {
            objectName: "weaker_footer"
            x: 8
            width: root.width - 16
            height: implicitHeight
        }
    }
}
