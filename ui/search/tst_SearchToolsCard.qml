import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The search tools card: heading and hint by scope and indexing, the six
// example rows and what they ask for, the recent searches section and the
// layout in a narrow pane.
TestCase {
    id: test_case

    property var kinds: []
    property int focus_requests: 0

    Component {
        id: card_component

        SearchToolsCard {
            width: 500
            height: 700
        }
    }

    function card(props: var): SearchToolsCard {
        const item = createTemporaryObject(card_component, test_case, props);
        item.focus_search_requested.connect(() => focus_requests += 1);
        waitForRendering(item);
        return item;
    }

    function record_kind(kind: string) {
        kinds.push(kind);
    }

    function init() {
        kinds = [];
        focus_requests = 0;
        AppWindowApi.scope_kind = 0;
        AppWindowApi.scope_name = "";
        AppWindowApi.quick_lookup_modifier = "Ctrl";
        UiTestSupport.set_api_rows(AppWindowApi, "recent_searches", []);
        AppWindowApi.apply_example_chip.connect(record_kind);
    }

    function cleanup() {
        AppWindowApi.apply_example_chip.disconnect(record_kind);
        AppWindowApi.scope_kind = 0;
        AppWindowApi.scope_name = "";
        AppWindowApi.quick_lookup_modifier = "Ctrl";
    }

    function test_texts_data() {
        return [
            { tag: "pdf scope while indexing", scope: 1, name: "relay.pdf", indexing: true, heading: "Search in relay.pdf", hint: "Type a word or phrase; only this PDF is searched." },
            { tag: "folder scope", scope: 2, name: "Datasheets", indexing: false, heading: "Search in Datasheets", hint: "Type a word or phrase; only this folder is searched." },
            { tag: "indexing without scope", scope: 0, name: "", indexing: true, heading: "Search while we dig", hint: "Text pages are searchable now; scanned pages join as OCR reads them." },
            { tag: "at rest", scope: 0, name: "", indexing: false, heading: "What are you digging for?", hint: "Type a word or phrase. Every indexed page is searched, scanned ones included." },
            { tag: "empty scope name", scope: 1, name: "", indexing: false, heading: "Search in ", hint: "Type a word or phrase; only this PDF is searched." },
        ];
    }

    function test_texts(data) {
        AppWindowApi.scope_kind = data.scope;
        AppWindowApi.scope_name = data.name;
        const c = card({ index_activity: data.indexing });
        compare(c.heading.text, data.heading);
        compare(c.hint.text, data.hint);
        compare(c.heading.font.family, "Mona Sans Expanded");
        compare(c.heading.font.pixelSize, 24);
        compare(c.heading.font.weight, Font.Bold);
        compare(c.hint.font.pixelSize, 14);
        verify(Qt.colorEqual(c.hint.color, Theme.muted));
    }

    function test_rows_data() {
        return [
            { tag: "phrase", row: 0, example: "\"…\"", kind: "phrase" },
            { tag: "exclude", row: 1, example: "-word", kind: "exclude" },
            { tag: "range", row: 2, example: "3.3..5V", kind: "range" },
            { tag: "chart", row: 3, example: "graph", kind: "chart" },
            { tag: "vs", row: 4, example: "X vs Y", kind: "vs" },
            { tag: "focus", row: 5, example: "Ctrl+F", kind: "" },
        ];
    }

    function test_rows(data) {
        const c = card({});
        compare(c.tool_rows.count, 6);
        const row = c.tool_rows.itemAt(data.row) as SearchToolRow;
        compare(row.example, data.example);
        compare(row.height, 32);
        mouseClick(row);
        verify(UiTestSupport.press(row), "the accessible press does what a click does");
        if (data.kind === "") {
            compare(kinds, []);
            compare(focus_requests, 2);
        } else {
            compare(kinds, [data.kind, data.kind]);
            compare(focus_requests, 0);
        }
    }

    function test_modifier_follows_without_new_card() {
        const c = card({});
        const row = c.tool_rows.itemAt(5) as SearchToolRow;
        AppWindowApi.quick_lookup_modifier = "Cmd";
        compare(c.tool_rows.itemAt(5), row);
        compare(row.example, "Cmd+F");
    }

    function test_recent_section_and_spacing() {
        const c = card({});
        compare(c.recent.item, null);
        const tools = findChild(c, "tools_list");
        waitForRendering(c);
        fuzzyCompare(tools.y, c.hint.y + c.hint.height + 10, 0.5);
        UiTestSupport.set_api_rows(AppWindowApi, "recent_searches", ["relay coil", "3.3..5V"]);
        waitForRendering(c);
        verify(c.recent.item !== null);
        compare((c.recent.item as RecentSearches).heading.text, "Recent");
        fuzzyCompare(c.recent.y, c.hint.y + c.hint.height + 10, 0.5);
        fuzzyCompare(tools.y, c.recent.y + c.recent.height + 10, 0.5);
        UiTestSupport.set_api_rows(AppWindowApi, "recent_searches", []);
        waitForRendering(c);
        compare(c.recent.item, null);
    }

    function test_centred_column() {
        const c = card({});
        waitForRendering(c);
        compare(c.column.x, 36);
        compare(c.column.width, 500 - 72);
        fuzzyCompare(c.column.y + c.column.height / 2, (700 - 40) / 2, 1);
    }

    function test_narrow_card() {
        const c = card({ width: 200 });
        waitForRendering(c);
        verify(c.heading.lineCount > 1);
        verify(c.hint.lineCount > 1);
        for (let i = 0; i < 6; ++i) {
            const row = c.tool_rows.itemAt(i) as SearchToolRow;
            verify(row.chip.width >= 30);
            compare(row.width, 128);
        }
        verify((c.tool_rows.itemAt(3) as SearchToolRow).explanation_text.truncated);
    }

    name: "SearchToolsCard"
    width: 600
    height: 800
    visible: true
    when: windowShown
}
