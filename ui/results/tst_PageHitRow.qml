import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    readonly property var recorded: ["open_page_hit", "open_file_in_viewer", "pin_from_menu", "search_in_hit_pdf", "expand_card"]
    property var calls: []
    property var handlers: ({})
    readonly property ViewerSideView side: AppWindowApi.left_side
    readonly property ViewerSideView other_side: AppWindowApi.right_side

    function row_data(extra) {
        return Object.assign({
            index: 0,
            badge: "",
            heading: "",
            missing: "",
            page_range: "",
            chrome: "",
            path: "/home/marl/Docs/pump.pdf",
            snippet: "The pump curve shows the head",
            snippet_dark: "The pump <b><font color=\"#ffd27a\">curve</font></b> shows the head",
            snippet_light: "The pump <b><font color=\"#8a5a00\">curve</font></b> shows the head",
            file_id: 4,
            page: 12,
            active_side: side
        }, extra || {});
    }

    function make(extra) {
        const row = createTemporaryObject(row_component, test_case, row_data(extra)) as PageHitRow;
        verify(row !== null);
        calls = [];
        return row;
    }

    function names() {
        return calls.map(call => call.name);
    }

    function init() {
        side.file_id = -1;
        side.page = 0;
        other_side.file_id = -1;
        other_side.page = 0;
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
        mouseMove(test_case, 590, 590);
    }

    width: 600
    height: 600
    name: "PageHitRow"
    visible: true
    when: windowShown

    Component {
        id: row_component

        PageHitRow {
            width: 480
            height: implicitHeight
        }
    }

    Component {
        id: line_component

        PageLine {
            height: implicitHeight
        }
    }

    Component {
        id: list_component

        PageHitList {
            width: 480
            file_id: 9
        }
    }

    // ---- Selection --------------------------------------------------------

    function test_selected_only_on_the_same_file_and_page_data() {
        return [
            {
                tag: "same page",
                file: 4,
                page: 12,
                selected: true
            },
            {
                tag: "other page",
                file: 4,
                page: 13,
                selected: false
            },
            {
                tag: "other file",
                file: 5,
                page: 12,
                selected: false
            },
        ];
    }

    function test_selected_only_on_the_same_file_and_page(data) {
        const row = make();
        side.file_id = data.file;
        side.page = data.page;
        compare(row.selected, data.selected);
        const info = UiTestSupport.accessible(row);
        compare(info.name, row.row_label);
        compare(info.selected, data.selected);
    }

    function test_the_mark_follows_the_active_side() {
        const row = make();
        other_side.file_id = 4;
        other_side.page = 12;
        verify(!row.selected);
        row.active_side = other_side;
        verify(row.selected, "compare mode, the other side made active");
        row.active_side = side;
        verify(!row.selected);
    }

    function test_the_accent_bar_grows_with_overshoot_and_shrinks() {
        const row = make();
        const bar = row.accent_bar;
        compare(bar.height, 0);
        side.file_id = 4;
        side.page = 12;
        const target = row.height - 20;
        let peak = 0;
        for (let t = 0; t < 30 && (peak <= target || bar.height > target + 0.01); ++t) {
            wait(16);
            peak = Math.max(peak, bar.height);
        }
        verify(peak > target, "overshoots: " + peak + " > " + target);
        tryCompare(bar, "height", target, 1000);
        fuzzyCompare(bar.y, (row.height - bar.height) / 2, 0.01);
        side.page = 13;
        tryCompare(bar, "height", 0, 1000);
    }

    // ---- Content ------------------------------------------------------------

    function test_heading_decides_snippet_and_label_data() {
        return [
            {
                tag: "no heading",
                heading: "",
                size: 13.5,
                lines: 2,
                label: "Page 12: The pump curve shows the head"
            },
            {
                tag: "heading",
                heading: "Introduction",
                size: 12.5,
                lines: 1,
                label: "Page 12: Introduction. The pump curve shows the head"
            },
        ];
    }

    function test_heading_decides_snippet_and_label(data) {
        const row = make({
            heading: data.heading,
            snippet: "The pump curve shows the head"
        });
        compare(findChild(row, "heading_line").visible, data.heading !== "");
        compare(row.snippet_text.font.pointSize, data.size * 0.75);
        compare(row.snippet_text.maximumLineCount, data.lines);
        compare(row.row_label, data.label);
    }

    function test_a_long_snippet_stops_at_its_line_limit() {
        const very_long = "pump curve head ".repeat(60);
        const bare = make({
            snippet_dark: very_long,
            snippet_light: very_long
        });
        compare(bare.snippet_text.lineCount, 2);
        const headed = make({
            heading: "Intro",
            snippet_dark: very_long,
            snippet_light: very_long
        });
        compare(headed.snippet_text.lineCount, 1);
    }

    // A word of the snippet's font about `share` of the snippet's width.
    function word(row, letter: string, share: real): string {
        metrics.font = row.snippet_text.font;
        let text = letter;
        for (metrics.text = text; metrics.advanceWidth < share * row.snippet_text.width; metrics.text = text)
            text += letter;
        return text;
    }

    TextMetrics {
        id: metrics
    }

    // The snippet breaks lines between words only, and what passes its last
    // line is not drawn: no ellipsis, no word cut in two. Each word is given
    // as a share of the line; `ink` is where the last line's ink must end,
    // as a share of the line too.
    function test_the_snippet_breaks_between_words_data() {
        return [
            { tag: "three words for two lines", heading: "", words: [0.6, 0.6, 0.6], lines: 2, ink: [0.5, 0.7] },
            { tag: "two words for one line", heading: "Intro", words: [0.6, 0.6], lines: 1, ink: [0.5, 0.7] },
            { tag: "a word longer than the line", heading: "", words: [1.5, 0.1], lines: 2, ink: [0.05, 0.2] },
        ];
    }

    function test_the_snippet_breaks_between_words(data) {
        const row = make({ heading: data.heading });
        const letters = ["m", "n", "u", "w"];
        const text = data.words.map((share, i) => word(row, letters[i], share)).join(" ");
        row.snippet_dark = text;
        row.snippet_light = text;
        const snippet = row.snippet_text;
        compare(snippet.lineCount, data.lines);
        waitForRendering(row);
        const image = UiTestSupport.grab(row);
        const origin = snippet.mapToItem(row, 0, 0);
        const line_height = snippet.height / snippet.lineCount;
        const last_top = Math.round(origin.y + (data.lines - 1) * line_height);
        const right = image.ink_right(Math.floor(origin.x), last_top + 2, row.width, Math.round(last_top + line_height) - 2) - origin.x;
        verify(right > data.ink[0] * snippet.width && right < data.ink[1] * snippet.width, "the last line's ink ends at " + right + " of " + snippet.width);
        const beyond = image.ink_right(Math.ceil(origin.x + snippet.width) + 1, Math.round(origin.y), row.width, Math.round(origin.y + snippet.height));
        compare(beyond, -1, "nothing drawn right of the snippet");
    }

    function test_rows_are_at_least_33_px_and_lines_come_and_go() {
        const bare = make({
            snippet_dark: "x",
            snippet_light: "x"
        });
        verify(bare.height >= 33, bare.height);
        verify(!findChild(bare, "missing_line").visible);
        const missing = make({
            missing: "Missing: volt"
        });
        verify(findChild(missing, "missing_line").visible);
        compare(findChild(missing, "missing_line").text, "Missing: volt");
        verify(missing.height > bare.height);
        // A screen reader reads which words the page lacks.
        const info = UiTestSupport.accessible(findChild(missing, "missing_line"));
        compare([info.role, info.name, info.in_tree, info.focusable], [Accessible.StaticText, "Missing: volt", true, false]);
    }

    function test_the_snippet_shows_markup_from_the_page_as_text() {
        const unsafe = "&lt;b&gt;x&lt;/b&gt; &amp;amp; &lt;img src=\"http://127.0.0.1:9/x.png\"&gt;";
        const styled = unsafe + " <b><font color=\"#ffd27a\">pump</font></b> and <b><font color=\"#ffd27a\">curve</font></b>";
        const row = make({
            heading: "<b>x</b> &amp;",
            chrome: "<img src=\"http://127.0.0.1:9/y.png\">",
            snippet_dark: styled,
            snippet_light: styled
        });
        compare(row.snippet_text.textFormat, Text.StyledText);
        const line = findChild(row, "heading_line") as PageLine;
        compare(line.heading_text.textFormat, Text.PlainText);
        compare(line.chrome_text.textFormat, Text.PlainText);
        compare(line.heading_text.text, "<b>x</b> &amp;");
        // The literal text is drawn; no image was asked for.
        verify(row.snippet_text.implicitWidth > 0);
        verify(row.snippet_text.hoveredLink === "");
    }

    // ---- Actions --------------------------------------------------------------

    function test_keys_act_only_with_focus() {
        const row = make();
        row.forceActiveFocus();
        keyClick(Qt.Key_Space);
        compare(calls, [], "the row itself is not the focus target");
        findChild(row, "focus_scope").forceActiveFocus();
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Return);
        keyClick(Qt.Key_Enter);
        keyClick(Qt.Key_B);
        compare(names(), ["open_page_hit", "open_page_hit", "open_page_hit"]);
        compare(calls[0].args, [4, 12]);
        compare(row.border.width, 1.5);
    }

    function test_a_click_opens_and_starts_the_mascot() {
        const row = make();
        const opened = signal_spy.createObject(test_case, {
            target: row,
            signalName: "opened"
        }) as SignalSpy;
        mouseClick(row, 200, 10);
        compare(names(), ["open_page_hit"]);
        compare(opened.count, 1);
        verify(!findChild(row, "focus_scope").activeFocus, "a click does not focus the row");
    }

    function test_a_double_click_opens_twice_then_externally() {
        const row = make();
        mouseDoubleClickSequence(row, 200, 10);
        compare(names(), ["open_page_hit", "open_page_hit", "open_file_in_viewer"]);
        compare(calls[2].args, ["/home/marl/Docs/pump.pdf", 12]);
    }

    function test_the_row_menu_data() {
        return [
            {
                tag: "open",
                entry: 0,
                call: "open_file_in_viewer",
                args: ["/home/marl/Docs/pump.pdf", 12]
            },
            {
                tag: "pin",
                entry: 1,
                call: "pin_from_menu",
                args: [4, 12]
            },
            {
                tag: "search",
                entry: 2,
                call: "search_in_hit_pdf",
                args: [4]
            },
        ];
    }

    function test_the_row_menu(data) {
        const row = make();
        mouseClick(row, 100, 10, Qt.RightButton);
        const first = row.menu;
        verify(first !== null);
        tryVerify(() => first.opened);
        mouseClick(row, row.width - 30, 5, Qt.RightButton);
        tryVerify(() => row.menu !== null && row.menu !== first && row.menu.opened, 2000, "one menu");
        const menu = row.menu;
        compare(menu.count, 3);
        mouseClick(menu.itemAt(data.entry));
        compare(names(), [data.call]);
        compare(calls[0].args, data.args);
    }

    function test_search_in_this_pdf_is_off_while_the_search_is_limited_to_it() {
        const row = make({
            scoped: true
        });
        mouseClick(row, 100, 10, Qt.RightButton);
        const menu = row.menu;
        verify(menu !== null);
        tryVerify(() => menu.opened);
        compare(menu.itemAt(2).text, "Search in this PDF");
        verify(!menu.itemAt(2).enabled);
        verify(menu.itemAt(0).enabled && menu.itemAt(1).enabled);
        mouseClick(menu.itemAt(2));
        compare(names(), []);
    }

    // ---- Page line -------------------------------------------------------

    function test_absent_chip_and_note_leave_no_gap() {
        const line = createTemporaryObject(line_component, test_case, {
            width: 400,
            heading: "Intro",
            chrome: ""
        }) as PageLine;
        verify(!line.chip.visible);
        verify(!line.range_note.visible);
        compare(line.heading_text.x, 0);
        compare(line.chrome_text.x, line.heading_text.width + 6, "an empty chrome keeps its gap");
        compare(line.heading_text.width, line.heading_text.implicitWidth);
    }

    function test_a_narrow_line_keeps_the_heading() {
        const very_long = "A long section heading that will not fit ".repeat(3);
        const line = createTemporaryObject(line_component, test_case, {
            width: 200,
            badge: "Table",
            heading: very_long,
            chrome: "Chapter 3 · Pumps and their curves",
            page_range: "pp. 3–5"
        }) as PageLine;
        compare(line.heading_text.width, 120);
        verify(line.heading_text.truncated);
        compare(line.chrome_text.width, 0);
        compare(line.chip.width, findChild(line.chip, "chip_text").implicitWidth + 10);
        compare(line.range_note.width, line.range_note.implicitWidth);
        const short_line = createTemporaryObject(line_component, test_case, {
            width: 60,
            heading: "Intro"
        }) as PageLine;
        compare(short_line.heading_text.width, short_line.heading_text.implicitWidth, "never below its own width");
        verify(line.implicitHeight >= 17 + 1);
    }

    function test_chips_differ_by_their_text_widths() {
        const a = createTemporaryObject(line_component, test_case, {
            width: 400,
            heading: "H",
            badge: "References"
        }) as PageLine;
        const b = createTemporaryObject(line_component, test_case, {
            width: 400,
            heading: "H",
            badge: "Table"
        }) as PageLine;
        const text_a = findChild(a.chip, "chip_text");
        const text_b = findChild(b.chip, "chip_text");
        compare(a.chip.width - b.chip.width, text_a.implicitWidth - text_b.implicitWidth);
        compare(a.chip.width, text_a.implicitWidth + 10);
        compare(a.chip.height, 17);
        compare(a.chip.mapToItem(a, 0, 0).y, 1);
    }

    // ---- Show more ------------------------------------------------------

    function test_show_more_data() {
        return [
            {
                tag: "one",
                hidden: 1,
                text: "+1 more page",
                label: "Show 1 more page"
            },
            {
                tag: "two",
                hidden: 2,
                text: "+2 more pages",
                label: "Show 2 more pages"
            },
            {
                tag: "none",
                hidden: 0
            },
            {
                tag: "negative",
                hidden: -1
            },
        ];
    }

    function test_show_more(data) {
        const list = createTemporaryObject(list_component, test_case, {
            hidden_pages: data.hidden
        }) as PageHitList;
        const button = findChild(list, "show_more");
        compare(button.visible, data.hidden > 0);
        if (!button.visible) {
            compare(list.height, 0, "no rows, no button");
            return;
        }
        compare(list.height, 30, "an empty page list is the button alone");
        compare(findChild(button, "label").text, data.text);
        compare(UiTestSupport.accessible(button).name, data.label);
        mouseClick(button);
        mouseClick(button);
        compare(names(), ["expand_card", "expand_card"]);
        compare(calls[1].args, [9]);
        verify(UiTestSupport.press(button));
        compare(calls.length, 3);
    }

    Component {
        id: signal_spy

        SignalSpy {
        }
    }
}
