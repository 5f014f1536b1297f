import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The refine panel on its own, over the real AppWindowApi: its rows and
// geometry, what each control writes and which callbacks it fires (recorded
// with the values the properties held at that moment), keys, and colours.
TestCase {
    id: test_case

    property var calls: []
    readonly property var recorded: ["apply_refine_filters", "apply_example_chip", "edit_value_filter", "clear_scope", "search_in_open_pdf", "search_in_folder"]
    property var handlers: ({})
    readonly property var filter_properties: ["sort_order", "modified_filter", "created_filter", "pages_filter", "size_filter", "author_filter"]

    function filter_values(): var {
        return filter_properties.map(name => AppWindowApi[name]);
    }

    function names(): var {
        return calls.map(call => call.name);
    }

    function reset_api() {
        const api = AppWindowApi;
        for (const name of ["sort_order", "modified_filter", "created_filter", "pages_filter", "size_filter", "scope_kind"])
            api[name] = 0;
        for (const name of ["author_filter", "value_min_text", "value_max_text", "value_unit_text", "value_filter_error"])
            api[name] = "";
    }

    function init() {
        reset_api();
        calls = [];
        for (const name of recorded) {
            // Each call keeps the six filter values it found.
            handlers[name] = (...args) => calls.push({
                    name: name,
                    args: args,
                    filters: filter_values()
                });
            AppWindowApi[name].connect(handlers[name]);
        }
    }

    function cleanup() {
        for (const name of recorded)
            AppWindowApi[name].disconnect(handlers[name]);
        reset_api();
        Theme.dark = true;
        mouseMove(test_case, 1, 1);
    }

    function make(properties): RefinePanel {
        const host = createTemporaryObject(host_component, test_case, properties || {});
        verify(host !== null);
        waitForRendering(host);
        return host.panel;
    }

    function row(panel: RefinePanel, name: string): var {
        const item = findChild(panel, name + "_row");
        verify(item !== null, name);
        return item;
    }

    function segment(panel: RefinePanel, name: string, index: int): Item {
        return findChild(row(panel, name).control, "segment_" + index);
    }

    width: 700
    height: 620
    name: "RefinePanel"
    visible: true
    when: windowShown

    Component {
        id: host_component

        FocusScope {
            property alias panel: panel
            property alias panel_width: panel.width
            property alias filters_active: panel.filters_active

            width: 700
            height: 600

            Item {
                objectName: "before"
                activeFocusOnTab: true
            }
            RefinePanel {
                id: panel

                x: 16
                width: 448
                height: implicitHeight
            }
        }
    }

    // ---- Frame, column and rows -----------------------------------------------

    function test_geometry_data() {
        return [
            { tag: "wide", width: 600 },
            { tag: "default", width: 448 },
            { tag: "narrow", width: 412 },
        ];
    }

    function test_geometry(data) {
        const panel = make({ panel_width: data.width });
        compare(panel.frame.width, data.width);
        compare(panel.frame.radius, 13);
        compare(panel.frame.border.width, 1);
        const rows = ["look_in", "words", "values", "help", "sort", "modified", "created", "pages", "size", "author"];
        const heights = [36, 30, 34, 18, 36, 36, 36, 36, 36, 34];
        let y = 12;
        for (let i = 0; i < rows.length; ++i) {
            const item = row(panel, rows[i]);
            const place = item.mapToItem(panel, 0, 0);
            compare(place.x, 12, rows[i] + " 12 px in");
            compare(item.width, data.width - 24, rows[i] + " is the row width");
            compare(item.height, heights[i], rows[i]);
            compare(place.y, y, rows[i] + " top");
            y += heights[i] + 8 + (rows[i] === "help" ? 1 + 8 : 0);
        }
        // Twelve px under the author row, then 8 px of gap below the frame.
        compare(panel.frame.height, y - 8 + 12);
        compare(panel.implicitHeight, panel.frame.height + 8);
        compare(panel.implicitHeight, 445);
    }

    function test_labels_and_controls() {
        const panel = make();
        const expected = [
            { name: "look_in", label: "Look in", items: ["All", "This PDF", "Folder\u2026"], width: 74 },
            { name: "sort", label: "Sort", items: ["Best match", "Newest first"], width: 96 },
            { name: "modified", label: "Modified", items: ["Any", "Today", "Week", "Month", "Year"], width: 56 },
            { name: "created", label: "Created", items: ["Any", "Today", "Week", "Month", "Year"], width: 56 },
            { name: "pages", label: "Pages", items: ["Any", "1\u201310", "11\u2013100", "100+"], width: 64 },
            { name: "size", label: "Size", items: ["Any", "< 1 MB", "1\u201310 MB", "> 10 MB"], width: 64 },
        ];
        for (const e of expected) {
            const control = row(panel, e.name).control;
            compare(row(panel, e.name).label, e.label);
            compare(control.items, e.items, e.name);
            compare(control.item_width, e.width, e.name);
            verify(control.framed, e.name);
            compare(control.accessible_label, e.label);
            compare(control.width, control.implicitWidth, e.name + " at its natural width");
            compare(control.mapToItem(row(panel, e.name), 0, 0).x, 84, e.name + " after the 74 px label and 10 px");
        }
        compare(row(panel, "look_in").control.width, 232);
        compare(panel.phrase_button.height, 30);
        compare(panel.phrase_button.text, "Exact phrase");
        compare(panel.exclude_button.text, "Leave out a word");
        const fields = [[panel.min_field, 52, "min", "Minimum value"], [panel.max_field, 52, "max", "Maximum value"], [panel.unit_field, 48, "unit", "Unit"], [panel.author_field, 448 - 24 - 84, "Any author", "Author"]];
        for (const [field, width, placeholder, label] of fields) {
            compare(field.width, width, label);
            compare(field.placeholder, placeholder);
            compare(UiTestSupport.accessible(findChild(field, "input")).name, label);
        }
        compare(panel.add_value_button.width, 30);
        compare(panel.add_value_button.icon.kind, Icon.Plus);
        compare(panel.add_value_button.icon.size, 16);
        compare(UiTestSupport.accessible(panel.add_value_button).name, "Add value filter");
        compare(panel.add_value_button.tooltip.text, "Add value filter");
        compare(panel.add_value_button.tooltip.delay, 500);
    }

    // The "Clear filters" row exists by filters_active, 34 px high after an
    // 8 px gap.
    function test_clear_row() {
        const panel = make();
        compare(panel.clear_button, null);
        const without = panel.implicitHeight;
        panel.filters_active = true;
        verify(panel.clear_button !== null, "created at once");
        waitForRendering(panel);
        compare(panel.implicitHeight, without + 42);
        const place = panel.clear_button.mapToItem(panel, 0, 0);
        compare(place.x, 12);
        compare(panel.clear_button.height, 34);
        compare(place.y + 34 + 12, panel.frame.height, "the last row, 12 px above the frame's edge");
        panel.filters_active = false;
        compare(panel.clear_button, null);
        waitForRendering(panel);
        compare(panel.implicitHeight, without);
    }

    function test_clear_button_asks_the_host() {
        const panel = make({ filters_active: true });
        const spy = signal_spy.createObject(test_case, { target: panel, signalName: "clear_filters" }) as SignalSpy;
        mouseClick(panel.clear_button);
        compare(spy.count, 1);
        spy.destroy();
    }

    // The panel never cuts its frame below its rows, however little height
    // it is given.
    function test_frame_never_below_its_rows() {
        const panel = make();
        const full = panel.frame.height;
        panel.height = 120;
        waitForRendering(panel);
        compare(panel.frame.height, full);
        compare(row(panel, "author").mapToItem(panel, 0, 0).y + 34 + 12, full);
    }

    // ---- Filters ----------------------------------------------------------------

    function test_segment_click_writes_then_applies_data() {
        return [
            { tag: "Newest first", row: "sort", index: 1, slot: 0 },
            { tag: "Modified Week", row: "modified", index: 2, slot: 1 },
            { tag: "Created Year", row: "created", index: 4, slot: 2 },
            { tag: "Pages 1-10", row: "pages", index: 1, slot: 3 },
            { tag: "Size > 10 MB", row: "size", index: 3, slot: 4 },
            { tag: "Pages Any again", row: "pages", index: 0, slot: 3 },
        ];
    }

    function test_segment_click_writes_then_applies(data) {
        const panel = make();
        mouseClick(segment(panel, data.row, data.index));
        compare(names(), ["apply_refine_filters"]);
        compare(calls[0].filters[data.slot], data.index, "written before the callback");
        compare(AppWindowApi[filter_properties[data.slot]], data.index);
        compare(row(panel, data.row).control.current, data.index);
        mouseClick(segment(panel, data.row, data.index));
        compare(names(), ["apply_refine_filters", "apply_refine_filters"], "once per click");
    }

    function test_author_edits_apply_each_time() {
        const panel = make();
        mouseClick(panel.author_field);
        keyClick(Qt.Key_A);
        keyClick(Qt.Key_N);
        compare(names(), ["apply_refine_filters", "apply_refine_filters"]);
        compare(calls[0].filters[5], "a");
        compare(calls[1].filters[5], "an");
        keyClick(Qt.Key_Return);
        compare(calls.length, 2, "Return adds no search of its own");
    }

    function test_controls_show_the_window_state() {
        AppWindowApi.sort_order = 1;
        AppWindowApi.modified_filter = 2;
        AppWindowApi.size_filter = 3;
        AppWindowApi.author_filter = "Ann";
        AppWindowApi.value_min_text = "3.3";
        AppWindowApi.value_unit_text = "V";
        const panel = make();
        compare(row(panel, "sort").control.current, 1);
        compare(row(panel, "modified").control.current, 2);
        compare(row(panel, "created").control.current, 0);
        compare(row(panel, "size").control.current, 3);
        compare(panel.author_field.shown_text, "Ann");
        compare(panel.min_field.shown_text, "3.3");
        compare(panel.unit_field.shown_text, "V");
        AppWindowApi.pages_filter = 2;
        compare(row(panel, "pages").control.current, 2, "follows the property");
        verify(calls.length === 0, "showing fires nothing");
    }

    // ---- Look in ----------------------------------------------------------------

    function test_look_in_data() {
        return [
            { tag: "All, nothing scoped", scope: 0, index: 0, fired: "clear_scope" },
            { tag: "All, folder scoped", scope: 2, index: 0, fired: "clear_scope" },
            { tag: "This PDF", scope: 0, index: 1, fired: "search_in_open_pdf" },
            { tag: "This PDF again", scope: 1, index: 1, fired: "search_in_open_pdf" },
            { tag: "Folder", scope: 0, index: 2, fired: "search_in_folder" },
            { tag: "Folder again", scope: 2, index: 2, fired: "search_in_folder" },
        ];
    }

    function test_look_in(data) {
        AppWindowApi.scope_kind = data.scope;
        const panel = make();
        compare(panel.look_in.current, data.scope, "shows the scope from the start");
        mouseClick(segment(panel, "look_in", data.index));
        compare(names(), [data.fired]);
        compare(panel.look_in.current, data.scope, "a click alone moves no highlight");
        mouseClick(segment(panel, "look_in", data.index));
        compare(names(), [data.fired, data.fired], "a second click fires again");
        AppWindowApi.scope_kind = data.index;
        compare(panel.look_in.current, data.index, "the highlight follows scope_kind");
    }

    // ---- Word tools, value filter and keys -------------------------------------

    function test_activation_data() {
        const expected = {
            phrase: ["apply_example_chip", ["phrase"]],
            exclude: ["apply_example_chip", ["exclude"]],
            add: ["edit_value_filter", [" 3.3", "5 ", " V"]],
            clear: ["clear_filters", []]
        };
        const rows = [];
        for (const button of ["phrase", "exclude", "add", "clear"]) {
            for (const how of ["click", "Space", "Return", "Enter", "letter", "arrow", "accessible"])
                rows.push({ tag: button + " " + how, button: button, how: how, fires: how !== "letter" && how !== "arrow", expected: expected[button] });
        }
        return rows;
    }

    function test_activation(data) {
        AppWindowApi.value_min_text = " 3.3";
        AppWindowApi.value_max_text = "5 ";
        AppWindowApi.value_unit_text = " V";
        const panel = make({ filters_active: true });
        const button = { phrase: panel.phrase_button, exclude: panel.exclude_button, add: panel.add_value_button, clear: panel.clear_button }[data.button];
        const cleared = signal_spy.createObject(test_case, { target: panel, signalName: "clear_filters" }) as SignalSpy;
        const keys = { Space: Qt.Key_Space, Return: Qt.Key_Return, Enter: Qt.Key_Enter, letter: Qt.Key_P, arrow: Qt.Key_Down };
        if (data.how === "click") {
            mouseClick(button);
            verify(!button.activeFocus && !(button.focused ?? false), "a click gives no focus");
        } else if (data.how === "accessible") {
            const face = findChild(button, "face") ?? button;
            verify(UiTestSupport.press(face));
        } else {
            // Tab reaches every button in turn.
            findChild(panel.parent, "before").forceActiveFocus();
            let tabs = 0;
            while (!(button.activeFocus || button.focused || button.keyboard_focus) && tabs++ < 40)
                keyClick(Qt.Key_Tab);
            verify(tabs <= 40, "reached by Tab");
            keyClick(keys[data.how]);
        }
        const fired = data.button === "clear" ? cleared.count : calls.filter(c => c.name === data.expected[0]).length;
        compare(fired, data.fires ? 1 : 0);
        if (data.fires && data.button !== "clear")
            compare(calls[0].args, data.expected[1], "the texts as typed");
        compare(calls.filter(c => c.name !== data.expected[0]).length, 0);
        cleared.destroy();
    }

    function test_press_shrinks() {
        const panel = make({ filters_active: true });
        for (const button of [panel.phrase_button, panel.exclude_button, panel.clear_button]) {
            mousePress(button);
            tryCompare(findChild(button, "press_scale"), "xScale", 0.97);
            mouseRelease(button);
            tryCompare(findChild(button, "press_scale"), "xScale", 1);
        }
        mousePress(panel.add_value_button);
        tryCompare(panel.add_value_button.icon, "scale", 0.9);
        mouseRelease(panel.add_value_button);
        tryCompare(panel.add_value_button.icon, "scale", 1);
    }

    // The tooltip shows while the pointer rests on the button and goes when
    // it leaves.
    function test_add_value_tooltip() {
        const panel = make();
        const tooltip = panel.add_value_button.tooltip;
        verify(!tooltip.shown);
        mouseMove(panel.add_value_button, 15, 15);
        tryVerify(() => tooltip.shown, 3000, "shown after resting");
        mouseMove(panel, 5, 5);
        tryVerify(() => !tooltip.shown, 3000, "gone after leaving");
    }

    function test_value_edit_clears_the_message_data() {
        return [
            { tag: "min", field: "min_field", property: "value_min_text" },
            { tag: "max", field: "max_field", property: "value_max_text" },
            { tag: "unit", field: "unit_field", property: "value_unit_text" },
        ];
    }

    function test_value_edit_clears_the_message(data) {
        const panel = make();
        const help = panel.help_line;
        compare(help.text, "Like 3.3 to 5 V. Max only = at most, min only = at least.");
        compare(help.color, Theme.muted);
        AppWindowApi.value_filter_error = "Add a unit, like V, mA, k\u03a9, MHz, \u00b5F or \u00b0C";
        compare(help.text, AppWindowApi.value_filter_error);
        compare(help.color, Theme.red, "a refusal in the notice colour");
        mouseClick(panel[data.field]);
        keyClick("3");
        compare(AppWindowApi[data.property], "3");
        compare(AppWindowApi.value_filter_error, "");
        compare(help.text, "Like 3.3 to 5 V. Max only = at most, min only = at least.");
        compare(help.color, Theme.muted);
        keyClick(Qt.Key_Return);
        compare(calls.length, 0, "typing and Return in a value field run nothing");
    }

    function test_help_line_stays_one_line() {
        const panel = make({ panel_width: 348 });
        AppWindowApi.value_filter_error = "Unknown unit \u201c" + "furlong".repeat(20) + "\u201d \u2014 try V, mA, k\u03a9, MHz, \u00b5F or \u00b0C";
        compare(panel.help_line.height, 18);
        compare(row(panel, "help").height, 18);
        verify(panel.help_line.truncated, "elided");
        compare(panel.help_line.lineCount, 1);
        compare(panel.help_line.mapToItem(panel, 0, 0).x, 12 + 84);
    }

    // ---- Theme ---------------------------------------------------------------------

    function test_theme_recolours_data() {
        return [
            { tag: "dark", dark: true, frame: "#172427", border: "#213235", label: "#a7bab6", notice: "#ff8a7a" },
            { tag: "light", dark: false, frame: "#ffffff", border: "#d6e0de", label: "#3b5351", notice: "#c23a26" },
        ];
    }

    function test_theme_recolours(data) {
        Theme.dark = !data.dark;
        const panel = make();
        AppWindowApi.value_filter_error = "Enter numbers, like 3.3 and 5";
        Theme.dark = data.dark;
        compare(panel.frame.color, data.frame);
        compare(panel.frame.border.color, data.border);
        compare(panel.help_line.color, data.notice);
        const author = row(panel, "author");
        let label = null;
        for (let i = 0; i < author.children.length; ++i) {
            if (author.children[i].text === "Author")
                label = author.children[i];
        }
        verify(label !== null);
        compare(label.color, data.label);
    }

    Component {
        id: signal_spy

        SignalSpy {}
    }
}
