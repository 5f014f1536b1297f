import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The overlays that block the window (the settings page, the first-run card
// and the dialogs) over a window with results and a page open: no pointer
// event reaches what lies beneath them, the keyboard stays inside them, and
// a press on the settings card's empty part gives the card the focus.
TestCase {
    id: test_case

    property Main window: null
    property var closes: []

    function record_close() {
        closes.push("close_settings");
    }

    function cards(count) {
        const rows = [];
        for (let i = 1; i <= count; ++i)
            rows.push({ title: `File ${i}.pdf`, subtitle: "Home", file_id: i, page_count: 1, pages: [{ page: 3, path: `/d/File ${i}.pdf`, styled: "pump" }] });
        return rows;
    }

    function reset_api() {
        const api = AppWindowApi;
        api.settings_open = false;
        api.onboarding_visible = false;
        api.ocr_consent_visible = false;
        api.compare_mode = false;
        api.maximize_viewer = false;
        api.has_results = false;
        api.indexed_file_count = 0;
        api.left_side.open = false;
        api.left_side.page_width = 0;
        api.left_side.page_height = 0;
        api.left_side.fit = true;
        UiTestSupport.set_api_rows(api, "result_cards", []);
        UiTestSupport.set_api_rows(api, "indexed_folder_rows", []);
        UiTestSupport.set_api_rows(api, "skipped_folder_rows", []);
    }

    function init() {
        reset_api();
        closes = [];
        AppWindowApi.close_settings.connect(record_close);
        window = createTemporaryObject(main_component, test_case);
        window.width = 1400;
        window.height = 900;
        window.show();
        window.requestActivate();
        tryVerify(() => window.active, 5000);
        const api = AppWindowApi;
        api.indexed_file_count = 20;
        UiTestSupport.set_api_rows(api, "result_cards", cards(20));
        api.has_results = true;
        const side = api.left_side;
        side.title = "File 1.pdf";
        side.page = 3;
        side.page_count = 9;
        side.page_width = 600;
        side.page_height = 800;
        side.open = true;
        UiTestSupport.set_api_rows(api, "indexed_folder_rows", ["/home/ada/Papers", "/home/ada/Datasheets"]);
        UiTestSupport.set_api_rows(api, "skipped_folder_rows", ["/home/ada/Papers/old"]);
        settle();
    }

    function cleanup() {
        AppWindowApi.close_settings.disconnect(record_close);
        mouseMove(window.contentItem, 2, 2);
        window = null;
        reset_api();
    }

    function settle() {
        window.contentItem.update();
        waitForRendering(window.contentItem);
    }

    // The overlay as the window shows it, once it has come in.
    function open_overlay(name: string): Item {
        const api = AppWindowApi;
        const slot = { "settings": "slot_24", "first-run card": "slot_23", "dialog": "slot_25" }[name];
        if (name === "settings")
            api.settings_open = true;
        else if (name === "first-run card")
            api.onboarding_visible = true;
        else
            api.ocr_consent_visible = true;
        const loader = findChild(window.contentItem, slot);
        tryVerify(() => loader.item !== null, 3000, name);
        wait(400);
        settle();
        return loader.item;
    }

    function pane(): ViewerPane {
        return (findChild(window.contentItem, "slot_20").item as CompareView).pane;
    }

    function first_card(): ResultCard {
        const list = findChild(window.contentItem, "slot_12").item as ResultsScrollList;
        verify(list !== null);
        const found = list.itemAtIndex(0) as ResultCard;
        verify(found !== null, "a result card");
        return found;
    }

    function test_nothing_beneath_takes_the_pointer_data() {
        const rows = [];
        for (const overlay of ["settings", "first-run card", "dialog"]) {
            rows.push({ tag: overlay + ": right click on a result card", overlay: overlay, action: "right click" });
            rows.push({ tag: overlay + ": Ctrl+wheel over the page", overlay: overlay, action: "zoom" });
            rows.push({ tag: overlay + ": wheel over the results", overlay: overlay, action: "scroll" });
            rows.push({ tag: overlay + ": pointer on a header button", overlay: overlay, action: "hover header" });
            rows.push({ tag: overlay + ": pointer on a toolbar button", overlay: overlay, action: "hover toolbar" });
        }
        return rows;
    }

    function test_nothing_beneath_takes_the_pointer(data) {
        const card = first_card();
        const list = findChild(window.contentItem, "slot_12").item as ResultsScrollList;
        const header = findChild(window.contentItem, "slot_3").parent as IconButton;
        const pin = findChild(pane().toolbar_slot.item, "pin_button");
        const zoom = pane().effective_zoom;
        const scrolled = list.contentY;
        const overlay = open_overlay(data.overlay);
        const at = item => item.mapToItem(window.contentItem, 12, 12);
        // Each place is beside the overlay's card, on its dimmed backdrop.
        const place = {
            "right click": at(card),
            "zoom": Qt.point(window.width - 30, window.height / 2),
            "scroll": Qt.point(30, window.height / 2),
            "hover header": at(header),
            "hover toolbar": at(pin),
        }[data.action];
        const card_item = overlay.card;
        const inside = card_item.mapToItem(window.contentItem, 0, 0);
        verify(place.x < inside.x || place.x > inside.x + card_item.width || place.y < inside.y || place.y > inside.y + card_item.height, "beside the card");
        if (data.action === "right click") {
            mouseClick(window.contentItem, place.x, place.y, Qt.RightButton);
            wait(100);
            verify(card.menu === null, "no card menu");
        } else if (data.action === "zoom") {
            for (let i = 0; i < 3; ++i)
                mouseWheel(window.contentItem, place.x, place.y, 0, 120, Qt.NoButton, Qt.ControlModifier);
            compare(pane().effective_zoom, zoom, "the page keeps its zoom");
        } else if (data.action === "scroll") {
            for (let i = 0; i < 3; ++i)
                mouseWheel(window.contentItem, place.x, place.y, 0, -120);
            wait(300);
            compare(list.contentY, scrolled, "the results stay");
        } else {
            const button = data.action === "hover header" ? header : pin;
            mouseMove(window.contentItem, place.x - 2, place.y - 2);
            mouseMove(window.contentItem, place.x, place.y);
            wait(700);
            verify(!button.hovered, "no hover beneath");
            const trigger = data.action === "hover header" ? findChild(window.contentItem, "slot_3").item.trigger : pin.tip;
            verify(!trigger.shown, "no tip beneath");
        }
        if (data.overlay === "settings")
            compare(closes, [], "only a left click beside the card closes the page");
    }

    // The wheel over the settings card scrolls the card's sections, and
    // only them.
    function test_the_wheel_scrolls_the_settings_card() {
        const page = open_overlay("settings") as SettingsPage;
        const flick = findChild(page, "scroll_view").contentItem as Flickable;
        const list = findChild(window.contentItem, "slot_12").item as ResultsScrollList;
        const scrolled = list.contentY;
        compare(flick.contentY, 0);
        for (let i = 0; i < 3; ++i)
            mouseWheel(page.card, 300, 300, 0, -120);
        tryVerify(() => flick.contentY > 0, 2000, "the sections scroll");
        compare(list.contentY, scrolled);
    }

    // After Tab reached a control, a press on an empty part of the settings
    // card takes the focus back to the card: the control's ring goes, and
    // Escape closes the page.
    function test_a_press_on_the_settings_card_takes_the_focus_data() {
        return [
            { tag: "header", x: 300, y: 30 },
            { tag: "card margin", x: 8, y: 300 },
            { tag: "between sections", x: 300, y: 62 + 34 },
        ];
    }

    function test_a_press_on_the_settings_card_takes_the_focus(data) {
        const page = open_overlay("settings") as SettingsPage;
        verify(page.card_scope.activeFocus);
        for (let i = 0; i < 3; ++i)
            keyClick(Qt.Key_Tab);
        const control = window.activeFocusItem;
        verify(control !== page.card_scope && page.card_scope.activeFocus, "a control inside the card has the focus");
        mouseClick(page.card, data.x, data.y);
        verify(window.activeFocusItem === page.card_scope, "the card's scope has the focus: " + window.activeFocusItem);
        verify(!control.activeFocus);
        compare(closes, []);
        keyClick(Qt.Key_Escape);
        compare(closes, ["close_settings"]);
    }

    // Tab goes round the overlay's controls and never reaches the window
    // beneath; Shift+Tab goes round the same controls the other way. On the
    // settings page Escape then still closes it.
    function test_tab_stays_in_the_overlay_data() {
        return [{ tag: "settings", overlay: "settings" }, { tag: "first-run card", overlay: "first-run card" }, { tag: "dialog", overlay: "dialog" }];
    }

    function test_tab_stays_in_the_overlay(data) {
        const overlay = open_overlay(data.overlay);
        const inside = item => {
            for (let at = item; at !== null; at = at.parent) {
                if (at === overlay)
                    return true;
            }
            return false;
        };
        // One round of each key from the first control Tab reaches.
        const round = (key, modifiers) => {
            const seen = [];
            for (let i = 0; i < 60; ++i) {
                keyClick(key, modifiers);
                const focused = window.activeFocusItem;
                verify(focused !== null && inside(focused), "press " + (i + 1) + ": the focus is in the overlay, not on " + focused);
                if (seen.length > 0 && focused === seen[0])
                    return seen;
                verify(seen.indexOf(focused) < 0, "press " + (i + 1) + ": " + focused + " again before the round ends");
                seen.push(focused);
            }
            fail("the focus never comes round");
        };
        const forward = round(Qt.Key_Tab, Qt.NoModifier);
        verify(forward.length >= 2, "the focus moves: " + forward.length);
        // From the first control, Shift+Tab reaches the last, and so on back.
        const backward = round(Qt.Key_Backtab, Qt.ShiftModifier);
        compare(backward.length, forward.length, "as many stops both ways");
        for (let i = 0; i < forward.length; ++i)
            verify(backward[i] === forward[forward.length - 1 - i], "stop " + i + " back: " + backward[i] + ", not " + forward[forward.length - 1 - i]);
        if (data.overlay === "settings") {
            const page = overlay as SettingsPage;
            page.focus_card();
            keyClick(Qt.Key_Escape);
            compare(closes, ["close_settings"]);
        }
    }

    Component {
        id: main_component

        Main {
        }
    }

    name: "MainOverlays"
    when: windowShown
}
