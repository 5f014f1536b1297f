// What the Search tab shows without results: exactly one of the add-folder
// prompt (no folder and no indexing), the search tools card (nothing to
// search for), the no-match panel (only weaker matches were found) and the
// scope bar (nothing found), or none while a refinement still runs. A
// no-result state shows only for a result published for the text now in
// the field: while a search for new text runs, nothing stands there yet
// that would report a failure before the search has had its say. A state
// taller than the area (under an open refine panel) starts at the area's top
// and scrolls.
import QtQuick
import QtQuick.Controls as QQC
import MarlPdf.Ui

Item {
    id: root

    // Some indexing work is under way (the window's index_activity).
    property bool index_activity: false
    // A refine filter or a sort order other than the default is set.
    property bool filters_active: false

    // The no-results panel asks to clear the refine filters.
    signal clear_filters

    // A control of the area asks for the search field (the window's
    // focus_search_field).
    signal focus_search_requested

    readonly property bool folders_known: AppWindowApi.indexed_folder_rows.count > 0 || root.index_activity
    readonly property bool nothing_to_search_for: AppWindowApi.query_text === "" || AppWindowApi.query_blank
    readonly property bool searched: root.folders_known && !root.nothing_to_search_for && !AppWindowApi.refining && AppWindowApi.published_query_text === AppWindowApi.query_text
    // The view the states scroll in.
    readonly property Flickable view: view

    // The height the state shown needs (0 for none).
    implicitHeight: Math.max(d.need(add_folder_prompt), d.need(search_tools_card), d.need(no_match_panel), d.need(scope_bar))

    QtObject {
        id: d

        function need(loader: Loader): real {
            return loader.item ? (loader.item as Item).implicitHeight : 0;
        }
    }

    Flickable {
        id: view

        objectName: "state_view"
        readonly property bool scrolls: contentHeight > height + 0.5

        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, root.implicitHeight)
        clip: scrolls
        interactive: scrolls
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        QQC.ScrollBar.vertical: QQC.ScrollBar {
            objectName: "state_bar"
            policy: view.scrolls ? QQC.ScrollBar.AlwaysOn : QQC.ScrollBar.AlwaysOff
        }

        // A state that now fits, or a shorter one, is not left scrolled.
        onContentHeightChanged: view.contentY = Math.min(view.contentY, Math.max(0, view.contentHeight - view.height))
        onHeightChanged: view.contentY = Math.min(view.contentY, Math.max(0, view.contentHeight - view.height))

        Loader {
            id: add_folder_prompt

            objectName: "add_folder_prompt"
            width: view.width
            height: view.contentHeight
            active: !root.folders_known
            sourceComponent: AddFolderPrompt {
                onActivated: AppWindowApi.add_folder()
            }
        }
        // The components below read the area's properties by id.
        // qmllint disable unqualified
        Loader {
            id: search_tools_card

            objectName: "search_tools_card"
            width: view.width
            height: view.contentHeight
            active: root.folders_known && root.nothing_to_search_for
            sourceComponent: SearchToolsCard {
                index_activity: root.index_activity
                onFocus_search_requested: root.focus_search_requested()
            }
        }
        Loader {
            id: no_match_panel

            objectName: "no_match_panel"
            width: view.width
            height: view.contentHeight
            active: root.searched && Number(AppWindowApi.weaker_hidden_count) > 0
            // The outcomes of a search are loaded by file: the window's first
            // frame shows neither, so their components are read when first
            // needed.
            source: "NoMatchPanel.qml"
        }
        // qmllint enable unqualified
        Loader {
            id: scope_bar

            objectName: "scope_bar"
            width: view.width
            height: view.contentHeight
            active: root.searched && Number(AppWindowApi.weaker_hidden_count) === 0
            Component.onCompleted: scope_bar.setSource("ScopeBar.qml", {
                "filters_active": Qt.binding(() => root.filters_active)
            })

            Connections {
                function onClear_filters() {
                    root.clear_filters();
                }

                target: scope_bar.item
            }
        }
    }
}
