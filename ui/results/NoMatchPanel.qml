// What the results column shows when no page holds every word of the query
// but weaker matches were kept out: the title, which words occur nowhere (or
// that every page lacks one of them), and an accent button that brings the
// weaker matches in (show_weaker_matches).
import QtQuick
import MarlPdf.Ui

EmptyStateColumn {
    id: root

    readonly property string explanation: AppWindowApi.words_not_found === "" ? "Each page lacks at least one of the words." : "Not found anywhere: " + AppWindowApi.words_not_found + "."
    readonly property string caption: AppWindowApi.weaker_hidden_count === 1 ? "Show 1 weaker match" : "Show " + AppWindowApi.weaker_hidden_count + " weaker matches"
    readonly property ActionButton button: show_button

    title: "No page has every word"
    hint: root.explanation

    ActionButton {
        id: show_button

        objectName: "show_weaker_button"
        text: root.caption
        kind: ActionButton.Accent
        onClicked: AppWindowApi.show_weaker_matches()
    }
}
