// The record a viewer side holds before anything is opened: the fields of
// ViewerSideView with their defaults (zoom 1, fit on, no page, empty texts
// and lists). A pane without a bound side shows this one, so its bindings
// never read a missing object.
import QtQuick

QtObject {
    property ListModel match_rects: ListModel {
    }
    property ListModel selection_rects: ListModel {
    }
    property ListModel outline_rows: ListModel {
    }
    property url page_image
    property string title
    property string subtitle
    property string selection_label
    property string contents_filter
    property int current_match: 0
    property int page: 0
    property real page_width: 0
    property real page_height: 0
    property real zoom: 1
    property int selected_count: 0
    property int current_row: -1
    property int current_outline_index: -1
    property int file_id: -1
    property int page_count: 0
    property bool favourite: false
    property bool fit: true
    property bool open: false
    property bool has_selection: false
    property bool area_selection: false
    property bool table_selection: false
    property bool table_copied: false
    property bool pinned: false
    property bool has_outline: false
    property bool contents_shown: false
    property bool loading: false
    property bool render_failed: false
}
