// The word selection: one PageOverlayItem per row of `model` (the side's
// selection_rects), over a container the size of the shown page.
import QtQuick

Item {
    id: root

    property var model: null
    property real page_display_width: 0
    property real page_display_height: 0

    width: page_display_width
    height: page_display_height

    // The children's components read the pane's state by id, which qmllint
    // cannot follow into a Component (and Qt 6.4's Loader refuses bound ones).
    // qmllint disable unqualified
    Repeater {
        model: root.model

        PageOverlayItem {
            required property int index
            required property var model

            row_index: index
            rect_x: model.x
            rect_y: model.y
            rect_w: model.w
            rect_h: model.h
            page_display_width: root.page_display_width
            page_display_height: root.page_display_height
        }
    }
}
