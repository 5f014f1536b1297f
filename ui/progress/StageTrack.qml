// The 4 px track under an indexing stage line, holding exactly one bar: while
// `indeterminate`, an amber bar of 0.3 × the width that glides from one end to
// the other and back without pause; otherwise the fill bar, `progress` × the
// width long (the whole width once `done`), amber until done and then the
// accent. A bar that appears takes its place or length directly, together
// with every change made in the same update (the scan ends and the line turns
// done); later changes animate. `pulse` is the end the sliding bar travels
// to; its timer runs only while `indeterminate` and flips it every 1200 ms,
// the length of one glide. `pulse` is never reset, so a sliding bar shown
// again starts at the end where the last glide was heading.
import QtQuick
import MarlPdf.Ui

Rectangle {
    id: root

    property bool indeterminate: false
    // Done fraction of the stage, nominally 0 … 1; not clamped.
    property real progress: 0
    property bool done: false

    // The sliding bar is heading for the right end.
    property bool pulse: false

    // Where the sliding bar is heading, and the fill bar's length before the
    // track cuts it.
    readonly property real slide_target: pulse ? Math.fround(width * 0.7) : 0
    readonly property real fill_target: done ? width : Math.fround(width * progress)
    // The bars' animated place and length.
    readonly property real slide_x: d.slide_x
    readonly property real fill_length: d.fill_length

    implicitHeight: 4
    radius: 2
    color: Theme.divider

    onSlide_targetChanged: d.move_slide()
    onFill_targetChanged: d.move_fill()
    onIndeterminateChanged: d.settle()
    Component.onCompleted: d.settle()

    QtObject {
        id: d

        property real slide_x: 0
        property real fill_length: 0
        // True while the bar that has just appeared takes its values
        // directly.
        property bool settling: false

        function move_slide() {
            glide.stop();
            if (root.indeterminate && !settling) {
                glide.from = slide_x;
                glide.to = root.slide_target;
                glide.start();
            } else {
                slide_x = root.slide_target;
            }
        }

        function move_fill() {
            grow.stop();
            if (!root.indeterminate && !settling) {
                grow.from = fill_length;
                grow.to = root.fill_target;
                grow.start();
            } else {
                fill_length = root.fill_target;
            }
        }

        // The shown bar changed: both take their targets now, and animate
        // again once the current update is through.
        function settle() {
            settling = true;
            move_slide();
            move_fill();
            settle_timer.restart();
        }
    }

    NumberAnimation {
        id: glide

        target: d
        property: "slide_x"
        duration: 1200
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
    }

    NumberAnimation {
        id: grow

        target: d
        property: "fill_length"
        duration: 260
        easing.type: Easing.Bezier
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }

    Timer {
        id: settle_timer

        interval: 0
        onTriggered: d.settling = false
    }

    Timer {
        objectName: "pulse_timer"
        interval: 1200
        repeat: true
        running: root.indeterminate
        onTriggered: root.pulse = !root.pulse
    }

    Rectangle {
        objectName: "sliding_bar"
        x: d.slide_x
        width: root.width * 0.3
        height: 4
        radius: 2
        visible: root.indeterminate
        color: Theme.amber
    }

    // The track cuts a fill longer than itself: the drawn bar stops at the
    // track's end, with the track's rounding.
    Rectangle {
        objectName: "fill_bar"
        width: Math.min(Math.max(d.fill_length, 0), root.width)
        height: 4
        radius: 2
        visible: !root.indeterminate
        color: root.done ? Theme.accent : Theme.amber
    }
}
