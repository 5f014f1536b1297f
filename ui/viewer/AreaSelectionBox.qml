// The dragged area: exactly the drag rectangle (page fractions) scaled to
// the shown page, in page_sheet coordinates, with no outset. Takes no input.
import QtQuick

Rectangle {
    property real min_x: 0
    property real max_x: 0
    property real min_y: 0
    property real max_y: 0
    property real page_display_width: 0
    property real page_display_height: 0

    x: min_x * page_display_width
    y: min_y * page_display_height
    width: (max_x - min_x) * page_display_width
    height: (max_y - min_y) * page_display_height
    color: "#470d7566"
    border.color: "#0d7566"
    border.width: 1.5
}
