import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// Recent searches: rows by the 780 px rule, hover looks, elision, and a
// click or accessible press running the search again.
TestCase {
    id: test_case

    property var runs: []

    Component {
        id: list_component

        RecentSearches {
            width: 300
            window_height: 779
        }
    }

    function record_run(text: string) {
        runs.push(text);
    }

    function init() {
        mouseMove(test_case, 390, 390);
        runs = [];
        UiTestSupport.set_api_rows(AppWindowApi, "recent_searches", ["relay", "3.3..5V", "\"coil current\"", "-motor", "graph"]);
        AppWindowApi.query_edited.connect(record_run);
    }

    function cleanup() {
        AppWindowApi.query_edited.disconnect(record_run);
        UiTestSupport.set_api_rows(AppWindowApi, "recent_searches", []);
        AppWindowApi.query_text = "";
        Theme.dark = true;
    }

    function shown_rows(list: RecentSearches): int {
        let n = 0;
        for (let i = 0; i < list.rows.count; ++i)
            n += (list.rows.itemAt(i) as RecentSearchRow).button !== null ? 1 : 0;
        return n;
    }

    function test_rows_by_window_height() {
        const list = createTemporaryObject(list_component, test_case);
        waitForRendering(list);
        compare(list.rows.count, 5);
        compare(shown_rows(list), 2);
        const first = list.rows.itemAt(0);
        const second = list.rows.itemAt(1);
        const first_button = first.button;
        list.window_height = 780;
        compare(shown_rows(list), 5);
        waitForRendering(list);
        compare(list.rows.itemAt(4).height, 32);
        list.window_height = 700;
        compare(shown_rows(list), 2);
        compare(list.rows.itemAt(0), first, "rows 1 and 2 are not rebuilt");
        compare(list.rows.itemAt(1), second);
        compare(first.button, first_button);
        waitForRendering(list);
        compare(list.rows.itemAt(2).height, 0);
        fuzzyCompare(list.implicitHeight, 14 + list.heading.height + 2 + 32 + 2 + 32 + 3 * 2, 0.5);
    }

    function test_looks_data() {
        return [
            { tag: "dark", dark: true, heading: "#7c9591", idle: "#a7bab6", hover_text: "#e6eeec", hover_fill: "#172427" },
            { tag: "light", dark: false, heading: "#57706d", idle: "#3b5351", hover_text: "#0e1e1d", hover_fill: "#ffffff" },
        ];
    }

    function test_looks(data) {
        Theme.dark = data.dark;
        const list = createTemporaryObject(list_component, test_case);
        waitForRendering(list);
        verify(Qt.colorEqual(list.heading.color, data.heading));
        compare(list.heading.font.weight, Font.DemiBold);
        const button = (list.rows.itemAt(0) as RecentSearchRow).button;
        verify(Qt.colorEqual(button.label.color, data.idle));
        compare(button.color.a, 0);
        mouseMove(button, 50, 16);
        tryVerify(() => button.hovered);
        verify(Qt.colorEqual(button.label.color, data.hover_text));
        verify(Qt.colorEqual(button.color, data.hover_fill));
        compare(button.icon.kind, Icon.Search);
        compare(button.icon.size, 14);
        compare(button.radius, 8);
    }

    function test_long_text_elided() {
        const long_text = "a search that is far too long to fit into the row of the narrow list";
        UiTestSupport.set_api_rows(AppWindowApi, "recent_searches", [long_text]);
        const list = createTemporaryObject(list_component, test_case);
        waitForRendering(list);
        const button = (list.rows.itemAt(0) as RecentSearchRow).button;
        verify(button.label.truncated);
        compare(UiTestSupport.accessible(button).name, "Search again for " + long_text);
    }

    function test_click_and_press_run_the_search_data() {
        return [
            { tag: "click third", row: 2, how: "click", text: "\"coil current\"" },
            { tag: "press first", row: 0, how: "press", text: "relay" },
        ];
    }

    function test_click_and_press_run_the_search(data) {
        const list = createTemporaryObject(list_component, test_case, { window_height: 900 });
        waitForRendering(list);
        const button = (list.rows.itemAt(data.row) as RecentSearchRow).button;
        if (data.how === "click")
            mouseClick(button);
        else
            verify(UiTestSupport.press(button));
        compare(runs, [data.text]);
        verify(!button.activeFocus);
    }

    name: "RecentSearches"
    width: 400
    height: 400
    visible: true
    when: windowShown
}
