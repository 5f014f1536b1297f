// One search match on the page: a translucent yellow box 1 px larger than
// its rectangle on every side. The box of row 0 (the current match) carries
// the sparkle. Geometry is in page_sheet coordinates (the page's top-left
// corner); the colours are the same in both themes. Takes no input.
import QtQuick

Rectangle {
    id: root

    property int row_index: 0
    // The row: x, y, w, h as fractions of the page.
    property real rect_x: 0
    property real rect_y: 0
    property real rect_w: 0
    property real rect_h: 0
    property real page_display_width: 0
    property real page_display_height: 0
    property real sparkle_progress: 1

    readonly property bool show_sparkle: row_index === 0

    x: rect_x * page_display_width - 1
    y: rect_y * page_display_height - 1
    width: rect_w * page_display_width + 2
    height: rect_h * page_display_height + 2
    radius: 2
    color: "#8cffd64a"

    // The children's components read the pane's state by id, which qmllint
    // cannot follow into a Component (and Qt 6.4's Loader refuses bound ones).
    // qmllint disable unqualified
    Loader {
        objectName: "sparkle_slot"
        active: root.show_sparkle
        sourceComponent: MatchSparkle {
            box_width: root.width
            progress: root.sparkle_progress
        }
    }
}
