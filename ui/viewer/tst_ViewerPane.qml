import QtQuick
import QtTest
import MarlPdf.Ui

// The viewer pane against a stub side record and a stub word hit test:
// which children exist, geometry, zoom, wheel, pointer, keys, the page menu
// and the selection bar.
TestCase {
    id: test_case

    property ViewerPane pane: null
    property ViewerSideDefaults side: null
    property var calls: []
    // The stub hit test: true inside this rectangle of page fractions.
    property rect word_box: Qt.rect(-1, -1, 0, 0)
    readonly property var callbacks: ["activate", "clear_selection", "copy_selection", "search_in_pdf", "float_selection", "open_in_viewer", "show_in_folder", "search_for_selection", "selection_dragged", "selection_made", "zoom_changed", "step_page", "toggle_favourite_file", "toggle_maximized", "toggle_pin"]

    width: 600
    height: 800
    visible: true
    when: windowShown

    Component {
        id: side_component

        ViewerSideDefaults {
        }
    }
    Component {
        id: pane_component

        ViewerPane {
            width: 600
            height: 800
        }
    }
    // A contents panel as the pane sees it: a list and a filter field.
    Component {
        id: contents_component

        Item {
            property alias list: list_view
            property alias filter_field: filter

            width: 300
            height: 300

            ListView {
                id: list_view

                width: 300
                height: 300
                model: 40
                delegate: Item {
                    width: 300
                    height: 30
                }
            }
            TextInput {
                id: filter

                width: 100
                height: 20
            }
        }
    }

    function init() {
        side = createTemporaryObject(side_component, test_case);
        pane = createTemporaryObject(pane_component, test_case, {
                "side": side,
                "hit_test_word": (x, y) => x >= word_box.x && x <= word_box.x + word_box.width && y >= word_box.y && y <= word_box.y + word_box.height
            });
        for (const name of callbacks)
            pane[name].connect(function () {
                calls.push([name].concat(Array.from(arguments)));
            });
        calls = [];
        word_box = Qt.rect(-1, -1, 0, 0);
    }

    function cleanup() {
        pane = null;
        side = null;
    }

    function names() {
        return calls.map(c => c[0]);
    }

    function child(name) {
        return findChild(pane, name);
    }

    function open_page(width, height, fit, zoom) {
        side.page_width = width;
        side.page_height = height;
        side.fit = fit;
        side.zoom = zoom;
        side.page = 3;
        side.page_count = 5;
        side.open = true;
    }

    // A page fraction in the touch area's coordinates.
    function at(fx, fy) {
        return Qt.point(pane.page_offset_x + fx * pane.page_display_width, pane.page_offset_y + fy * pane.page_display_height);
    }

    function drag(from, to, modifiers) {
        const area = child("page_touch_area");
        const a = at(from[0], from[1]), b = at(to[0], to[1]);
        mousePress(area, a.x, a.y, Qt.LeftButton, modifiers);
        mouseMove(area, (a.x + b.x) / 2, (a.y + b.y) / 2, -1, Qt.LeftButton, modifiers);
        mouseMove(area, b.x, b.y, -1, Qt.LeftButton, modifiers);
        mouseRelease(area, b.x, b.y, Qt.LeftButton, modifiers);
    }

    function test_nothing_open_shows_only_the_notice() {
        compare(child("empty_notice_slot").active, true);
        for (const name of ["toolbar_slot", "page_navigator_slot", "selection_bar_slot", "match_navigator_slot", "contents_slot"])
            compare(child(name).active, false, name);
        compare(child("page_area").clip, true);
        const notice = child("empty_notice_slot").item;
        compare(findChild(notice, "title").text, "Nothing open");
        compare(findChild(notice, "hint").text, "Pick a match to see its page, with every hit highlighted.");
        pane.compact = true;
        compare(findChild(notice, "hint").text, "Click this side, then a pin or a match, to open it here.");
        side.title = "manual.pdf";
        compare(pane.toolbar_slot.active, true);
        // The clipped page takes no input: no page menu on an empty side
        // (none is even made); the press only makes the side the active one.
        mousePress(child("page_menu_area"), 100, 100, Qt.RightButton);
        compare(pane.page_menu, null);
        compare(names(), ["activate"]);
    }

    // While its page is on the way the side says so, without a page; after
    // a failed render it says that too, and "Try again" asks for the same
    // page anew (making the side the active one first).
    function test_a_side_waiting_or_failed_says_so_data() {
        return [
            { tag: "loading", loading: true, failed: false, title: "Loading page\u2026", hint: false, retry: false },
            { tag: "failed", loading: false, failed: true, title: "Could not show this page", hint: true, retry: true },
            { tag: "nothing", loading: false, failed: false, title: "Nothing open", hint: true, retry: false },
        ];
    }

    function test_a_side_waiting_or_failed_says_so(data) {
        side.title = "manual.pdf";
        side.page = 4;
        side.loading = data.loading;
        side.render_failed = data.failed;
        const notice = child("empty_notice_slot").item;
        compare(findChild(notice, "title").text, data.title);
        compare(findChild(notice, "hint").visible, data.hint);
        const retry = findChild(notice, "try_again_button");
        compare(retry.visible, data.retry);
        if (!data.retry)
            return;
        const pages = [];
        pane.go_to_page.connect(page => pages.push(page));
        mouseClick(retry);
        compare(names(), ["activate"]);
        compare(pages, [4]);
    }

    // "Click this side, then a pin or a match": a press anywhere on an
    // empty side, with any button, makes it the active side (and nothing
    // else); once a page is open, only the page's own presses do.
    function test_a_press_on_an_empty_side_activates_it_data() {
        return [
            { tag: "on the notice", x: 300, y: 400, button: Qt.LeftButton, open: false, calls: ["activate"] },
            { tag: "above the notice", x: 30, y: 20, button: Qt.LeftButton, open: false, calls: ["activate"] },
            { tag: "below the notice", x: 580, y: 780, button: Qt.LeftButton, open: false, calls: ["activate"] },
            { tag: "right button", x: 300, y: 400, button: Qt.RightButton, open: false, calls: ["activate"] },
            { tag: "middle button", x: 300, y: 400, button: Qt.MiddleButton, open: false, calls: ["activate"] },
            { tag: "a page open, beside it", x: 30, y: 20, button: Qt.LeftButton, open: true, calls: [] },
        ];
    }

    function test_a_press_on_an_empty_side_activates_it(data) {
        pane.compact = true;
        if (data.open)
            open_page(200, 200, true, 1);
        mousePress(pane, data.x, data.y, data.button);
        mouseRelease(pane, data.x, data.y, data.button);
        compare(names(), data.calls);
    }

    function test_children_follow_the_record_data() {
        return [{
                "tag": "open page, no title",
                "fields": {
                    "open": true
                },
                "active": {
                    "empty_notice_slot": false,
                    "page_navigator_slot": true,
                    "toolbar_slot": false,
                    "match_navigator_slot": false
                }
            }, {
                "tag": "results",
                "fields": {
                    "open": true
                },
                "results": true,
                "active": {
                    "match_navigator_slot": true
                }
            }, {
                "tag": "word selection",
                "fields": {
                    "open": true,
                    "has_selection": true
                },
                "active": {
                    "word_overlay_slot": true,
                    "area_box_slot": false,
                    "selection_bar_slot": true
                }
            }, {
                "tag": "area selection",
                "fields": {
                    "open": true,
                    "has_selection": true,
                    "area_selection": true
                },
                "active": {
                    "word_overlay_slot": false,
                    "area_box_slot": true
                }
            }, {
                "tag": "selecting",
                "fields": {
                    "open": true,
                    "has_selection": true
                },
                "select_mode": 1,
                "active": {
                    "selection_bar_slot": false
                }
            }, {
                "tag": "area drag over an earlier word selection",
                "fields": {
                    "open": true,
                    "has_selection": true
                },
                "select_mode": 1,
                "area_drag": true,
                "active": {
                    "area_box_slot": true
                }
            }, {
                "tag": "contents without outline",
                "fields": {
                    "open": true,
                    "contents_shown": true
                },
                "active": {
                    "contents_slot": false
                }
            }, {
                "tag": "contents with outline",
                "fields": {
                    "open": true,
                    "contents_shown": true,
                    "has_outline": true
                },
                "active": {
                    "contents_slot": true
                }
            },];
    }

    function test_children_follow_the_record(data) {
        for (const key in data.fields)
            side[key] = data.fields[key];
        pane.has_results = !!data.results;
        pane.select_mode = data.select_mode ?? 0;
        pane.area_drag = !!data.area_drag;
        for (const name in data.active)
            compare(child(name).active, data.active[name], name);
    }

    function test_page_size_falls_back_to_the_visible_size() {
        side.open = true;
        compare(pane.visible_width, 552);
        compare(pane.visible_height, 656);
        compare(pane.page_display_width, 552);
        compare(pane.page_display_height, 656);
        side.fit = false;
        compare(pane.page_display_width, 552);
        pane.compact = true;
        compare(pane.visible_width, 576);
    }

    function test_fit_cannot_pan_and_every_press_selects() {
        open_page(400, 600, true, 3);
        compare(pane.content_width, pane.visible_width);
        compare(pane.can_pan, false);
        compare(pane.press_selects, true);
        side.fit = false;
        compare(pane.can_pan, true);
        compare(pane.press_selects, false);
    }

    function test_boxes_follow_the_zoom() {
        open_page(400, 600, false, 1);
        side.match_rects.append({
                "x": 0.5,
                "y": 0.25,
                "w": 0.1,
                "h": 0.02
            });
        const box = child("match_highlights").itemAt(0);
        compare([box.x, box.y, box.width, box.height], [199, 149, 42, 14]);
        side.zoom = 2;
        compare([box.x, box.y, box.width, box.height], [399, 299, 82, 26]);
        // The star sits on the box's top-right corner.
        const star = findChild(box, "sparkle_slot").item;
        compare([star.x, star.y], [71, -11]);
    }

    function test_area_box_covers_the_drag() {
        open_page(400, 600, false, 1);
        side.has_selection = true;
        side.area_selection = true;
        pane.drag_start_x = 0.75;
        pane.drag_start_y = 0.5;
        pane.drag_end_x = 0.25;
        pane.drag_end_y = 0.5;
        const box = child("area_box_slot").item;
        compare([box.x, box.y, box.width, box.height], [100, 300, 200, 0]);
    }

    function test_sparkle_replays_only_for_new_matches() {
        open_page(400, 600, true, 1);
        compare(pane.sparkle_progress, 1);
        side.match_rects.append({
                "x": 0.1,
                "y": 0.1,
                "w": 0.1,
                "h": 0.1
            });
        verify(pane.sparkle_progress < 0.5);
        tryCompare(pane, "sparkle_progress", 1, 3000);
        side.page = 4;
        side.zoom = 2;
        compare(pane.sparkle_progress, 1);
        compare(pane.sparkle_animating, false);
    }

    function test_sparkle_curve_data() {
        return [{
                "tag": "start",
                "p": 0,
                "opacity": 0,
                "rotation": -45,
                "scale": 0.2
            }, {
                "tag": "peak",
                "p": 0.35,
                "opacity": 1,
                "rotation": 0,
                "scale": 1.15
            }, {
                "tag": "half way down",
                "p": 0.675,
                "opacity": 0.5,
                "rotation": 15,
                "scale": 0.875
            }, {
                "tag": "rest",
                "p": 1,
                "opacity": 0,
                "rotation": 30,
                "scale": 0.6
            },];
    }

    function test_sparkle_curve(data) {
        const star = createTemporaryQmlObject("import MarlPdf.Ui; MatchSparkle { box_width: 42 }", test_case);
        star.progress = data.p;
        fuzzyCompare(star.opacity, data.opacity, 1e-5);
        const transform = findChild(star, "star_transform");
        fuzzyCompare(transform.rotation, data.rotation, 1e-4);
        fuzzyCompare(transform.scale, data.scale, 1e-5);
        compare([star.x, star.y], [31, -11]);
    }

    function test_zoom_keys_clamp_and_still_report() {
        open_page(400, 600, true, 4);
        pane.viewer_pane_set_zoom_centered(pane.effective_zoom * 1.25 * 4);
        compare(side.fit, false);
        compare(side.zoom, 4);
        verify(pane.on_key(Qt.Key_Equal, Qt.ControlModifier));
        compare(side.zoom, 4);
        side.zoom = 0.1;
        verify(pane.on_key(Qt.Key_Minus, Qt.ControlModifier));
        compare(side.fit, false);
        fuzzyCompare(side.zoom, 0.1, 1e-6);
        const reports = calls.filter(c => c[0] === "zoom_changed");
        compare(reports.length, 3);
        compare(reports[1][1], false);
        compare(reports[1][2], 4);
    }

    function test_zoom_keeps_the_anchor_point() {
        open_page(1000, 1000, false, 1);
        // The page point under (500, 300) of the view stays there.
        const fx = (500 - pane.viewport_x - pane.page_offset_x) / pane.page_display_width;
        pane.viewer_pane_set_zoom_at(2, 500, 300);
        fuzzyCompare(pane.viewport_x + pane.page_offset_x + fx * pane.page_display_width, 500, 1e-3);
        // Zooming out until the page is narrower than the view centres it.
        pane.viewer_pane_set_zoom_at(0.2, 500, 300);
        compare(pane.viewport_x, 0);
        compare(pane.page_offset_x, (552 - 200) / 2);
        // Fit shrinks the content to the view: the offsets come back to
        // the only place left, 0, as the content on screen does.
        pane.viewer_pane_set_zoom_at(3, 400, 400);
        verify(pane.viewport_x < 0 && pane.viewport_y < 0);
        pane.viewer_pane_zoom_to_fit();
        compare([pane.viewport_x, pane.viewport_y], [0, 0]);
        compare(calls[calls.length - 1], ["zoom_changed", true, 3]);
    }

    // Whatever shrinks the content keeps the offsets equal to the
    // Flickable's and within their range, so that the edge flip, the bar,
    // a float and the next zoom's anchor read the page on screen.
    function test_offsets_follow_shrinking_content_data() {
        return [{
                "tag": "fit",
                "shrink": () => pane.viewer_pane_zoom_to_fit()
            }, {
                "tag": "a smaller page",
                "shrink": () => {
                    side.page_width = 700;
                    side.page_height = 900;
                }
            }, {
                "tag": "a lower zoom from the record",
                "shrink": () => side.zoom = 1.2
            }, {
                "tag": "a larger pane",
                "shrink": () => {
                    pane.pane_width = 1800;
                    pane.pane_height = 2400;
                }
            },];
    }

    function test_offsets_follow_shrinking_content(data) {
        open_page(1000, 1000, false, 1);
        // 400 % with the bottom-right corner in view.
        pane.viewer_pane_set_zoom_centered(4);
        pane.on_wheel(-100000, -100000, 0, 10, 10);
        compare([pane.viewport_x, pane.viewport_y], [pane.visible_width - 4000, pane.visible_height - 4000]);
        data.shrink();
        const flick = child("page_flick");
        compare([pane.viewport_x, pane.viewport_y], [-flick.contentX, -flick.contentY]);
        compare(pane.viewport_x, pane.min_viewport_x);
        compare(pane.viewport_y, pane.min_viewport_y);
        verify(pane.at_bottom_edge);
    }

    function test_double_click_data() {
        return [{
                "tag": "1.99 fits",
                "fit": false,
                "zoom": 1.99,
                "fit_after": true,
                "zoom_after": 1.99
            }, {
                "tag": "1.98 zooms to 2",
                "fit": false,
                "zoom": 1.98,
                "fit_after": false,
                "zoom_after": 2
            }, {
                "tag": "fit zooms to 2",
                "fit": true,
                "zoom": 3,
                "fit_after": false,
                "zoom_after": 2
            },];
    }

    function test_double_click(data) {
        open_page(400, 600, data.fit, data.zoom);
        const area = child("page_touch_area");
        const p = at(0.3, 0.4);
        const view_x = p.x + pane.viewport_x;
        mouseDoubleClickSequence(area, p.x, p.y);
        compare(side.fit, data.fit_after);
        fuzzyCompare(side.zoom, data.zoom_after, 1e-6);
        if (!data.fit_after) {
            // The pointer keeps its page point (within the scroll range).
            const fx = (view_x - pane.viewport_x - pane.page_offset_x) / pane.page_display_width;
            verify(Math.abs(fx - 0.3) < 0.01 || pane.viewport_x === 0, "anchor " + fx);
        }
    }

    function test_ctrl_wheel_gathers_to_one_step_data() {
        return [{
                "tag": "three small",
                "angles": [48, 48, 48],
                "modifiers": Qt.ControlModifier,
                "steps": 1
            }, {
                "tag": "one large",
                "angles": [360],
                "modifiers": Qt.ControlModifier,
                "steps": 1
            }, {
                "tag": "meta",
                "angles": [120],
                "modifiers": Qt.MetaModifier,
                "steps": 1
            }, {
                "tag": "alt",
                "angles": [120],
                "modifiers": Qt.AltModifier,
                "steps": 0
            }, {
                "tag": "shift",
                "angles": [120],
                "modifiers": Qt.ShiftModifier,
                "steps": 0
            },];
    }

    function test_ctrl_wheel_gathers_to_one_step(data) {
        open_page(400, 600, true, 1);
        const fit_zoom = pane.fit_zoom;
        const area = child("page_touch_area");
        for (const angle of data.angles)
            mouseWheel(area, 200, 200, 0, angle, Qt.NoButton, data.modifiers);
        const zooms = calls.filter(c => c[0] === "zoom_changed");
        compare(zooms.length, data.steps);
        if (data.steps) {
            fuzzyCompare(side.zoom, fit_zoom * 1.075, 1e-5);
            compare(side.fit, false);
            compare(pane.wheel_accumulator, 0);
        }
    }

    function test_wheel_turns_pages_at_the_edges_when_maximised() {
        open_page(400, 600, false, 2);
        const area = child("page_touch_area");
        // Not maximised: a plain scroll.
        mouseWheel(area, 100, 100, 0, -120, Qt.NoButton);
        compare(pane.viewport_y, -50);
        pane.maximized = true;
        // Not at an edge: scrolls and resets.
        mouseWheel(area, 100, 100, 0, -120, Qt.NoButton);
        compare(pane.wheel_accumulator, 0);
        pane.viewport_y = pane.visible_height - pane.content_height;
        verify(pane.at_bottom_edge);
        // A point of the content that is in view.
        const y = -pane.viewport_y + 100;
        mouseWheel(area, 100, y, 0, -72, Qt.NoButton);
        compare(pane.wheel_accumulator, -30);
        mouseWheel(area, 100, y, 0, -72, Qt.NoButton);
        compare(pane.wheel_accumulator, 0);
        compare(calls.filter(c => c[0] === "step_page"), [["step_page", 1]]);
        // On the last page nothing turns, the accumulator still resets.
        side.page = 5;
        mouseWheel(area, 100, y, 0, -144, Qt.NoButton);
        compare(pane.wheel_accumulator, 0);
        compare(calls.filter(c => c[0] === "step_page").length, 1);
    }

    function test_fitting_page_gathers_both_ways() {
        open_page(400, 600, true, 1);
        pane.maximized = true;
        const area = child("page_touch_area");
        mouseWheel(area, 100, 100, 0, 96, Qt.NoButton);
        mouseWheel(area, 100, 100, 0, -72, Qt.NoButton);
        compare(pane.wheel_accumulator, 10);
        mouseWheel(area, 100, 100, 0, 120, Qt.NoButton);
        compare(calls.filter(c => c[0] === "step_page"), [["step_page", -1]]);
    }

    function test_click_on_a_word_clears_the_selection() {
        open_page(400, 600, false, 2);
        side.has_selection = true;
        word_box = Qt.rect(0.2, 0.2, 0.1, 0.05);
        const area = child("page_touch_area");
        const p = at(0.25, 0.22);
        mousePress(area, p.x, p.y);
        compare(side.has_selection, false);
        mouseRelease(area, p.x, p.y);
        compare(names(), ["activate", "clear_selection"]);
    }

    function test_click_on_blank_space_of_a_pannable_page_only_activates() {
        open_page(400, 600, false, 2);
        side.has_selection = true;
        mouseClick(child("page_touch_area"), 100, 100);
        compare(names(), ["activate"]);
        compare(side.has_selection, true);
        // The cursor says the press would pan.
        compare(child("page_touch_area").cursorShape, Qt.OpenHandCursor);
    }

    function test_drag_threshold_data() {
        return [{
                "tag": "0.005 across",
                "to": [0.505, 0.5],
                "made": true
            }, {
                "tag": "0.004 both ways",
                "to": [0.504, 0.504],
                "made": false
            },];
    }

    function test_drag_threshold(data) {
        open_page(1000, 1000, true, 1);
        drag([0.5, 0.5], data.to, Qt.NoModifier);
        compare(names().includes("selection_made"), data.made);
        compare(names().includes("clear_selection"), !data.made);
    }

    function test_text_drag_reports_every_move_and_one_release() {
        open_page(400, 600, true, 1);
        drag([0.2, 0.2], [0.6, 0.4], Qt.NoModifier);
        compare(names(), ["activate", "selection_dragged", "selection_dragged", "selection_made"]);
        const made = calls[3];
        compare(made[5], false);
        fuzzyCompare(made[3], 0.6, 1e-3);
        compare(side.has_selection, true);
        compare(side.area_selection, false);
        compare(pane.select_mode, 0);
    }

    function test_area_drags_data() {
        return [{
                "tag": "shift",
                "modifiers": Qt.ShiftModifier,
                "area_mode": false
            }, {
                "tag": "ctrl shift",
                "modifiers": Qt.ControlModifier | Qt.ShiftModifier,
                "area_mode": false
            }, {
                "tag": "area mode",
                "modifiers": Qt.NoModifier,
                "area_mode": true
            },];
    }

    function test_area_drags(data) {
        open_page(400, 600, true, 1);
        word_box = Qt.rect(0, 0, 1, 1);
        pane.area_mode = data.area_mode;
        drag([0.2, 0.2], [0.6, 0.4], data.modifiers);
        compare(names(), ["activate", "selection_made"]);
        compare(calls[1][5], true);
        compare(side.area_selection, true);
    }

    function test_ctrl_drag_pans() {
        open_page(400, 600, false, 2);
        word_box = Qt.rect(0, 0, 1, 1);
        const area = child("page_touch_area");
        mousePress(area, 300, 300, Qt.LeftButton, Qt.ControlModifier);
        compare(pane.select_mode, 2);
        compare(area.cursorShape, Qt.ClosedHandCursor);
        mouseMove(area, 250, 260, -1, Qt.LeftButton, Qt.ControlModifier);
        compare([pane.viewport_x, pane.viewport_y], [-50, -40]);
        mouseRelease(area, 250, 260, Qt.LeftButton, Qt.ControlModifier);
        compare(pane.select_mode, 0);
        compare(names(), ["activate"]);
    }

    // Any button but the left one makes the side the active one and
    // selects nothing; the right one also opens the page menu.
    function test_other_buttons_only_activate_data() {
        return [
            { tag: "right", button: Qt.RightButton, menu: true },
            { tag: "middle", button: Qt.MiddleButton, menu: false },
            { tag: "back", button: Qt.BackButton, menu: false },
            { tag: "forward", button: Qt.ForwardButton, menu: false },
        ];
    }

    function test_other_buttons_only_activate(data) {
        open_page(400, 600, true, 1);
        const area = child("page_touch_area");
        mousePress(area, 100, 100, data.button);
        compare(names(), ["activate"]);
        compare(pane.select_mode, 0);
        compare(pane.page_menu !== null && pane.page_menu.opened, data.menu, "the page menu");
        mouseRelease(area, 100, 100, data.button);
        compare(names(), ["activate"], "the release invokes nothing");
        if (pane.page_menu !== null)
            pane.page_menu.close();
    }

    function test_float_rectangle_follows_the_drag() {
        open_page(400, 600, false, 2);
        verify(pane.on_key(Qt.Key_A, Qt.ControlModifier));
        pane.viewer_pane_float_selection();
        const wide = calls[calls.length - 1];
        const origin = pane.mapToItem(null, 0, 0);
        compare(wide.slice(1), [origin.x + 24, origin.y + 66, 800, 1200]);
        // In the compare layout the same page and drag lie 12 px further left.
        pane.compact = true;
        pane.viewer_pane_float_selection();
        const compact = calls[calls.length - 1];
        compare(compact.slice(1), [wide[1] - 12, wide[2], 800, 1200]);
    }

    function test_keys_data() {
        return [{
                "tag": "F",
                "key": Qt.Key_F,
                "mods": Qt.NoModifier,
                "accepted": true,
                "calls": [["toggle_maximized"]]
            }, {
                "tag": "Shift+F",
                "key": Qt.Key_F,
                "mods": Qt.ShiftModifier,
                "accepted": true,
                "calls": [["toggle_maximized"]]
            }, {
                "tag": "P",
                "key": Qt.Key_P,
                "mods": Qt.NoModifier,
                "accepted": true,
                "calls": [["toggle_pin"]]
            }, {
                "tag": "Shift+P",
                "key": Qt.Key_P,
                "mods": Qt.ShiftModifier,
                "accepted": true,
                "calls": [["toggle_pin"]]
            }, {
                "tag": "Alt+F",
                "key": Qt.Key_F,
                "mods": Qt.AltModifier,
                "accepted": false,
                "calls": []
            }, {
                "tag": "Ctrl+Alt+F",
                "key": Qt.Key_F,
                "mods": Qt.ControlModifier | Qt.AltModifier,
                "accepted": false,
                "calls": []
            }, {
                "tag": "Meta+F",
                "key": Qt.Key_F,
                "mods": Qt.MetaModifier,
                "accepted": false,
                "calls": []
            }, {
                "tag": "Ctrl+F",
                "key": Qt.Key_F,
                "mods": Qt.ControlModifier,
                "accepted": true,
                "calls": [["search_in_pdf"]]
            }, {
                "tag": "Ctrl+C",
                "key": Qt.Key_C,
                "mods": Qt.ControlModifier,
                "accepted": true,
                "calls": [["copy_selection", "text"]]
            }, {
                "tag": "Ctrl+Meta+C",
                "key": Qt.Key_C,
                "mods": Qt.ControlModifier | Qt.MetaModifier,
                "accepted": true,
                "calls": [["copy_selection", "text"]]
            }, {
                "tag": "Ctrl+Shift+C on words",
                "key": Qt.Key_C,
                "mods": Qt.ControlModifier | Qt.ShiftModifier,
                "accepted": true,
                "calls": [["copy_selection", "quote"]]
            }, {
                "tag": "Ctrl+Shift+C on a table",
                "key": Qt.Key_C,
                "mods": Qt.ControlModifier | Qt.ShiftModifier,
                "table": true,
                "accepted": true,
                "calls": [["copy_selection", "table"]]
            }, {
                "tag": "Escape, nothing to leave",
                "key": Qt.Key_Escape,
                "mods": Qt.NoModifier,
                "accepted": false,
                "calls": []
            }, {
                "tag": "Ctrl+A with nothing open",
                "key": Qt.Key_A,
                "mods": Qt.ControlModifier,
                "closed": true,
                "accepted": true,
                "calls": []
            }, {
                "tag": "Ctrl+A",
                "key": Qt.Key_A,
                "mods": Qt.ControlModifier,
                "accepted": true,
                "calls": [["selection_made", 0, 0, 1, 1, true]]
            }, {
                "tag": "Ctrl+X",
                "key": Qt.Key_X,
                "mods": Qt.ControlModifier,
                "accepted": false,
                "calls": []
            },];
    }

    function test_keys(data) {
        if (!data.closed)
            open_page(400, 600, true, 1);
        side.table_selection = !!data.table;
        compare(pane.on_key(data.key, data.mods), data.accepted);
        compare(calls, data.calls);
        if (data.tag === "Ctrl+A")
            compare([side.area_selection, side.has_selection], [true, true]);
    }

    function test_escape_leaves_the_selection_then_the_maximised_view() {
        open_page(400, 600, true, 1);
        pane.maximized = true;
        side.has_selection = true;
        // Maximised and active: the keys reach the pane.
        tryVerify(() => child("key_scope").activeFocus);
        keyClick(Qt.Key_Escape);
        compare(calls, [["clear_selection"]]);
        side.has_selection = false;
        keyClick(Qt.Key_Escape);
        compare(calls, [["clear_selection"], ["toggle_maximized"]]);
        pane.maximized = false;
        verify(!pane.on_key(Qt.Key_Escape, Qt.NoModifier));
        // Ctrl with = reaches the zoom through the key scope.
        child("key_scope").forceActiveFocus();
        keyClick(Qt.Key_Equal, Qt.ControlModifier);
        compare(side.fit, false);
    }

    function test_menu_entries_data() {
        // Enabled state of entries 1-7 (Copy, Copy with citation, Copy as
        // table, Append, Copy image, Float, Search); 9-13 always.
        return [{
                "tag": "no selection",
                "fields": {},
                "enabled": [false, false, false, false, false, false, false]
            }, {
                "tag": "three words",
                "fields": {
                    "has_selection": true,
                    "selected_count": 3
                },
                "enabled": [true, true, false, false, false, false, true]
            }, {
                "tag": "table area",
                "fields": {
                    "has_selection": true,
                    "area_selection": true,
                    "table_selection": true
                },
                "enabled": [false, false, true, false, true, true, false]
            }, {
                "tag": "table area after a copy, with words",
                "fields": {
                    "has_selection": true,
                    "area_selection": true,
                    "table_selection": true,
                    "table_copied": true,
                    "selected_count": 6
                },
                "enabled": [true, true, true, true, true, true, true]
            }, {
                "tag": "picture area",
                "fields": {
                    "has_selection": true,
                    "area_selection": true
                },
                "enabled": [false, false, false, false, true, true, false]
            },];
    }

    function test_menu_entries(data) {
        open_page(400, 600, true, 1);
        for (const key in data.fields)
            side[key] = data.fields[key];
        const menu_area = child("page_menu_area");
        mousePress(menu_area, 120, 140, Qt.RightButton);
        const menu = pane.page_menu;
        tryCompare(menu, "opened", true);
        compare(menu.count, 13);
        const enabled = [];
        for (let i = 0; i < 7; ++i)
            enabled.push(menu.itemAt(i).enabled);
        compare(enabled, data.enabled);
        for (let i = 8; i < 13; ++i)
            verify(menu.itemAt(i).enabled);
        compare(menu.itemAt(8).text, "Pin this page");
        side.pinned = true;
        side.favourite = true;
        compare(menu.itemAt(8).text, "Unpin this page");
        compare(menu.itemAt(9).text, "Remove from favourites");
        menu.itemAt(8).triggered();
        compare(calls[calls.length - 1], ["toggle_pin"]);
        menu.close();
    }

    function test_a_second_right_click_moves_the_menu() {
        open_page(400, 600, true, 1);
        const menu_area = child("page_menu_area");
        mouseClick(menu_area, 300, 300, Qt.RightButton);
        tryCompare(pane.page_menu, "opened", true);
        // A right click outside the open menu closes it and opens it again
        // at the new point (one menu per pane).
        mouseClick(menu_area, 40, 40, Qt.RightButton);
        tryCompare(pane.page_menu, "opened", true);
        const origin = pane.page_menu.parent.mapToItem(menu_area, pane.page_menu.x, pane.page_menu.y);
        compare([Math.round(origin.x), Math.round(origin.y)], [40, 40]);
        pane.page_menu.close();
    }

    function test_bar_buttons_data() {
        return [{
                "tag": "3 words",
                "fields": {
                    "selected_count": 3,
                    "selection_label": "3 words"
                },
                "labels": ["Copy", "Quote", "Search"]
            }, {
                "tag": "11 words",
                "fields": {
                    "selected_count": 11,
                    "selection_label": "11 words"
                },
                "labels": ["Copy", "Quote"]
            }, {
                "tag": "bare area",
                "fields": {
                    "area_selection": true,
                    "selection_label": "Area"
                },
                "labels": ["Image", "Float"]
            }, {
                "tag": "area with words",
                "fields": {
                    "area_selection": true,
                    "selected_count": 4,
                    "selection_label": "4 words"
                },
                "labels": ["Copy text", "Image", "Float"]
            }, {
                "tag": "table",
                "fields": {
                    "area_selection": true,
                    "table_selection": true,
                    "selection_label": "4×3"
                },
                "labels": ["Copy table", "Image", "Float"]
            }, {
                "tag": "table after a copy",
                "fields": {
                    "area_selection": true,
                    "table_selection": true,
                    "table_copied": true,
                    "selection_label": "4×3"
                },
                "labels": ["Copy table", "+ Table", "Image", "Float"]
            },];
    }

    function test_bar_buttons(data) {
        open_page(400, 600, true, 1);
        for (const key in data.fields)
            side[key] = data.fields[key];
        side.has_selection = true;
        const bar = child("selection_bar_slot").item;
        verify(bar);
        const labels = [];
        for (let i = 0; i < 8; ++i) {
            const cell = findChild(bar, "cell_" + i);
            if (cell.active)
                labels.push(cell.item.label);
        }
        compare(labels, data.labels);
        const label = findChild(bar, "label");
        compare(label.text, data.fields.selection_label);
        verify(label.width >= 54);
        // The row: 3 px padding, 2 px between cells, each button its label + 20.
        let width = 6 + 2 * (labels.length + 1) + label.width + 30;
        for (let i = 0; i < 8; ++i) {
            const cell = findChild(bar, "cell_" + i);
            if (cell.active) {
                compare(cell.item.width, findChild(cell.item, "label").implicitWidth + 20);
                width += cell.item.width;
            }
        }
        compare(bar.bar_width, width);
    }

    function test_bar_placement() {
        open_page(400, 600, false, 1);
        side.has_selection = true;
        side.selected_count = 3;
        side.selection_label = "3 words";
        pane.drag_start_x = 0.2;
        pane.drag_start_y = 0.2;
        pane.drag_end_x = 0.6;
        pane.drag_end_y = 0.4;
        const bar = child("selection_bar_slot").item;
        const origin_x = 24 + pane.page_offset_x, origin_y = 66 + pane.page_offset_y;
        compare(bar.x + bar.width, origin_x + 0.6 * 400);
        compare(bar.y, origin_y + 0.4 * 600 + 8);
        // Near the bottom strip the bar goes above, never above 66.
        pane.drag_start_y = 0.01;
        pane.drag_end_y = 0.99;
        compare(bar.y, 66);
        // Near the right edge it keeps 16 px inside.
        pane.drag_end_x = 1;
        side.zoom = 1.4;
        compare(bar.x + bar.width, 600 - 16);
    }

    // Ctrl+A selects the whole page: the bar lines up with the page's
    // right edge under the toolbar strip, never over the toolbar's pin and
    // star, whatever the zoom and the scroll.
    function test_ctrl_a_puts_the_bar_under_the_toolbar_data() {
        return [
            { tag: "fit", fit: true, zoom: 1 },
            { tag: "200 %", fit: false, zoom: 2 },
            { tag: "200 %, scrolled to the end", fit: false, zoom: 2, scroll: true },
        ];
    }

    function test_ctrl_a_puts_the_bar_under_the_toolbar(data) {
        open_page(400, 600, data.fit, data.zoom);
        side.title = "relay coil manual.pdf";
        if (data.scroll)
            pane.on_wheel(0, -100000, 0, 10, 10);
        verify(pane.on_key(Qt.Key_A, Qt.ControlModifier));
        side.selected_count = 12;
        side.selection_label = "12 words";
        const bar = child("selection_bar_slot").item;
        verify(bar !== null, "the bar");
        const toolbar = child("toolbar_slot").item;
        verify(toolbar !== null, "the toolbar");
        const pill = findChild(toolbar, "button_pill");
        const pill_bottom = pill.mapToItem(pane, 0, pill.height).y;
        verify(bar.y >= 66 && bar.y >= pill_bottom, "the bar's top " + bar.y + " under the toolbar's " + pill_bottom);
        const page_right = 24 + pane.page_offset_x + pane.viewport_x + pane.page_display_width;
        compare(bar.x + bar.width, Math.min(page_right, pane.pane_width - 16));
    }

    function test_bar_buttons_fire_the_pane() {
        open_page(400, 600, true, 1);
        side.has_selection = true;
        side.area_selection = true;
        side.table_selection = true;
        side.table_copied = true;
        const bar = child("selection_bar_slot").item;
        waitForItemPolished(findChild(bar, "button_row"));
        const append = findChild(bar, "cell_4").item;
        mouseDoubleClickSequence(append, 10, 10);
        compare(calls, [["copy_selection", "table_append"], ["copy_selection", "table_append"]]);
        calls = [];
        mouseClick(findChild(bar, "cell_7").item, 10, 10);
        compare(names(), ["float_selection"]);
        calls = [];
        // A press on the bar's label stops at the bar.
        mouseClick(findChild(bar, "label"), 5, 5);
        compare(calls, []);
        mouseClick(findChild(bar, "clear_face"), 15, 15);
        compare(calls, [["clear_selection"]]);
    }

    // The bar's tips are the viewer's light tips, the clear button's too,
    // in either theme.
    function test_clear_tip_is_light() {
        open_page(400, 600, true, 1);
        side.has_selection = true;
        side.selected_count = 3;
        side.selection_label = "3 words";
        const bar = child("selection_bar_slot").item;
        waitForItemPolished(findChild(bar, "button_row"));
        const face = findChild(bar, "clear_face");
        const tip = findChild(bar, "clear_tip");
        mouseMove(face, 15, 15);
        tryVerify(() => tip.shown, 3000, "the tip opens after a rest");
        compare(tip.popup.text, "Clear selection");
        verify(tip.popup.always_light);
    }

    function test_button_keys_data() {
        return [{
                "tag": "space",
                "key": Qt.Key_Space,
                "mods": Qt.NoModifier,
                "fired": 1
            }, {
                "tag": "return",
                "key": Qt.Key_Return,
                "mods": Qt.NoModifier,
                "fired": 1
            }, {
                "tag": "shift space",
                "key": Qt.Key_Space,
                "mods": Qt.ShiftModifier,
                "fired": 1
            }, {
                "tag": "ctrl return",
                "key": Qt.Key_Return,
                "mods": Qt.ControlModifier,
                "fired": 1
            }, {
                "tag": "escape",
                "key": Qt.Key_Escape,
                "mods": Qt.NoModifier,
                "fired": 0
            }, {
                "tag": "letter",
                "key": Qt.Key_Q,
                "mods": Qt.NoModifier,
                "fired": 0
            },];
    }

    function test_button_keys(data) {
        open_page(400, 600, true, 1);
        side.has_selection = true;
        side.selected_count = 3;
        const quote = findChild(child("selection_bar_slot").item, "cell_1").item;
        findChild(quote, "key_scope").forceActiveFocus();
        compare(findChild(quote, "face").border.width, 2);
        keyClick(data.key, data.mods);
        compare(calls.filter(c => c[0] === "copy_selection"), data.fired ? [["copy_selection", "quote"]] : []);
    }

    function test_contents_panel_opening_data() {
        return [{
                "tag": "no row",
                "row": -1,
                "rows": 40,
                "highlight": 0,
                "scroll": 0
            }, {
                "tag": "row 10 of 40",
                "row": 10,
                "rows": 40,
                "highlight": 10,
                "scroll": 240
            }, {
                "tag": "row 38 of 40",
                "row": 38,
                "rows": 40,
                "highlight": 38,
                "scroll": 900
            }, {
                "tag": "row 7 of 8",
                "row": 7,
                "rows": 8,
                "highlight": 7,
                "scroll": 0
            },];
    }

    function test_contents_panel_opening(data) {
        open_page(400, 600, true, 1);
        for (let i = 0; i < data.rows; ++i)
            side.outline_rows.append({
                    "title": "Section " + i,
                    "depth": 0,
                    "outline_index": i,
                    "page": i + 1
                });
        side.current_row = data.row;
        side.has_outline = true;
        pane.contents_slot.sourceComponent = contents_component;
        side.contents_shown = true;
        const panel = pane.contents_slot.item;
        verify(panel);
        compare(pane.contents_highlight, data.highlight);
        compare(panel.list.contentY, data.scroll);
        verify(panel.filter_field.activeFocus);
        pane.hide_contents();
        compare(side.contents_shown, false);
        compare(side.has_outline, true);
        compare(pane.contents_slot.item, null);
        verify(child("key_scope").activeFocus);
    }

    function test_non_finite_zoom_is_not_stored() {
        open_page(400, 600, false, 1.5);
        pane.viewer_pane_set_zoom_centered(NaN);
        pane.viewer_pane_set_zoom_centered(Infinity);
        compare(side.zoom, 1.5);
        compare(calls, []);
    }
}
