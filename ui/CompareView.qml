// The viewer column right of the split: side 0's ViewerPane on a radial
// backdrop, with the compare side and its divider (while `compare_mode`) and
// the pins strip (while pages are pinned, the panes then start 36 px lower).
// The column binds the pane to the window's state and forwards each of the
// pane's callbacks to the window's, side 0 first (step_match has no side).
// Once the column is gone its forwarders do nothing and the hit test says
// false.
import QtQuick
import QtQuick.Shapes
import MarlPdf.Ui

Item {
    id: root

    // The viewer fills the window (the left column is collapsed).
    property bool maximized: false
    // Two-way with the pane.
    property bool area_select_mode: false
    property bool viewer_page_hovered: false

    readonly property bool pinned: AppWindowApi.pin_rows.count > 0
    readonly property ViewerPane pane: left_pane
    readonly property bool alive: d.alive

    // The pane asks for the search field (its "search in this PDF").
    signal focus_search_requested
    // The column left the maximised state: the search field takes the focus.
    signal restored

    clip: true
    onMaximizedChanged: {
        if (!root.maximized)
            root.restored();
    }
    Component.onDestruction: d.alive = false

    QtObject {
        id: d

        property bool alive: true

        function forward(fn) {
            if (d.alive)
                fn();
        }
    }

    Shape {
        objectName: "backdrop"
        anchors.fill: parent

        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: root.width / 2
                centerY: root.height / 2
                focalX: centerX
                focalY: centerY
                centerRadius: Math.hypot(root.width, root.height) / 2

                GradientStop {
                    position: 0
                    color: Theme.dark ? "#101b1e" : "#1d2f33"
                }
                GradientStop {
                    position: 0.75
                    color: Theme.dark ? "#0b1214" : "#17262a"
                }
            }

            startX: 0
            startY: 0

            PathLine {
                x: root.width
                y: 0
            }
            PathLine {
                x: root.width
                y: root.height
            }
            PathLine {
                x: 0
                y: root.height
            }
            PathLine {
                x: 0
                y: 0
            }
        }
    }
    ViewerPane {
        id: left_pane

        x: 0
        y: root.pinned ? 36 : 0
        width: AppWindowApi.compare_mode ? (root.width - 1) * 0.5 : root.width
        height: root.height - (root.pinned ? 36 : 0)
        side_index: 0
        is_active_side: !AppWindowApi.compare_mode || AppWindowApi.active_side === 0
        compact: AppWindowApi.compare_mode
        has_results: AppWindowApi.has_results
        maximized: root.maximized
        modifier_label: AppWindowApi.quick_lookup_modifier
        side: AppWindowApi.left_side
        area_mode: root.area_select_mode
        pointer_over_page: root.viewer_page_hovered
        hit_test_word: (x, y) => d.alive && AppWindowApi.hit_test_selection(0, x, y)

        onArea_modeChanged: root.area_select_mode = area_mode
        onPointer_over_pageChanged: root.viewer_page_hovered = pointer_over_page
        onActivate: d.forward(() => AppWindowApi.active_side = 0)
        onClear_selection: d.forward(() => AppWindowApi.clear_selection(0))
        onClose_side: d.forward(() => {
            AppWindowApi.swap_viewer_sides();
            AppWindowApi.set_compare_mode(false);
        })
        onCopy_selection: kind => d.forward(() => AppWindowApi.copy_selection(0, kind))
        onSearch_in_pdf: d.forward(() => {
            AppWindowApi.active_side = 0;
            root.focus_search_requested();
        })
        onFloat_selection: (x, y, width, height) => d.forward(() => AppWindowApi.float_page(0, x, y, width, height))
        onGo_to_page: page => d.forward(() => AppWindowApi.go_to_page(0, page))
        onOpen_in_viewer: d.forward(() => AppWindowApi.open_side_in_viewer(0))
        onShow_in_folder: d.forward(() => AppWindowApi.show_side_in_folder(0))
        onSearch_for_selection: d.forward(() => AppWindowApi.search_for_selection(0))
        onSelection_dragged: (x0, y0, x1, y1) => d.forward(() => AppWindowApi.drag_text_selection(0, x0, y0, x1, y1))
        onSelection_made: (x0, y0, x1, y1, area) => d.forward(() => AppWindowApi.selection_made(0, x0, y0, x1, y1, area))
        onZoom_changed: (fit, zoom) => d.forward(() => AppWindowApi.zoom_viewer_side(0, zoom))
        onStep_match: delta => d.forward(() => AppWindowApi.step_match(delta))
        onStep_page: delta => d.forward(() => AppWindowApi.step_page(0, delta))
        onContents_filter_changed: text => d.forward(() => AppWindowApi.filter_contents(0, text))
        onToggle_favourite_file: d.forward(() => {
            AppWindowApi.active_side = 0;
            AppWindowApi.favourite_viewer_file(0);
        })
        onToggle_maximized: d.forward(() => AppWindowApi.maximize_viewer = !AppWindowApi.maximize_viewer)
        onToggle_pin: d.forward(() => {
            AppWindowApi.active_side = 0;
            AppWindowApi.pin_viewer_page(0);
        })
    }
    Loader {
        objectName: "compare_divider"
        x: left_pane.width
        y: left_pane.y
        width: 1
        height: left_pane.height
        active: AppWindowApi.compare_mode
        sourceComponent: Rectangle {
            color: Theme.divider
        }
    }
    Loader {
        objectName: "compare_side"
        x: left_pane.width + 1
        y: left_pane.y
        width: root.width - x
        height: left_pane.height
        active: AppWindowApi.compare_mode
        sourceComponent: ViewerPane {
            side_index: 1
            compact: true
        }
    }
    Loader {
        objectName: "pins_strip"
        width: root.width
        height: 36
        active: root.pinned
        sourceComponent: PinsPanel {
        }
    }
}
