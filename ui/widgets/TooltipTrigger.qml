// The tooltip of a host control: declared inside the control, it watches the
// pointer over it and shows `text` in a tip once the pointer has rested for
// `delay` ms. Every move before that starts the wait again; moves after it
// only move the tip, which stays `offset` px below the pointer (as far above
// it where the window, or the screen, ends below: never under the pointer,
// where it would take the hover from its control). Leaving the
// control hides the tip; dropping the trigger (or the control) closes it.
// Being a hover handler of the control, it takes no pointer events from it
// or its children: they stay clickable and hoverable. Without a text the
// trigger is disabled: it shows nothing and lets the pointer pass, and
// clearing the text closes an open tip. A drag-and-drop passing over the
// control closes its tip and opens none until the drag has left.
// Everything past the hover handler itself (the wait's timer, the drop
// watch) is made when the pointer first comes: a window holds many
// triggers that are never hovered. One tip shows at a time: over a control
// inside this one that has a tip of its own, this trigger's tip closes and
// waits for the pointer to rest outside the inner control.
import QtQuick
import "tooltip_hover.js" as TooltipHover

HoverHandler {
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

    // Closes the tip, if open; the next rest of the pointer opens it again.
    function close_tip() {
        d.hide();
    }

    readonly property QtObject internals: QtObject {
        id: d

        property TooltipPopup popup: null
        property TooltipWindow window: null
        // The pointer's last position in the host control.
        property point pointer: Qt.point(0, 0)

        // The wait for the pointer's rest, made at the first hover.
        property Timer rest_timer: null

        // The linter cannot follow this file's ids into a Component.
        // qmllint disable unqualified
        readonly property Component rest_timer_component: Component {
            Timer {
                interval: Math.max(root.delay, 1)
                onTriggered: d.show()
            }
        }
        // qmllint enable unqualified

        readonly property Component popup_tip: Component {
            TooltipPopup {}
        }

        readonly property Component window_tip: Component {
            TooltipWindow {}
        }

        // Set while a drag-and-drop is over the host control.
        property bool dragging: false
        property DropArea drop_watch: null

        // Watches drags over the host without taking them: the drag goes
        // on to whatever drop target lies below.
        readonly property Component drop_watch_component: Component {
            DropArea {
                anchors.fill: parent
                onEntered: drag => {
                    d.dragging = true;
                    d.hide();
                    drag.accepted = false;
                }
            }
        }

        function watch_drops() {
            if (drop_watch === null && root.text !== "" && root.parent instanceof Item)
                drop_watch = drop_watch_component.createObject(root.parent);
        }

        // Starts the wait for the pointer's rest again.
        function restart_wait() {
            if (rest_timer === null)
                rest_timer = rest_timer_component.createObject(d);
            rest_timer.restart();
        }

        // The tip's top in the host: `offset` below the pointer, or as far
        // above it where the window ends below (a tip under the pointer
        // would take the hover from its own control).
        function popup_y(host: Item): real {
            const below = d.pointer.y + root.offset;
            const host_window = host.Window.window;
            if (d.popup === null || host_window === null)
                return below;
            const above = d.pointer.y - root.offset - d.popup.height;
            const fits_below = host.mapToItem(null, 0, below).y + d.popup.height <= host_window.height;
            return fits_below || host.mapToItem(null, 0, above).y < 0 ? below : above;
        }

        // Opens a new tip bound to the trigger's text and the pointer; a tip
        // already open is closed first, so there is never more than one.
        function show() {
            hide();
            if (root.text === "" || root.parent === null || dragging || TooltipHover.covered(root))
                return;
            const host = root.parent;
            const bound = {
                text: Qt.binding(() => root.text),
                always_light: Qt.binding(() => root.always_light)
            };
            if (root.top_level) {
                bound.transientParent = host.Window.window;
                bound.pointer = Qt.binding(() => host.mapToGlobal(d.pointer.x, d.pointer.y));
                bound.offset = Qt.binding(() => root.offset);
                bound.screen_area = Qt.binding(() => Qt.rect(host.Screen.virtualX, host.Screen.virtualY, host.Screen.width, host.Screen.height));
                window = window_tip.createObject(host, bound);
                window.visible = true;
            } else {
                bound.x = Qt.binding(() => d.pointer.x);
                bound.y = Qt.binding(() => d.popup_y(host));
                popup = popup_tip.createObject(host, bound);
                popup.open();
            }
        }

        function hide() {
            if (rest_timer !== null)
                rest_timer.stop();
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

    enabled: text !== ""

    onTextChanged: {
        if (text === "")
            d.hide();
    }
    onHoveredChanged: {
        d.dragging = false;
        if (!hovered) {
            TooltipHover.leave(root);
            d.hide();
            return;
        }
        TooltipHover.enter(root);
        for (const outer of TooltipHover.outer(root))
            outer.close_tip();
        // A drag can only close a tip that a hover could open: the watch
        // starts with the first hover.
        d.watch_drops();
        d.pointer = point.position;
        if (delay < 1)
            d.show();
        else
            d.restart_wait();
    }
    // Only a real move starts the wait again: the window repeats the last
    // hover position whenever the scene changes (an animation elsewhere),
    // which must not keep the tip from opening.
    onPointChanged: {
        if (!hovered)
            return;
        const moved = point.position.x !== d.pointer.x || point.position.y !== d.pointer.y;
        d.pointer = point.position;
        if (moved && !shown && delay >= 1)
            d.restart_wait();
    }
    Component.onDestruction: {
        TooltipHover.leave(root);
        d.hide();
        if (d.drop_watch)
            d.drop_watch.destroy();
    }
}
