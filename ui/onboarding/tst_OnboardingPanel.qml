import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The first-run card: its size and place in windows of several sizes, the
// entrance, the optional search-by-meaning card, the choices it writes (and
// that nothing reaches the controller before "Start indexing"), the rows
// rebuilt from a new list, the footer buttons and the backdrop.
TestCase {
    id: test_case

    property int under_presses: 0
    property var calls: []

    when: windowShown
    visible: true
    width: 1000
    height: 800

    MouseArea {
        anchors.fill: parent
        onPressed: test_case.under_presses += 1
    }

    Component {
        id: panel_component

        OnboardingPanel {
        }
    }

    function on_add() {
        calls.push("add_folder");
    }
    function on_start() {
        calls.push("start_indexing");
    }
    function on_toggle(index: int, ticked: bool) {
        calls.push("toggle " + index + " " + ticked);
    }

    function init() {
        under_presses = 0;
        calls = [];
        AppWindowApi.add_folder.connect(on_add);
        AppWindowApi.start_indexing.connect(on_start);
        AppWindowApi.toggle_candidate_folder.connect(on_toggle);
        UiTestSupport.set_api_rows(AppWindowApi, "candidate_folder_rows", [
            { label: "Documents", path: "/home/marl/Documents", checked: true },
            { label: "Downloads", path: "/home/marl/Downloads", checked: true },
            { label: "Drive (/mnt/data)", path: "/mnt/data", checked: false }]);
    }

    function cleanup() {
        AppWindowApi.add_folder.disconnect(on_add);
        AppWindowApi.start_indexing.disconnect(on_start);
        AppWindowApi.toggle_candidate_folder.disconnect(on_toggle);
        UiTestSupport.set_api_rows(AppWindowApi, "candidate_folder_rows", []);
        AppWindowApi.semantic_search_available = false;
        AppWindowApi.onboarding_search_by_meaning = true;
        AppWindowApi.check_updates = true;
        AppWindowApi.search_profile = 0;
        Theme.dark = true;
    }

    function make(w: real, h: real): OnboardingPanel {
        const panel = createTemporaryObject(panel_component, test_case, { width: w, height: h });
        panel.entered = true;
        waitForRendering(panel);
        return panel;
    }

    function test_card_placement_data() {
        return [
            { tag: "tall window", w: 1000, h: 800, card: 640 },
            { tag: "688 px", w: 1000, h: 688, card: 640 },
            { tag: "500 px", w: 1000, h: 500, card: 452 },
            { tag: "narrow", w: 480, h: 700, card: 640 },
        ];
    }

    function test_card_placement(data) {
        const panel = make(data.w, data.h);
        compare(panel.card.width, 600);
        compare(panel.card.height, data.card);
        compare(panel.card.x, (data.w - 600) / 2, "centred, past both edges of a narrow window");
        tryCompare(panel.card, "y", (data.h - data.card) / 2, 1000);
        tryCompare(panel.card, "opacity", 1, 1000);
        compare(panel.column.width, 544);
        verify(findChild(panel, "folder_box").height >= 50);
    }

    function test_entrance() {
        const panel = createTemporaryObject(panel_component, test_case, { width: 1000, height: 800 });
        compare(panel.card.opacity, 0);
        compare(panel.card.y, 80 + 10, "10 px low until entered");
        panel.entered = true;
        tryCompare(panel.card, "y", 80, 1000);
        tryCompare(panel.card, "opacity", 1, 1000);
    }

    function test_short_card_keeps_the_list_at_its_minimum() {
        const panel = make(1000, 300);
        const box = findChild(panel, "folder_box");
        compare(box.height, 50);
        const footer = findChild(panel, "footer");
        verify(footer.y + footer.height > panel.column.height, "the lower cells run past the card");
    }

    function test_semantic_card_takes_its_gap() {
        const panel = make(1000, 800);
        const box = findChild(panel, "folder_box");
        const semantic = findChild(panel, "semantic_card");
        const profile = findChild(panel, "profile_row");
        verify(semantic.item === null);
        compare(profile.y, box.y + box.height + 14);
        const without = box.height;
        AppWindowApi.semantic_search_available = true;
        waitForRendering(panel);
        verify(semantic.item !== null);
        compare(box.height, without - semantic.item.height - 14);
        compare(semantic.y, box.y + box.height + 14);
        compare(profile.y, semantic.y + semantic.height + 14);
    }

    // Under the question a hint without text: a screen reader finds an
    // empty text there, and the question stays in the middle of its row.
    function test_the_profile_hint_is_an_empty_text() {
        const panel = make(1000, 800);
        const row = findChild(panel, "profile_row");
        const hint = findChild(row, "profile_hint");
        verify(hint !== null);
        const read = UiTestSupport.accessible(hint);
        compare([read.role, read.name], [Accessible.StaticText, ""]);
        const question = hint.parent.children[0];
        compare(question.text, "What do you search most?");
        fuzzyCompare(question.mapToItem(row, 0, 0).y + question.height / 2, row.height / 2, 0.5);
    }

    function test_choices_are_written_without_calls() {
        AppWindowApi.semantic_search_available = true;
        AppWindowApi.check_updates = false;
        const panel = make(1000, 800);
        const meaning = findChild(panel, "semantic_card").item as OnboardingSwitchRow;
        verify(meaning.checked, "search by meaning starts on");
        mouseClick(meaning.switch_control);
        compare(AppWindowApi.onboarding_search_by_meaning, false);
        compare(AppWindowApi.semantic_enabled, false, "only the card's own choice");
        verify(!panel.update_row.checked, "the stored update choice");
        mouseClick(panel.update_row.switch_control);
        compare(AppWindowApi.check_updates, true);
        const control = panel.profile_control;
        // 148 px segments unless the chosen text needs more, about 8 px each side.
        verify(control.item_width >= 148);
        compare(control.width, 2 * control.item_width + 2 + 6);
        compare(control.height, 36);
        for (const index of [0, 1]) {
            AppWindowApi.search_profile = index;
            const segment = findChild(control, "segment_" + index);
            const label = findChild(segment, "label");
            verify(label.x >= 6 && label.x + label.width <= segment.width - 6, "the chosen text clears its pill: " + label.x);
        }
        AppWindowApi.search_profile = 0;
        mouseClick(control, 200, 18);
        compare(AppWindowApi.search_profile, 1);
        mouseClick(control, 80, 18);
        compare(AppWindowApi.search_profile, 0);
        compare(calls, [], "nothing reaches the controller");
    }

    // More folders than the list's box shows: its scroll bar is drawn at
    // rest, without any scrolling, at the window's usual size and at its
    // smallest, with the search-by-meaning card and a three-line update
    // note taking their room; with every row in view there is no bar.
    function test_more_folders_than_fit_show_the_bar_data() {
        return [
            { tag: "three folders, usual window", h: 800, rows: 3, bar: true },
            { tag: "three folders, smallest window", h: 640, rows: 3, bar: true },
            { tag: "one folder", h: 800, rows: 1, bar: false },
        ];
    }

    function test_more_folders_than_fit_show_the_bar(data) {
        AppWindowApi.semantic_search_available = true;
        AppWindowApi.update_host_name = "updates.marlpdf.app";
        UiTestSupport.set_api_rows(AppWindowApi, "candidate_folder_rows", [
            { label: "Documents", path: "/home/marl/Documents", checked: true },
            { label: "Downloads", path: "/home/marl/Downloads", checked: true },
            { label: "Desktop", path: "/home/marl/Desktop", checked: true }].slice(0, data.rows));
        const panel = make(1240, data.h);
        const box = findChild(panel, "folder_box");
        const bar = panel.folder_bar;
        const drawn = bar.visible && bar.contentItem.opacity > 0;
        AppWindowApi.update_host_name = "";
        compare(panel.folder_rows.height > box.height, data.bar, "more rows than the box shows");
        compare(drawn, data.bar, "the bar drawn at rest");
        if (data.bar)
            verify(bar.size < 1 && bar.x + bar.width <= box.width, "the bar inside the box");
    }

    // Tab through the card at the window's usual and smallest sizes, with the
    // search-by-meaning card and the update note taking their room: each
    // folder row scrolls into the list's box when its switch takes the
    // focus, whole where the box has room for it.
    function test_tab_scrolls_a_folder_row_into_view_data() {
        return [
            { tag: "usual window", h: 800 },
            { tag: "smallest window", h: 640 },
        ];
    }

    function test_tab_scrolls_a_folder_row_into_view(data) {
        AppWindowApi.semantic_search_available = true;
        AppWindowApi.update_host_name = "updates.marlpdf.app";
        UiTestSupport.set_api_rows(AppWindowApi, "candidate_folder_rows", [
            { label: "Documents", path: "/home/marl/Documents", checked: true },
            { label: "Downloads", path: "/home/marl/Downloads", checked: true },
            { label: "Desktop", path: "/home/marl/Desktop", checked: true }]);
        const panel = make(1240, data.h);
        const flick = findChild(panel, "folder_list").contentItem;
        const rows = Array.from(panel.folder_rows.children).filter(c => c instanceof CandidateFolderRow);
        compare(rows.length, 3);
        verify(panel.folder_rows.height > flick.height, "more rows than the box shows");
        const last = rows[2].switch_control.key_scope;
        rows[0].switch_control.key_scope.forceActiveFocus(Qt.TabFocusReason);
        for (let step = 0; step < 5 && !last.activeFocus; ++step)
            keyClick(Qt.Key_Tab);
        verify(last.activeFocus, "Tab reaches the last folder");
        waitForRendering(panel);
        // The switch is in view, and its row from the top, whole where the
        // box is tall enough for it.
        const in_view = (item, whole) => {
            const r = item.mapToItem(flick.contentItem, 0, 0, item.width, item.height);
            const bottom = whole || r.height <= flick.height ? r.y + r.height : r.y;
            return r.y >= flick.contentY - 0.5 && bottom <= flick.contentY + flick.height + 0.5;
        };
        verify(in_view(last, true), "the last folder's switch in view from " + flick.contentY);
        verify(in_view(rows[2], false), "the last folder's row in view from " + flick.contentY);
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
        verify(rows[0].switch_control.key_scope.activeFocus, "Shift+Tab goes back to the first");
        waitForRendering(panel);
        compare(flick.contentY, 0, "and the list back to its top");
        AppWindowApi.update_host_name = "";
    }

    function test_update_note_names_the_host() {
        AppWindowApi.update_host_name = "updates.example.org";
        const panel = make(1000, 800);
        verify(panel.update_row.note.startsWith("Asks updates.example.org for the latest version number"));
        AppWindowApi.update_host_name = "";
    }

    function test_rows_follow_the_list() {
        const panel = make(1000, 800);
        const rows = () => Array.from(panel.folder_rows.children).filter(c => c instanceof CandidateFolderRow);
        compare(rows().length, 3);
        const first = rows()[2];
        compare(first.index, 2);
        mouseClick(first.switch_control);
        compare(calls, ["toggle 2 true"]);
        first.switch_control.key_scope.forceActiveFocus(Qt.TabFocusReason);
        // The controller answers with a new list: every row is rebuilt.
        UiTestSupport.set_api_rows(AppWindowApi, "candidate_folder_rows", [
            { label: "Documents", path: "/home/marl/Documents", checked: true },
            { label: "Downloads", path: "/home/marl/Downloads", checked: true },
            { label: "Drive (/mnt/data)", path: "/mnt/data", checked: true }]);
        const rebuilt = rows()[2];
        verify(rebuilt !== first);
        verify(rebuilt.switch_control.checked);
        verify(!rebuilt.switch_control.focused, "the rebuilt switch has no focus");
        keyClick(Qt.Key_Space);
        compare(calls, ["toggle 2 true"], "a second Space does nothing");
    }

    function test_buttons_data() {
        return [
            { tag: "add folder", button: "add_button", call: "add_folder", height: 34 },
            { tag: "start indexing", button: "start_button", call: "start_indexing", height: 38 },
        ];
    }

    function test_buttons(data) {
        const panel = make(1000, 800);
        const button = panel[data.button] as ActionButton;
        compare(button.height, data.height);
        compare(button.y, 0, "at the top of the footer row");
        mouseClick(button);
        compare(calls, [data.call]);
        verify(!button.focused, "a click never shows the focus border");
        findChild(button, "key_scope").forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Return);
        keyClick(Qt.Key_Escape);
        keyClick(Qt.Key_A);
        verify(UiTestSupport.press(findChild(button, "face")));
        compare(calls, [data.call, data.call, data.call, data.call]);
    }

    function test_footer_looks_data() {
        return [
            { tag: "dark", dark: true, add: "#172427", add_border: "#2d4447", start: "#8fe3d1", icon: "#a7bab6" },
            { tag: "light", dark: false, add: "#ffffff", add_border: "#c0cecb", start: "#0d7566", icon: "#3b5351" },
        ];
    }

    function test_footer_looks(data) {
        Theme.dark = data.dark;
        const panel = make(1000, 800);
        const add = findChild(panel.add_button, "face");
        tryVerify(() => Qt.colorEqual(add.color, data.add), 1000);
        verify(Qt.colorEqual(add.border.color, data.add_border));
        compare(add.border.width, 1);
        verify(Qt.colorEqual(findChild(panel.start_button, "face").color, data.start));
        const icon = findChild(panel.add_button, "leading_icon");
        compare(icon.kind, Icon.Plus);
        compare(icon.size, 15);
        verify(Qt.colorEqual(icon.color, data.icon));
        const label = findChild(panel.add_button, "label");
        compare(label.x, 11 + 15 + 7);
        compare(panel.add_button.width, 11 + 15 + 7 + label.implicitWidth + 14);
    }

    function test_backdrop_takes_the_pointer() {
        const panel = make(1000, 800);
        mouseClick(test_case, 20, 20);
        mouseClick(test_case, 500, 790);
        compare(under_presses, 0);
        compare(calls, []);
        keyClick(Qt.Key_Escape);
        verify(panel.visible, "no Escape");
    }

    name: "OnboardingPanel"
}
