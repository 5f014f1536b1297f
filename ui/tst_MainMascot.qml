import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The mole in the dock: poses, the 110 ms tick (driven by hand here) and
// the sheet cell it shows.
TestCase {
    id: test_case

    property Main window: null

    function reset_api() {
        AppWindowApi.show_mascot = true;
        AppWindowApi.scanning = false;
        AppWindowApi.indexer_busy = false;
        AppWindowApi.reading_text = false;
        AppWindowApi.has_results = false;
        AppWindowApi.dark_mode = true;
    }

    function init() {
        reset_api();
        window = createTemporaryObject(main_component, test_case);
    }

    function cleanup() {
        reset_api();
        window = null;
    }

    function ticks(n: int) {
        for (let i = 0; i < n; ++i)
            window.mascot_tick();
    }

    function test_a_search_digs_then_shows_the_outcome_data() {
        return [
            { tag: "results", results: true, ending: 3 },
            { tag: "none", results: false, ending: 4 },
        ];
    }

    function test_a_search_digs_then_shows_the_outcome(data) {
        AppWindowApi.has_results = data.results;
        AppWindowApi.submit_search();
        compare(window.mascot_pose, 2);
        ticks(6);
        compare(window.mascot_pose, 2);
        ticks(1);
        compare(window.mascot_pose, data.ending);
        compare(window.mascot_frames_left, 20);
        ticks(19);
        compare(window.mascot_pose, data.ending);
        ticks(1);
        compare(window.mascot_pose, 0);
    }

    function test_typing_cancels_dig_and_endings_data() {
        return [
            { tag: "dig", ticks: 2 },
            { tag: "ending", ticks: 9 },
        ];
    }

    function test_typing_cancels_dig_and_endings(data) {
        AppWindowApi.submit_search();
        ticks(data.ticks);
        AppWindowApi.set_search_text_and_search("r");
        compare(window.mascot_pose, 1);
        ticks(9);
        compare(window.mascot_pose, 1);
        ticks(1);
        compare(window.mascot_pose, 0);
        window.search_pending = false;
    }

    function test_sleep_after_idle_but_not_over_a_state_pose() {
        ticks(230);
        compare(window.mascot_pose, 0);
        ticks(1);
        compare(window.mascot_pose, 8);
        compare(window.mascot_row, 9);
        AppWindowApi.scanning = true;
        compare(window.mascot_pose, 5);
    }

    function test_busy_pose_switches_rows_and_walks() {
        AppWindowApi.scanning = true;
        const expected_x = [];
        for (let t = 0; t < 96; ++t) {
            window.mascot_ticks = t;
            compare(window.mascot_row, t < 48 ? 5 : 6, "tick " + t);
            fuzzyCompare(window.mascot_sprite_x, (t < 48 ? t : 96 - t) * 0.2, 0.0001);
        }
        window.mascot_ticks = 48;
        fuzzyCompare(window.mascot_sprite_x, 9.6, 0.0001);
        window.mascot_ticks = -5;
        verify(window.mascot_sprite_x >= 0 && window.mascot_sprite_x <= 9.6);
        AppWindowApi.scanning = false;
        window.mascot_ticks = 20;
        compare(window.mascot_sprite_x, 0);
    }

    function test_hover_starts_nothing_during_a_one_shot() {
        window.start_mascot_animation(11, 14);
        window.greet_mascot();
        compare(window.mascot_kind, 11);
        ticks(14);
        window.greet_mascot();
        compare(window.mascot_kind, 9);
        compare(window.mascot_frames_left, 12);
    }

    function test_a_click_restarts_the_poke_data() {
        return [
            { tag: "idle", kind: 0, playing: false, poked: true },
            { tag: "during a poke", kind: 11, playing: true, poked: true },
            { tag: "during hiding", kind: 12, playing: true, poked: false },
            { tag: "during appearing", kind: 13, playing: true, poked: false },
        ];
    }

    function test_a_click_restarts_the_poke(data) {
        if (data.playing) {
            window.start_mascot_animation(data.kind, 20);
            ticks(3);
        }
        window.poke_mascot();
        compare(window.mascot_kind === 11 && window.mascot_frames_left === 14, data.poked);
    }

    // Turning the mole off plays its hide, 16 ticks, then it goes: in a
    // session that started with it as after it appeared again.
    function test_hiding_plays_16_ticks_data() {
        return [
            { tag: "right after the start", appeared: false },
            { tag: "after an appear", appeared: true },
        ];
    }

    function test_hiding_plays_16_ticks(data) {
        if (data.appeared) {
            AppWindowApi.show_mascot = false;
            ticks(16);
            AppWindowApi.show_mascot = true;
            compare(window.mascot_kind, 13);
            ticks(20);
        }
        verify(window.mascot_frames_running);
        AppWindowApi.show_mascot = false;
        verify(window.mascot_frames_running);
        compare(window.mascot_pose, 12);
        ticks(15);
        verify(window.mascot_frames_running);
        ticks(1);
        verify(!window.mascot_frames_running);
    }

    // A session that starts with the mole off shows none and plays no hide.
    function test_a_start_with_the_mole_off_shows_none() {
        AppWindowApi.show_mascot = false;
        window = createTemporaryObject(main_component, test_case);
        verify(!window.mascot_frames_running);
        verify(!window.mascot_playing);
    }

    function test_the_sheet_cell() {
        const dock = findChild(window.contentItem, "slot_15").parent;
        const mascot = dock.mascot;
        mascot.row = 3;
        mascot.frame = 5;
        compare(mascot.cell_origin, Qt.point(170, 75));
        const sheet = findChild(mascot, "mascot_sheet");
        compare(sheet.x, -340);
        compare(sheet.y, -150);
        compare(sheet.smooth, false);
        compare(mascot.width, 68);
        compare(mascot.height, 50);
        verify(mascot.clip);
        AppWindowApi.dark_mode = false;
        compare(mascot.cell_origin, Qt.point(170, 75), "a theme switch keeps the cell");
        compare(String(sheet.source), "image://mascot/light");
    }

    // The real sheets: decoded at their size, and a cell at twice its size
    // is made of whole 2 × 2 blocks (no smoothing), in both themes.
    function test_a_cell_shows_hard_pixels_data() {
        return [
            { tag: "dark idle", dark: true, row: 0, frame: 0 },
            { tag: "light dig", dark: false, row: 2, frame: 3 },
            { tag: "dark walk", dark: true, row: 6, frame: 1 },
        ];
    }

    function test_a_cell_shows_hard_pixels(data) {
        AppWindowApi.dark_mode = data.dark;
        window.show();
        tryVerify(() => window.visible, 5000);
        const dock = findChild(window.contentItem, "slot_15").parent;
        const mascot = dock.mascot;
        mascot.row = data.row;
        mascot.frame = data.frame;
        mascot.sprite_x = 0;
        const sheet = findChild(mascot, "mascot_sheet");
        tryCompare(sheet, "status", Image.Ready);
        compare(sheet.sourceSize, Qt.size(2448, 400));
        waitForRendering(mascot);
        const image = UiTestSupport.grab(mascot);
        compare(image.width, 68);
        compare(image.height, 50);
        let drawn = 0;
        for (let y = 0; y < 50; y += 2) {
            for (let x = 0; x < 68; x += 2) {
                const a = image.alpha(x, y);
                const r = image.red(x, y);
                for (const [dx, dy] of [[1, 0], [0, 1], [1, 1]]) {
                    if (image.alpha(x + dx, y + dy) !== a || image.red(x + dx, y + dy) !== r)
                        fail("the block at " + x + "," + y + " is not one pixel of the cell");
                }
                if (a !== 0)
                    drawn += 1;
            }
        }
        verify(drawn > 40, "the cell shows the mole");
    }

    function test_frames_saturate() {
        window.mascot_ticks = 2147483647;
        window.mascot_tick();
        compare(window.mascot_ticks, 2147483647);
        verify(window.mascot_frame >= 0);
    }

    Component {
        id: main_component

        Main {
        }
    }

    name: "MainMascot"
}
