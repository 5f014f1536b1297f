import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The results summary strip: alone for its geometry and colours, and in
// the window for when it exists and what it shows.
TestCase {
    id: test_case

    property Main window: null

    function reset_api() {
        AppWindowApi.has_results = false;
        AppWindowApi.result_summary = "";
        AppWindowApi.result_timing = "";
        UiTestSupport.set_api_rows(AppWindowApi, "result_cards", []);
    }

    function init() {
        reset_api();
    }

    function cleanup() {
        reset_api();
        Theme.dark = true;
        window = null;
    }

    function make(width: real): ResultsHeaderRow {
        const strip = createTemporaryObject(strip_component, test_case, {
                "width": width
            });
        verify(strip !== null);
        waitForRendering(strip);
        return strip;
    }

    function open_window(): Main {
        window = createTemporaryObject(main_component, test_case);
        window.minimumWidth = 0;
        window.minimumHeight = 0;
        window.width = 1240;
        window.height = 800;
        window.show();
        tryVerify(() => window.visible, 5000);
        return window;
    }

    function strip_slot(): Loader {
        return findChild(window.contentItem, "slot_11");
    }

    width: 700
    height: 200
    name: "ResultsHeaderRow"
    visible: true
    when: windowShown

    Component {
        id: strip_component

        ResultsHeaderRow {
            height: 34
        }
    }

    Component {
        id: main_component

        Main {
        }
    }

    function test_texts_and_geometry_data() {
        return [{
                "tag": "short",
                "width": 480,
                "summary": "12 matches in 3 PDFs",
                "timing": "48 ms",
                "cut": false
            }, {
                "tag": "long in a narrow column",
                "width": 300,
                "summary": "4 matches in 2 PDFs \u00b7 filtered \u00b7 newest first \u00b7 close spellings",
                "timing": "1250 ms",
                "cut": true
            }, {
                "tag": "long time",
                "width": 200,
                "summary": "1 match in 1 PDF",
                "timing": "123456789 ms",
                "cut": true
            },];
    }

    function test_texts_and_geometry(data) {
        AppWindowApi.result_summary = data.summary;
        AppWindowApi.result_timing = data.timing;
        const strip = make(data.width);
        const summary = strip.summary;
        const timing = strip.timing;
        compare(strip.height, 34);
        compare(summary.text, data.summary);
        compare(timing.text, data.timing);
        compare(summary.height, 34);
        compare(timing.height, 34);
        const summary_x = summary.mapToItem(strip, 0, 0).x;
        const timing_x = timing.mapToItem(strip, 0, 0).x;
        compare(summary_x, 18);
        compare(timing.width, timing.implicitWidth, "the time is never cut");
        // The layout places its cells on whole pixels.
        fuzzyCompare(timing_x + timing.width, data.width - 18, 1);
        fuzzyCompare(summary_x + summary.width, timing_x - 10, 1);
        compare(summary.truncated, data.cut);
        compare(summary.lineCount, 1);
        compare(timing.lineCount, 1);
        compare(summary.font.family, "Mona Sans SemiExpanded");
        compare(summary.font.pixelSize, 14);
        compare(summary.font.weight, Font.DemiBold);
        compare(timing.font.pixelSize, 12);
        compare(UiTestSupport.accessible(summary).name, data.summary);
        compare(UiTestSupport.accessible(timing).name, data.timing);
        const rule = findChild(strip, "rule");
        compare(rule.y, 33);
        compare(rule.height, 1);
        compare(rule.width, data.width);
        compare(strip.children[strip.children.length - 1], rule, "drawn over the texts");
    }

    // Texts follow the properties while the strip exists (a quiet refresh).
    function test_follows_the_properties() {
        AppWindowApi.result_summary = "3 matches in 1 PDF";
        AppWindowApi.result_timing = "20 ms";
        const strip = make(480);
        AppWindowApi.result_summary = "4 matches in 2 PDFs";
        AppWindowApi.result_timing = "31 ms";
        compare(strip.summary.text, "4 matches in 2 PDFs");
        compare(strip.timing.text, "31 ms");
    }

    function test_theme_data() {
        return [{
                "tag": "dark",
                "dark": true,
                "text": "#e6eeec",
                "muted": "#7c9591",
                "rule": "#213235"
            }, {
                "tag": "light",
                "dark": false,
                "text": "#0e1e1d",
                "muted": "#57706d",
                "rule": "#d6e0de"
            },];
    }

    function test_theme(data) {
        Theme.dark = !data.dark;
        const strip = make(480);
        Theme.dark = data.dark;
        compare(strip.summary.color, data.text);
        compare(strip.timing.color, data.muted);
        compare(findChild(strip, "rule").color, data.rule);
    }

    // In the window: the strip exists on the Search tab while a hit is
    // visible, right above the list, and comes back with the current texts.
    function test_exists_by_tab_and_results_data() {
        return [{
                "tag": "results",
                "tab": 0,
                "results": true,
                "strip": true
            }, {
                "tag": "only hidden weaker matches",
                "tab": 0,
                "results": false,
                "strip": false
            }, {
                "tag": "History tab",
                "tab": 1,
                "results": true,
                "strip": false
            }, {
                "tag": "Favourites tab",
                "tab": 2,
                "results": true,
                "strip": false
            },];
    }

    function test_exists_by_tab_and_results(data) {
        AppWindowApi.result_summary = "0 matches in 0 PDFs";
        AppWindowApi.result_timing = "9 ms";
        open_window();
        window.active_tab = data.tab;
        AppWindowApi.has_results = data.results;
        compare(strip_slot().item !== null, data.strip);
        if (!data.strip)
            return;
        waitForRendering(window.contentItem);
        const list = findChild(window.contentItem, "slot_12");
        compare(strip_slot().height, 34);
        compare(list.y, strip_slot().y + 34, "the list starts right below");
        window.active_tab = 1;
        compare(strip_slot().item, null);
        AppWindowApi.result_summary = "2 matches in 1 PDF";
        window.active_tab = 0;
        compare((strip_slot().item as ResultsHeaderRow).summary.text, "2 matches in 1 PDF");
    }
}
