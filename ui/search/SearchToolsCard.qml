// What the Search tab shows while there is nothing to search for: a heading
// and a hint that say what will be searched (a scope wins over indexing),
// the recent searches, and "Search tools": five examples of the query
// language that hand their kind to the controller (apply_example_chip) and
// a sixth that asks for the search field (`focus_search_requested`). The
// column sits 36 px in from both sides, centred above a 40 px bottom margin.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Item {
    id: root

    // Some indexing work is under way (the window's index_activity).
    property bool index_activity: false

    readonly property Text heading: heading
    readonly property Text hint: hint
    readonly property Loader recent: recent
    readonly property Repeater tool_rows: tool_rows
    readonly property Item column: column

    // The examples of rows 1-5: chip text, explanation, kind for the controller.
    readonly property var examples: [
        { example: "\"…\"", explanation: "Exact phrase: words in this order", kind: "phrase" },
        { example: "-word", explanation: "Leave out pages that have a word", kind: "exclude" },
        { example: "3.3..5V", explanation: "Values in a range, also < 50mA", kind: "range" },
        { example: "graph", explanation: "Charts and tables by what they show: temperature graph", kind: "chart" },
        { example: "X vs Y", explanation: "Pages that relate two things: speed vs load", kind: "vs" },
    ]

    signal focus_search_requested

    function heading_text(): string {
        if (AppWindowApi.scope_kind !== 0)
            return "Search in " + AppWindowApi.scope_name;
        if (root.index_activity)
            return "Search while we dig";
        return "What are you digging for?";
    }

    function hint_text(): string {
        if (AppWindowApi.scope_kind === 1)
            return "Type a word or phrase; only this PDF is searched.";
        if (AppWindowApi.scope_kind === 2)
            return "Type a word or phrase; only this folder is searched.";
        if (root.index_activity)
            return "Text pages are searchable now; scanned pages join as OCR reads them.";
        return "Type a word or phrase. Every indexed page is searched, scanned ones included.";
    }

    implicitHeight: column.implicitHeight + 40
    implicitWidth: column.implicitWidth + 72

    ColumnLayout {
        id: column

        x: 36
        width: Math.max(0, root.width - 72)
        y: Math.max(0, (root.height - 40 - height) / 2)
        spacing: 10

        Text {
            id: heading

            Layout.fillWidth: true
            text: root.heading_text()
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.family_expanded
            font.pixelSize: 24
            font.weight: Font.Bold
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: hint

            Layout.fillWidth: true
            text: root.hint_text()
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            id: recent

            objectName: "recent_searches"
            Layout.fillWidth: true
            Layout.preferredHeight: item ? (item as RecentSearches).implicitHeight : 0
            visible: active
            active: AppWindowApi.recent_searches.count > 0
            sourceComponent: RecentSearches {
            }
        }
        ColumnLayout {
            id: tools

            objectName: "tools_list"
            Layout.fillWidth: true
            spacing: 2

            Item {
                Layout.preferredHeight: 14 - tools.spacing
            }
            Text {
                Layout.fillWidth: true
                text: "Search tools"
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Repeater {
                id: tool_rows

                model: 6

                // qmllint disable unqualified
                SearchToolRow {
                    required property int index

                    Layout.fillWidth: true
                    Layout.preferredHeight: 32
                    Layout.minimumHeight: 32
                    Layout.maximumHeight: 32
                    example: index < 5 ? root.examples[index].example : AppWindowApi.quick_lookup_modifier + "+F"
                    explanation: index < 5 ? root.examples[index].explanation : "Search only the open PDF"
                    onClicked: {
                        if (index < 5)
                            AppWindowApi.apply_example_chip(root.examples[index].kind);
                        else
                            root.focus_search_requested();
                    }
                }
            }
        }
    }
}
