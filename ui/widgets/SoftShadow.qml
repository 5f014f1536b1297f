// A drop shadow under a rounded rectangle of the host's size: `layers`
// rounded rectangles from `blur` / 2 outside the shape to `blur` / 2 inside
// it, so the shadow's opacity ramps from nothing to `color`'s alpha across
// the blur width. Drawn with plain rectangles: it looks the same on every
// scene-graph backend (the software one has no shader effects). Place it
// under the shape, filling the same rectangle. Not accessible, no input.
import QtQuick

Item {
    id: root

    property color color: "#80000000"
    property real blur: 30
    property real radius: 0
    property real offset_x: 0
    property real offset_y: 0
    property int layers: 10

    // Each layer's alpha, so that all of them together give the colour's.
    readonly property real layer_alpha: 1 - Math.pow(1 - root.color.a, 1 / Math.max(root.layers, 1))

    // The linter cannot follow this file's ids into a delegate.
    // qmllint disable unqualified
    Repeater {
        model: root.layers

        Rectangle {
            required property int index

            // From the outermost layer inwards.
            readonly property real spread: root.blur / 2 - index * root.blur / Math.max(root.layers - 1, 1)

            x: root.offset_x - spread
            y: root.offset_y - spread
            width: Math.max(root.width + 2 * spread, 0)
            height: Math.max(root.height + 2 * spread, 0)
            radius: Math.max(root.radius + spread, 0)
            color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.layer_alpha)
        }
    }
    // qmllint enable unqualified
}
