// What the results column shows when a search found nothing: the query as
// typed, the hint published with the empty result, and the buttons that
// widen the search, each shown only while its limit is in force, in this
// order: "Search everywhere" (a scope is set), "Include file names" (file
// names are not searched), "Clear filters" (a filter or a sort order is
// set). "Include file names" turns the option on itself before it reports
// it, so the button goes at once.
import QtQuick
import MarlPdf.Ui

EmptyStateColumn {
    id: root

    // A refine filter or a sort order other than the default is set.
    property bool filters_active: false

    // The host clears the refine filters.
    signal clear_filters

    readonly property string title_text: "No pages match “" + AppWindowApi.query_text + "”"
    readonly property string hint_text: AppWindowApi.empty_result_hint
    readonly property ActionButton search_everywhere: search_everywhere
    readonly property ActionButton include_file_names: include_file_names
    readonly property ActionButton clear_filters_button: clear_filters_button

    title: root.title_text
    hint: root.hint_text

    ActionButton {
        id: search_everywhere

        objectName: "search_everywhere"
        visible: AppWindowApi.scope_kind !== 0
        text: "Search everywhere"
        kind: ActionButton.Neutral
        onClicked: AppWindowApi.clear_scope()
    }
    ActionButton {
        id: include_file_names

        objectName: "include_file_names"
        visible: !AppWindowApi.match_file_names
        text: "Include file names"
        kind: ActionButton.Neutral
        onClicked: {
            AppWindowApi.match_file_names = true;
            AppWindowApi.toggle_include_file_names(true);
        }
    }
    ActionButton {
        id: clear_filters_button

        objectName: "clear_filters"
        visible: root.filters_active
        text: "Clear filters"
        kind: ActionButton.Neutral
        onClicked: root.clear_filters()
    }
}
