// The pill at the bottom centre of a viewer side: previous page, "N / M",
// next page, and the zoom choices Fit, Width, 100, 200, 400. It reads the
// side's page, count, zoom and fit and the pane's size and width zoom
// through `pane`; the buttons call the pane's `activate` and `step_page`,
// a zoom choice calls `activate` and then the pane's zoom operation. A
// button without a page to go to is dimmed and cannot be focused; its press
// still shrinks the icon but a click does nothing. Without a pane it reads
// "0 / 0", sits at y −60 and does nothing. Fixed colours in both themes.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    // The ViewerPane that shows the navigator.
    property var pane: null

    readonly property var side: pane ? pane.side : null
    readonly property int page: side ? side.page : 0
    readonly property int page_count: side ? side.page_count : 0
    readonly property bool fit: side ? side.fit : false
    readonly property real zoom: side ? side.zoom : 0
    readonly property real width_zoom: pane ? pane.width_zoom : 0
    readonly property bool can_go_previous: page > 1
    readonly property bool can_go_next: page < page_count
    readonly property var zoom_choice_labels: ["Fit", "Width", "100", "200", "400"]
    // The highlighted zoom choice: the first that matches, −1 for none.
    readonly property int zoom_choice_index: {
        if (!side)
            return -1;
        if (fit)
            return 0;
        const targets = [width_zoom, 1, 2, 4];
        for (let i = 0; i < targets.length; ++i) {
            if (Math.abs(zoom - targets[i]) < 0.002)
                return i + 1;
        }
        return -1;
    }
    readonly property real label_cell_width: Math.max(page_label.implicitWidth, 56)
    // On a compare side too narrow for the pill and 12 px on each side, the
    // five zoom choices fold into one menu button, so the pill stays on its
    // side.
    readonly property bool compact_layout: pane ? pane.compact && pane.pane_width < label_cell_width + 301 + 24 : false

    function go_previous() {
        if (!pane)
            return;
        pane.activate();
        if (pane)
            pane.step_page(-1);
    }

    function go_next() {
        if (!pane)
            return;
        pane.activate();
        if (pane)
            pane.step_page(1);
    }

    // Applies a zoom choice, also the one already highlighted.
    function on_zoom_choice_selected(index) {
        if (!pane)
            return;
        pane.activate();
        if (!pane)
            return;
        if (index === 0) {
            pane.viewer_pane_zoom_to_fit();
            return;
        }
        const zoom = index === 1 ? pane.width_zoom : index === 2 ? 1.0 : index === 3 ? 2.0 : 4.0;
        pane.viewer_pane_set_zoom_centered(zoom);
    }

    objectName: "page_navigator"
    width: label_cell_width + (compact_layout ? 153 : 301)
    height: 42
    x: ((pane ? pane.pane_width : 0) - width) / 2
    y: pane ? pane.pane_height - 60 : -60

    // The shadow: the pre-blurred bubble slices, 12 px down.
    BorderImage {
        x: -36
        y: -36 + 12
        width: root.width + 72
        height: root.height + 72
        border.left: 36
        border.right: 36
        border.top: 36
        border.bottom: 36
        opacity: 0x80 / 0xb3
        source: "../images/bubble-shadow-dark.png"
    }
    Rectangle {
        objectName: "body"
        anchors.fill: parent
        radius: 14
        color: "#c40a1214"
        border.width: 1
        border.color: "#14ffffff"

        Row {
            x: 4
            y: 4
            spacing: 2

            ToolbarIconButton {
                objectName: "previous_button"
                icon_kind: Icon.ChevronLeft
                tooltip: "Previous page"
                action_enabled: root.can_go_previous
                onClicked: root.go_previous()
            }
            Text {
                id: page_label

                objectName: "page_label"
                width: root.label_cell_width
                height: 34
                text: root.page + " / " + root.page_count
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.family
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: "#e6eeec"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ToolbarIconButton {
                objectName: "next_button"
                icon_kind: Icon.ChevronRightAlt
                tooltip: "Next page"
                action_enabled: root.can_go_next
                onClicked: root.go_next()
            }
            Item {
                width: 9
                height: 34

                Rectangle {
                    x: 4
                    y: 8
                    width: 1
                    height: 18
                    color: "#14ffffff"
                }
            }
            // qmllint disable unqualified
            Loader {
                objectName: "zoom_choices_slot"
                active: !root.compact_layout
                visible: active
                sourceComponent: SegmentedControl {
                    objectName: "zoom_choices"
                    items: root.zoom_choice_labels
                    current: root.zoom_choice_index
                    accessible_label: "Zoom"
                    on_dark: true
                    item_width: 40
                    item_height: 32
                    onSelected: index => root.on_zoom_choice_selected(index)
                }
            }
            Loader {
                objectName: "zoom_menu_slot"
                active: root.compact_layout
                visible: active
                sourceComponent: ZoomMenuButton {
                    objectName: "zoom_menu_button"
                    items: root.zoom_choice_labels
                    current: root.zoom_choice_index
                    onSelected: index => root.on_zoom_choice_selected(index)
                }
            }
            // qmllint enable unqualified
        }
    }
}
