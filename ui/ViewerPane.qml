// One side of the page viewer: the page, its toolbar and navigators.
// A placeholder until the pane is built: it has the pane's inputs and
// callbacks, so the column that embeds it can be laid out and tested.
import QtQuick
import MarlPdf.Ui

PanelPlaceholder {
    id: root

    property int side_index: 0
    property bool is_active_side: true
    property bool compact: false
    property bool has_results: false
    property bool maximized: false
    property string modifier_label
    property ViewerSideView side: null
    property bool area_mode: false
    property bool pointer_over_page: false
    // Asks whether a page point lies on a word: (x, y) => bool.
    property var hit_test_word: null

    signal activate
    signal clear_selection
    signal close_side
    signal copy_selection(string kind)
    signal search_in_pdf
    signal float_selection(real x, real y, real width, real height)
    signal go_to_page(int page)
    signal open_in_viewer
    signal show_in_folder
    signal search_for_selection
    signal selection_dragged(real x0, real y0, real x1, real y1)
    signal selection_made(real x0, real y0, real x1, real y1, bool area)
    signal zoom_changed(bool fit, real zoom)
    signal step_match(int delta)
    signal step_page(int delta)
    signal contents_filter_changed(string text)
    signal toggle_favourite_file
    signal toggle_maximized
    signal toggle_pin

    label: "Viewer side " + root.side_index
}
