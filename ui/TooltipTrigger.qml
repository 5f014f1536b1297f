// Watches the pointer over its host control and shows `text` in a tip once
// the pointer has rested for `delay` ms: every move before that starts the
// wait again, moves after it only move the tip, which stays `offset` px below
// the pointer. Leaving the control hides the tip; dropping the trigger closes
// it. The host lays the trigger exactly over the control and creates it only
// while its tip text is not empty. The trigger takes no pointer events away
// from the control beneath it.
import QtQuick

Item {
    id: root

    property string text
    property bool always_light: false
    property int delay: 500
    property real offset: 8
    // The tip is a window of its own instead of a popup inside the host's
    // window (for a host window too small to hold its tips).
    property bool top_level: false

    // Whether the tip is open.
    readonly property bool shown: d.popup !== null || d.window !== null
    // The open tip, or null: one of the two.
    readonly property TooltipPopup popup: d.popup
    readonly property TooltipWindow window: d.window

    Component.onDestruction: d.hide()

    QtObject {
        id: d

        property TooltipPopup popup: null
        property TooltipWindow window: null
        // The pointer's last position inside the trigger.
        property point pointer: Qt.point(0, 0)

        // Opens a new tip bound to the trigger's text and the pointer; a tip
        // already open is closed first, so there is never more than one.
        function show() {
            hide();
            const bound = {
                text: Qt.binding(() => root.text),
                always_light: Qt.binding(() => root.always_light)
            };
            if (root.top_level) {
                bound.transientParent = root.Window.window;
                bound.x = Qt.binding(() => root.mapToGlobal(d.pointer.x, 0).x);
                bound.y = Qt.binding(() => root.mapToGlobal(0, d.pointer.y + root.offset).y);
                window = window_tip.createObject(root, bound);
                window.visible = true;
            } else {
                bound.x = Qt.binding(() => d.pointer.x);
                bound.y = Qt.binding(() => d.pointer.y + root.offset);
                popup = popup_tip.createObject(root, bound);
                popup.open();
            }
        }

        function hide() {
            if (popup !== null) {
                popup.close();
                popup.destroy();
                popup = null;
            }
            if (window !== null) {
                window.visible = false;
                window.destroy();
                window = null;
            }
        }
    }

    HoverHandler {
        id: hover

        onHoveredChanged: {
            if (hovered) {
                d.pointer = point.position;
                if (root.delay < 1)
                    d.show();
                else
                    rest_timer.restart();
            } else {
                rest_timer.stop();
                d.hide();
            }
        }
        onPointChanged: {
            if (!hovered)
                return;
            d.pointer = point.position;
            if (!root.shown && root.delay >= 1)
                rest_timer.restart();
        }
    }

    Timer {
        id: rest_timer

        interval: Math.max(root.delay, 1)
        onTriggered: d.show()
    }

    Component {
        id: popup_tip

        TooltipPopup {}
    }

    Component {
        id: window_tip

        TooltipWindow {}
    }
}
