// A 40 × 40 ring that tells whether the index is at work and how far the
// running stage has come. Four looks: at rest (tinted circle with a check);
// measuring (an amber arc to `progress`, the percentage and a pale segment
// orbiting the circle); searching, with `progress` negative (a spinning
// quarter arc); paused with a fraction (the arc and percentage muted, no
// orbit). The spin and orbit run on timers that run only while their look
// shows; their angles are never reset, so each resumes where it stopped.
// The drawings use a 34-unit grid fitted to the 40 px box; strokes stay
// 3.5 px. Each part after the track shows only while its look needs it.
// No input, no callbacks.
import QtQuick
import QtQuick.Shapes
import MarlPdf.Ui

Item {
    id: root

    // The index is not at work.
    property bool at_rest: false
    // Pages wait for OCR and OCR does not run.
    property bool paused: false
    // Done fraction of the running stage; negative when it has none.
    property real progress: 0

    readonly property bool working: !at_rest && !paused
    // `progress` clamped to 0 … 0.999, reached over 400 ms.
    readonly property real shown_progress: d.shown_progress
    readonly property string percentage: Math.floor(Math.min(Math.fround(progress), Math.fround(0.99)) * 100) + "%"
    readonly property real spin_angle: d.spin_angle
    readonly property real orbit_angle: d.orbit_angle

    implicitWidth: 40
    implicitHeight: 40

    QtObject {
        id: d

        property real shown_progress: Math.max(Math.min(Math.fround(root.progress), Math.fround(0.999)), 0)
        property real spin_angle: 0
        property real orbit_angle: 0
        readonly property real grid_scale: 40 / 34
        readonly property color arc_colour: root.paused ? Theme.muted : Theme.amber
        // How far the progress arc reaches clockwise from twelve o'clock:
        // a quarter while it spins, else `shown_progress` of a turn.
        readonly property real arc_degrees: root.progress < 0 ? 90 : shown_progress * 360
        // The arc takes its first length directly.
        property bool animate: false

        Behavior on shown_progress {
            enabled: d.animate

            NumberAnimation {
                duration: 400
                easing.type: Easing.Bezier
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }
    }

    Component.onCompleted: d.animate = true

    // Half of the circle, clockwise with flat ends: from six to twelve
    // o'clock (`from_bottom`) or from twelve to six, in the 40 × 40 box.
    component ArcHalf: Shape {
        id: half

        property bool from_bottom
        property color colour
        property real grid_scale

        width: 40
        height: 40

        ShapePath {
            scale: Qt.size(half.grid_scale, half.grid_scale)
            strokeColor: half.colour
            strokeWidth: 3.5
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            startX: 17
            startY: half.from_bottom ? 31 : 3

            PathArc {
                x: 17
                y: half.from_bottom ? 3 : 31
                radiusX: 14
                radiusY: 14
                direction: PathArc.Clockwise
            }
        }
    }

    Timer {
        objectName: "spin_timer"
        interval: 16
        repeat: true
        running: root.progress < 0 && !root.at_rest
        onTriggered: d.spin_angle = Math.fround(d.spin_angle + 8)
    }

    Timer {
        objectName: "orbit_timer"
        interval: 33
        repeat: true
        running: root.working && root.progress >= 0
        onTriggered: d.orbit_angle = Math.fround(d.orbit_angle + 6)
    }

    Shape {
        objectName: "track"
        anchors.fill: parent

        ShapePath {
            scale: Qt.size(d.grid_scale, d.grid_scale)
            strokeColor: root.at_rest ? Theme.accent_tint : Theme.divider
            strokeWidth: 3.5
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            startX: 31
            startY: 17

            // Eight 45-degree quadratic segments, clockwise from three
            // o'clock; each control point is where the end tangents meet.
            PathQuad {
                controlX: 31
                controlY: 22.79899
                x: 26.899494
                y: 26.899494
            }
            PathQuad {
                controlX: 22.79899
                controlY: 31
                x: 17
                y: 31
            }
            PathQuad {
                controlX: 11.20101
                controlY: 31
                x: 7.100505
                y: 26.899494
            }
            PathQuad {
                controlX: 3
                controlY: 22.79899
                x: 3
                y: 17
            }
            PathQuad {
                controlX: 3
                controlY: 11.20101
                x: 7.100507
                y: 7.100504
            }
            PathQuad {
                controlX: 11.20101
                controlY: 3
                x: 17
                y: 3
            }
            PathQuad {
                controlX: 22.79899
                controlY: 3
                x: 26.899498
                y: 7.100509
            }
            PathQuad {
                controlX: 31
                controlY: 11.20101
                x: 31
                y: 17
            }
        }
    }

    // The progress arc is put together from parts that only turn, so that
    // no path is traced again while it grows (a shape traced in the frame's
    // polish asks for one more frame each time): a round dot at twelve
    // o'clock, the band in two halves, each a half ring turned into view
    // behind a half-box clip, and a round dot at the arc's end.
    Shape {
        objectName: "progress_arc"
        anchors.fill: parent
        visible: !root.at_rest
        rotation: root.progress < 0 ? d.spin_angle : 0

        // The start's round cap (the first path: it carries the arc colour).
        ShapePath {
            scale: Qt.size(d.grid_scale, d.grid_scale)
            strokeColor: d.arc_colour
            strokeWidth: 3.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: 17
            startY: 3

            PathLine {
                x: 17.001
                y: 3
            }
        }

        // Twelve to six o'clock: the left half ring turned clockwise into
        // the right half of the box.
        Item {
            x: 20
            width: 20
            height: 40
            clip: true
            visible: d.arc_degrees > 0

            ArcHalf {
                x: -20
                rotation: Math.min(d.arc_degrees, 180)
                from_bottom: true
                colour: d.arc_colour
                grid_scale: d.grid_scale
            }
        }
        // Six to twelve o'clock: the right half ring turned into the left
        // half.
        Item {
            width: 20
            height: 40
            clip: true
            visible: d.arc_degrees > 180

            ArcHalf {
                rotation: Math.max(d.arc_degrees - 180, 0)
                from_bottom: false
                colour: d.arc_colour
                grid_scale: d.grid_scale
            }
        }
        // The end's round cap.
        Shape {
            width: 40
            height: 40
            rotation: d.arc_degrees
            visible: d.arc_degrees > 0

            ShapePath {
                scale: Qt.size(d.grid_scale, d.grid_scale)
                strokeColor: d.arc_colour
                strokeWidth: 3.5
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                startX: 17
                startY: 3

                PathLine {
                    x: 17.001
                    y: 3
                }
            }
        }
    }

    Item {
        objectName: "orbit_segment"
        anchors.fill: parent
        visible: root.working && root.progress >= 0
        opacity: 0.45

        Shape {
            anchors.fill: parent
            rotation: d.orbit_angle

            // A 40-degree arc of the circle from twelve o'clock.
            ShapePath {
                scale: Qt.size(d.grid_scale, d.grid_scale)
                strokeColor: Theme.text
                strokeWidth: 3.5
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                startX: 17
                startY: 3

                PathQuad {
                    controlX: 22.095491
                    controlY: 2.997312
                    x: 26.000629
                    y: 6.270527
                }
            }
        }
    }

    Text {
        objectName: "percentage"
        anchors.fill: parent
        visible: !root.at_rest && root.progress >= 0
        text: root.percentage
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.family
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: root.paused ? Theme.muted : Theme.icon
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !visible
    }

    Icon {
        objectName: "rest_check"
        x: (40 - size) / 2
        y: (40 - size) / 2
        visible: root.at_rest
        kind: Icon.Check
        size: 16
        stroke_width: 2.4
        color: Theme.accent
    }
}
