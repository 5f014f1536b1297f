import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The header's buttons and the tooltips of the top of the window.
TestCase {
    id: test_case

    property Main window: null
    property MainHeader header: null

    // Layouts are placed before the next frame: wait for it.
    function settle() {
        window.contentItem.update();
        waitForRendering(window.contentItem);
    }

    function init() {
        AppWindowApi.theme_choice = 0;
        window = createTemporaryObject(main_component, test_case);
        window.show();
        window.requestActivate();
        tryVerify(() => window.active, 5000);
        header = findChild(window.contentItem, "slot_1").parent.parent.parent;
        verify(header instanceof MainHeader);
        settle();
    }

    function cleanup() {
        Theme.dark = true;
        AppWindowApi.theme_choice = 0;
        window = null;
        header = null;
    }

    SignalSpy {
        id: spy
    }

    function test_a_button_fires_its_callback_data() {
        return [
            { tag: "theme", button: "theme_button", callback: "cycle_theme", icon: Icon.Contrast },
            { tag: "feedback", button: "feedback_button", callback: "open_feedback_page", icon: Icon.Comment },
            { tag: "settings", button: "settings_button", callback: "settings_opened", icon: Icon.Sliders },
        ];
    }

    function test_a_button_fires_its_callback(data) {
        const button = header[data.button];
        compare(button.width, 36);
        compare(button.height, 36);
        compare(button.y, 11);
        compare(button.icon_kind, data.icon);
        compare(button.icon.size, 18);
        spy.clear();
        spy.target = AppWindowApi;
        spy.signalName = data.callback;
        mouseClick(button);
        compare(spy.count, 1);

        // Keyboard: the ring, Space and Return act, other keys do nothing.
        button.key_scope.forceActiveFocus();
        verify(button.keyboard_focus);
        compare(button.border.width, 2);
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Return);
        keyClick(Qt.Key_A);
        compare(spy.count, 3);
    }

    function test_tab_reaches_the_buttons_with_a_ring() {
        header.settings_button.key_scope.forceActiveFocus();
        verify(header.settings_button.keyboard_focus);
        compare(header.settings_button.border.width, 2);
        compare(header.theme_button.border.width, 0);
    }

    function test_pressing_shrinks_only_the_icon() {
        const button = header.feedback_button;
        mousePress(button);
        tryCompare(button.icon, "scale", 0.9, 1000);
        compare(button.scale, 1);
        compare(button.width, 36);
        mouseRelease(button);
        tryCompare(button.icon, "scale", 1, 1000);
    }

    function test_releasing_outside_activates_nothing() {
        const button = header.settings_button;
        spy.clear();
        spy.target = AppWindowApi;
        spy.signalName = "settings_opened";
        mousePress(button, 18, 18);
        tryCompare(button.icon, "scale", 0.9, 1000);
        mouseMove(button, 18, 80);
        mouseRelease(button, 18, 80);
        tryCompare(button.icon, "scale", 1, 1000);
        compare(spy.count, 0);
    }

    function test_the_theme_button_reads_its_label() {
        AppWindowApi.theme_choice = 1;
        compare(UiTestSupport.accessible(header.theme_button).name, "Theme: light");
        compare(findChild(window.contentItem, "slot_1").item.text, "Theme: light");
        // The controller answers a click by setting the next choice.
        AppWindowApi.theme_choice = 2;
        compare(UiTestSupport.accessible(header.theme_button).name, "Theme: dark");
        compare(findChild(window.contentItem, "slot_1").item.text, "Theme: dark");
    }

    // Only the spacer between the name and the buttons follows the width.
    function test_resizing_changes_only_the_spacer() {
        const mark = findChild(header, "header_mark");
        const title = findChild(header, "header_title");
        const before = {
            mark: mark.mapToItem(header, 0, 0),
            title: title.mapToItem(header, 0, 0),
            from_right: header.width - header.theme_button.mapToItem(header, 0, 0).x,
        };
        window.width = window.width + 160;
        settle();
        compare(mark.mapToItem(header, 0, 0), before.mark);
        compare(title.mapToItem(header, 0, 0), before.title);
        fuzzyCompare(header.width - header.theme_button.mapToItem(header, 0, 0).x, before.from_right, 0.5);
        compare(header.theme_button.width, 36);
        compare(mark.size, 30);
    }

    function test_title_and_mark() {
        const title = findChild(header, "header_title");
        compare(title.text, "MarlPdf");
        compare(title.font.family, "Mona Sans Expanded");
        compare(title.font.pixelSize, 18);
        compare(title.font.weight, Font.Bold);
        const read = UiTestSupport.accessible(title);
        compare([read.role, read.name], [Accessible.StaticText, "MarlPdf"]);
        const mark = findChild(header, "header_mark");
        compare(mark.size, 30);
        compare(mark.mapToItem(header, 0, 0), Qt.point(18, 14));
    }

    function test_theme_label_data() {
        return [
            { tag: "auto", choice: 0, label: "Theme: auto" },
            { tag: "light", choice: 1, label: "Theme: light" },
            { tag: "dark", choice: 2, label: "Theme: dark" },
            { tag: "any other", choice: 7, label: "Theme: dark" },
        ];
    }

    function test_theme_label(data) {
        AppWindowApi.theme_choice = data.choice;
        compare(window.theme_label, data.label);
        compare(findChild(window.contentItem, "slot_1").item.text, data.label);
    }

    // The tooltips of the top of the window: a resting pointer opens them
    // 500 ms after its last move, 8 px below it.
    function trigger_of(n: int): TooltipTrigger {
        return findChild(window.contentItem, "slot_" + n).item.trigger;
    }

    function test_a_crossing_pointer_opens_nothing() {
        const button = header.settings_button;
        const trigger = trigger_of(3);
        for (let x = 2; x < 36; x += 4) {
            mouseMove(button, x, 18);
            wait(40);
        }
        mouseMove(window.contentItem, 10, 300);
        wait(600);
        verify(!trigger.shown);
    }

    function test_a_resting_pointer_opens_the_tooltip_below_it() {
        const button = header.settings_button;
        const trigger = trigger_of(3);
        mouseMove(button, 10, 12);
        wait(300);
        verify(!trigger.shown);
        tryVerify(() => trigger.shown, 1000);
        compare(trigger.popup.text, "Settings");
        compare(trigger.popup.y, 12 + 8);
        compare(trigger.popup.x, 10);
        mouseClick(button, 10, 12);
        verify(trigger.shown, "a click leaves it open");
        mouseMove(window.contentItem, 10, 400);
        verify(!trigger.shown, "leaving closes it");
    }

    function test_the_theme_tooltip_follows_the_theme() {
        const trigger = trigger_of(1);
        mouseMove(header.theme_button, 10, 12);
        tryVerify(() => trigger.shown, 1500);
        compare(trigger.popup.text, "Theme: auto");
        AppWindowApi.theme_choice = 7;
        compare(trigger.popup.text, "Theme: dark");
    }

    function test_the_tooltip_stays_inside_the_window() {
        // The settings button sits at the window's right edge when the
        // preview is off.
        AppWindowApi.preview_visible = false;
        tryVerify(() => window.left_column_width === window.width, 1000);
        settle();
        const button = header.settings_button;
        const trigger = trigger_of(3);
        mouseMove(button, 34, 12);
        tryVerify(() => trigger.shown, 1500);
        const popup = trigger.popup;
        const right = popup.parent.mapToItem(window.contentItem, popup.x + popup.width, 0).x;
        verify(right <= window.width, right + " <= " + window.width);
        AppWindowApi.preview_visible = true;
    }

    // A real pointer over a top button reaches the button under its
    // tooltip's slot: the hover fill, the hovered icon colour and the tip.
    function test_a_pointer_over_a_top_button_lights_it_data() {
        const rows = [];
        for (const dark of [true, false]) {
            const theme = dark ? "dark" : "light";
            rows.push({ tag: "theme, " + theme, dark: dark, slot: 1, text: "Theme: auto" });
            rows.push({ tag: "feedback, " + theme, dark: dark, slot: 2, text: "Send feedback" });
            rows.push({ tag: "settings, " + theme, dark: dark, slot: 3, text: "Settings" });
            rows.push({ tag: "refine, " + theme, dark: dark, slot: 8, text: "Refine and filter" });
        }
        return rows;
    }

    function test_a_pointer_over_a_top_button_lights_it(data) {
        Theme.dark = data.dark;
        const slot = findChild(window.contentItem, "slot_" + data.slot);
        const button = slot.parent as IconButton;
        verify(button !== null);
        mouseMove(window.contentItem, 5, window.height - 5);
        verify(!button.hovered);
        mouseMove(button, button.width / 2 - 3, button.height / 2 - 3);
        mouseMove(button, button.width / 2, button.height / 2);
        verify(button.hovered, "the button under the slot is hovered");
        tryVerify(() => Qt.colorEqual(button.color, button.hover_fill), 1000, "the hover fill");
        verify(Qt.colorEqual(button.icon.color, Theme.text), "the hovered icon colour");
        tryVerify(() => slot.item.trigger.shown, 1500);
        compare(slot.item.trigger.popup.text, data.text);
        mouseMove(window.contentItem, 5, window.height - 5);
        verify(!button.hovered);
        verify(!slot.item.trigger.shown);
        tryVerify(() => button.color.a === 0, 1000, "the fill fades out");
        verify(Qt.colorEqual(button.icon.color, Theme.icon));
        Theme.dark = true;
    }

    function test_the_top_tooltips_data() {
        return [
            { tag: "refine", slot: 8, text: "Refine and filter" },
            { tag: "feedback", slot: 2, text: "Send feedback" },
        ];
    }

    function test_the_top_tooltips(data) {
        compare(trigger_of(data.slot).text, data.text);
    }

    Component {
        id: main_component

        Main {
        }
    }

    name: "MainHeader"
}
