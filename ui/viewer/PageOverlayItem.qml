// One selected word or line: a translucent teal box 1 px larger than its
// rectangle on every side, in page_sheet coordinates. Takes no input.
import QtQuick

Rectangle {
    property int row_index: 0
    property real rect_x: 0
    property real rect_y: 0
    property real rect_w: 0
    property real rect_h: 0
    property real page_display_width: 0
    property real page_display_height: 0

    x: rect_x * page_display_width - 1
    y: rect_y * page_display_height - 1
    width: rect_w * page_display_width + 2
    height: rect_h * page_display_height + 2
    radius: 2
    color: "#470d7566"
}
