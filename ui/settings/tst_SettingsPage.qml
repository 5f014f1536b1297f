import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The settings page: what each control writes and fires, in order; closing;
// the frame's geometry and the section column; accessibility.
TestCase {
    id: test_case

    property var log: []
    property var connections: []

    readonly property var callbacks: ["close_settings", "add_folder", "rescan_now", "skip_folder", "toggle_ocr", "toggle_keep_in_tray", "toggle_check_updates", "toggle_page_preview", "toggle_mascot", "toggle_tips", "toggle_search_by_meaning", "set_search_profile", "set_theme", "set_results_per_search", "copy_quick_lookup_command", "delete_index", "stop_indexing_folder", "stop_skipping_folder", "retry_model_download", "check_updates_now", "install_update", "open_download_page"]
    readonly property var properties: ["keep_in_tray", "check_updates", "show_tips", "semantic_enabled", "search_profile", "max_results", "ocr_consent_visible", "ocr_enabled", "preview_visible", "show_mascot", "theme_choice"]

    width: 1000
    height: 900
    name: "SettingsPage"
    visible: true
    when: windowShown

    Component {
        id: page_component

        SettingsPage {
        }
    }

    function record(entry: string) {
        log.push(entry);
    }

    function watch() {
        for (const name of callbacks) {
            const f = (...args) => test_case.record(name + "(" + args.join(",") + ")");
            AppWindowApi[name].connect(f);
            connections.push([AppWindowApi[name], f]);
        }
        for (const p of properties) {
            const f = () => test_case.record(p + "=" + AppWindowApi[p]);
            AppWindowApi[p + "_changed"].connect(f);
            connections.push([AppWindowApi[p + "_changed"], f]);
        }
    }

    function open_page() {
        const page = createTemporaryObject(page_component, test_case, { width: 1000, height: 900 });
        verify(page !== null);
        page.appeared = true;
        page.forceActiveFocus();
        waitForRendering(page);
        log = [];
        return page;
    }

    function control(page, name) {
        const item = findChild(page, name);
        verify(item !== null, name);
        return item;
    }

    // Scrolls the column so that `item` is in view.
    function show(page, item) {
        const flick = page.scroll_view.contentItem;
        const top = item.mapToItem(flick.contentItem, 0, 0).y;
        flick.contentY = Math.max(0, Math.min(top - 40, flick.contentHeight - flick.height));
        waitForRendering(page);
    }

    function click(page, item) {
        show(page, item);
        mouseClick(item, item.width / 2, item.height / 2);
    }

    function click_segment(page, selector, index) {
        show(page, selector);
        mouseClick(selector, 3 + index * (selector.item_width + 2) + selector.item_width / 2, selector.height / 2);
    }

    function init() {
        connections = [];
        AppWindowApi.settings_open = true;
        AppWindowApi.semantic_search_available = true;
        AppWindowApi.semantic_enabled = false;
        AppWindowApi.ocr_enabled = false;
        AppWindowApi.ocr_notice_dismissed = false;
        AppWindowApi.ocr_consent_visible = false;
        AppWindowApi.keep_in_tray = true;
        AppWindowApi.check_updates = false;
        AppWindowApi.show_tips = true;
        AppWindowApi.preview_visible = true;
        AppWindowApi.show_mascot = true;
        AppWindowApi.theme_choice = 0;
        AppWindowApi.max_results = 500;
        AppWindowApi.search_profile = 0;
        AppWindowApi.update_available = false;
        AppWindowApi.update_busy = false;
        AppWindowApi.update_status_text = "";
        AppWindowApi.model_status_text = "";
        AppWindowApi.model_download_failed = false;
        UiTestSupport.set_api_rows(AppWindowApi, "indexed_folder_rows", ["/home/ada/Papers", "/home/ada/Datasheets"]);
        UiTestSupport.set_api_rows(AppWindowApi, "skipped_folder_rows", ["/home/ada/Papers/old"]);
        watch();
    }

    function cleanup() {
        for (const [signal, f] of connections)
            signal.disconnect(f);
        connections = [];
        Theme.dark = true;
    }

    // ---- What each control writes and fires ------------------------------

    function test_switches_data() {
        return [
            { tag: "tray", name: "tray_switch", set: () => AppWindowApi.keep_in_tray = true, log: ["keep_in_tray=false", "toggle_keep_in_tray(false)"], checked: false },
            { tag: "update check", name: "update_check_switch", set: () => AppWindowApi.check_updates = false, log: ["check_updates=true", "toggle_check_updates(true)"], checked: true },
            { tag: "tips", name: "tips_switch", set: () => AppWindowApi.show_tips = true, log: ["show_tips=false", "toggle_tips(false)"], checked: false },
            { tag: "meaning", name: "meaning_switch", set: () => AppWindowApi.semantic_enabled = false, log: ["semantic_enabled=true", "toggle_search_by_meaning(true)"], checked: true },
            // These wait for the controller to write the property back.
            { tag: "preview", name: "preview_switch", set: () => AppWindowApi.preview_visible = true, log: ["toggle_page_preview(false)"], checked: true },
            { tag: "mascot", name: "mascot_switch", set: () => AppWindowApi.show_mascot = true, log: ["toggle_mascot(false)"], checked: true },
            { tag: "ocr off", name: "ocr_switch", set: () => AppWindowApi.ocr_enabled = true, log: ["toggle_ocr(false)"], checked: true },
            { tag: "ocr on, notice dismissed", name: "ocr_switch", set: () => { AppWindowApi.ocr_enabled = false; AppWindowApi.ocr_notice_dismissed = true; }, log: ["toggle_ocr(true)"], checked: false },
            { tag: "ocr on, first time: the consent dialog", name: "ocr_switch", set: () => { AppWindowApi.ocr_enabled = false; AppWindowApi.ocr_notice_dismissed = false; }, log: ["ocr_consent_visible=true"], checked: false },
        ];
    }

    function test_switches(data) {
        data.set();
        const page = open_page();
        const item = control(page, data.name);
        click(page, item);
        compare(log, data.log);
        compare(item.checked, data.checked);
        compare(UiTestSupport.accessible(findChild(item, "track")).checked, data.checked);
    }

    function test_space_and_return_send_what_the_switch_shows_then() {
        const page = open_page();
        const item = control(page, "tray_switch");
        findChild(item, "key_scope").forceActiveFocus();
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Return, Qt.ShiftModifier);
        keyClick(Qt.Key_Enter);
        compare(log, ["keep_in_tray=false", "toggle_keep_in_tray(false)", "keep_in_tray=true", "toggle_keep_in_tray(true)", "keep_in_tray=false", "toggle_keep_in_tray(false)"]);
        compare(AppWindowApi.settings_open, true, "Space and Return never close the page");
    }

    function test_selectors_data() {
        return [
            { tag: "results 1000", name: "results_selector", set: () => AppWindowApi.max_results = 500, pick: 2, log: ["max_results=1000", "set_results_per_search(1000)"], current: 2 },
            { tag: "results from 300", name: "results_selector", set: () => AppWindowApi.max_results = 300, before: -1, pick: 1, log: ["max_results=500", "set_results_per_search(500)"], current: 1 },
            { tag: "results, the current again", name: "results_selector", set: () => AppWindowApi.max_results = 250, before: 0, pick: 0, log: ["set_results_per_search(250)"], current: 0 },
            { tag: "profile", name: "profile_selector", set: () => AppWindowApi.search_profile = 0, pick: 1, log: ["search_profile=1", "set_search_profile(1)"], current: 1 },
            // The theme's highlight waits for the controller.
            { tag: "theme", name: "theme_selector", set: () => AppWindowApi.theme_choice = 0, pick: 2, log: ["set_theme(2)"], current: 0 },
        ];
    }

    function test_selectors(data) {
        data.set();
        const page = open_page();
        const selector = control(page, data.name);
        if (data.before !== undefined)
            compare(selector.current, data.before);
        click_segment(page, selector, data.pick);
        compare(log, data.log);
        compare(selector.current, data.current);
    }

    function test_the_chosen_profile_clears_its_pill() {
        const page = open_page();
        const selector = control(page, "profile_selector");
        for (const index of [0, 1]) {
            AppWindowApi.search_profile = index;
            const segment = findChild(selector, "segment_" + index);
            const label = findChild(segment, "label");
            verify(label.font.weight === Font.DemiBold);
            verify(label.x >= 6 && label.x + label.width <= segment.width - 6, "clears the pill: " + label.x + " of " + segment.width);
        }
        AppWindowApi.search_profile = 0;
    }

    function test_buttons_data() {
        return [
            { tag: "Add folder", name: "add_folder", log: ["add_folder()"] },
            { tag: "Rescan now", name: "rescan_now", log: ["rescan_now()"] },
            { tag: "Skip a folder", name: "skip_folder", log: ["skip_folder()"] },
            { tag: "Copy command", name: "copy_command", log: ["copy_quick_lookup_command()"] },
            { tag: "Delete index, no confirmation", name: "delete_index", log: ["delete_index()"] },
            { tag: "Check now", name: "check_now_button", log: ["check_updates_now()"] },
            { tag: "close button", name: "close_button", log: ["close_settings()"] },
        ];
    }

    function test_buttons(data) {
        const page = open_page();
        click(page, control(page, data.name));
        compare(log, data.log);
    }

    function test_folder_rows_fire_their_index() {
        const page = open_page();
        const indexed = findChild(page, "indexed_rows");
        const skipped = findChild(page, "skipped_rows");
        compare(indexed.count, 2);
        compare(skipped.count, 1);
        click(page, findChild(indexed.itemAt(1), "remove_button"));
        click(page, findChild(skipped.itemAt(0), "remove_button"));
        compare(log, ["stop_indexing_folder(1)", "stop_skipping_folder(0)"]);
    }

    // A press on a folder's cross removes that folder and leaves the
    // keyboard focus where it was: the rows are updated in place, so a
    // focus taken by the press would sit, ringless, on the next folder's
    // cross, and Space or Return would remove that one too.
    function test_a_press_on_a_cross_leaves_the_focus_data() {
        const rows = [];
        for (const list of ["indexed", "skipped"]) {
            for (const key of [Qt.Key_Space, Qt.Key_Return])
                rows.push({ tag: list + ", " + (key === Qt.Key_Space ? "Space" : "Return"), list: list, key: key, focus: "card", after: [] });
        }
        rows.push({ tag: "indexed, the close button focused", list: "indexed", key: Qt.Key_Space, focus: "close", after: ["close_settings()"] });
        return rows;
    }

    function test_a_press_on_a_cross_leaves_the_focus(data) {
        const two = data.list === "indexed" ? ["/home/ada/Papers", "/home/ada/Datasheets"] : ["/home/ada/Papers/old", "/home/ada/Papers/older"];
        UiTestSupport.set_api_rows(AppWindowApi, data.list + "_folder_rows", two);
        const page = open_page();
        if (data.focus === "close") {
            findChild(page, "close_keys").forceActiveFocus(Qt.TabFocusReason);
        }
        const before = page.Window.activeFocusItem;
        verify(before !== null);
        const rows = findChild(page, data.list + "_rows");
        compare(rows.count, 2);
        const first = rows.itemAt(0);
        click(page, findChild(first, "remove_button"));
        const call = data.list === "indexed" ? "stop_indexing_folder(0)" : "stop_skipping_folder(0)";
        compare(log, [call]);
        verify(page.Window.activeFocusItem === before, "the focus stays where it was");
        verify(!first.button_focused);
        // The controller answers with the remaining folder, in place.
        UiTestSupport.set_api_rows(AppWindowApi, data.list + "_folder_rows", [two[1]]);
        compare(rows.count, 1);
        keyClick(data.key);
        compare(log, [call].concat(data.after), "the key removes nothing more");
    }

    // Whether `item` lies whole inside the column's view.
    function whole_in_view(page, item): bool {
        const flick = page.scroll_view.contentItem;
        const r = item.mapToItem(flick.contentItem, 0, 0, item.width, item.height);
        return r.y >= flick.contentY - 0.5 && r.y + r.height <= flick.contentY + flick.height + 0.5;
    }

    function test_a_control_comes_into_view_with_the_lines_it_answers_data() {
        return [
            { tag: "Copy command, by Tab", control: "copy_command", lines: "command_text", key: Qt.Key_Tab, modifiers: Qt.NoModifier },
            { tag: "Copy command, by Shift+Tab", control: "copy_command", lines: "command_text", key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier },
            { tag: "Retry download, by Tab", control: "retry_button", lines: "model_status", key: Qt.Key_Tab, modifiers: Qt.NoModifier },
            { tag: "Retry download, by Shift+Tab", control: "retry_button", lines: "model_status", key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier }
        ];
    }

    // "Copy command" with the command line under it, "Retry download" with
    // the whole message of the failed download: what the control acts on
    // is in view once it has the focus, from either direction.
    function test_a_control_comes_into_view_with_the_lines_it_answers(data) {
        AppWindowApi.semantic_enabled = true;
        AppWindowApi.model_download_failed = true;
        AppWindowApi.model_status_text = "Could not download the model: the server closed the connection before the whole file came, so nothing was kept; try again later.";
        const page = createTemporaryObject(page_component, test_case, { width: 1000, height: 500 });
        verify(page !== null);
        page.appeared = true;
        waitForRendering(page);
        page.focus_card();
        const control = findChild(page, data.control);
        verify(control !== null, data.control);
        const lines = findChild(page, data.lines);
        verify(lines !== null, data.lines);
        for (let step = 0; step < 80 && !control.focused; ++step)
            keyClick(data.key, data.modifiers);
        verify(control.focused, "the keys reached " + data.control);
        waitForRendering(page);
        verify(whole_in_view(page, control), data.control + " in view");
        verify(whole_in_view(page, lines), data.lines + " whole in view with " + data.control);
    }

    // A folder added while the page shows (by "Add folder", or from
    // elsewhere) comes into view with the buttons under the list, however
    // far down the column was scrolled; the rows the page opens with do not
    // move it.
    function test_an_added_folder_brings_its_list_into_view() {
        const page = createTemporaryObject(page_component, test_case, { width: 1000, height: 500 });
        verify(page !== null);
        page.appeared = true;
        waitForRendering(page);
        const flick = page.scroll_view.contentItem;
        compare(flick.contentY, 0, "the page opens at its top");
        flick.contentY = flick.contentHeight - flick.height;
        waitForRendering(page);
        const rows = findChild(page, "indexed_rows");
        verify(!whole_in_view(page, rows.itemAt(0)), "scrolled past the list");
        UiTestSupport.set_api_rows(AppWindowApi, "indexed_folder_rows", ["/home/ada/Papers", "/home/ada/Datasheets", "/home/ada/Invoices"]);
        compare(rows.count, 3);
        const added = rows.itemAt(2);
        tryVerify(() => whole_in_view(page, added), 2000, "the added folder in view");
        verify(whole_in_view(page, control(page, "folder_buttons")), "with the buttons under the list");
        // A removed folder moves nothing.
        flick.contentY = flick.contentHeight - flick.height;
        UiTestSupport.set_api_rows(AppWindowApi, "indexed_folder_rows", ["/home/ada/Papers", "/home/ada/Datasheets"]);
        wait(50);
        compare(flick.contentY, flick.contentHeight - flick.height);
    }

    // ---- Closing -----------------------------------------------------------

    function test_tab_keeps_the_focused_control_in_view_data() {
        return [
            { tag: "Tab", key: Qt.Key_Tab, modifiers: Qt.NoModifier },
            { tag: "Shift+Tab", key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier }
        ];
    }

    // Every control the keyboard reaches in the section column is in view
    // once it has the focus, also those below the fold of a short card.
    function test_tab_keeps_the_focused_control_in_view(data) {
        const page = createTemporaryObject(page_component, test_case, { width: 1000, height: 500 });
        verify(page !== null);
        page.appeared = true;
        waitForRendering(page);
        page.focus_card();
        const flick = page.scroll_view.contentItem;
        verify(flick.contentHeight > flick.height * 2, "the column is taller than the view");
        let reached = 0;
        let deepest = 0;
        const seen = [];
        for (let step = 0; step < 80; ++step) {
            keyClick(data.key, data.modifiers);
            waitForRendering(page);
            const item = test_case.Window.activeFocusItem;
            if (item === null || seen.indexOf(item) >= 0)
                break;
            seen.push(item);
            let inside = false;
            for (let at = item; at !== null; at = at.parent) {
                if (at === flick.contentItem)
                    inside = true;
            }
            if (!inside)
                continue;
            const r = item.mapToItem(flick.contentItem, 0, 0, item.width, item.height);
            verify(r.y >= flick.contentY - 0.5 && r.y + r.height <= flick.contentY + flick.height + 0.5, (item.objectName || item.text || String(item)) + " at " + r.y + " not in view from " + flick.contentY);
            // A control's row comes whole, its hint's last line too.
            let row = item;
            while (row !== null && !(row instanceof SettingRow))
                row = row.parent;
            if (row !== null) {
                const whole = row.mapToItem(flick.contentItem, 0, 0, row.width, row.height);
                verify(whole.y >= flick.contentY - 0.5 && whole.y + whole.height <= flick.contentY + flick.height + 0.5, "the row of " + (item.objectName || String(item)) + " at " + whole.y + " to " + (whole.y + whole.height) + " not whole in view from " + flick.contentY);
            }
            reached += 1;
            deepest = Math.max(deepest, r.y);
        }
        verify(reached > 5, "the keys went through the column");
        verify(deepest > flick.height, "the keys reached a control below the fold");
    }

    function test_closing_data() {
        return [
            { tag: "Escape on the card", focus: "", key: Qt.Key_Escape, log: ["close_settings()"] },
            { tag: "Escape with a switch focused", focus: "tray_switch", key: Qt.Key_Escape, log: ["close_settings()"] },
            { tag: "Escape with a button focused", focus: "add_folder", key: Qt.Key_Escape, log: ["close_settings()"] },
            { tag: "Space on the close button", focus: "close_button", key: Qt.Key_Space, log: ["close_settings()"] },
            { tag: "another key", focus: "", key: Qt.Key_A, log: [] },
        ];
    }

    function test_closing(data) {
        const page = open_page();
        if (data.focus === "close_button")
            findChild(page, "close_keys").forceActiveFocus();
        else if (data.focus !== "")
            findChild(control(page, data.focus), "key_scope").forceActiveFocus();
        keyClick(data.key);
        compare(log, data.log);
    }

    function test_clicks_inside_the_card_do_nothing_outside_close() {
        const page = open_page();
        const card = page.card;
        mouseClick(card, 300, 30);                 // header
        mouseClick(card, 5, card.height / 2);     // the card's margin
        mouseClick(page.scroll_view, 300, 72 + 34); // between sections
        compare(log, []);
        mouseClick(page, 20, 20);
        compare(log, ["close_settings()"]);
    }

    // ---- Frame and column --------------------------------------------------

    function test_card_geometry_data() {
        return [
            { tag: "1000 × 900", w: 1000, h: 900, x: 200, y: 110, height: 680 },
            { tag: "800 × 600", w: 800, h: 600, x: 100, y: 24, height: 552 },
            { tag: "500 wide", w: 500, h: 728, x: -50, y: 24, height: 680 },
        ];
    }

    function test_card_geometry(data) {
        const page = createTemporaryObject(page_component, test_case, { width: data.w, height: data.h });
        const card = page.card;
        compare(card.width, 600);
        compare(card.height, data.height);
        compare(card.x, data.x);
        compare(card.y, data.y + 10, "10 px low before the entrance");
        compare(findChild(page, "card_group").opacity, 0);
        page.appeared = true;
        tryCompare(card, "y", data.y);
        tryCompare(findChild(page, "card_group"), "opacity", 1);
        compare(page.scroll_view.y, 62);
        compare(page.scroll_view.height, data.height - 62);
    }

    function test_card_casts_a_shadow_data() {
        return [
            { tag: "dark", dark: true },
            { tag: "light", dark: false },
        ];
    }

    // The shadow is drawn by every backend: below the card (which ends at
    // y 790) and beside it the backdrop is darker than far from the card.
    function test_card_casts_a_shadow(data) {
        Theme.dark = data.dark;
        const page = open_page();
        tryCompare(findChild(page, "card_group"), "opacity", 1);
        tryCompare(page.card, "y", 110);
        const image = grabImage(page);
        const shade = (x, y) => {
            const c = image.pixel(x, y);
            return c.r + c.g + c.b;
        };
        verify(shade(500, 805) < shade(500, 885), "below the card");
        verify(shade(190, 500) < shade(80, 500), "left of the card");
        verify(shade(810, 500) < shade(920, 500), "right of the card");
        Theme.dark = false;
    }

    function test_section_column() {
        const page = open_page();
        const column = findChild(page, "section_column");
        compare(column.x, 26);
        compare(column.width, 548);
        for (let i = 0; i < column.children.length; ++i) {
            const child = column.children[i];
            if (!child.visible)
                continue;
            compare(child.x, 0, "every title and card at x 26");
            compare(child.width, 548);
        }
        compare(control(page, "results_selector").width, 172);
        compare(control(page, "results_selector").height, 36);
        compare(control(page, "theme_selector").width, 184);
        // Nine 32 px rows, but the drag row wraps whole onto a second line.
        const keys = control(page, "keys_card");
        let drag_row = null;
        const visit = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i];
                if (child instanceof ShortcutRow && child.key === "Drag")
                    drag_row = child;
                visit(child);
            }
        };
        visit(keys);
        verify(drag_row !== null);
        const drag_text = findChild(drag_row, "description");
        verify(!drag_text.truncated);
        compare(drag_text.lineCount, 2);
        compare(keys.height, 300 + drag_row.height - 32);
        const tray = control(page, "tray_switch");
        const tray_row = tray.parent.parent;
        compare(tray.mapToItem(tray_row, 0, 0).y, 13, "a control 13 px below its row's top");
        verify(tray_row.height >= 56);
        const row = findChild(findChild(page, "indexed_rows").itemAt(0), "folder_row");
        verify(row.height >= 46);
    }

    function test_an_empty_folder_list_leaves_the_button_row() {
        UiTestSupport.set_api_rows(AppWindowApi, "indexed_folder_rows", []);
        const page = open_page();
        compare(control(page, "indexed_card").height, 54);
        compare(findChild(page, "indexed_divider").item, null);
        UiTestSupport.set_api_rows(AppWindowApi, "indexed_folder_rows", ["/a"]);
        verify(findChild(page, "indexed_divider").item !== null, "the divider comes with the first row");
        tryCompare(control(page, "indexed_card"), "height", 46 + 1 + 54);
    }

    function test_meaning_section_comes_and_goes() {
        AppWindowApi.semantic_search_available = false;
        const page = open_page();
        const results = findChild(page, "results_selector");
        const background = control(page, "background_title");
        const results_card = results.parent.parent.parent.parent;
        compare(background.y, results_card.y + results_card.height + 10);
        AppWindowApi.semantic_search_available = true;
        waitForRendering(page);
        verify(background.y > results_card.y + results_card.height + 10);
    }

    function test_update_status_opens_its_gap() {
        const page = open_page();
        const row = control(page, "version_row");
        compare(row.height, 26 + 34, "as tall as the button needs");
        compare(row.text_height, findChild(row, "title").implicitHeight);
        AppWindowApi.update_status_text = "You're up to date.";
        compare(findChild(row, "hint").y, findChild(row, "title").height + 3);
        AppWindowApi.update_status_text = "";
        compare(row.text_height, findChild(row, "title").implicitHeight);
    }

    function test_version_and_host_texts() {
        AppWindowApi.app_version = "1.4.0";
        AppWindowApi.update_host_name = "updates.example.org";
        const page = open_page();
        compare(page.version_text, "MarlPdf 1.4.0");
        const hint = findChild(findChild(control(page, "update_check_switch").parent.parent, "text_column"), "hint");
        verify(hint.text.startsWith("Asks updates.example.org for the latest version number."));
        verify(hint.text.indexOf("from updates.example.org, checks its SHA-256") > 0);
    }

    TextMetrics {
        id: metrics
    }

    // The command line breaks between words, and inside a word only when
    // the word alone is wider than the line. Words are given as shares of
    // the line; `ink` is where the first line's ink ends, as a share too.
    function test_the_command_line_breaks_between_words_data() {
        return [
            { tag: "two words that do not share a line", words: [0.6, 0.6], ink: [0.5, 0.7] },
            { tag: "a word wider than the line", words: [1.5], ink: [0.9, 1.01] },
        ];
    }

    function test_the_command_line_breaks_between_words(data) {
        const saved = AppWindowApi.quick_lookup_command;
        const page = open_page();
        const command = control(page, "command_text") as Text;
        metrics.font = command.font;
        const letters = ["m", "n"];
        const words = data.words.map((share, i) => {
            let word = letters[i];
            for (metrics.text = word; metrics.advanceWidth < share * command.width; metrics.text = word)
                word += letters[i];
            return word;
        });
        AppWindowApi.quick_lookup_command = words.join(" ");
        try {
            show(page, command);
            compare(command.lineCount, 2);
            waitForRendering(command);
            const image = UiTestSupport.grab(command);
            const line = command.height / 2;
            const first = image.ink_right(0, 2, image.width, Math.round(line) - 2);
            verify(first > data.ink[0] * command.width && first < data.ink[1] * command.width, "the first line ends at " + first + " of " + command.width);
            verify(image.ink_right(0, Math.round(line) + 2, image.width, image.height - 2) > 0, "the second line shows the rest");
        } finally {
            AppWindowApi.quick_lookup_command = saved;
        }
    }

    // The shortcut rows under `item`, top to bottom, as [key, action] texts
    // the way they are drawn.
    function shortcut_texts(item: Item): var {
        const rows = [];
        const visit = node => {
            for (let i = 0; i < node.children.length; ++i) {
                const child = node.children[i];
                if (child instanceof ShortcutRow)
                    rows.push(child);
                else
                    visit(child);
            }
        };
        visit(item);
        rows.sort((a, b) => a.mapToItem(item, 0, 0).y - b.mapToItem(item, 0, 0).y);
        return rows.map(row => [findChild(row, "cap").children[0].text, findChild(row, "description").text]);
    }

    function expected_shortcuts(m: string): var {
        return [
            [m + "+F", "Search only the open PDF"],
            ["Tab / →", "Accept the grey completion"],
            ["F", "Maximize the viewer, Esc to leave"],
            ["P", "Pin the page"],
            ["Drag", "Select an area; zoomed in, drag from text or Shift+drag (blank space or " + m + "+drag pans)"],
            [m + "+C / " + m + "+Shift+C", "Copy selected text / table"],
            ["Double-click", "Zoom in, or back to fit"],
            [m + "+wheel, " + m + "+0", "Zoom, fit"],
            ["Right-click", "More actions"],
        ];
    }

    // Nine rows with their key and action texts; rows 1, 5, 6 and 8 name the
    // modifier and follow it while the page is open, the others stay.
    function test_keyboard_rows_follow_the_modifier() {
        AppWindowApi.quick_lookup_modifier = "Cmd";
        try {
            const page = open_page();
            const card = control(page, "keys_card");
            const before = shortcut_texts(card);
            compare(before, expected_shortcuts("Cmd"));
            AppWindowApi.quick_lookup_modifier = "Ctrl";
            waitForRendering(page);
            const after = shortcut_texts(card);
            compare(after, expected_shortcuts("Ctrl"));
            const changed = [];
            for (let i = 0; i < after.length; ++i) {
                if (after[i][0] !== before[i][0] || after[i][1] !== before[i][1])
                    changed.push(i + 1);
            }
            compare(changed, [1, 5, 6, 8]);
        } finally {
            AppWindowApi.quick_lookup_modifier = "Ctrl";
        }
    }

    function test_accessibility() {
        const page = open_page();
        const close = UiTestSupport.accessible(control(page, "close_button"));
        compare(close.name, "Close settings");
        verify(close.actions.indexOf("Press") >= 0);
        const track = UiTestSupport.accessible(findChild(control(page, "ocr_switch"), "track"));
        compare(track.name, "Read scanned pages");
        verify(track.checkable);
        compare(track.checked, false);
        compare(track.actions, ["Toggle"]);
        AppWindowApi.ocr_enabled = true;
        compare(UiTestSupport.accessible(findChild(control(page, "ocr_switch"), "track")).checked, true, "follows the property whoever changed it");
        verify(UiTestSupport.press(findChild(control(page, "delete_index"), "face")));
        compare(log, ["ocr_enabled=true", "delete_index()"]);
        // A screen reader turns a switch as a click does.
        log = [];
        verify(UiTestSupport.do_action(findChild(control(page, "tips_switch"), "track"), "Toggle"));
        compare(log, ["show_tips=false", "toggle_tips(false)"]);
    }

    function test_theme_recolours_at_once() {
        AppWindowApi.ocr_enabled = true;
        const page = open_page();
        const knob = findChild(control(page, "ocr_switch"), "knob");
        Theme.dark = true;
        compare(knob.color, "#0a1917");
        Theme.dark = false;
        compare(knob.color, "#ffffff");
    }
}
