import QtQuick
import QtQuick.Controls as QQC
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    readonly property Item overlay: QQC.Overlay.overlay

    function make(properties) {
        const host = createTemporaryObject(host_component, test_case, properties);
        verify(host !== null);
        removals.target = host.row;
        removals.clear();
        return host;
    }

    function button_of(host) {
        return findChild(host.row, "remove_button");
    }

    function open_tips(): int {
        let count = 0;
        for (let i = 0; i < overlay.children.length; ++i)
            count += overlay.children[i].visible ? 1 : 0;
        return count;
    }

    function cleanup() {
        Theme.dark = true;
        mouseMove(test_case, 590, 190);
    }

    width: 600
    height: 200
    name: "FolderListRow"
    visible: true
    when: windowShown

    SignalSpy {
        id: removals

        signalName: "remove"
    }

    // The row between two other focusable items, so Tab has somewhere to go.
    Component {
        id: host_component

        FocusScope {
            property alias row: row
            property alias before: before
            property alias after: after

            width: 500
            height: 100

            Item {
                id: before

                activeFocusOnTab: true
            }

            FolderListRow {
                id: row

                y: 20
                width: 400
                text: "/home/user/Documents/Papers"
                tooltip: "Stop indexing this folder"
            }

            Item {
                id: after

                activeFocusOnTab: true
            }
        }
    }

    function test_tooltip_text_makes_the_trigger_data() {
        return [
            {
                tag: "with a tip",
                tooltip: "Stop skipping this folder",
                trigger: true,
                name: "Stop skipping this folder: /home/user/Documents/Papers"
            },
            {
                tag: "empty",
                tooltip: "",
                trigger: false,
                name: ""
            },
        ];
    }

    function test_tooltip_text_makes_the_trigger(data) {
        const host = make({});
        host.row.tooltip = data.tooltip;
        const trigger = findChild(host.row, "tooltip_trigger");
        compare(trigger.enabled, data.trigger);
        compare(trigger.text, data.tooltip);
        compare(trigger.always_light, false);
        trigger.delay = 0;
        mouseMove(button_of(host), 15, 15);
        compare(trigger.shown, data.trigger);
        compare(open_tips(), data.trigger ? 1 : 0);
        const button = UiTestSupport.accessible(button_of(host));
        compare(button.role, Accessible.Button);
        // Named with its folder: each row's button reads apart.
        compare(button.name, data.name);
        verify(!button.checkable);
        verify(!button.checked);
    }

    function test_clearing_the_tooltip_closes_an_open_tip() {
        const host = make({});
        const button = button_of(host);
        mouseMove(button, 15, 15);
        const trigger = findChild(host.row, "tooltip_trigger");
        tryCompare(trigger, "shown", true, 3000);
        compare(open_tips(), 1);
        host.row.tooltip = "";
        compare(open_tips(), 0);
        verify(!trigger.enabled);
    }

    function test_long_path_is_elided_and_the_row_keeps_its_height() {
        const host = make({});
        host.row.text = "/home/user/Documents/Archive/2019/Scans from the old office printer/unsorted/more";
        const text = findChild(host.row, "path_text");
        verify(text.truncated);
        compare(text.lineCount, 1);
        compare(text.x, 43);
        compare(host.row.height, 30);
        const button = button_of(host);
        compare(button.width, 30);
        compare(button.x, 400 - 8 - 30);
        compare(button.y, 0);
        compare(text.x + text.width, button.x - 12);
        const icon = findChild(host.row, "folder_icon");
        compare(icon.x, 14);
        compare(icon.y, 6.5);
    }

    function test_press_shrinks_the_cross_and_release_outside_does_nothing() {
        const host = make({});
        const button = button_of(host);
        const cross = findChild(host.row, "cross_scale");
        mousePress(button, 15, 15);
        tryCompare(cross, "scale", 0.9);
        mouseMove(host.row, 100, 15, -1, Qt.LeftButton);
        mouseRelease(host.row, 100, 15);
        compare(removals.count, 0);
        tryCompare(cross, "scale", 1);
        mouseClick(button, 15, 15);
        compare(removals.count, 1);
    }

    // Space and Return fire only while the button has keyboard focus;
    // other keys pass on, Tab moves the focus on.
    function test_keys_data() {
        return [
            {
                tag: "Space, focused",
                key: Qt.Key_Space,
                focused: true,
                fires: true
            },
            {
                tag: "Return, focused",
                key: Qt.Key_Return,
                focused: true,
                fires: true
            },
            {
                tag: "Space, elsewhere",
                key: Qt.Key_Space,
                focused: false,
                fires: false
            },
            {
                tag: "Return, elsewhere",
                key: Qt.Key_Return,
                focused: false,
                fires: false
            },
            {
                tag: "letter, focused",
                key: Qt.Key_R,
                focused: true,
                fires: false
            },
        ];
    }

    function test_keys(data) {
        const host = make({});
        host.before.forceActiveFocus();
        if (data.focused) {
            keyClick(Qt.Key_Tab);
            verify(host.row.button_focused, "Tab reaches the button");
            compare(button_of(host).border.width, 2);
        }
        keyClick(data.key);
        compare(removals.count, data.fires ? 1 : 0);
    }

    // The button takes the focus by Tab only: a click leaves it where it
    // was, and Tab goes on from there.
    function test_tab_moves_on_from_the_button() {
        const host = make({});
        host.before.forceActiveFocus();
        mouseClick(button_of(host), 15, 15);
        compare(removals.count, 1);
        verify(!host.row.button_focused, "a click does not focus the button");
        verify(host.before.activeFocus, "the focus stays where it was");
        compare(button_of(host).border.width, 0);
        keyClick(Qt.Key_Tab);
        verify(host.row.button_focused);
        compare(button_of(host).border.width, 2, "the ring for the keyboard's focus");
        keyClick(Qt.Key_Tab);
        verify(host.after.activeFocus);
        compare(button_of(host).border.width, 0);
        keyClick(Qt.Key_Backtab);
        verify(host.row.button_focused);
        compare(button_of(host).border.width, 2);
    }

    function test_accessible_press_removes() {
        const host = make({});
        verify(UiTestSupport.press(button_of(host)));
        compare(removals.count, 1);
        compare(UiTestSupport.accessible(findChild(host.row, "path_text")).name, "/home/user/Documents/Papers");
    }

    function test_hover_and_theme_data() {
        return [
            {
                tag: "dark",
                dark: true,
                cross: "#a7bab6",
                hovered_cross: "#e6eeec",
                hover: "#172427"
            },
            {
                tag: "light",
                dark: false,
                cross: "#3b5351",
                hovered_cross: "#0e1e1d",
                hover: "#ffffff"
            },
        ];
    }

    function test_hover_and_theme(data) {
        Theme.dark = data.dark;
        const host = make({});
        const button = button_of(host);
        const cross = findChild(host.row, "cross");
        verify(Qt.colorEqual(cross.color, data.cross));
        compare(button.color.a, 0);
        mouseMove(button, 15, 15);
        tryVerify(() => Qt.colorEqual(cross.color, data.hovered_cross), 1000, "hovered");
        tryVerify(() => Qt.colorEqual(button.color, data.hover));
        // The other theme: the cross at once, the background through its
        // fade.
        Theme.dark = !data.dark;
        verify(!Qt.colorEqual(cross.color, data.hovered_cross));
        verify(Qt.colorEqual(button.color, data.hover), "fading");
        tryVerify(() => !Qt.colorEqual(button.color, data.hover));
    }
}
