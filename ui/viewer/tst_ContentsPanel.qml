import QtQuick
import QtTest
import MarlPdf.Ui

// The contents panel and its rows inside a real viewer pane with a stub
// side record. The stub's filter answers like the controller: it replaces
// the rows with the outline entries whose title holds the trimmed text
// before the callback returns.
TestCase {
    id: test_case

    property ViewerPane pane: null
    property ViewerSideDefaults side: null
    property var calls: []
    // The whole outline: titles "Section i", depth i % 8.
    property var outline: []
    readonly property var callbacks: ["activate", "go_to_page", "contents_filter_changed"]

    width: 900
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
            width: 800
            height: 700
        }
    }

    function fill(entries) {
        side.outline_rows.clear();
        for (const e of entries)
            side.outline_rows.append(e);
    }

    function make_outline(n) {
        outline = [];
        for (let i = 0; i < n; ++i)
            outline.push({
                    "title": "Section " + i,
                    "depth": i % 8,
                    "outline_index": i,
                    "page": i + 1
                });
        fill(outline);
    }

    function init() {
        mouseMove(test_case, test_case.width - 2, test_case.height - 2);
        side = createTemporaryObject(side_component, test_case, {
                "title": "Field manual",
                "page": 1,
                "page_count": 60,
                "open": true,
                "has_outline": true
            });
        pane = createTemporaryObject(pane_component, test_case, {
                "side": side
            });
        for (const name of callbacks)
            pane[name].connect(function () {
                    calls.push([name].concat(Array.from(arguments)));
                });
        pane.contents_filter_changed.connect(text => {
                const t = text.trim().toLowerCase();
                fill(outline.filter(e => e.title.toLowerCase().includes(t)));
            });
        make_outline(60);
        calls = [];
    }

    function cleanup() {
        pane = null;
        side = null;
    }

    function panel() {
        return pane.contents_slot.item;
    }

    function part(name) {
        return findChild(panel(), name);
    }

    function open(row) {
        side.current_row = row;
        side.contents_shown = true;
        verify(panel() !== null);
    }

    // The row at list position `i` once the list has laid out its rows.
    function row_item(i) {
        const list = part("contents_list");
        list.forceLayout();
        return list.itemAtIndex(i);
    }

    function first_visible_row() {
        return Math.round(part("contents_list").contentY / 30);
    }

    function type(text) {
        for (const c of text)
            keyClick(c);
    }

    function test_opening_data() {
        return [{
                "tag": "no row",
                "row": -1,
                "highlight": 0,
                "top": 0
            }, {
                "tag": "row 10",
                "row": 10,
                "highlight": 10,
                "top": 8
            }, {
                "tag": "near the end",
                "row": 58,
                "highlight": 58,
                "top": -1
            }];
    }

    function test_opening(data) {
        open(data.row);
        compare(pane.contents_highlight, data.highlight);
        const list = part("contents_list");
        if (data.top >= 0)
            compare(list.contentY, 30 * data.top);
        else
            compare(list.contentY, 30 * 60 - list.height);
        verify(part("filter_field").focused);
        type("7");
        compare(calls, [["contents_filter_changed", "7"]]);
        compare(side.contents_filter, "7");
    }

    function test_card_size_data() {
        return [{
                "tag": "main 452",
                "compact": false,
                "pane": 452,
                "width": 420,
                "x": 16
            }, {
                "tag": "main 451",
                "compact": false,
                "pane": 451,
                "width": 419,
                "x": 16
            }, {
                "tag": "compare 444",
                "compact": true,
                "pane": 444,
                "width": 420,
                "x": 12
            }];
    }

    function test_card_size(data) {
        pane.compact = data.compact;
        pane.width = data.pane;
        open(0);
        const card = part("card");
        compare(card.width, data.width);
        compare(card.x, data.x);
        compare(card.y, 58);
        compare(card.height, 700 - 140);
        make_outline(3);
        compare(card.height, 3 * 30 + 52);
    }

    function test_every_edit_resets_highlight_and_scroll() {
        open(30);
        verify(part("contents_list").contentY > 0);
        type("S");
        compare(calls, [["contents_filter_changed", "S"]]);
        compare(pane.contents_highlight, 0);
        compare(part("contents_list").contentY, 0);
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Down);
        compare(pane.contents_highlight, 2);
        // Rows unchanged by the next character: still reset.
        type("e");
        compare(pane.contents_highlight, 0);
        compare(calls.length, 2);
        compare(part("filter_field").text, "Se");
    }

    function test_no_match() {
        open(0);
        type("zz");
        compare(side.outline_rows.count, 0);
        compare(part("card").height, 52);
        keyClick(Qt.Key_Down);
        compare(pane.contents_highlight, 0);
        keyClick(Qt.Key_Up);
        compare(pane.contents_highlight, 0);
        keyClick(Qt.Key_Return);
        verify(panel() !== null);
        compare(calls.filter(c => c[0] === "go_to_page"), []);
        keyClick(Qt.Key_Escape);
        compare(panel(), null);
        compare(side.contents_shown, false);
    }

    function test_arrows_stay_inside_and_keep_in_view() {
        make_outline(5);
        open(4);
        keyClick(Qt.Key_Down);
        compare(pane.contents_highlight, 4);
        for (let i = 0; i < 6; ++i)
            keyClick(Qt.Key_Up);
        compare(pane.contents_highlight, 0);
        make_outline(60);
        for (let i = 0; i < 30; ++i)
            keyClick(Qt.Key_Down);
        const list = part("contents_list");
        compare(list.contentY, 31 * 30 - list.height, "the row is at the bottom");
        for (let i = 0; i < 30; ++i)
            keyClick(Qt.Key_Up);
        compare(list.contentY, 0);
        // Typing keys other than these reach the field: Left, Backspace.
        type("ab");
        keyClick(Qt.Key_Left);
        keyClick(Qt.Key_Backspace);
        compare(side.contents_filter, "b");
    }

    function test_up_is_the_panels_even_in_a_typed_field() {
        open(0);
        type("Se");
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Up);
        compare(pane.contents_highlight, 1);
        compare(side.contents_filter, "Se");
    }

    function test_enter_data() {
        return [{
                "tag": "return",
                "key": Qt.Key_Return,
                "highlight": 2,
                "page": 3
            }, {
                "tag": "enter",
                "key": Qt.Key_Enter,
                "highlight": 2,
                "page": 3
            }, {
                "tag": "highlight past the rows",
                "key": Qt.Key_Return,
                "highlight": 70,
                "page": 1
            }, {
                "tag": "on the close button",
                "key": Qt.Key_Return,
                "highlight": 2,
                "page": 3,
                "close_focus": true
            }];
    }

    function test_enter(data) {
        open(0);
        pane.contents_highlight = data.highlight;
        if (data.close_focus)
            part("close_key_scope").forceActiveFocus();
        keyClick(data.key);
        compare(calls, [["go_to_page", data.page]]);
        compare(panel(), null);
    }

    function test_close_button_and_outside_click_data() {
        return [{
                "tag": "space on close",
                "how": "space",
                "closes": true
            }, {
                "tag": "click on close",
                "how": "close",
                "closes": true
            }, {
                "tag": "click on the card",
                "how": "card",
                "closes": false
            }, {
                "tag": "click beside the card",
                "how": "beside",
                "closes": true
            }];
    }

    function test_close_button_and_outside_click(data) {
        open(0);
        type("Sec");
        switch (data.how) {
        case "space":
            part("close_key_scope").forceActiveFocus();
            keyClick(Qt.Key_Space);
            break;
        case "close":
            mouseClick(part("close_button"));
            break;
        case "card":
            mouseClick(part("card"), 100, part("card").height - 3);
            break;
        case "beside":
            mouseClick(pane, 600, 400);
            break;
        }
        compare(panel() === null, data.closes);
        compare(calls.filter(c => c[0] === "go_to_page"), []);
        if (!data.closes)
            return;
        side.contents_shown = true;
        compare(part("filter_field").text, "Sec", "the filter is there again");
    }

    function test_rows_data() {
        return [{
                "tag": "depth 0",
                "row": 0,
                "x": 12
            }, {
                "tag": "depth 5",
                "row": 5,
                "x": 82
            }, {
                "tag": "depth 7",
                "row": 7,
                "x": 82
            }];
    }

    function test_rows(data) {
        open(0);
        const row = row_item(data.row);
        const title = findChild(row, "title"), page = findChild(row, "page");
        compare(title.x, data.x);
        compare(title.width, row.width - data.x - 56);
        compare(page.x, row.width - 52);
        compare(page.width, 44);
        compare(page.text, String(data.row + 1));
    }

    function test_current_entry_marker() {
        side.current_outline_index = 3;
        open(3);
        // Dropped markers are gone once their deferred deletion has run.
        const marked = () => {
            wait(0);
            let found = [];
            for (let i = 0; i < side.outline_rows.count; ++i) {
                const row = row_item(i);
                if (row && findChild(row, "marker") !== null)
                    found.push(findChild(row, "title").text);
            }
            return found;
        };
        compare(marked(), ["Section 3"]);
        compare(findChild(row_item(3), "title").color, Qt.color("#8fe3d1"));
        compare(findChild(row_item(2), "title").color, Qt.color("#e6eeec"));
        type("Section 1");
        compare(marked(), []);
        for (let i = 0; i < 9; ++i)
            keyClick(Qt.Key_Backspace);
        compare(side.contents_filter, "");
        compare(marked(), ["Section 3"]);
        side.current_outline_index = -1;
        compare(marked(), []);
    }

    function test_highlight_and_hover_light_rows() {
        open(0);
        const lit = i => findChild(row_item(i), "background").color === Qt.color("#17ffffff");
        verify(lit(0));
        keyClick(Qt.Key_Down);
        verify(!lit(0));
        verify(lit(1));
        mouseMove(row_item(4), 50, 15);
        verify(lit(4));
        verify(lit(1));
    }

    function test_row_click_jumps_and_closes() {
        side.page = 3;
        open(0);
        mouseClick(row_item(2), 50, 15);
        compare(calls, [["go_to_page", 3]]);
        compare(panel(), null);
        compare(side.contents_shown, false);
    }

    function test_only_rows_in_view_exist() {
        make_outline(5000);
        open(2500);
        const list = part("contents_list");
        verify(list.count === 5000);
        let made = 0;
        for (let i = 0; i < list.contentItem.children.length; ++i)
            made += list.contentItem.children[i] instanceof ContentsEntry ? 1 : 0;
        verify(made < 40, "rows made: " + made);
        compare(pane.contents_highlight, 2500);
        verify(row_item(2500) !== null);
    }
}
