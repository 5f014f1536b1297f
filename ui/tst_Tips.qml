import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The dock's tips in the main window: the built-in list and its modifier,
// the tip on show, the fade, the actions a tip runs in each viewer state,
// and the counts tooltip.
TestCase {
    id: test_case

    property Main window: null
    property BottomDock dock: null
    property var calls: []

    readonly property var tip_keys: ["range", "phrase", "exclude", "scope", "refine", "none", "none", "area", "pin", "toc", "none", "none", "none", "none", "none", "settings", "none"]

    function record_example(kind) {
        calls.push("apply_example_chip " + kind);
    }
    function record_pin(side) {
        calls.push("pin_viewer_page " + side);
    }
    function record_settings() {
        calls.push("settings_opened");
    }

    function reset_api() {
        AppWindowApi.indexed_file_count = 0;
        AppWindowApi.text_file_count = 0;
        AppWindowApi.scanned_file_count = 0;
        AppWindowApi.show_tips = true;
        AppWindowApi.compare_mode = false;
        AppWindowApi.maximize_viewer = false;
        AppWindowApi.active_side = 0;
        AppWindowApi.quick_lookup_modifier = "Ctrl";
        for (const side of [AppWindowApi.left_side, AppWindowApi.right_side]) {
            side.open = false;
            side.has_outline = false;
            side.contents_shown = false;
        }
        AppWindowApi.build_tips_model();
    }

    function settle() {
        window.contentItem.update();
        waitForRendering(window.contentItem);
    }

    function init() {
        reset_api();
        calls = [];
        AppWindowApi.apply_example_chip.connect(record_example);
        AppWindowApi.pin_viewer_page.connect(record_pin);
        AppWindowApi.settings_opened.connect(record_settings);
        window = createTemporaryObject(main_component, test_case);
        window.show();
        window.requestActivate();
        tryVerify(() => window.active, 5000);
        dock = findChild(window.contentItem, "slot_15").parent;
        verify(dock instanceof BottomDock);
        settle();
    }

    function cleanup() {
        AppWindowApi.apply_example_chip.disconnect(record_example);
        AppWindowApi.pin_viewer_page.disconnect(record_pin);
        AppWindowApi.settings_opened.disconnect(record_settings);
        window = null;
        dock = null;
        reset_api();
    }

    function tip_text(index: int): string {
        return AppWindowApi.tips.value(index, "text");
    }

    // ---- The list ----------------------------------------------------------------

    function test_the_list_and_its_order() {
        compare(AppWindowApi.tips.count, 17);
        for (let i = 0; i < 17; ++i)
            compare(AppWindowApi.tips.value(i, "key"), tip_keys[i], "key of tip " + i);
        compare(window.tip_index, 0);
        compare(window.current_tip_text, "Type 3.3..5V or < 50mA to find values in a range");
        compare(tip_text(3), "Press Ctrl+F to search only the open PDF");
        compare(tip_text(5), "10uF also finds 10 \u00b5F, and 4.7kohm finds 4.7 k\u03a9");
        verify(tip_text(7).indexOf("Ctrl+drag always pans") > 0);
        AppWindowApi.indexed_file_count = 1;
        compare(dock.detail_label.text, window.current_tip_text);
        compare(UiTestSupport.accessible(dock.tip_area).name, window.current_tip_text);
    }

    function test_after_the_last_tip_comes_the_first() {
        AppWindowApi.indexed_file_count = 1;
        window.tip_index = 16;
        compare(window.current_tip_text, tip_text(16));
        window.next_tip();
        tryCompare(window, "tip_changing", false, 1000);
        compare(window.tip_index, 0);
        compare(window.current_tip_text, "Type 3.3..5V or < 50mA to find values in a range");
    }

    function test_another_modifier_changes_the_scope_tip_at_once() {
        const before = [];
        for (let i = 0; i < 17; ++i)
            before.push(tip_text(i));
        window.tip_index = 3;
        AppWindowApi.quick_lookup_modifier = "Cmd";
        compare(window.current_tip_text, "Press Cmd+F to search only the open PDF");
        for (let i = 0; i < 17; ++i)
            if (i !== 3)
                compare(tip_text(i), before[i], "tip " + i + " unchanged");
    }

    function test_no_tips_leave_no_text() {
        UiTestSupport.set_api_rows(AppWindowApi, "tips", []);
        compare(window.current_tip_text, "");
        window.tip_index = 4;
        window.tip_changing = true;
        tryCompare(window, "tip_changing", false, 1000);
        compare(window.tip_index, 0);
        compare(window.current_tip_text, "");
    }

    // The tip line fades out during a change, but only while it shows tips.
    function test_the_fade_data() {
        return [
            { tag: "tips shown", indexed: 1, opacity: 0 },
            { tag: "progress shown", indexed: 0, opacity: 1 },
        ];
    }

    function test_the_fade(data) {
        AppWindowApi.indexed_file_count = data.indexed;
        const line = dock.detail_label.parent;
        let faded = false;
        const watch = () => faded = faded || line.opacity < 1;
        line.opacityChanged.connect(watch);
        window.tip_changing = true;
        tryCompare(window, "tip_changing", false, 1000);
        tryCompare(line, "opacity", 1, 1000);
        line.opacityChanged.disconnect(watch);
        compare(faded, data.opacity === 0, "the line fades only while it shows tips");
        compare(window.tip_index, 1, "a change advances once, tips shown or not");
    }

    // ---- Actions -----------------------------------------------------------------

    // key × viewer state: "file" shows a PDF on the attended side, "outline"
    // one with contents, "compare" the second side of the compare view
    // attended (with its PDF and outline), "closed compare" attends side 1
    // outside the compare view.
    function test_tip_actions_data() {
        const rows = [];
        const expectations = {
            "range": { none: ["apply_example_chip range"] },
            "phrase": { none: ["apply_example_chip phrase"] },
            "exclude": { none: ["apply_example_chip exclude"] },
            "settings": { none: ["settings_opened"] },
            "pin": { none: [], file: ["pin_viewer_page 0"], outline: ["pin_viewer_page 0"], compare: ["pin_viewer_page 1"], "closed compare": ["pin_viewer_page 0"] },
            "area": { none: [], file: [], outline: [], compare: [], "closed compare": [] },
            "toc": { none: [], file: [], outline: [], compare: [], "closed compare": [] },
            "refine": { none: [] },
            "scope": { none: [] },
        };
        for (const key in expectations) {
            for (const state of ["none", "file", "outline", "compare", "closed compare"]) {
                const calls = expectations[key][state] !== undefined ? expectations[key][state] : expectations[key].none;
                rows.push({ tag: key + " / " + state, key: key, state: state, calls: calls });
            }
        }
        return rows;
    }

    function apply_viewer_state(state: string) {
        const left = AppWindowApi.left_side;
        const right = AppWindowApi.right_side;
        if (state === "file")
            left.open = true;
        if (state === "outline" || state === "closed compare") {
            left.open = true;
            left.has_outline = true;
        }
        if (state === "closed compare") {
            right.open = true;
            right.has_outline = true;
            AppWindowApi.active_side = 1;
        }
        if (state === "compare") {
            left.open = true;
            right.open = true;
            right.has_outline = true;
            AppWindowApi.compare_mode = true;
            AppWindowApi.active_side = 1;
        }
    }

    function test_tip_actions(data) {
        apply_viewer_state(data.state);
        AppWindowApi.indexed_file_count = 1;
        window.tip_index = tip_keys.indexOf(data.key);
        compare(window.current_tip_text, tip_text(window.tip_index));
        // Something other than the field holds the focus, and the mole rests.
        dock.tip_area.forceActiveFocus();
        window.mascot_playing = false;
        window.mascot_kind = 0;
        window.mascot_idle_ticks = 40;
        const before_left = { open: AppWindowApi.left_side.open, has_outline: AppWindowApi.left_side.has_outline };
        settle();
        // The compare view takes the whole window: the tip runs by its
        // accessible press there, by a click elsewhere.
        if (data.state === "compare")
            verify(UiTestSupport.press(dock.tip_area));
        else
            mouseClick(dock.tip_area, 5, 5);

        compare(calls, data.calls);
        const has_file = data.state !== "none";
        const attended = data.state === "compare" ? AppWindowApi.right_side : AppWindowApi.left_side;
        const other = attended === AppWindowApi.left_side ? AppWindowApi.right_side : AppWindowApi.left_side;
        compare(window.area_select_mode, data.key === "area" && has_file);
        const outline = attended.has_outline;
        compare(attended.contents_shown, data.key === "toc" && outline);
        compare(other.contents_shown, false, "only the attended side opens its contents");
        compare(AppWindowApi.left_side.open, before_left.open, "other fields stay");
        compare(AppWindowApi.left_side.has_outline, before_left.has_outline);
        compare(window.refine_open, data.key === "refine");
        if (data.key === "scope")
            verify(window.search_field.activeFocus, "the search field takes the focus");
        // Done or not, the mole plays its tip pose for 5 ticks.
        verify(window.mascot_playing);
        compare(window.mascot_kind, 10);
        compare(window.mascot_frames_left, 5);
        compare(window.mascot_anim_frame, 0);
        compare(window.mascot_idle_ticks, 0);
    }

    function test_refine_stays_open() {
        window.refine_open = true;
        window.run_tip_action("refine");
        verify(window.refine_open);
    }

    function test_a_tip_without_action_does_nothing() {
        AppWindowApi.indexed_file_count = 1;
        window.tip_index = 5;
        window.mascot_playing = false;
        window.mascot_idle_ticks = 40;
        mouseClick(dock.tip_area, 5, 5);
        // A screen reader reads it, finds it disabled and is offered no
        // press that would do nothing.
        const info = UiTestSupport.accessible(dock.tip_area);
        compare([info.name, info.disabled, info.actions], [window.current_tip_text, true, []]);
        verify(!UiTestSupport.press(dock.tip_area));
        compare(calls, []);
        verify(!window.mascot_playing);
        compare(window.mascot_idle_ticks, 40);
    }

    function test_the_accessible_press_runs_the_tip() {
        AppWindowApi.indexed_file_count = 1;
        window.tip_index = 1;
        const info = UiTestSupport.accessible(dock.tip_area);
        compare(info.role, Accessible.Button);
        compare(info.name, "Put words in quotes to find an exact phrase");
        compare([info.disabled, info.actions], [false, ["Press"]]);
        verify(UiTestSupport.press(dock.tip_area));
        compare(calls, ["apply_example_chip phrase"]);
        compare(window.mascot_kind, 10);
    }

    // ---- Counts tooltip ----------------------------------------------------------

    function test_the_counts_tooltip_follows_the_counts() {
        AppWindowApi.indexed_file_count = 15;
        AppWindowApi.text_file_count = 12;
        AppWindowApi.scanned_file_count = 3;
        compare(window.dock_tooltip_text, "12 with text, 3 scanned");
        const trigger = findChild(window.contentItem, "slot_15").item;
        verify(trigger !== null);
        compare(trigger.text, "12 with text, 3 scanned");
        AppWindowApi.scanned_file_count = 4;
        compare(trigger.text, "12 with text, 4 scanned");
    }

    Component {
        id: main_component

        Main {
        }
    }

    name: "Tips"
    when: windowShown
}
