// The product mark: a rounded dark square with two wavy bands, a page with a
// folded corner, its text lines and highlighted line, and a gold mark on the
// page's top edge. It looks the same in both themes and scales with `size`;
// the corner radius and the four stroke widths are fixed fractions of it,
// each product rounded to a 32-bit float. Not accessible, no input.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property real size: 30

    readonly property real corner_radius: Math.fround(size * 0.29)
    // The gold mark; the two grey text lines; the highlighted line's wide
    // translucent glow and the opaque line over it.
    readonly property real mark_stroke_width: Math.fround(size * 0.06)
    readonly property real lines_stroke_width: Math.fround(size * 0.045)
    readonly property real glow_stroke_width: Math.fround(size * 0.14)
    readonly property real highlight_stroke_width: Math.fround(size * 0.075)

    implicitWidth: size
    implicitHeight: size

    ProductMarkDrawing {
        objectName: "drawing"
        width: root.size
        height: root.size
        corner_radius: root.corner_radius
        mark_stroke_width: root.mark_stroke_width
        lines_stroke_width: root.lines_stroke_width
        glow_stroke_width: root.glow_stroke_width
        highlight_stroke_width: root.highlight_stroke_width
    }
}
