// The search matches on the shown page: one MatchHighlight per row of
// `model` (the side's match_rects), over a container the size of the page.
// Row 0's box carries the sparkle, at `sparkle_progress`.
import QtQuick

Item {
    id: root

    property var model: null
    property real page_display_width: 0
    property real page_display_height: 0
    property real sparkle_progress: 1

    width: page_display_width
    height: page_display_height

    // The delegate reads the layer's state by id, which qmllint cannot
    // follow into a Component.
    // qmllint disable unqualified
    Repeater {
        objectName: "match_highlights"
        model: root.model

        MatchHighlight {
            required property int index
            required property var model

            row_index: index
            rect_x: model.x
            rect_y: model.y
            rect_w: model.w
            rect_h: model.h
            page_display_width: root.page_display_width
            page_display_height: root.page_display_height
            sparkle_progress: root.sparkle_progress
        }
    }
    // qmllint enable unqualified
}
