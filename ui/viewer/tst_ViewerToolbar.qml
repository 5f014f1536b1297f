import QtQuick
import QtQuick.Controls as QQC
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The viewer toolbar inside a real viewer pane with a stub side record:
// which parts exist, their geometry and texts, what each button calls, the
// dimmed state without a page, keys and tooltips.
TestCase {
    id: test_case

    property ViewerPane pane: null
    property ViewerSideDefaults side: null
    property var calls: []
    readonly property var callbacks: ["activate", "close_side", "search_in_pdf", "open_in_viewer", "show_in_folder", "toggle_favourite_file", "toggle_maximized", "toggle_pin"]
    readonly property Item overlay: QQC.Overlay.overlay

    width: 1000
    height: 400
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
            width: 900
            height: 400
        }
    }

    function init() {
        mouseMove(test_case, test_case.width - 2, test_case.height - 2);
        side = createTemporaryObject(side_component, test_case, {
                "title": "Field manual",
                "subtitle": "Chapter 2",
                "page": 3,
                "page_count": 12,
                "open": true,
                "has_outline": true
            });
        pane = createTemporaryObject(pane_component, test_case, {
                "side": side,
                "modifier_label": "Ctrl"
            });
        for (const name of callbacks)
            pane[name].connect(function () {
                    calls.push([name].concat(Array.from(arguments)));
                });
        // The pane's host answers the area toggle by setting the flag the
        // pane shows.
        pane.area_mode_requested.connect(on => pane.area_mode = on);
        calls = [];
    }

    function cleanup() {
        Theme.dark = true;
        pane = null;
        side = null;
        mouseMove(test_case, test_case.width - 2, test_case.height - 2);
    }

    function toolbar() {
        return pane.toolbar_slot.item;
    }

    // A part of the toolbar; parts that a condition dropped are gone once
    // their deferred deletion has run.
    function part(name) {
        wait(0);
        return findChild(toolbar(), name);
    }

    function names() {
        return calls.map(c => c[0]);
    }

    // The pane's width for a toolbar `bar` px wide.
    function set_bar_width(bar) {
        pane.width = bar + (pane.compact ? 24 : 32);
        compare(toolbar().bar_width, bar);
        // The rows lay out again at the next polish.
        waitForItemPolished(part("buttons"));
        waitForItemPolished(part("bar_row"));
    }

    function open_tips() {
        let count = 0;
        for (let i = 0; i < overlay.children.length; ++i)
            count += overlay.children[i].visible ? 1 : 0;
        return count;
    }

    function test_no_title_no_toolbar() {
        verify(toolbar() !== null);
        side.title = "";
        compare(pane.toolbar_slot.item, null);
        side.open = false;
        side.title = "Field manual";
        verify(toolbar() !== null);
    }

    function test_width_thresholds_data() {
        return [{
                "tag": "560",
                "bar": 560,
                "search": false,
                "pill": 231,
                "page_label": false
            }, {
                "tag": "561",
                "bar": 561,
                "search": true,
                "pill": 267,
                "page_label": false
            }, {
                "tag": "720",
                "bar": 720,
                "search": true,
                "pill": 267,
                "page_label": false
            }, {
                "tag": "721",
                "bar": 721,
                "search": true,
                "pill": 267,
                "page_label": true
            }];
    }

    function test_width_thresholds(data) {
        set_bar_width(data.bar);
        compare(part("search_button") !== null, data.search);
        compare(part("button_pill").width, data.pill);
        compare(part("button_pill").x + part("button_pill").width, data.bar);
        const label = part("page_label");
        compare(label !== null, data.page_label);
        if (data.page_label)
            compare(label.text, "Page 3 of 12");
    }

    function test_sides_data() {
        return [{
                "tag": "main",
                "compact": false,
                "side_index": 0,
                "active": true,
                "x": 16,
                "marker": "",
                "border": "#14ffffff"
            }, {
                "tag": "compare side 0 active",
                "compact": true,
                "side_index": 0,
                "active": true,
                "x": 12,
                "marker": "#8fe3d1",
                "border": "#8fe3d1"
            }, {
                "tag": "compare side 1 active",
                "compact": true,
                "side_index": 1,
                "active": true,
                "x": 12,
                "marker": "#f4c152",
                "border": "#f4c152"
            }, {
                "tag": "compare side 1 inactive",
                "compact": true,
                "side_index": 1,
                "active": false,
                "x": 12,
                "marker": "#00000000",
                "border": "#14ffffff"
            }];
    }

    function test_sides(data) {
        pane.compact = data.compact;
        pane.side_index = data.side_index;
        pane.is_active_side = data.active;
        compare(toolbar().x, data.x);
        compare(toolbar().width, pane.width - 2 * data.x);
        compare(part("maximize_button") !== null, !data.compact);
        compare(part("close_button") !== null, data.compact);
        const marker = part("side_marker");
        compare(marker !== null, data.marker !== "");
        if (marker) {
            compare(String(marker.color), data.marker);
            compare(String(marker.border.color), data.side_index ? "#f4c152" : "#8fe3d1");
        }
        compare(String(part("title_pill").border.color), data.border);
        // The contents being shown wins on every side.
        side.contents_shown = true;
        compare(String(part("title_pill").border.color), "#8fe3d1");
    }

    function test_title_pill_flips_the_contents() {
        const pill = part("title_pill");
        mouseMove(pill, 20, 20);
        tryCompare(pill, "color", Qt.color("#d9121d20"));
        compare(part("title_touch_area").cursorShape, Qt.PointingHandCursor);
        const touch = part("title_touch_area");
        compare([UiTestSupport.accessible(touch).expandable, UiTestSupport.accessible(touch).expanded], [true, false]);
        mouseClick(pill, 20, 20);
        compare(names(), ["activate"]);
        compare(side.contents_shown, true);
        compare(UiTestSupport.accessible(touch).expanded, true);
        // The open panel's outside catcher takes the second click and
        // closes it.
        mouseClick(pill, 20, 20);
        compare(names(), ["activate"]);
        compare(side.contents_shown, false);
        compare(UiTestSupport.accessible(touch).expanded, false);
    }

    function test_title_pill_without_outline_is_inert() {
        side.has_outline = false;
        compare(part("chevron_slot").item, null);
        const pill = part("title_pill");
        mouseMove(pill, 20, 20);
        wait(0);
        compare(pill.color, Qt.color("#c40a1214"));
        compare(part("title_touch_area").cursorShape, Qt.ArrowCursor);
        mouseClick(pill, 20, 20);
        compare(calls, []);
        compare(side.contents_shown, false);
        toolbar().title_pill_press_action();
        compare(side.contents_shown, false);
        const info = UiTestSupport.accessible(part("title_touch_area"));
        compare([info.disabled, info.actions], [true, []]);
    }

    function test_title_pill_press_action_does_not_activate() {
        toolbar().title_pill_press_action();
        compare(side.contents_shown, true);
        compare(calls, []);
    }

    function test_narrowing_gives_up_the_section_first() {
        side.title = "A rather long title of a field manual for tests";
        side.subtitle = "Chapter 2 › Setting up the instrument";
        set_bar_width(1400);
        const title = part("title_text"), section = part("section_slot");
        const natural = toolbar().title_natural_width;
        verify(natural > 80);
        compare(title.width, natural);
        compare(section.width, toolbar().section_natural_width);
        // Below 721 the page label is gone; from there the bar only narrows.
        let last_section = Infinity;
        let section_gone_at = -1;
        for (let bar = 720; bar >= 300; bar -= 10) {
            set_bar_width(bar);
            verify(section.width <= last_section);
            last_section = section.width;
            if (title.width < natural) {
                compare(section.width, 0, "the section is gone before the title shrinks");
                if (section_gone_at < 0)
                    section_gone_at = bar;
            }
            verify(title.width >= 80);
            compare(part("title_pill").width, Math.max(Math.min(toolbar().title_pill_natural_width, bar - 20 - part("button_pill").width), toolbar().title_pill_minimum_width));
        }
        verify(section_gone_at > 0, "the title was elided at last");
        // The narrowest bar that holds the pill at its minimum beside every
        // button: the title at 80.
        set_bar_width(Math.ceil(toolbar().title_pill_minimum_width) + 20 + 231);
        verify(title.width - 80 < 1);
        verify(title.truncated);
        compare(part("overflow_button"), null);
    }

    function test_section_given_at_opening_shows_whole() {
        const section = part("section_slot");
        verify(toolbar().section_natural_width > 40);
        compare(section.width, toolbar().section_natural_width);
        compare(section.item.text, "· Chapter 2");
        verify(!section.item.truncated);
    }

    // The widths the pill is laid out with are those of the texts as the
    // embedded fonts draw them, and a section is elided only when the bar
    // has no room left: the pill then takes all of it up to the 10 px
    // spacings around the empty gap.
    function test_natural_widths_are_the_drawn_texts() {
        side.title = "fnpct-manual.pdf";
        side.subtitle = "4 Options";
        set_bar_width(1000);
        const title = part("title_text"), section = part("section_slot");
        verify(Math.abs(toolbar().title_natural_width - title.implicitWidth) < 1, toolbar().title_natural_width + " " + title.implicitWidth);
        verify(Math.abs(toolbar().section_natural_width - section.item.implicitWidth) < 1, toolbar().section_natural_width + " " + section.item.implicitWidth);
        verify(!section.item.truncated);
        set_bar_width(480);
        verify(toolbar().title_pill_natural_width > 480 - 20 - part("button_pill").width);
        compare(part("title_pill").width, 480 - 20 - part("button_pill").width);
        compare(part("button_pill").x, 480 - part("button_pill").width);
    }

    function test_short_title_never_shrinks() {
        side.title = "Log";
        set_bar_width(300);
        compare(part("title_text").width, toolbar().title_natural_width);
        verify(!part("title_text").truncated);
    }

    // Each button: what a click calls, with a page open.
    function test_button_actions_data() {
        return [{
                "tag": "search",
                "button": "search_button",
                "calls": ["search_in_pdf"]
            }, {
                "tag": "pin",
                "button": "pin_button",
                "calls": ["toggle_pin"]
            }, {
                "tag": "favourite",
                "button": "favourite_button",
                "calls": ["toggle_favourite_file"]
            }, {
                "tag": "area",
                "button": "area_button",
                "calls": ["activate"],
                "area_mode": true
            }, {
                "tag": "maximize",
                "button": "maximize_button",
                "calls": ["toggle_maximized"]
            }, {
                "tag": "open",
                "button": "open_button",
                "calls": ["open_in_viewer"]
            }, {
                "tag": "folder",
                "button": "folder_button",
                "calls": ["show_in_folder"]
            }, {
                "tag": "close",
                "button": "close_button",
                "compact": true,
                "calls": ["close_side"]
            }];
    }

    function test_button_actions(data) {
        pane.compact = !!data.compact;
        const button = part(data.button);
        mouseClick(button);
        compare(names(), data.calls);
        compare(pane.area_mode, !!data.area_mode);
        verify(!button.key_scope.activeFocus, "a click does not focus");
        calls = [];
        mouseClick(button);
        compare(names(), data.calls);
        compare(pane.area_mode, false);
    }

    // Without a page the page buttons are dimmed and inert; maximize and
    // close still act.
    function test_no_page_data() {
        return [{
                "tag": "search",
                "button": "search_button",
                "acts": false
            }, {
                "tag": "pin",
                "button": "pin_button",
                "acts": false
            }, {
                "tag": "favourite",
                "button": "favourite_button",
                "acts": false
            }, {
                "tag": "area",
                "button": "area_button",
                "acts": false
            }, {
                "tag": "open",
                "button": "open_button",
                "acts": false
            }, {
                "tag": "folder",
                "button": "folder_button",
                "acts": false
            }, {
                "tag": "maximize",
                "button": "maximize_button",
                "acts": true
            }, {
                "tag": "close",
                "button": "close_button",
                "compact": true,
                "acts": true
            }];
    }

    function test_no_page(data) {
        pane.compact = !!data.compact;
        side.open = false;
        const button = part(data.button);
        compare(findChild(button, "opacity_layer").opacity, data.acts ? 1 : 0.4);
        mouseMove(button, 17, 17);
        const icon = findChild(button, "icon");
        tryCompare(icon, "color", Qt.color("#ffffff"));
        if (data.acts)
            tryCompare(findChild(button, "face"), "color", Qt.color("#17ffffff"));
        else
            compare(findChild(button, "face").color, Qt.color("#00ffffff"));
        mousePress(button, 17, 17);
        tryCompare(icon, "scale", 0.9);
        mouseRelease(button, 17, 17);
        compare(calls.length > 0, data.acts);
        calls = [];
        button.key_scope.forceActiveFocus();
        compare(button.key_scope.activeFocus, data.acts, "only an acting button takes the focus");
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Return);
        compare(calls.length, data.acts ? 2 : 0);
        // A screen reader finds an inert button disabled, with no press.
        calls = [];
        const face = findChild(button, "face");
        const info = UiTestSupport.accessible(face);
        compare([info.disabled, info.actions], [!data.acts, data.acts ? ["Press"] : []]);
        compare(UiTestSupport.press(face), data.acts);
        compare(calls.length, data.acts ? 1 : 0);
        side.open = true;
        compare(UiTestSupport.accessible(face).disabled, false, "enabled again with a page open");
    }

    function test_tab_skips_dimmed_buttons() {
        side.open = false;
        part("maximize_button").key_scope.forceActiveFocus();
        keyClick(Qt.Key_Tab);
        verify(!part("open_button").key_scope.activeFocus);
        verify(!part("folder_button").key_scope.activeFocus);
        side.open = true;
        part("pin_button").key_scope.forceActiveFocus();
        keyClick(Qt.Key_Tab);
        verify(part("favourite_button").key_scope.activeFocus);
        compare(findChild(part("favourite_button"), "face").border.width, 2);
        compare(findChild(part("pin_button"), "face").border.width, 0);
    }

    function test_keys_data() {
        return [{
                "tag": "space",
                "key": Qt.Key_Space,
                "mods": Qt.NoModifier,
                "acts": true
            }, {
                "tag": "ctrl+space",
                "key": Qt.Key_Space,
                "mods": Qt.ControlModifier,
                "acts": true
            }, {
                "tag": "return",
                "key": Qt.Key_Return,
                "mods": Qt.NoModifier,
                "acts": true
            }, {
                "tag": "shift+enter",
                "key": Qt.Key_Enter,
                "mods": Qt.ShiftModifier,
                "acts": true
            }, {
                "tag": "escape",
                "key": Qt.Key_Escape,
                "mods": Qt.NoModifier,
                "acts": false
            }, {
                "tag": "left",
                "key": Qt.Key_Left,
                "mods": Qt.NoModifier,
                "acts": false
            }, {
                "tag": "p",
                "key": Qt.Key_P,
                "mods": Qt.NoModifier,
                "acts": false
            }];
    }

    // Keys a button does not take reach the pane's own key handling.
    function test_keys(data) {
        let reached = [];
        const spy = function (event) {
            reached.push(event.key);
        };
        pane.Keys.pressed.connect(spy);
        part("open_button").key_scope.forceActiveFocus();
        keyClick(data.key, data.mods);
        compare(names(), data.acts ? ["open_in_viewer"] : []);
        compare(reached.includes(data.key), !data.acts);
        pane.Keys.pressed.disconnect(spy);
    }

    function test_labels_follow_the_record() {
        const pin = part("pin_button"), favourite = part("favourite_button");
        const maximize = part("maximize_button"), search = part("search_button");
        compare(pin.tooltip, "Pin page (P)");
        compare(favourite.tooltip, "Add to favourites");
        compare(maximize.tooltip, "Maximize viewer");
        compare(search.tooltip, "Search in this PDF (Ctrl+F)");
        verify(!favourite.filled);
        side.pinned = true;
        side.favourite = true;
        pane.maximized = true;
        pane.modifier_label = "Meta";
        compare(pin.tooltip, "Unpin page (P)");
        compare(favourite.tooltip, "Remove from favourites");
        compare(maximize.tooltip, "Show results");
        compare(search.tooltip, "Search in this PDF (Meta+F)");
        verify(favourite.filled);
        verify(pin.checked && favourite.checked && maximize.checked);
        verify(!search.checked && !part("open_button").checked);
    }

    // As an assistive technology reads the buttons: the four toggles are
    // checkable whether on or off, the others never.
    function test_toggles_are_checkable_on_and_off() {
        const toggles = ["pin_button", "favourite_button", "area_button", "maximize_button"];
        const plain = ["search_button", "open_button", "folder_button"];
        const read = on => {
            side.pinned = on;
            side.favourite = on;
            pane.area_mode = on;
            pane.maximized = on;
            for (const name of toggles) {
                const a = UiTestSupport.accessible(findChild(part(name), "face"));
                compare([a.checkable, a.checked], [true, on], name);
            }
            for (const name of plain) {
                const a = UiTestSupport.accessible(findChild(part(name), "face"));
                compare([a.checkable, a.checked], [false, false], name);
            }
        };
        read(false);
        read(true);
        pane.compact = true;
        const close = UiTestSupport.accessible(findChild(part("close_button"), "face"));
        compare([close.checkable, close.checked], [false, false]);
    }

    function test_switched_on_toggle_stays_amber() {
        side.pinned = true;
        const pin = part("pin_button"), icon = findChild(pin, "icon");
        compare(icon.color, Qt.color("#f4c152"));
        mouseMove(pin, 17, 17);
        verify(pin.hovered);
        compare(icon.color, Qt.color("#f4c152"));
        Theme.dark = false;
        compare(icon.color, Qt.color("#d39410"));
        side.pinned = false;
        compare(icon.color, Qt.color("#ffffff"));
    }

    function test_open_tip_follows_the_label() {
        const pin = part("pin_button");
        mouseMove(pin, 10, 12);
        tryVerify(() => pin.tip.shown, 3000, "the tip opens after a rest");
        compare(open_tips(), 1);
        verify(pin.tip.popup.always_light);
        const where = pin.mapToItem(null, 10, 12 + 8);
        const tip_place = pin.tip.popup.contentItem.mapToItem(null, 0, 0);
        compare(tip_place.y, where.y);
        compare(pin.tip.popup.text, "Pin page (P)");
        mouseClick(pin, 10, 12);
        verify(pin.tip.shown, "a click leaves the tip open");
        compare(names(), ["toggle_pin"]);
        side.pinned = true;
        compare(pin.tip.popup.text, "Unpin page (P)");
        mouseMove(test_case, test_case.width - 2, test_case.height - 2);
        verify(!pin.tip.shown);
        compare(open_tips(), 0);
    }

    function test_narrowing_takes_the_search_tip_away() {
        set_bar_width(700);
        const search = part("search_button");
        mouseMove(search, 10, 12);
        tryVerify(() => search.tip.shown, 3000, "the tip opens after a rest");
        set_bar_width(500);
        compare(part("search_button"), null);
        wait(0);
        compare(open_tips(), 0);
    }

    // A compare side too narrow for both pills: the least used buttons
    // leave the pill for the "More actions" menu, so that the pill ends at
    // the bar's end; with all five gone the title gives up the rest. `room`
    // is the bar's width beyond the title pill's minimum and the 20 px of
    // gaps.
    function test_narrow_side_overflow_data() {
        const all = ["pin", "favourite", "area", "open", "folder"];
        return [{
                "tag": "room for every button",
                "room": 231,
                "kept": all,
                "pill": 231
            }, {
                "tag": "one px short: two leave for the menu",
                "room": 230,
                "kept": ["pin", "favourite", "area"],
                "pill": 195
            }, {
                "tag": "room for two in the menu",
                "room": 195,
                "kept": ["pin", "favourite", "area"],
                "pill": 195
            }, {
                "tag": "one px short again",
                "room": 194,
                "kept": ["pin", "favourite"],
                "pill": 159
            }, {
                "tag": "every button in the menu",
                "room": 87,
                "kept": [],
                "pill": 87
            }, {
                "tag": "title gives way",
                "room": 60,
                "kept": [],
                "pill": 87
            }];
    }

    function test_narrow_side_overflow(data) {
        pane.compact = true;
        side.title = "Maintenance handbook of the relay station";
        // Narrow enough that the page label is gone from the pill.
        set_bar_width(700);
        const minimum = toolbar().title_pill_minimum_width;
        set_bar_width(Math.ceil(minimum) + 20 + data.room);
        const bar = toolbar().bar_width;
        for (const name of ["pin", "favourite", "area", "open", "folder"])
            compare(part(name + "_button") !== null, data.kept.indexOf(name) >= 0, name);
        compare(part("overflow_button") !== null, data.kept.length < 5);
        verify(part("close_button") !== null);
        compare(part("button_pill").width, data.pill);
        // Nothing runs past the bar's end.
        compare(part("button_pill").x + part("button_pill").width, bar);
        if (data.room >= 87)
            verify(part("title_pill").width >= minimum - 0.5);
        else
            fuzzyCompare(part("title_pill").width, bar - data.pill - 20, 0.5);
        if (data.room >= 87)
            verify(part("title_text").width >= 80);
        else
            verify(part("title_text").width < 80);
    }

    // The menu lists the buttons that left, in the pill's order, with
    // their live labels; each entry acts as its button.
    function test_overflow_menu_entries_act() {
        pane.compact = true;
        pane.side_index = 1;
        side.pinned = true;
        set_bar_width(700);
        set_bar_width(Math.ceil(toolbar().title_pill_minimum_width) + 20 + 100);
        const button = part("overflow_button");
        mouseClick(button);
        compare(calls, [], "opening the menu calls nothing");
        let menu = toolbar().overflow_menu;
        verify(menu !== null);
        tryCompare(menu, "opened", true);
        const entries = [];
        for (let i = 0; i < menu.count; ++i)
            entries.push(menu.itemAt(i).text);
        compare(entries, ["Unpin page (P)", "Add to favourites", "Select an area (Shift+drag)", "Open in viewer", "Show in folder"]);
        compare(menu.itemAt(0).checked, true);
        for (let i = 0; i < menu.count; ++i)
            verify(menu.itemAt(i).width >= menu.itemAt(i).implicitWidth, "entry " + i + " shows its whole label");
        mouseClick(menu.itemAt(2));
        compare(names(), ["activate"]);
        compare(pane.area_mode, true);
        tryVerify(() => toolbar().overflow_menu === null);
        const cases = [[1, "toggle_favourite_file"], [3, "open_in_viewer"], [4, "show_in_folder"], [0, "toggle_pin"]];
        for (const [index, call] of cases) {
            calls = [];
            mouseClick(part("overflow_button"));
            menu = toolbar().overflow_menu;
            tryCompare(menu, "opened", true);
            mouseClick(menu.itemAt(index));
            compare(names(), [call]);
            tryVerify(() => toolbar().overflow_menu === null);
        }
        // Without a page the entries are there but do nothing.
        side.open = false;
        calls = [];
        mouseClick(part("overflow_button"));
        menu = toolbar().overflow_menu;
        tryCompare(menu, "opened", true);
        for (let i = 0; i < menu.count; ++i)
            verify(!menu.itemAt(i).enabled);
        keyClick(Qt.Key_Escape);
        tryVerify(() => toolbar().overflow_menu === null);
        compare(calls, []);
    }
}
