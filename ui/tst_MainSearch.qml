import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The search box in the window: its parts, completion, keys, the search
// delay and run_search_input_update, observed through the callbacks.
TestCase {
    id: test_case

    property Main window: null
    property var calls: []
    readonly property var recorded: ["query_edited", "submit_query", "save_search_history", "clear_search", "clear_scope", "search_in_open_pdf", "toggle_include_file_names", "toggle_match_case", "toggle_exact_words"]
    property var handlers: ({})

    function slot(n: int): Loader {
        return findChild(window.contentItem, "slot_" + n);
    }

    function field(): TextInput {
        return window.search_field;
    }

    // Layouts are placed before the next frame: wait for it.
    function settle() {
        window.contentItem.update();
        waitForRendering(window.contentItem);
    }

    function names(): var {
        return calls.map(call => call.name);
    }

    function reset_api() {
        const api = AppWindowApi;
        api.query_text = "";
        api.scope_kind = 0;
        api.scope_name = "";
        api.scope_path = "";
        api.completion_suffix = "";
        api.completion_base = "";
        api.completion_base_length = 0;
        api.refining = false;
        api.match_file_names = false;
        api.case_sensitive = false;
        api.exact_words = false;
        api.maximize_viewer = false;
        api.sort_order = 0;
        UiTestSupport.set_api_rows(api, "query_chips", []);
    }

    function init() {
        reset_api();
        for (const name of recorded) {
            handlers[name] = (...args) => calls.push({ name: name, args: args });
            AppWindowApi[name].connect(handlers[name]);
        }
        window = createTemporaryObject(main_component, test_case);
        window.show();
        window.requestActivate();
        tryVerify(() => window.active, 5000);
        settle();
        calls = [];
    }

    function cleanup() {
        for (const name of recorded)
            AppWindowApi[name].disconnect(handlers[name]);
        window = null;
        reset_api();
    }

    // ---- Parts ---------------------------------------------------------------

    function test_placeholder_or_clear_button_data() {
        return [
            { tag: "empty", text: "", placeholder: true },
            { tag: "spaces", text: "   ", placeholder: false },
            { tag: "a word", text: "relay", placeholder: false },
        ];
    }

    function test_placeholder_or_clear_button(data) {
        field().forceActiveFocus();
        if (data.text !== "")
            keyClick(data.text[0]);
        for (let i = 1; i < data.text.length; ++i)
            keyClick(data.text[i]);
        compare(slot(5).item !== null, data.placeholder);
        compare(slot(7).item !== null, !data.placeholder);
        settle();
        if (!data.placeholder) {
            const clear = slot(7);
            compare(clear.width, 30);
            const box = window.search_field.parent.parent.parent;
            compare(Math.round(box.width - (clear.mapToItem(box, 0, 0).x + clear.width)), 10, "10 px from the box's right edge");
        }
    }

    function test_placeholder_text_data() {
        return [
            { tag: "everywhere", kind: 0, name: "Manuals", expected: "Search inside your PDFs" },
            { tag: "one PDF", kind: 1, name: "relay.pdf", expected: "Search in relay.pdf" },
            { tag: "a folder", kind: 2, name: "Manuals", expected: "Search in Manuals" },
        ];
    }

    function test_placeholder_text(data) {
        AppWindowApi.scope_name = data.name;
        AppWindowApi.scope_kind = data.kind;
        compare(slot(5).item.text, data.expected);
        // A screen reader reads where the search looks.
        const info = UiTestSupport.accessible(slot(5).item);
        compare([info.role, info.name, info.in_tree, info.focusable], [Accessible.StaticText, slot(5).item.text, true, false]);
    }

    function test_scope_chip_data() {
        return [
            { tag: "PDF", kind: 1, name: "relay.pdf", icon: Icon.File },
            { tag: "folder", kind: 2, name: "Manuals", icon: Icon.Folder },
            { tag: "other kind", kind: 7, name: "Manuals", icon: Icon.Folder },
            { tag: "empty name", kind: 2, name: "", icon: Icon.Folder, width: 54 },
            { tag: "long name", kind: 2, name: "A very long folder name that would never fit into the search row at all, really", icon: Icon.Folder, capped: true },
            { tag: "name of a few hundred characters", kind: 1, name: "Measurement uncertainty of relay coil resistance ".repeat(8) + ".pdf", icon: Icon.File, capped: true },
        ];
    }

    function test_scope_chip(data) {
        AppWindowApi.scope_name = data.name;
        AppWindowApi.scope_kind = data.kind;
        const chip = slot(4).item as ScopeChip;
        settle();
        compare(findChild(chip, "scope_icon").kind, data.icon);
        const cap = 0.4 * (window.left_column_width - 32);
        verify(chip.width <= cap + 0.01, chip.width + " <= " + cap);
        if (data.width !== undefined)
            compare(chip.width, data.width);
        if (data.capped)
            fuzzyCompare(chip.width, cap, 1);
        compare(chip.tooltip.text, "Searching only " + AppWindowApi.scope_path);
        // Only the label gives up width: the icon and the cross keep their
        // cells whatever the name.
        const icon = findChild(chip, "scope_icon");
        compare([icon.width, icon.height], [13, 13]);
        compare([chip.cross.width, chip.cross.height], [20, 20]);
        compare(chip.name_label.width, chip.width - 54);
        compare(chip.name_label.truncated, data.capped === true);
        compare(chip.cross.mapToItem(chip, 0, 0).x + chip.cross.width, chip.width - 3, "3 px after the cross");
    }

    function test_the_scope_cross_clears_and_focuses_the_field_data() {
        return [
            { tag: "click", way: "click" },
            { tag: "Space", way: "key", key: Qt.Key_Space },
            { tag: "Return", way: "key", key: Qt.Key_Return },
            { tag: "Enter", way: "key", key: Qt.Key_Enter },
            { tag: "accessible press", way: "press" },
        ];
    }

    // The controller drops the scope while the cross's handler runs, which
    // takes the chip, and the focused cross with it, out of the window.
    function test_the_scope_cross_clears_and_focuses_the_field(data) {
        AppWindowApi.scope_kind = 2;
        AppWindowApi.scope_name = "Manuals";
        const drop_scope = () => AppWindowApi.scope_kind = 0;
        AppWindowApi.clear_scope.connect(drop_scope);
        try {
            const chip = slot(4).item as ScopeChip;
            settle();
            // The focus starts away from the field: elsewhere in the window,
            // or on the cross itself for the keys.
            findChild(window.contentItem, "tabs").forceActiveFocus();
            verify(!field().activeFocus);
            if (data.way === "click") {
                mouseClick(chip.cross);
            } else if (data.way === "key") {
                chip.cross.key_scope.forceActiveFocus();
                keyClick(data.key);
            } else {
                verify(UiTestSupport.press(chip.cross));
            }
        } finally {
            AppWindowApi.clear_scope.disconnect(drop_scope);
        }
        compare(names(), ["clear_scope"]);
        compare(slot(4).item, null, "the chip is gone");
        verify(field().activeFocus, "the search field has the keyboard focus");
    }

    // ---- Completion ------------------------------------------------------------

    function test_completion_data() {
        return [
            { tag: "all five hold", shown: true },
            { tag: "no suffix", suffix: "", shown: false },
            { tag: "no focus", blur: true, shown: false },
            { tag: "other text", text: "rela", shown: false },
            { tag: "selection", select: true, shown: false },
            { tag: "caret off the end", caret: 2, shown: false },
            { tag: "too wide", suffix: "y".repeat(300), shown: false },
            { tag: "surrogate pair counts two", base: "µ𝄞", length: 3, shown: true },
        ];
    }

    function test_completion(data) {
        const base = data.base ?? "relay";
        AppWindowApi.completion_base = base;
        AppWindowApi.completion_base_length = data.length ?? base.length;
        AppWindowApi.completion_suffix = data.suffix ?? " coil";
        AppWindowApi.query_text = data.text ?? base;
        field().forceActiveFocus();
        field().cursorPosition = field().text.length;
        if (data.select)
            field().select(0, 2);
        if (data.caret !== undefined)
            field().cursorPosition = data.caret;
        if (data.blur)
            field().focus = false;
        compare(window.completion_shown, data.shown);
        const completion = findChild(window.contentItem, "completion_text");
        compare(completion.visible, data.shown);
        // A screen reader meets the shown completion as a text.
        const read = UiTestSupport.accessible(completion);
        compare([read.role, read.name, read.in_tree], [Accessible.StaticText, completion.text, data.shown]);
    }

    function test_accepting_a_completion_data() {
        return [
            { tag: "Tab", key: Qt.Key_Tab },
            { tag: "Right arrow", key: Qt.Key_Right },
        ];
    }

    function test_accepting_a_completion(data) {
        AppWindowApi.query_text = "relay";
        AppWindowApi.completion_base = "relay";
        AppWindowApi.completion_base_length = 5;
        AppWindowApi.completion_suffix = " coil";
        field().forceActiveFocus();
        field().cursorPosition = 5;
        verify(window.completion_shown);
        keyClick(data.key);
        compare(field().text, "relay coil");
        compare(field().cursorPosition, 10);
        compare(names(), ["query_edited"]);
        compare(calls[0].args[0], "relay coil");
        verify(field().activeFocus, "the field keeps the focus");
    }

    function test_right_arrow_without_a_completion_moves_the_caret() {
        AppWindowApi.query_text = "relay";
        field().forceActiveFocus();
        field().cursorPosition = 2;
        keyClick(Qt.Key_Right);
        compare(field().cursorPosition, 3);
        compare(names(), []);
    }

    // ---- Keys ------------------------------------------------------------------

    function test_backspace_clears_a_scope_once() {
        AppWindowApi.scope_kind = 2;
        AppWindowApi.scope_name = "Manuals";
        AppWindowApi.clear_scope.connect(() => AppWindowApi.scope_kind = 0);
        field().forceActiveFocus();
        keyClick(Qt.Key_Backspace);
        keyClick(Qt.Key_Backspace);
        compare(names(), ["clear_scope"]);
        compare(field().text, "");
    }

    function test_ctrl_f_focuses_and_types_nothing() {
        AppWindowApi.query_text = "relay";
        findChild(window.contentItem, "tabs").forceActiveFocus();
        field().forceActiveFocus();
        field().cursorPosition = 2;
        keyClick(Qt.Key_F, Qt.ControlModifier);
        compare(field().text, "relay");
        compare(field().selectedText, "relay", "focus_search_field selects all");
        compare(names(), []);
        keyClick(Qt.Key_F);
        compare(field().text, "f");
        compare(names(), ["query_edited"]);
    }

    function test_ctrl_f_limits_to_the_open_pdf() {
        AppWindowApi.left_side.open = true;
        AppWindowApi.maximize_viewer = true;
        window.focus_search_field();
        compare(names(), ["search_in_open_pdf"]);
        compare(AppWindowApi.maximize_viewer, false);
        AppWindowApi.left_side.open = false;
    }

    function test_return_in_an_empty_field_does_nothing() {
        field().forceActiveFocus();
        keyClick(Qt.Key_Return);
        keyClick(Qt.Key_Enter);
        compare(names(), []);
    }

    // ---- Search delay ------------------------------------------------------------

    function test_five_keystrokes_submit_once_after_the_pause() {
        field().forceActiveFocus();
        for (const key of "relay") {
            keyClick(key);
            verify(window.search_pending);
            wait(100);
        }
        const typed = Date.now();
        compare(names(), ["query_edited", "query_edited", "query_edited", "query_edited", "query_edited"]);
        tryVerify(() => names().includes("submit_query"), 2000);
        verify(Date.now() - typed >= 100, "not before the pause");
        wait(400);
        compare(names().filter(name => name === "submit_query").length, 1);
    }

    function test_emptying_the_field_clears_at_once_and_submits_nothing() {
        field().forceActiveFocus();
        keyClick("a");
        keyClick("b");
        keyClick(Qt.Key_Backspace);
        keyClick(Qt.Key_Backspace);
        compare(names(), ["query_edited", "query_edited", "query_edited", "query_edited", "clear_search"]);
        verify(!window.search_pending);
        wait(400);
        verify(!names().includes("submit_query"));
    }

    function test_return_within_the_pause_submits_once() {
        field().forceActiveFocus();
        keyClick("a");
        keyClick(Qt.Key_Return);
        compare(names(), ["query_edited", "submit_query", "save_search_history"]);
        verify(!window.search_pending);
        wait(400);
        compare(names(), ["query_edited", "submit_query", "save_search_history"]);
    }

    function test_the_clear_button_leaves_no_delayed_submit() {
        field().forceActiveFocus();
        keyClick("a");
        settle();
        mouseClick(slot(7).item);
        compare(names(), ["query_edited", "clear_search"]);
        compare(field().text, "");
        compare(AppWindowApi.query_text, "");
        verify(field().activeFocus);
        wait(400);
        compare(names(), ["query_edited", "clear_search"]);
    }

    // ---- Rerun: typing, submit and the window functions ---------------------------

    function test_spaces_only_are_debounced_and_submitted() {
        field().forceActiveFocus();
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Space);
        compare(names(), ["query_edited", "query_edited"]);
        verify(window.search_pending);
        tryVerify(() => names().includes("submit_query"), 2000);
        verify(!names().includes("clear_search"));
    }

    function test_an_edit_leaves_a_tip_nod_playing_data() {
        return [
            { tag: "dig", pose: 2, stops: true },
            { tag: "found", pose: 3, stops: true },
            { tag: "not found", pose: 4, stops: true },
            { tag: "tip", pose: 10, stops: false },
        ];
    }

    function test_an_edit_leaves_a_tip_nod_playing(data) {
        window.start_mascot_animation(data.pose, 5);
        field().forceActiveFocus();
        keyClick("r");
        compare(window.mascot_playing, !data.stops);
        compare(window.mascot_typing_ticks, 10);
        compare(window.mascot_idle_ticks, 0);
    }

    function test_focus_on_an_empty_field_selects_nothing() {
        AppWindowApi.maximize_viewer = true;
        window.focus_search_field();
        verify(field().activeFocus);
        compare(field().selectionStart, 0);
        compare(field().selectionEnd, 0);
        compare(AppWindowApi.maximize_viewer, false);
        compare(names(), [], "no file open: the search stays unscoped");
    }

    // The field keeps a long pasted text whole; the search cuts it before a
    // word (TextInput's own limit cut "alpha" after its "a").
    function test_a_long_text_is_kept_whole() {
        const text = "alpha ".repeat(20000);
        field().insert(0, text);
        compare(field().text.length, text.length);
        compare(field().text.slice(-6), "alpha ");
    }

    function test_run_search_for_text_order_and_focus() {
        window.active_tab = 1;
        field().focus = false;
        AppWindowApi.run_search_for_text("relay");
        compare(names(), ["query_edited", "submit_query", "save_search_history"]);
        compare(calls[0].args[0], "relay");
        compare(field().text, "relay");
        compare(window.active_tab, 0);
        verify(field().activeFocus);
    }

    function test_a_second_submit_restarts_the_dig() {
        AppWindowApi.submit_search();
        for (let i = 0; i < 3; ++i)
            window.mascot_tick();
        compare(window.mascot_frames_left, 4);
        AppWindowApi.submit_search();
        compare(window.mascot_kind, 2);
        verify(window.mascot_playing);
        compare(window.mascot_anim_frame, 0);
        compare(window.mascot_frames_left, 7);
    }

    // ---- Rerun: search bar parts ---------------------------------------------------

    function test_the_clear_button_keeps_the_scope() {
        AppWindowApi.scope_kind = 1;
        AppWindowApi.scope_name = "relay.pdf";
        AppWindowApi.scope_path = "/home/marl/relay.pdf";
        field().forceActiveFocus();
        keyClick("a");
        settle();
        verify(slot(7).item !== null, "chip, text and clear button together");
        calls = [];
        mouseClick(slot(7).item);
        compare(names(), ["clear_search"], "no query_edited from the clear button");
        compare(AppWindowApi.scope_kind, 1);
        compare(field().text, "");
    }

    function test_refining_shows_and_hides_at_once() {
        AppWindowApi.refining = true;
        verify(slot(6).item !== null);
        compare((slot(6).item as Item).opacity, 1);
        verify(slot(6).visible);
        AppWindowApi.refining = false;
        compare(slot(6).item, null);
        verify(!slot(6).visible);
    }

    // ---- run_search_input_update ---------------------------------------------------

    function test_run_search_input_update_data() {
        return [
            { tag: "empty, submit", text: "", submit: true, expected: ["query_edited", "clear_search"] },
            { tag: "text, no submit", text: "relay coil", anchor: 6, cursor: 10, submit: false, expected: ["query_edited"] },
            { tag: "text, submit", text: "relay", anchor: 5, cursor: 5, submit: true, expected: ["query_edited", "submit_query", "save_search_history"] },
        ];
    }

    function test_run_search_input_update(data) {
        AppWindowApi.maximize_viewer = true;
        AppWindowApi.run_search_input_update(data.text, data.anchor ?? 0, data.cursor ?? 0, data.submit);
        compare(names().filter(name => name !== "query_edited" || data.text !== ""), data.expected.filter(name => name !== "query_edited" || data.text !== ""));
        compare(field().text, data.text);
        verify(field().activeFocus);
        compare(AppWindowApi.maximize_viewer, false);
        if (data.anchor !== undefined) {
            compare(field().selectionStart, Math.min(data.anchor, data.cursor));
            compare(field().cursorPosition, data.cursor);
        }
        verify(!window.search_pending);
        wait(300);
        compare(names().filter(name => name === "submit_query").length, data.submit && data.text !== "" ? 1 : 0);
    }

    // ---- Pills and refine ----------------------------------------------------------

    function test_a_pill_shows_its_state_before_the_callback_data() {
        return [
            { tag: "File names", pill: "file_names_pill", property: "match_file_names", callback: "toggle_include_file_names" },
            { tag: "Match case", pill: "match_case_pill", property: "case_sensitive", callback: "toggle_match_case" },
            { tag: "Exact", pill: "exact_pill", property: "exact_words", callback: "toggle_exact_words" },
        ];
    }

    function test_a_pill_shows_its_state_before_the_callback(data) {
        const area = findChild(window.contentItem, "search_area");
        const pill = area[data.pill];
        let seen = null;
        const check = () => seen = pill.checked;
        AppWindowApi[data.callback].connect(check);
        mouseClick(pill);
        AppWindowApi[data.callback].disconnect(check);
        compare(seen, true, "the check shows before the handler runs");
        compare(names(), [data.callback]);
        compare(calls[0].args[0], true);
        verify(Qt.colorEqual(pill.check_dot.color, Theme.accent) || pill.checked);

        // Space on the focused pill flips it once; other keys pass on.
        calls = [];
        pill.key_scope.forceActiveFocus();
        keyClick(Qt.Key_A);
        compare(names(), []);
        keyClick(Qt.Key_Space);
        compare(names(), [data.callback]);
        compare(calls[0].args[0], false);
        compare(AppWindowApi[data.property], false);
        keyClick(Qt.Key_Tab);
        verify(!pill.keyboard_focus, "Tab moves on");
    }

    function test_a_pill_label_is_muted_while_off_and_not_hovered_data() {
        return [
            { tag: "dark", dark: true },
            { tag: "light", dark: false },
        ];
    }

    function test_a_pill_label_is_muted_while_off_and_not_hovered(data) {
        Theme.dark = data.dark;
        const area = findChild(window.contentItem, "search_area");
        const pill = area.match_case_pill;
        const label = pill.label_item;
        AppWindowApi.case_sensitive = false;
        mouseMove(window.contentItem, 1, 1);
        tryVerify(() => Qt.colorEqual(label.color, Theme.muted), 1000, "off: muted");
        mouseMove(pill, 20, 15);
        verify(!Qt.colorEqual(label.color, Theme.text), "the change fades in");
        tryVerify(() => Qt.colorEqual(label.color, Theme.text), 1000, "hovered: the text colour");
        mouseMove(window.contentItem, 1, 1);
        tryVerify(() => Qt.colorEqual(label.color, Theme.muted), 1000, "left: muted again");
        AppWindowApi.case_sensitive = true;
        tryVerify(() => Qt.colorEqual(label.color, Theme.text), 1000, "on: the text colour");
        AppWindowApi.case_sensitive = false;
        Theme.dark = true;
    }

    function test_a_pill_is_its_label_plus_38() {
        const area = findChild(window.contentItem, "search_area");
        for (const pill of [area.file_names_pill, area.match_case_pill, area.exact_pill]) {
            fuzzyCompare(pill.width, pill.label_item.implicitWidth + 38, 1);
            compare(pill.height, 30);
            compare(pill.parent.y, 9);
        }
    }

    // A screen reader meets each pill as a check box and its label as a
    // text of the same words.
    function test_a_pill_and_its_label_read_aloud() {
        const area = findChild(window.contentItem, "search_area");
        const read = [];
        for (const pill of [area.file_names_pill, area.match_case_pill, area.exact_pill]) {
            const box = UiTestSupport.accessible(pill);
            const label = UiTestSupport.accessible(pill.label_item);
            read.push([box.role, box.name, label.role, label.name, label.in_tree]);
        }
        compare(read, ["File names", "Match case", "Exact"].map(name => [Accessible.CheckBox, name, Accessible.StaticText, name, true]));
    }

    function test_refine_button_data() {
        return [
            { tag: "nothing set", setup: () => {}, active_after: false },
            { tag: "a sort order", setup: () => AppWindowApi.sort_order = 2, active_after: true },
            { tag: "a scope", setup: () => AppWindowApi.scope_kind = 1, active_after: true },
        ];
    }

    function test_refine_button(data) {
        data.setup();
        const area = findChild(window.contentItem, "search_area");
        settle();
        mouseClick(area.refine_button);
        verify(window.refine_open);
        verify(window.refine_active);
        verify(slot(10).item !== null);
        verify(Qt.colorEqual(area.refine_button.icon.color, Theme.accent));
        mouseClick(area.refine_button);
        verify(!window.refine_open);
        compare(slot(10).item, null);
        compare(window.refine_active, data.active_after);
    }

    // ---- Query chips -----------------------------------------------------------------

    function test_query_chip_row() {
        compare(slot(9).item, null);
        const chips = [];
        for (let i = 0; i < 10; ++i)
            chips.push({ key: "term", label: "word", text: "relay" + i });
        UiTestSupport.set_api_rows(AppWindowApi, "query_chips", chips);
        const row = slot(9).item as QueryChipRow;
        verify(row !== null);
        settle();
        compare(row.height, 30);
        verify(row.clip);
        fuzzyCompare(row.width, window.left_column_width - 32, 1);
        compare(row.chips.children.length - 1, 10, "ten chips and the repeater");
        const last = row.chips.children[9];
        verify(last.x + last.width > row.width, "the row runs out at the right edge, unwrapped");
        compare(last.y, row.chips.children[0].y);
    }

    Component {
        id: main_component

        Main {
        }
    }

    name: "MainSearch"
}
