// What the Search tab shows without results: exactly one of the add-folder
// prompt (no folder and no indexing), the search tools card (nothing to
// search for), the no-match panel (only weaker matches were found) and the
// scope bar (nothing found), or none while a refinement still runs.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    // Some indexing work is under way (the window's index_activity).
    property bool index_activity: false

    readonly property bool folders_known: AppWindowApi.indexed_folder_rows.count > 0 || root.index_activity
    readonly property bool nothing_to_search_for: AppWindowApi.query_text === "" || AppWindowApi.query_blank
    readonly property bool searched: root.folders_known && !root.nothing_to_search_for && !AppWindowApi.refining

    Loader {
        objectName: "add_folder_prompt"
        anchors.fill: parent
        active: !root.folders_known
        sourceComponent: AddFolderPrompt {
        }
    }
    Loader {
        objectName: "search_tools_card"
        width: parent.width
        active: root.folders_known && root.nothing_to_search_for
        sourceComponent: SearchToolsCard {
        }
    }
    Loader {
        objectName: "no_match_panel"
        anchors.fill: parent
        active: root.searched && Number(AppWindowApi.weaker_hidden_count) > 0
        sourceComponent: NoMatchPanel {
        }
    }
    Loader {
        objectName: "scope_bar"
        anchors.fill: parent
        active: root.searched && Number(AppWindowApi.weaker_hidden_count) === 0
        sourceComponent: ScopeBar {
        }
    }
}
