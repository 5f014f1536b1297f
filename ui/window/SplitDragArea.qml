// The 9 px handle centred on the split line: an accent line shows while it is
// hovered or pressed (140 ms). A press stores the pointer's x; each move
// while pressed asks for the ratio that puts the line under the pointer,
// kept so that the left column has 380 px and the viewer 360 px (the left
// column wins in a window narrower than 740 px). A ratio that is not finite
// is never asked for.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    // The split line's x and the window's width.
    property real split_position: 0
    property real window_width: 1
    // The pointer x (in the handle) at the last press.
    property real drag_start_x: 0

    readonly property bool active: mouse.containsMouse || mouse.pressed
    readonly property MouseArea mouse: mouse

    signal drag_started(real x)
    signal ratio_requested(real ratio)

    // The ratio for a pointer at `x` in the handle, or NaN.
    function ratio_for(x: real): real {
        const width = root.window_width;
        if (!(width > 0) || !isFinite(width))
            return NaN;
        const lo = 380 / width;
        const hi = 1 - 360 / width;
        const v = (root.split_position + x - root.drag_start_x) / width;
        const m = Math.min(v, hi);
        const ratio = isNaN(m) ? lo : Math.max(lo, m);
        return isFinite(ratio) ? ratio : NaN;
    }

    x: root.split_position - 4
    width: 9

    Rectangle {
        objectName: "split_accent_line"
        x: 4
        width: 1
        height: root.height
        color: root.active ? Theme.accent : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0)

        Behavior on color {
            ColorAnimation {
                duration: 140
            }
        }
    }
    MouseArea {
        id: mouse

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.SizeHorCursor
        preventStealing: true
        onPressed: mouse => root.drag_started(mouse.x)
        onPositionChanged: mouse => {
            if (!pressed)
                return;
            const ratio = root.ratio_for(mouse.x);
            if (isFinite(ratio))
                root.ratio_requested(ratio);
        }
    }
}
