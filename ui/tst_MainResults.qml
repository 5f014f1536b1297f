import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The result list in the window: when it exists, where it starts, what it
// marks and what a page row starts.
TestCase {
    id: test_case

    property Main window: null

    function slot(n) {
        return findChild(window.contentItem, "slot_" + n);
    }

    function cards(count) {
        const rows = [];
        for (let i = 1; i <= count; ++i)
            rows.push({
                title: `File ${i}.pdf`,
                subtitle: "Home",
                file_id: i,
                page_count: 2,
                pages: [
                    {
                        page: 3,
                        path: `/d/File ${i}.pdf`,
                        styled: "pump"
                    },
                    {
                        page: 4,
                        path: `/d/File ${i}.pdf`,
                        styled: "curve"
                    }
                ]
            });
        return rows;
    }

    function reset_api() {
        const api = AppWindowApi;
        api.has_results = false;
        api.compare_mode = false;
        api.active_side = 0;
        api.left_side.file_id = -1;
        api.left_side.page = 0;
        api.right_side.file_id = -1;
        api.right_side.page = 0;
        UiTestSupport.set_api_rows(api, "result_cards", []);
    }

    function init() {
        reset_api();
        window = createTemporaryObject(main_component, test_case);
        window.minimumWidth = 0;
        window.minimumHeight = 0;
        window.width = 1240;
        window.height = 800;
        window.show();
        window.requestActivate();
        tryVerify(() => window.active, 5000);
    }

    function cleanup() {
        reset_api();
        window = null;
    }

    function show_results(count) {
        UiTestSupport.set_api_rows(AppWindowApi, "result_cards", cards(count));
        AppWindowApi.has_results = true;
        const list = slot(12).item as ResultsScrollList;
        verify(list !== null);
        tryVerify(() => list.height > 100, 2000, "laid out");
        list.forceLayout();
        return list;
    }

    function test_the_list_exists_only_on_the_search_tab_with_results_data() {
        return [
            {
                tag: "results",
                tab: 0,
                results: true,
                list: true
            },
            {
                tag: "no results",
                tab: 0,
                results: false,
                list: false
            },
            {
                tag: "history",
                tab: 1,
                results: true,
                list: false
            },
            {
                tag: "favourites",
                tab: 2,
                results: true,
                list: false
            },
        ];
    }

    function test_the_list_exists_only_on_the_search_tab_with_results(data) {
        UiTestSupport.set_api_rows(AppWindowApi, "result_cards", cards(2));
        AppWindowApi.has_results = data.results;
        window.active_tab = data.tab;
        compare(slot(12).item !== null, data.list);
        compare(slot(13).item !== null, data.tab === 0 && !data.results, "the results area");
    }

    function test_a_list_created_again_starts_at_the_top() {
        let list = show_results(40);
        list.contentY = 500;
        window.active_tab = 1;
        window.active_tab = 0;
        list = slot(12).item as ResultsScrollList;
        compare(list.contentY, -8);
        list.contentY = 500;
        AppWindowApi.has_results = false;
        UiTestSupport.set_api_rows(AppWindowApi, "result_cards", cards(30));
        AppWindowApi.has_results = true;
        list = slot(12).item as ResultsScrollList;
        compare(list.contentY, -8);
    }

    function test_the_list_is_never_narrower_than_50_px() {
        const list = show_results(1);
        window.split_position = 20;
        tryVerify(() => window.left_column_width <= 20, 2000);
        tryCompare(list, "width", 50);
    }

    function test_the_active_side_marks_its_page() {
        const list = show_results(2);
        list.forceLayout();
        const card = list.itemAtIndex(1) as ResultCard;
        const rows = (findChild(card, "page_hits").item as PageHitList).rows;
        AppWindowApi.left_side.file_id = 2;
        AppWindowApi.left_side.page = 4;
        verify(!(rows.itemAt(0) as PageHitRow).selected);
        verify((rows.itemAt(1) as PageHitRow).selected);
        AppWindowApi.compare_mode = true;
        AppWindowApi.right_side.file_id = 2;
        AppWindowApi.right_side.page = 3;
        AppWindowApi.active_side = 1;
        verify((rows.itemAt(0) as PageHitRow).selected);
        verify(!(rows.itemAt(1) as PageHitRow).selected);
    }

    function test_opening_a_page_starts_the_mascot() {
        const list = show_results(1);
        list.forceLayout();
        const card = list.itemAtIndex(0) as ResultCard;
        const row = (findChild(card, "page_hits").item as PageHitList).rows.itemAt(0) as PageHitRow;
        let opened = 0;
        const count = () => ++opened;
        AppWindowApi.open_page_hit.connect(count);
        mouseClick(row, 200, 10);
        AppWindowApi.open_page_hit.disconnect(count);
        compare(opened, 1);
        compare(window.mascot_kind, 10);
        verify(window.mascot_playing);
        compare(window.mascot_frames_left, 5);
    }

    Component {
        id: main_component

        Main {
        }
    }

    width: 400
    height: 400
    name: "MainResults"
    visible: true
    when: windowShown
}
