import QtQuick
import QtQuick.Controls as QQC
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    readonly property var recorded: ["toggle_file_locations", "search_in_hit_pdf", "search_in_hit_folder", "open_file_in_viewer", "show_file_in_folder", "copy_text", "show_weaker_matches", "expand_card", "open_page_hit"]
    property var calls: []
    property var handlers: ({})
    property ResultsScrollList list: null

    // A card of `pages` page rows (pages 3, 4, …) of file `id`.
    function card(id, extra) {
        const pages = [];
        const count = extra && extra.page_rows !== undefined ? extra.page_rows : 2;
        for (let i = 0; i < count; ++i)
            pages.push({
                page: 3 + i,
                path: `/home/marl/Docs/File ${id}.pdf`,
                snippet: `Pump curve ${i}`,
                styled: `Pump <b>curve</b> ${i}`,
                from_ocr: extra && extra.ocr ? extra.ocr[i] === true : false
            });
        return Object.assign({
            title: `File ${id}.pdf`,
            subtitle: "Home › Docs",
            file_id: id,
            page_count: count,
            hidden_pages: 0,
            collapsed: false,
            pages: pages
        }, extra || {}, {
            pages: pages
        });
    }

    function cards(count) {
        const rows = [];
        for (let i = 1; i <= count; ++i)
            rows.push(card(i));
        return rows;
    }

    function publish(rows) {
        UiTestSupport.set_api_rows(AppWindowApi, "result_cards", rows);
        wait(0);
    }

    function make(rows) {
        publish(rows);
        list = createTemporaryObject(list_component, test_case) as ResultsScrollList;
        verify(list !== null);
        list.forceLayout();
        calls = [];
        return list;
    }

    function card_at(index) {
        const item = list.itemAtIndex(index) as ResultCard;
        verify(item !== null, "card " + index);
        return item;
    }

    function names() {
        return calls.map(call => call.name);
    }

    function init() {
        AppWindowApi.weaker_hidden_count = 0;
        AppWindowApi.scope_kind = 0;
        AppWindowApi.scope_file_id = -1;
        AppWindowApi.scope_folder_path = "";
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
        list = null;
        publish([]);
        mouseMove(test_case, 590, 590);
    }

    width: 600
    height: 600
    name: "ResultsScrollList"
    visible: true
    when: windowShown

    Component {
        id: list_component

        ResultsScrollList {
            width: 500
            height: 400
        }
    }

    // ---- The list ----------------------------------------------------------

    function test_cards_stack_with_the_list_padding() {
        make(cards(3));
        compare(list.count, 3);
        const first = card_at(0);
        const second = card_at(1);
        compare(first.x, 8);
        compare(first.width, 500 - 16);
        compare(first.y, 0);
        compare(list.contentY, -8, "8 px above the first card");
        compare(second.y, first.height + 4);
        compare(first.title, "File 1.pdf");
        compare(second.file_id, 2);
    }

    // A republish (new set, expand, fold) never scrolls; an unchanged one
    // re-creates no card.
    function test_a_republish_keeps_the_offset_and_the_delegates() {
        make(cards(40));
        verify(list.contentHeight > list.height);
        list.contentY = 600;
        const kept = card_at(list.indexAt(100, 600 + 50));
        publish(cards(40));
        compare(list.contentY, 600);
        verify(list.itemAtIndex(kept.index) === kept, "an unchanged publish keeps the card");

        const changed = cards(40);
        changed[kept.index].collapsed = true;
        changed[kept.index + 1].title = "Renamed.pdf";
        publish(changed);
        compare(list.contentY, 600);
        verify(list.itemAtIndex(kept.index) === kept, "a fold updates the card in place");
        compare(kept.collapsed, true);
        compare(card_at(kept.index + 1).title, "Renamed.pdf");

        publish(cards(30));
        compare(list.contentY, 600, "a new, shorter set");
    }

    // A card kept for a row scrolled in shows that row at once: no chevron
    // turns on the way.
    function test_cards_scrolled_in_show_their_row_at_once() {
        const rows = cards(60);
        for (let i = 0; i < rows.length; i += 2)
            rows[i].collapsed = true;
        make(rows);
        for (let y = 0; y < 3000; y += 300) {
            list.contentY = y;
            list.forceLayout();
            for (let i = list.indexAt(100, y + 10); i >= 0 && i < list.count && list.itemAtIndex(i) && list.itemAtIndex(i).y < y + list.height; ++i) {
                const c = card_at(i);
                compare(c.title, `File ${i + 1}.pdf`);
                compare(findChild(c, "chevron").rotation, c.collapsed ? 0 : 90, "card " + i);
            }
        }
    }

    function test_an_offset_past_the_end_is_brought_back() {
        make(cards(40));
        list.positionViewAtEnd();
        publish(cards(2));
        list.returnToBounds();
        tryVerify(() => list.contentY <= list.originY - list.topMargin + Math.max(list.contentHeight + list.topMargin + list.bottomMargin - list.height, 0) + 0.5);
    }

    function test_only_a_long_list_has_a_scroll_bar() {
        make(cards(1));
        const bar = findChild(list, "vertical_bar") as QQC.ScrollBar;
        verify(bar.size >= 1, "nothing to scroll");
        verify(list.contentWidth <= list.width);
        publish(cards(40));
        tryVerify(() => bar.size < 1);
        compare(list.flickableDirection, Flickable.VerticalFlick, "never sideways");
    }

    // ---- Footer -------------------------------------------------------------

    function test_the_footer_counts_the_weaker_matches_data() {
        return [
            {
                tag: "one",
                count: 1,
                text: "1 weaker match hidden"
            },
            {
                tag: "two",
                count: 2,
                text: "2 weaker matches hidden"
            },
            {
                tag: "thousand",
                count: 1000,
                text: "1000 weaker matches hidden"
            },
        ];
    }

    function test_the_footer_counts_the_weaker_matches(data) {
        make(cards(2));
        compare(list.footerItem, null);
        AppWindowApi.weaker_hidden_count = data.count;
        verify(list.footerItem !== null);
        const footer = list.footerItem as WeakerMatchesFooter;
        compare(findChild(footer, "label").text, data.text);
        compare(footer.x, 8);
        compare(footer.width, 500 - 16);
        compare(footer.button.y, 4 + 6, "4 px gap, then 6 px");
        compare(footer.button.height, 28);
        AppWindowApi.weaker_hidden_count = 3;
        verify(list.footerItem === footer, "updated in place");
        compare(findChild(footer, "label").text, "3 weaker matches hidden");
        AppWindowApi.weaker_hidden_count = 0;
        compare(list.footerItem, null);
    }

    function test_show_fires_once_per_activation() {
        make(cards(1));
        AppWindowApi.weaker_hidden_count = 2;
        const footer = list.footerItem as WeakerMatchesFooter;
        mouseClick(footer.button);
        compare(names(), ["show_weaker_matches"]);
        const key_scope = findChild(footer.button, "key_scope");
        key_scope.forceActiveFocus();
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Return);
        keyClick(Qt.Key_A);
        compare(names(), ["show_weaker_matches", "show_weaker_matches", "show_weaker_matches"]);
    }

    // ---- Cards ----------------------------------------------------------------

    function test_page_count_text_data() {
        return [
            {
                tag: "0",
                count: 0,
                text: "0 pages"
            },
            {
                tag: "1",
                count: 1,
                text: "1 page"
            },
            {
                tag: "2",
                count: 2,
                text: "2 pages"
            },
        ];
    }

    function test_page_count_text(data) {
        make([card(1, {
                page_count: data.count
            })]);
        compare(findChild(card_at(0), "page_count").text, data.text);
    }

    function test_long_texts_elide_and_the_cells_keep_their_widths() {
        const very_long = "A very long file name that goes on and on ".repeat(8) + ".pdf";
        make([card(1, {
                title: very_long,
                subtitle: very_long,
                ocr: [true]
            })]);
        const c = card_at(0);
        const title = findChild(c, "title");
        const subtitle = findChild(c, "subtitle");
        const badge = findChild(c, "ocr_badge");
        const button = findChild(c, "search_button");
        const count = findChild(c, "page_count");
        const chevron = findChild(c, "chevron");
        verify(title.truncated);
        verify(subtitle.truncated);
        compare(title.lineCount, 1);
        compare(badge.width, badge.implicitWidth);
        compare(badge.height, 19);
        compare(button.width, 28);
        compare(count.width, count.implicitWidth);
        compare(chevron.width, 16);
        compare(12 + chevron.x + chevron.width, c.width - 10, "10 px right padding");
        verify(title.x + title.width <= badge.mapToItem(c.header, 0, 0).x - 10 + 0.5);
    }

    function test_a_header_click_folds_and_the_button_scopes() {
        make([card(7)]);
        const c = card_at(0);
        mouseClick(c.header, 40, 27);
        compare(names(), ["toggle_file_locations"]);
        compare(calls[0].args, [7]);
        calls = [];
        mouseClick(c.search_button);
        compare(names(), ["search_in_hit_pdf"]);
        compare(calls[0].args, [7]);
        verify(!findChild(c, "search_focus").activeFocus, "a click takes no focus");
        compare(c.search_button.border.width, 0, "no ring after a click");
        keyClick(Qt.Key_Space);
        compare(names(), ["search_in_hit_pdf"], "Space goes elsewhere");
        calls = [];
        findChild(c, "search_focus").forceActiveFocus(Qt.TabFocusReason);
        compare(c.search_button.border.width, 2, "the ring for the keyboard's focus");
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Enter);
        keyClick(Qt.Key_X);
        compare(names(), ["search_in_hit_pdf", "search_in_hit_pdf"]);
        calls = [];
        verify(UiTestSupport.press(c.search_button));
        compare(names(), ["search_in_hit_pdf"]);
    }

    function test_a_collapsed_card_has_no_page_block() {
        make([card(1, {
                collapsed: true
            }), card(2)]);
        const folded = card_at(0);
        compare(findChild(folded, "page_hits").item, null);
        compare(folded.height, 54);
        compare(findChild(folded, "chevron").rotation, 0);
        const folded_header = UiTestSupport.accessible(folded.header);
        compare(folded_header.name, "File 1.pdf");
        compare([folded_header.expandable, folded_header.expanded, folded_header.collapsed], [true, false, true]);
        // The pointer alone folds a card: a screen reader is offered no
        // press that would do nothing.
        compare(folded_header.actions, []);
        const open = card_at(1);
        verify(findChild(open, "page_hits").item !== null);
        compare(findChild(open, "chevron").rotation, 90);
        const open_header = UiTestSupport.accessible(open.header);
        compare([open_header.expandable, open_header.expanded, open_header.collapsed], [true, true, false]);
    }

    function test_only_a_pdf_scope_of_this_file_marks_the_card_data() {
        return [
            {
                tag: "no scope",
                kind: 0,
                id: -1,
                marked: [false, false]
            },
            {
                tag: "this pdf",
                kind: 1,
                id: 2,
                marked: [false, true]
            },
            {
                tag: "folder scope",
                kind: 2,
                id: 2,
                marked: [false, false]
            },
        ];
    }

    function test_only_a_pdf_scope_of_this_file_marks_the_card(data) {
        make(cards(2));
        AppWindowApi.scope_kind = data.kind;
        AppWindowApi.scope_file_id = data.id;
        for (let i = 0; i < 2; ++i) {
            const c = card_at(i);
            compare(c.is_scoped, data.marked[i]);
            const info = UiTestSupport.accessible(c.search_button);
            compare(info.checked, data.marked[i]);
            mouseMove(c.search_button);
            const magnifier = findChild(c, "magnifier");
            compare(Qt.colorEqual(magnifier.color, Theme.accent), data.marked[i], "hovered " + i);
            // On, the button would change nothing: it offers no press, and
            // neither a click nor its keys nor its menu entry asks again.
            compare(info.actions, data.marked[i] ? [] : ["Press"], "actions " + i);
            compare(info.disabled, data.marked[i], "disabled " + i);
            calls = [];
            mouseClick(c.search_button);
            findChild(c, "search_focus").forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            compare(names(), data.marked[i] ? [] : ["search_in_hit_pdf", "search_in_hit_pdf"], "asked " + i);
            const menu = open_menu(c);
            compare(menu.itemAt(0).text, "Search in this PDF");
            compare(menu.itemAt(0).enabled, !data.marked[i], "menu entry " + i);
            menu.close();
            tryVerify(() => c.menu === null);
        }
    }

    function test_search_in_this_folder_is_off_while_the_search_is_limited_to_that_folder_data() {
        return [
            {
                tag: "no scope",
                kind: 0,
                folder: "",
                offered: true
            },
            {
                tag: "this pdf",
                kind: 1,
                folder: "",
                offered: true
            },
            {
                tag: "its folder",
                kind: 2,
                folder: "/home/marl/Docs",
                offered: false
            },
            {
                tag: "the folder above",
                kind: 2,
                folder: "/home/marl",
                offered: true
            },
            {
                tag: "a folder that starts the same",
                kind: 2,
                folder: "/home/marl/Doc",
                offered: true
            },
        ];
    }

    function test_search_in_this_folder_is_off_while_the_search_is_limited_to_that_folder(data) {
        make([card(5)]);
        AppWindowApi.scope_kind = data.kind;
        AppWindowApi.scope_folder_path = data.folder;
        const c = card_at(0);
        const menu = open_menu(c);
        compare(menu.itemAt(1).text, "Search in this folder");
        compare(menu.itemAt(1).enabled, data.offered);
        verify(menu.itemAt(0).enabled && menu.itemAt(3).enabled);
        mouseClick(menu.itemAt(1));
        compare(names(), data.offered ? ["search_in_hit_folder"] : []);
        if (!data.offered)
            menu.close();
        tryVerify(() => c.menu === null);
    }

    function test_the_ocr_badge_follows_row_0_data() {
        return [
            {
                tag: "row 0",
                ocr: [true, false],
                rows: 2,
                badge: true
            },
            {
                tag: "row 1 only",
                ocr: [false, true],
                rows: 2,
                badge: false
            },
            {
                tag: "no rows",
                ocr: [],
                rows: 0,
                badge: false
            },
        ];
    }

    function test_the_ocr_badge_follows_row_0(data) {
        make([card(1, {
                ocr: data.ocr,
                page_rows: data.rows
            })]);
        const badge = findChild(card_at(0), "ocr_badge");
        compare(badge.visible, data.badge);
        // A republish that reads row 0 again follows it.
        publish([card(1, {
                ocr: [!data.badge],
                page_rows: 1
            })]);
        compare(badge.visible, !data.badge);
    }

    // ---- Card menu -------------------------------------------------------------

    function open_menu(c) {
        mouseClick(c.header, 60, 20, Qt.RightButton);
        const menu = c.menu;
        verify(menu !== null);
        tryVerify(() => menu.opened);
        return menu;
    }

    function test_the_card_menu_reads_row_0_data() {
        return [
            {
                tag: "search pdf",
                entry: 0,
                call: "search_in_hit_pdf",
                args: [5]
            },
            {
                tag: "search folder",
                entry: 1,
                call: "search_in_hit_folder",
                args: [5]
            },
            {
                tag: "open",
                entry: 3,
                call: "open_file_in_viewer",
                args: ["/home/marl/Docs/File 5.pdf", 3]
            },
            {
                tag: "show",
                entry: 4,
                call: "show_file_in_folder",
                args: ["/home/marl/Docs/File 5.pdf"]
            },
            {
                tag: "copy",
                entry: 5,
                call: "copy_text",
                args: ["/home/marl/Docs/File 5.pdf"]
            },
        ];
    }

    function test_the_card_menu_reads_row_0(data) {
        make([card(5)]);
        const menu = open_menu(card_at(0));
        compare(menu.count, 6);
        compare(menu.itemAt(0).text, "Search in this PDF");
        compare(menu.itemAt(1).text, "Search in this folder");
        verify(menu.itemAt(2) instanceof QQC.MenuSeparator);
        mouseClick(menu.itemAt(data.entry));
        compare(names(), [data.call]);
        compare(calls[0].args, data.args);
        tryVerify(() => card_at(0).menu === null, 2000, "closed and dropped");
    }

    function test_the_separator_cannot_be_chosen() {
        make([card(5)]);
        const menu = open_menu(card_at(0));
        mouseClick(menu.itemAt(2));
        compare(calls, []);
    }

    function test_a_card_without_rows_passes_empty_values() {
        make([card(5, {
                page_rows: 0
            })]);
        const menu = open_menu(card_at(0));
        mouseClick(menu.itemAt(3));
        compare(calls[0].args, ["", 0]);
    }

    function test_a_second_right_click_leaves_one_menu() {
        make([card(5)]);
        const c = card_at(0);
        const first = open_menu(c);
        mouseClick(c.header, c.width - 60, 10, Qt.RightButton);
        tryVerify(() => !first || !first.opened, 2000, "the first menu closes");
        verify(c.menu === null || c.menu !== first);
    }

    function test_an_entry_of_a_dropped_card_does_nothing() {
        make([card(5)]);
        const menu = open_menu(card_at(0));
        publish([]);
        tryVerify(() => list.count === 0);
        tryVerify(() => !menu || !menu.opened, 2000, "the menu goes with its card");
        compare(calls, []);
    }

    // ---- Unsafe text -------------------------------------------------------

    function test_text_from_pdfs_is_never_markup() {
        const unsafe = "<b>x</b> &amp; <img src=\"http://127.0.0.1:9/x.png\">";
        make([card(1, {
                title: unsafe,
                subtitle: unsafe
            })]);
        const c = card_at(0);
        for (const part of ["title", "subtitle"]) {
            const text = findChild(c, part);
            compare(text.textFormat, Text.PlainText, part);
            compare(text.text, unsafe);
        }
    }
}
