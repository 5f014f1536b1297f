import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    readonly property var recorded: ["show_weaker_matches", "clear_scope", "toggle_include_file_names"]
    property var calls: []
    property var handlers: ({})

    function names() {
        return calls.map(call => call.name);
    }

    function reset_api() {
        const api = AppWindowApi;
        api.query_text = "";
        api.query_blank = true;
        api.refining = false;
        api.weaker_hidden_count = 0;
        api.words_not_found = "";
        api.scope_kind = 0;
        api.match_file_names = false;
        api.empty_result_hint = "Try fewer or different words, or include file names.";
    }

    function init() {
        reset_api();
        for (const name of recorded) {
            handlers[name] = (...args) => calls.push({
                    name: name,
                    args: args
                });
            AppWindowApi[name].connect(handlers[name]);
        }
        calls = [];
    }

    function cleanup() {
        for (const name of recorded)
            AppWindowApi[name].disconnect(handlers[name]);
        reset_api();
    }

    width: 600
    height: 600
    name: "ResultsArea"
    visible: true
    when: windowShown

    Component {
        id: no_match_component

        NoMatchPanel {
            width: 500
            height: 500
        }
    }

    Component {
        id: scope_bar_component

        ScopeBar {
            width: 500
            height: 500
        }
    }

    // ---- No-match panel -------------------------------------------------

    function test_no_match_texts_data() {
        return [
            {
                tag: "no words",
                words: "",
                count: 1,
                hint: "Each page lacks at least one of the words.",
                caption: "Show 1 weaker match"
            },
            {
                tag: "two words",
                words: "volt, ohm",
                count: 12,
                hint: "Not found anywhere: volt, ohm.",
                caption: "Show 12 weaker matches"
            },
        ];
    }

    function test_no_match_texts(data) {
        AppWindowApi.words_not_found = data.words;
        AppWindowApi.weaker_hidden_count = data.count;
        const panel = createTemporaryObject(no_match_component, test_case) as NoMatchPanel;
        compare(findChild(panel, "title").text, "No page has every word");
        compare(findChild(panel, "hint").text, data.hint);
        compare(panel.button.text, data.caption);
        compare(UiTestSupport.accessible(findChild(panel.button, "face")).name, data.caption);
        mouseClick(panel.button);
        compare(names(), ["show_weaker_matches"]);
    }

    function test_the_empty_state_block_is_centred_above_the_middle() {
        const panel = createTemporaryObject(no_match_component, test_case) as NoMatchPanel;
        const block = panel.block;
        compare(block.x, 36);
        compare(block.width, 500 - 72);
        fuzzyCompare(block.y + block.height / 2, (500 - 40) / 2, 0.5);
        compare(panel.button.mapToItem(findChild(panel, "button_cell"), 0, 0).y, 8, "18 px under the explanation");
        compare(panel.button.height, 34);
    }

    // ---- No-results panel ----------------------------------------------

    // The search text exactly as typed, its own quotes too, between the
    // title's quotes.
    function test_the_title_keeps_the_query_as_typed_data() {
        return [
            { tag: "spaces", query: "  pump  curve ", title: "No pages match “  pump  curve ”" },
            { tag: "a quoted phrase", query: '"significant flaws"', title: 'No pages match “"significant flaws"”' },
        ];
    }

    function test_the_title_keeps_the_query_as_typed(data) {
        AppWindowApi.query_text = data.query;
        const bar = createTemporaryObject(scope_bar_component, test_case) as ScopeBar;
        compare(findChild(bar, "title").text, data.title);
        compare(findChild(bar, "hint").text, "Try fewer or different words, or include file names.");
        compare(UiTestSupport.accessible(findChild(bar, "title")).name, bar.title_text);
    }

    function test_the_buttons_in_fixed_order_data() {
        return [
            {
                tag: "all three",
                scope: 2,
                file_names: false,
                filters: true,
                labels: ["Search everywhere", "Include file names", "Clear filters"]
            },
            {
                tag: "sort alone",
                scope: 0,
                file_names: true,
                filters: true,
                labels: ["Clear filters"]
            },
            {
                tag: "none",
                scope: 0,
                file_names: true,
                filters: false,
                labels: []
            },
        ];
    }

    function test_the_buttons_in_fixed_order(data) {
        AppWindowApi.query_text = "pump";
        AppWindowApi.scope_kind = data.scope;
        AppWindowApi.match_file_names = data.file_names;
        const bar = createTemporaryObject(scope_bar_component, test_case, {
            filters_active: data.filters
        }) as ScopeBar;
        bar.button_row.forceLayout();
        const shown = Array.from(bar.button_row.children).filter(b => b.visible);
        compare(shown.map(b => b.text), data.labels);
        let x = 0;
        for (const button of shown) {
            compare(button.x, x, button.text);
            compare(button.width, button.implicitWidth);
            x += button.width + 8;
        }
        compare(findChild(bar, "button_cell").height, data.labels.length > 0 ? 42 : 8);
    }

    function test_include_file_names_turns_the_option_on_first() {
        AppWindowApi.query_text = "pump";
        const bar = createTemporaryObject(scope_bar_component, test_case, {
            filters_active: true
        }) as ScopeBar;
        let option_when_called = null;
        const check = () => option_when_called = AppWindowApi.match_file_names;
        AppWindowApi.toggle_include_file_names.connect(check);
        mouseClick(bar.include_file_names);
        AppWindowApi.toggle_include_file_names.disconnect(check);
        compare(names(), ["toggle_include_file_names"]);
        compare(calls[0].args, [true]);
        compare(option_when_called, true);
        verify(!bar.include_file_names.visible, "gone at once");
        bar.button_row.forceLayout();
        compare(bar.clear_filters_button.x, 0, "Clear filters closes up");
    }

    function test_widening_actions() {
        AppWindowApi.query_text = "pump";
        AppWindowApi.scope_kind = 1;
        AppWindowApi.match_file_names = true;
        const bar = createTemporaryObject(scope_bar_component, test_case, {
            filters_active: true
        }) as ScopeBar;
        const cleared = signal_spy.createObject(test_case, {
            target: bar,
            signalName: "clear_filters"
        }) as SignalSpy;
        mouseClick(bar.search_everywhere);
        compare(names(), ["clear_scope"]);
        findChild(bar.clear_filters_button, "key_scope").forceActiveFocus();
        keyClick(Qt.Key_Return);
        keyClick(Qt.Key_Z);
        compare(cleared.count, 1);
    }

    function test_a_narrow_column_never_wraps_the_buttons() {
        AppWindowApi.query_text = "pump";
        AppWindowApi.scope_kind = 2;
        const bar = createTemporaryObject(scope_bar_component, test_case, {
            filters_active: true,
            width: 200
        }) as ScopeBar;
        bar.button_row.forceLayout();
        const shown = Array.from(bar.button_row.children).filter(b => b.visible);
        compare(shown.length, 3);
        for (const button of shown) {
            compare(button.y, 0);
            compare(button.width, button.implicitWidth);
        }
        verify(findChild(bar, "title").lineCount > 1, "the title wraps");
    }

    Component {
        id: signal_spy

        SignalSpy {
        }
    }
}
