import QtQuick
import QtQuick.Controls as QQC
import QtTest
import MarlPdf.Ui

TestCase {
    id: test_case

    // The window's popup layer: open tips are its visible children.
    readonly property Item overlay: QQC.Overlay.overlay

    function open_tips(): int {
        let count = 0;
        for (let i = 0; i < overlay.children.length; ++i)
            count += overlay.children[i].visible ? 1 : 0;
        return count;
    }

    function make(properties) {
        const host = createTemporaryObject(host_component, test_case, properties);
        verify(host !== null);
        return host;
    }

    // Rests the pointer on (x, y) of the host until its tip shows.
    function rest_on(host: Item, x: real, y: real) {
        mouseMove(host, x, y);
        tryVerify(() => host.trigger.shown, 3000, "the tip shows");
    }

    function init() {
        mouseMove(test_case, 390, 290);
    }

    function cleanup() {
        Theme.dark = true;
        mouseMove(test_case, 390, 290);
    }

    width: 400
    height: 300
    name: "TooltipTrigger"
    visible: true
    when: windowShown

    SignalSpy {
        id: clicks

        signalName: "clicked"
    }

    // A 40 × 30 button with its own hover and its trigger.
    Component {
        id: host_component

        Rectangle {
            property alias trigger: trigger
            property alias pointer: pointer
            property alias tip_text: trigger.text

            x: 40
            y: 40
            width: 40
            height: 30
            color: "grey"

            MouseArea {
                id: pointer

                anchors.fill: parent
                hoverEnabled: true
            }

            TooltipTrigger {
                id: trigger

                text: "Stop indexing this folder"
            }
        }
    }

    function test_moving_never_shows_resting_does() {
        const host = make({});
        // Twelve moves 60 ms apart: each restarts the 500 ms wait.
        for (let step = 0; step < 12; ++step) {
            mouseMove(host, 2 + step * 3, 4 + step);
            wait(60);
            verify(!host.trigger.shown, `step ${step}`);
        }
        compare(open_tips(), 0);
        rest_on(host, 13, 7);
        compare(open_tips(), 1);
    }

    // The tip opens 8 px below where the pointer rested (not below the
    // control) and follows the pointer afterwards.
    function test_tip_below_the_resting_point() {
        const host = make({});
        rest_on(host, 13, 7);
        const popup = host.trigger.popup;
        verify(popup !== null && popup.opened);
        compare(popup.x, 13);
        compare(popup.y, 15);
        compare(popup.contentItem.text, "Stop indexing this folder");
        verify(host.pointer.containsMouse, "the control beneath stays hovered");
        mouseMove(host, 20, 9);
        compare(host.trigger.popup, popup, "the same tip");
        compare(popup.x, 20);
        compare(popup.y, 17);
    }

    // A drag-and-drop source, active from the start.
    Component {
        id: drag_component

        Rectangle {
            width: 8
            height: 8
            Drag.active: true
        }
    }

    // A drag passing over the control closes its tip, opens none while it
    // lasts, and still reaches what lies below.
    function test_a_drag_over_the_control_closes_its_tip() {
        const host = make({});
        rest_on(host, 10, 10);
        const source = createTemporaryObject(drag_component, test_case, {
                "x": 300,
                "y": 200
            });
        source.x = host.x + 10;
        source.y = host.y + 10;
        tryVerify(() => !host.trigger.shown, 3000, "the drag closed the tip");
        compare(open_tips(), 0);
        host.trigger.internals.show();
        verify(!host.trigger.shown, "no tip while the drag lasts");
    }

    function test_leaving_hides() {
        const host = make({});
        rest_on(host, 10, 10);
        mouseMove(test_case, 300, 200);
        verify(!host.trigger.shown);
        compare(open_tips(), 0);
    }

    function test_click_leaves_the_tip_open() {
        const host = make({});
        clicks.target = host.pointer;
        clicks.clear();
        rest_on(host, 10, 10);
        mouseClick(host, 10, 10);
        compare(clicks.count, 1, "the control beneath takes the click");
        verify(host.trigger.shown);
        compare(open_tips(), 1);
    }

    function test_no_delay_shows_at_once_data() {
        return [
            {
                tag: "zero",
                delay: 0
            },
            {
                tag: "negative",
                delay: -5
            },
        ];
    }

    function test_no_delay_shows_at_once(data) {
        const host = make({});
        host.trigger.delay = data.delay;
        mouseMove(host, 5, 5);
        verify(host.trigger.shown);
    }

    function test_dropping_the_trigger_closes_its_tip_data() {
        return [
            {
                tag: "trigger dropped"
            },
            {
                tag: "host dropped"
            },
        ];
    }

    function test_dropping_the_trigger_closes_its_tip(data) {
        const host = make({});
        rest_on(host, 10, 10);
        compare(open_tips(), 1);
        if (data.tag === "trigger dropped")
            host.trigger.destroy();
        else
            host.destroy();
        tryVerify(() => open_tips() === 0, 1000, "the tip closed");
    }

    // Without a text the trigger lets the pointer pass and shows nothing;
    // clearing the text closes an open tip.
    function test_empty_text() {
        const host = make({
            tip_text: ""
        });
        verify(!host.trigger.enabled);
        host.trigger.delay = 0;
        mouseMove(host, 10, 10);
        verify(!host.trigger.shown);
        verify(host.pointer.containsMouse);
        compare(open_tips(), 0);
        mouseMove(test_case, 300, 200);
        host.tip_text = "Add to favourites";
        verify(host.trigger.enabled);
        mouseMove(host, 10, 10);
        verify(host.trigger.shown);
        host.tip_text = "";
        verify(!host.trigger.shown);
        compare(open_tips(), 0);
    }

    function test_long_text_stays_one_line() {
        const host = make({
            tip_text: "Stop indexing this folder and every folder below it, now and later"
        });
        rest_on(host, 10, 10);
        const popup = host.trigger.popup;
        const label = findChild(popup.contentItem, "label");
        compare(label.lineCount, 1);
        compare(popup.height, label.implicitHeight + 10);
        compare(popup.width, label.implicitWidth + 16);
    }

    function test_tip_near_the_right_edge_stays_inside() {
        const host = make({
            x: 360,
            tip_text: "A tip wider than the room to the window's edge"
        });
        rest_on(host, 30, 10);
        const popup = host.trigger.popup;
        const at = popup.contentItem.mapToItem(null, 0, 0);
        verify(at.x >= 0);
        verify(at.x + popup.width <= test_case.width, `${at.x} + ${popup.width}`);
    }

    function test_theme_recolours_an_open_tip_data() {
        return [
            {
                tag: "ordinary",
                always_light: false,
                light_bubble: "#0e1e1d",
                light_ink: "#e6eceb"
            },
            {
                tag: "always light",
                always_light: true,
                light_bubble: "#e6eeec",
                light_ink: "#0e1618"
            },
        ];
    }

    function test_theme_recolours_an_open_tip(data) {
        const host = make({});
        host.trigger.always_light = data.always_light;
        rest_on(host, 10, 10);
        const bubble = host.trigger.popup.contentItem;
        const label = findChild(bubble, "label");
        verify(Qt.colorEqual(bubble.color, "#e6eeec"), "light bubble in the dark theme");
        verify(Qt.colorEqual(label.color, "#0e1618"));
        Theme.dark = false;
        verify(Qt.colorEqual(bubble.color, data.light_bubble));
        verify(Qt.colorEqual(label.color, data.light_ink));
        compare(bubble.radius, 7);
        compare(label.font.pixelSize, 12);
        compare(label.font.weight, Font.Medium);
    }

    // For a host window too small for its tips: the tip is a window of its
    // own at the same place on the screen.
    function test_top_level_tip() {
        const host = make({});
        host.trigger.top_level = true;
        rest_on(host, 13, 7);
        verify(host.trigger.popup === null);
        const tip = host.trigger.window;
        verify(tip !== null && tip.visible);
        const at = host.mapToGlobal(13, 15);
        compare(tip.x, at.x);
        compare(tip.y, at.y);
        compare(tip.text, "Stop indexing this folder");
        mouseMove(test_case, 300, 200);
        verify(host.trigger.window === null);
    }
}
