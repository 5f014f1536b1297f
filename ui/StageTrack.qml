// The 4 px track under an indexing stage line, holding exactly one bar: while
// `indeterminate`, an amber bar of 0.3 × the width that glides from one end to
// the other and back without pause; otherwise the fill bar, `progress` × the
// width long (the whole width once `done`), amber until done and then the
// accent. A bar that appears takes its place or length directly and animates
// only later changes. `pulse` is the end the sliding bar travels to; its timer
// runs only while `indeterminate` and flips it every 1200 ms, the length of
// one glide. `pulse` is never reset, so a sliding bar shown again starts at
// the end where the last glide was heading.
import QtQuick

Rectangle {
    id: root

    property bool indeterminate: false
    // Done fraction of the stage, nominally 0 … 1; not clamped.
    property real progress: 0
    property bool done: false

    // The sliding bar is heading for the right end.
    property bool pulse: false

    // The fill bar's length before the track cuts it.
    readonly property real fill_target: done ? width : Math.fround(width * progress)
    // The fill bar's animated length.
    readonly property real fill_length: d.fill_length

    implicitHeight: 4
    radius: 2
    color: Theme.divider

    onIndeterminateChanged: d.settle()
    Component.onCompleted: d.settle()

    QtObject {
        id: d

        property real fill_length: root.fill_target
        // Which bar animates. A bar that has just appeared follows its
        // target directly until the changes made together with its
        // appearance are through (the scan ends and the line turns done
        // in one update).
        property bool slide_animates: false
        property bool fill_animates: false

        function settle() {
            slide_animates = false;
            fill_animates = false;
            settle_timer.restart();
        }

        Behavior on fill_length {
            enabled: d.fill_animates

            NumberAnimation {
                duration: 260
                easing.type: Easing.Bezier
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }
    }

    // Lets the current update finish before the shown bar animates.
    Timer {
        id: settle_timer

        interval: 0
        onTriggered: {
            d.slide_animates = root.indeterminate;
            d.fill_animates = !root.indeterminate;
        }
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
        x: root.pulse ? Math.fround(root.width * 0.7) : 0
        width: root.width * 0.3
        height: 4
        radius: 2
        visible: root.indeterminate
        color: Theme.amber

        Behavior on x {
            enabled: d.slide_animates

            NumberAnimation {
                duration: 1200
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
            }
        }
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
