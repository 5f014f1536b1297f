import QtQuick
import QtQuick.Controls as QQC
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// Every menu of the window follows one rule: while the pointer rests on an
// entry that cannot be chosen, no entry is highlighted, so nothing looks as
// if a click there would choose it.
TestCase {
    id: test_case

    property Main window: null

    function reset_api() {
        const api = AppWindowApi;
        api.compare_mode = false;
        api.maximize_viewer = false;
        api.active_side = 0;
        api.has_results = false;
        api.preview_visible = false;
        for (const side of [api.left_side, api.right_side]) {
            side.title = "";
            side.open = false;
            side.has_selection = false;
            side.selected_count = 0;
            side.page_width = 0;
            side.page_height = 0;
        }
        UiTestSupport.set_api_rows(api, "result_cards", []);
        UiTestSupport.set_api_rows(api, "pin_rows", []);
    }

    function open_side(side) {
        side.title = "Relay module manual";
        side.page = 2;
        side.page_count = 9;
        side.page_width = 600;
        side.page_height = 800;
        side.open = true;
    }

    function init() {
        UiTestSupport.set_hover_effects(true);
        reset_api();
        const api = AppWindowApi;
        open_side(api.left_side);
        open_side(api.right_side);
        // Three words selected on the left page.
        api.left_side.selected_count = 3;
        api.left_side.has_selection = true;
        UiTestSupport.set_api_rows(api, "result_cards", [{
                    title: "Relay module manual.pdf",
                    subtitle: "Home",
                    file_id: 1,
                    page_count: 9,
                    pages: [{ page: 2, path: "/d/Relay module manual.pdf", styled: "relay" }]
                }]);
        api.has_results = true;
        UiTestSupport.set_api_rows(api, "pin_rows", [{ path: "/d/Relay module manual.pdf", label: "Relay module manual", page: 2 }]);
        api.preview_visible = true;
        api.compare_mode = true;
        window = createTemporaryObject(main_component, test_case);
        window.width = 980;
        window.height = 700;
        // The results at their narrowest: sides narrow enough that the
        // toolbar's buttons and the zoom choices fold into menus.
        window.split_ratio = 0.1;
        window.show();
        window.requestActivate();
        tryVerify(() => window.active, 5000);
        window.contentItem.update();
        waitForRendering(window.contentItem);
    }

    function cleanup() {
        window = null;
        reset_api();
        UiTestSupport.set_hover_effects(false);
    }

    function view(): CompareView {
        return findChild(window.contentItem, "slot_20").item as CompareView;
    }

    // The first item under `item` (itself too) that is a `type`.
    function first_of(item, type) {
        if (item instanceof type)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = first_of(item.children[i], type);
            if (found !== null)
                return found;
        }
        return null;
    }

    function right_click(item) {
        verify(item !== null);
        mouseClick(item, item.width / 2, item.height / 2, Qt.RightButton);
    }

    // Opens a menu as a user does; returns it open.
    function open_menu(name: string): QQC.Menu {
        let menu = null;
        if (name === "page") {
            const pane = view().pane;
            const area = findChild(pane, "page_menu_area");
            mouseClick(area, 60, 60, Qt.RightButton);
            menu = pane.page_menu;
        } else if (name === "more actions") {
            const toolbar = view().right_pane.toolbar_slot.item;
            const button = findChild(toolbar, "overflow_button");
            verify(button !== null, "the side is narrow enough for the menu");
            mouseClick(button);
            menu = toolbar.overflow_menu;
        } else if (name === "zoom") {
            const button = findChild(view().right_pane.page_navigator_slot.item, "zoom_menu_button");
            verify(button !== null, "the side is narrow enough for the menu");
            mouseClick(button);
            menu = button.menu;
        } else if (name === "pin") {
            const pin = first_of(findChild(view(), "pins_strip").item, PinRow);
            right_click(pin);
            menu = pin.menu;
        } else if (name === "card") {
            const card = first_of(window.contentItem, ResultCard);
            right_click(findChild(card, "header_pointer"));
            menu = card.menu;
        } else if (name === "page row") {
            const row = first_of(window.contentItem, PageHitRow);
            right_click(row);
            menu = row.menu;
        }
        verify(menu !== null, name);
        tryCompare(menu, "opened", true);
        return menu as QQC.Menu;
    }

    function entry_named(menu: QQC.Menu, text: string): QQC.MenuItem {
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i).text === text)
                return menu.itemAt(i) as QQC.MenuItem;
        }
        fail("no entry " + text);
        return null;
    }

    function highlighted(menu: QQC.Menu) {
        const on = [];
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i).highlighted)
                on.push(menu.itemAt(i).text);
        }
        return on;
    }

    function rest_on(entry: Item) {
        mouseMove(entry, entry.width / 2 + 3, entry.height / 2);
        mouseMove(entry, entry.width / 2, entry.height / 2);
    }

    // `enabled` and `disabled` name an entry that can be chosen and one
    // that cannot; `disable` says what turns the second one off: the
    // window's own state (the page menu over a word selection; the page
    // of the "More actions" side closing while its menu is open), or for a
    // menu whose entries can always be chosen, the test itself.
    function test_no_highlight_on_an_entry_that_cannot_be_chosen_data() {
        return [
            { tag: "page menu", menu: "page", enabled: "Copy", disabled: "Copy as table", disable: "state" },
            { tag: "More actions", menu: "more actions", enabled: "Pin page (P)", disabled: "Open in viewer", disable: "page closes" },
            { tag: "zoom choices", menu: "zoom", enabled: "Fit", disabled: "100", disable: "test" },
            { tag: "pin menu", menu: "pin", enabled: "Open on the left", disabled: "Unpin", disable: "test" },
            { tag: "card menu", menu: "card", enabled: "Search in this PDF", disabled: "Show in folder", disable: "test" },
            { tag: "page row menu", menu: "page row", enabled: "Open in viewer", disabled: "Search in this PDF", disable: "test" },
        ];
    }

    function test_no_highlight_on_an_entry_that_cannot_be_chosen(data) {
        const menu = open_menu(data.menu);
        const on = entry_named(menu, data.enabled);
        const off = entry_named(menu, data.disabled);
        if (data.disable === "test")
            off.enabled = false;
        compare(off.enabled, data.disable === "page closes", "before the page closes");
        rest_on(on);
        tryCompare(on, "highlighted", true, 1000, "an entry that can be chosen takes the highlight");
        if (data.disable === "page closes") {
            AppWindowApi.right_side.open = false;
            verify(!off.enabled && !on.enabled, "no page: nothing to choose");
            tryVerify(() => highlighted(menu).length === 0, 1000, "the entry under the pointer gives up the highlight");
        }
        rest_on(off);
        tryVerify(() => highlighted(menu).length === 0, 1000, "highlighted: " + highlighted(menu));
        if (data.disable !== "page closes") {
            rest_on(on);
            tryCompare(on, "highlighted", true, 1000, "and back");
        }
        menu.close();
    }

    Component {
        id: main_component

        Main {
        }
    }

    name: "MainMenus"
    when: windowShown
}
