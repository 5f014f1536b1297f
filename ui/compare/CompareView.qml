// The viewer column right of the split: side 0's ViewerPane on a radial
// backdrop, with the compare side (side 1) and its 1 px divider while
// `compare_mode` ((W - 1) / 2 each), and the pins strip while pages are
// pinned (the panes then start 36 px lower). The column binds each pane to
// the window's state and forwards each of the pane's callbacks to the
// window's, the pane's side first (step_match has no side).
// Once the column is gone its forwarders do nothing and the hit test says
// false.
import QtQuick
import QtQuick.Shapes
import MarlPdf.Ui

Item {
    id: root

    // The viewer fills the window (the left column is collapsed).
    property bool maximized: false
    // The window's area-selection flag, shown by both sides; a side's
    // toggle asks the window to change it (area_select_mode_requested).
    property bool area_select_mode: false
    // The pointer is over a side's page, either side's.
    readonly property bool viewer_page_hovered: left_pane.pointer_over_page || (root.right_pane !== null && root.right_pane.pointer_over_page)

    readonly property bool pinned: AppWindowApi.pin_rows.count > 0
    readonly property ViewerPane pane: left_pane
    // The compare side while compare mode is on, else null.
    readonly property ViewerPane right_pane: compare_side.item as ViewerPane
    readonly property bool alive: d.alive

    // The pane asks for the search field (its "search in this PDF").
    signal focus_search_requested
    // The column left the maximised state: the search field takes the focus.
    signal restored
    // A side's area toggle asks for the window's area-selection flag.
    signal area_select_mode_requested(bool on)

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
    // One viewer side: its inputs from the window, and its callbacks routed
    // to the window's with its side index first. (The linter cannot follow
    // this file's ids into an inline component or a Component.)

    // qmllint disable unqualified
    component SidePane: ViewerPane {
        id: pane

        y: root.pinned ? 36 : 0
        height: root.height - y
        has_results: AppWindowApi.has_results
        maximized: root.maximized
        modifier_label: AppWindowApi.quick_lookup_modifier
        side: pane.side_index === 1 ? AppWindowApi.right_side : AppWindowApi.left_side
        area_mode: root.area_select_mode
        hit_test_word: (x, y) => d.alive && AppWindowApi.hit_test_selection(pane.side_index, x, y)

        onArea_mode_requested: on => d.forward(() => root.area_select_mode_requested(on))
        onActivate: d.forward(() => AppWindowApi.active_side = pane.side_index)
        onClear_selection: d.forward(() => AppWindowApi.clear_selection(pane.side_index))
        // Closing the left side keeps the right page on screen: it moves left first.
        onClose_side: d.forward(() => {
            if (pane.side_index === 0)
                AppWindowApi.swap_viewer_sides();
            AppWindowApi.set_compare_mode(false);
        })
        onCopy_selection: kind => d.forward(() => AppWindowApi.copy_selection(pane.side_index, kind))
        onSearch_in_pdf: d.forward(() => {
            AppWindowApi.active_side = pane.side_index;
            root.focus_search_requested();
        })
        onFloat_selection: (x, y, width, height) => d.forward(() => AppWindowApi.float_page(pane.side_index, x, y, width, height))
        onGo_to_page: page => d.forward(() => AppWindowApi.go_to_page(pane.side_index, page))
        onOpen_in_viewer: d.forward(() => AppWindowApi.open_side_in_viewer(pane.side_index))
        onShow_in_folder: d.forward(() => AppWindowApi.show_side_in_folder(pane.side_index))
        onSearch_for_selection: d.forward(() => AppWindowApi.search_for_selection(pane.side_index))
        onSelection_dragged: (x0, y0, x1, y1) => d.forward(() => AppWindowApi.drag_text_selection(pane.side_index, x0, y0, x1, y1))
        onSelection_made: (x0, y0, x1, y1, area) => d.forward(() => AppWindowApi.selection_made(pane.side_index, x0, y0, x1, y1, area))
        onZoom_changed: (fit, zoom) => d.forward(() => AppWindowApi.zoom_viewer_side(pane.side_index, zoom))
        onStep_match: delta => d.forward(() => AppWindowApi.step_match(delta))
        onStep_page: delta => d.forward(() => AppWindowApi.step_page(pane.side_index, delta))
        onContents_filter_changed: text => d.forward(() => AppWindowApi.filter_contents(pane.side_index, text))
        onToggle_favourite_file: d.forward(() => {
            AppWindowApi.active_side = pane.side_index;
            AppWindowApi.favourite_viewer_file(pane.side_index);
        })
        onToggle_maximized: d.forward(() => AppWindowApi.maximize_viewer = !AppWindowApi.maximize_viewer)
        onToggle_pin: d.forward(() => {
            AppWindowApi.active_side = pane.side_index;
            AppWindowApi.pin_viewer_page(pane.side_index);
        })
    }

    // qmllint enable unqualified

    SidePane {
        id: left_pane

        x: 0
        width: AppWindowApi.compare_mode ? (root.width - 1) * 0.5 : root.width
        side_index: 0
        // In single mode the one side keeps its keys when maximised; the
        // active look is drawn only on compare sides.
        is_active_side: !AppWindowApi.compare_mode || AppWindowApi.active_side === 0
        compact: AppWindowApi.compare_mode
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
        id: compare_side

        objectName: "compare_side"
        x: left_pane.width + 1
        y: left_pane.y
        width: (root.width - 1) * 0.5
        height: left_pane.height
        active: AppWindowApi.compare_mode
        sourceComponent: SidePane {
            y: 0
            side_index: 1
            is_active_side: AppWindowApi.active_side === 1
            compact: true
        }
    }
    // The strip is loaded by file: its components are read at the first pin.
    Loader {
        id: pins_strip

        objectName: "pins_strip"
        active: root.pinned
        Component.onCompleted: pins_strip.setSource("PinsPanel.qml", {
            "width": Qt.binding(() => root.width - 32)
        })
    }
}
