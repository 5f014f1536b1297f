import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// Query chips: looks per kind of entry in both themes, the width cap with
// elision, removal by pointer, keys and the accessible press, and the row's
// wiring to toggle_query_term.
TestCase {
    id: test_case

    property var removed: []

    Component {
        id: chip_component

        QueryChip {
            index: 0
            label: "Phrase"
            text: "“relay coil”"
            is_hint: false
        }
    }

    Component {
        id: row_component

        QueryChipRow {
            width: 300
        }
    }

    function chip(props: var): QueryChip {
        const item = createTemporaryObject(chip_component, test_case, props);
        item.remove.connect(index => removed.push(index));
        waitForRendering(item);
        return item;
    }

    function init() {
        removed = [];
        UiTestSupport.set_api_rows(AppWindowApi, "query_chips", []);
    }

    function cleanup() {
        Theme.dark = true;
    }

    // The cross shows its hover fill under the pointer and its tip once the
    // pointer rests: the tip's watcher must not take the hover from the
    // button's pointer area.
    function test_cross_takes_the_hover_and_shows_its_tip() {
        const item = chip({});
        const cross = findChild(item, "remove_button");
        const tip = cross.tooltip_trigger;
        verify(!cross.hovered);
        mouseMove(cross, cross.width / 2, cross.height / 2);
        tryVerify(() => cross.hovered);
        tryVerify(() => tip.shown, 3000, "the tip shows");
        compare(tip.text, item.remove_label);
        mouseMove(item, 4, item.height / 2);
        tryVerify(() => !cross.hovered);
        tryVerify(() => !tip.shown, 3000, "leaving the cross hides the tip");
    }

    function test_looks_data() {
        const rows = [];
        const entries = [
            { tag: "phrase", label: "Phrase", text: "“relay coil”", is_hint: false },
            { tag: "without", label: "Without", text: "motor", is_hint: false },
            { tag: "range", label: "At least", text: "3.3 V", is_hint: false },
            { tag: "also", label: "Also", text: "pulse width modulation", is_hint: false },
            { tag: "looks for", label: "Looks for", text: "charts", is_hint: false },
            { tag: "hint", label: "", text: "Add a unit to 50", is_hint: true },
        ];
        for (const dark of [true, false])
            for (const e of entries)
                rows.push(Object.assign({}, e, { tag: e.tag + (dark ? " dark" : " light"), dark: dark }));
        return rows;
    }

    function test_looks(data) {
        Theme.dark = data.dark;
        const c = chip({ label: data.label, text: data.text, is_hint: data.is_hint });
        compare(c.height, 24);
        compare(c.radius, 8);
        if (data.is_hint) {
            compare(c.border.width, 0);
            compare(c.color.a, 0);
            compare(c.term_text.mapToItem(c, 0, 0).x, 2);
            compare(c.label_text, null);
            compare(c.term_text.font.weight, Font.Normal);
            verify(Qt.colorEqual(c.term_text.color, data.dark ? "#7c9591" : "#57706d"));
        } else {
            compare(c.border.width, 1);
            verify(Qt.colorEqual(c.color, data.dark ? "#172427" : "#ffffff"));
            verify(Qt.colorEqual(c.border.color, data.dark ? "#2d4447" : "#c0cecb"));
            verify(c.label_text !== null);
            compare(c.label_text.text, data.label);
            compare(c.label_text.font.weight, Font.Medium);
            compare(c.label_text.font.pixelSize, 12);
            verify(Qt.colorEqual(c.label_text.color, data.dark ? "#7c9591" : "#57706d"));
            compare(c.label_text.mapToItem(c, 0, 0).x, 8);
            compare(c.term_text.font.weight, Font.DemiBold);
            verify(Qt.colorEqual(c.term_text.color, data.dark ? "#e6eeec" : "#0e1e1d"));
        }
        compare(c.term_text.font.pixelSize, 12);
        // Every chip has its cross, 18 px at y 3, 3 px from the right edge.
        const button = c.remove_button;
        compare(button.width, 18);
        compare(button.height, 18);
        compare(button.mapToItem(c, 0, 0).y, 3);
        fuzzyCompare(button.mapToItem(c, 0, 0).x, c.width - 3 - 18, 1);
        compare(button.radius, 5.04);
        compare(button.icon.size, 12);
        compare(button.icon.kind, Icon.Close);
        compare(c.remove_label, "Remove " + data.text);
        fuzzyCompare(c.width, c.preferred_width, 1);
        verify(!c.term_text.truncated, "a chip with room shows its whole text");
    }

    // Chips side by side in a row with room to spare show their whole text:
    // the term gets its full width whatever the label's width.
    function test_row_with_room_elides_nothing() {
        const row = createTemporaryObject(row_component, test_case, { width: 2000 });
        const entries = [
            { key: "", label: "Phrase", text: "“relay coil”", is_hint: false },
            { key: "", label: "Without", text: "motor", is_hint: false },
            { key: "", label: "At least", text: "3.3 V", is_hint: false },
            { key: "also:PWM", label: "Also", text: "pulse width modulation", is_hint: false },
            { key: "facet:chart", label: "Looks for", text: "charts", is_hint: false },
            { key: "", label: "", text: "Add a unit to 50", is_hint: true },
        ];
        UiTestSupport.set_api_rows(AppWindowApi, "query_chips", entries);
        waitForRendering(row);
        for (let i = 0; i < entries.length; ++i) {
            const c = row.chips.children[i];
            verify(!c.term_text.truncated, entries[i].text + " is shown whole");
            fuzzyCompare(c.term_text.width, c.term_text.implicitWidth, 1);
            if (c.label_text)
                verify(!c.label_text.truncated);
        }
    }

    function test_long_text_is_capped_and_elided() {
        const text = "a very long phrase that does not fit into the narrow results pane at all";
        const c = chip({ text: text, max_width: 160 });
        compare(c.width, 160);
        verify(c.term_text.truncated);
        compare(c.remove_button.width, 18);
        const info = UiTestSupport.accessible(c.remove_button);
        compare(info.name, "Remove " + text);
    }

    function test_removal_data() {
        return [
            { tag: "click", how: "click", fired: 1 },
            { tag: "space", how: "key", key: Qt.Key_Space, fired: 1 },
            { tag: "return", how: "key", key: Qt.Key_Return, fired: 1 },
            { tag: "enter", how: "key", key: Qt.Key_Enter, fired: 1 },
            { tag: "other key passes", how: "key", key: Qt.Key_A, fired: 0 },
            { tag: "accessible press", how: "press", fired: 1 },
        ];
    }

    function test_removal(data) {
        const c = chip({ index: 3 });
        const button = c.remove_button;
        if (data.how === "click") {
            mouseClick(button);
        } else if (data.how === "key") {
            button.key_scope.forceActiveFocus(Qt.TabFocusReason);
            compare(button.border.width, 2, "the focused cross shows its ring");
            verify(Qt.colorEqual(button.border.color, Theme.accent));
            keyClick(data.key);
        } else {
            verify(UiTestSupport.press(button));
        }
        compare(removed.length, data.fired);
        if (data.fired)
            compare(removed[0], 3);
    }

    function test_press_scales_the_cross() {
        const c = chip({});
        const button = c.remove_button;
        verify(Qt.colorEqual(button.icon.color, Theme.icon));
        mousePress(button, 9, 9);
        tryCompare(button.icon, "scale", 0.9);
        mouseRelease(button, 9, 9);
        tryCompare(button.icon, "scale", 1);
    }

    function test_row_emits_current_index() {
        const spy_calls = [];
        const handler = index => spy_calls.push(index);
        AppWindowApi.toggle_query_term.connect(handler);
        const row = createTemporaryObject(row_component, test_case);
        UiTestSupport.set_api_rows(AppWindowApi, "query_chips", [
            { key: "", label: "Phrase", text: "“a”", is_hint: false },
            { key: "", label: "Without", text: "b", is_hint: false },
            { key: "", label: "", text: "hint", is_hint: true },
        ]);
        waitForRendering(row);
        compare(row.chips.children.length - 1, 3);
        mouseClick(row.chips.children[2].remove_button);
        // A row before it is taken away: the chip's index follows.
        UiTestSupport.set_api_rows(AppWindowApi, "query_chips", [
            { key: "", label: "Without", text: "b", is_hint: false },
            { key: "", label: "", text: "hint", is_hint: true },
        ]);
        waitForRendering(row);
        mouseClick(row.chips.children[1].remove_button);
        AppWindowApi.toggle_query_term.disconnect(handler);
        compare(spy_calls, [2, 1]);
    }

    function test_row_caps_chips_and_never_wraps() {
        const row = createTemporaryObject(row_component, test_case);
        const chips = [{ key: "", label: "Phrase", text: "x".repeat(200), is_hint: false }];
        for (let i = 0; i < 8; ++i)
            chips.push({ key: "", label: "Without", text: "word" + i, is_hint: false });
        UiTestSupport.set_api_rows(AppWindowApi, "query_chips", chips);
        waitForRendering(row);
        const first = row.chips.children[0];
        compare(first.width, 300);
        verify(first.term_text.truncated);
        const last = row.chips.children[8];
        compare(last.y, first.y);
        verify(last.x > row.width);
    }

    name: "QueryChip"
    width: 400
    height: 200
    visible: true
    when: windowShown
}
