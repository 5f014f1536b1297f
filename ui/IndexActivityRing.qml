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
    // The progress arc crosses half the circle.
    readonly property bool large_arc: progress >= 0 && shown_progress > 0.5

    implicitWidth: 40
    implicitHeight: 40

    QtObject {
        id: d

        property real shown_progress: Math.max(Math.min(Math.fround(root.progress), Math.fround(0.999)), 0)
        property real spin_angle: 0
        property real orbit_angle: 0
        readonly property real grid_scale: 40 / 34
        // End of the progress arc: three o'clock for the spinning quarter,
        // else the point at `shown_progress` of a turn from twelve o'clock,
        // in steps of half a degree (a seventh of a pixel along the circle).
        // The shape is traced again in the frame's polish whenever its end
        // moves, and a shape traced there asks for one more frame: the steps
        // spare that while the arc glides less than a step per frame.
        readonly property real turn: Math.round(shown_progress * 720) / 720 * 360 * 0.017453292519943295
        readonly property point arc_end: root.progress < 0 ? Qt.point(31, 17) : Qt.point(17 + 14 * Math.sin(turn), 17 - 14 * Math.cos(turn))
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

    Shape {
        objectName: "progress_arc"
        anchors.fill: parent
        visible: !root.at_rest
        rotation: root.progress < 0 ? d.spin_angle : 0

        ShapePath {
            scale: Qt.size(d.grid_scale, d.grid_scale)
            strokeColor: root.paused ? Theme.muted : Theme.amber
            strokeWidth: 3.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: 17
            startY: 3

            PathArc {
                x: d.arc_end.x
                y: d.arc_end.y
                radiusX: 14
                radiusY: 14
                direction: PathArc.Clockwise
                useLargeArc: root.large_arc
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
