// The toolbar over the top of a viewer side while a document is shown: the
// title pill (side marker, title, section, contents chevron, page label),
// a flexible gap and the button pill. Everything it shows is read from
// `pane` (its side record and flags); everything it does is a call of the
// pane's callbacks or a write through the pane (`contents_shown` through
// its one write-back, `area_mode` on the pane). Without a pane it shows
// empty, dimmed parts and does nothing. Fixed colours in both themes except
// the amber of a switched-on toggle.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Item {
    id: root

    // The ViewerPane that shows the toolbar.
    property var pane: null

    // ---- Read through the pane ----
    readonly property var side: pane ? pane.side : null
    readonly property bool compact: pane ? pane.compact : false
    readonly property bool active: pane ? pane.is_active_side : false
    readonly property bool maximized: pane ? pane.maximized : false
    readonly property bool area_mode: pane ? pane.area_mode : false
    readonly property string modifier_label: pane ? pane.modifier_label : ""
    readonly property string title: side ? side.title : ""
    readonly property string section: side ? side.subtitle : ""
    readonly property int page: side ? side.page : 0
    readonly property int page_count: side ? side.page_count : 0
    readonly property bool page_open: side ? side.open : false
    readonly property bool pinned: side ? side.pinned : false
    readonly property bool favourite: side ? side.favourite : false
    readonly property bool has_outline: side ? side.has_outline : false
    readonly property bool contents_shown: side ? side.contents_shown : false

    // ---- Derived ----
    readonly property real bar_width: (pane ? pane.pane_width : 0) - (compact ? 24 : 32)
    readonly property string pin_label: pinned ? "Unpin page (P)" : "Pin page (P)"
    readonly property string favourite_label: favourite ? "Remove from favourites" : "Add to favourites"
    readonly property color side_colour: pane && pane.side_index !== 0 ? "#f4c152" : "#8fe3d1"
    readonly property real title_natural_width: Math.ceil(title_metrics.advanceWidth)
    readonly property real title_minimum_width: Math.min(title_natural_width, 80)
    // The title pill at its natural width, and what it can give up: the
    // section label first, then the title down to its minimum.
    readonly property real title_pill_natural_width: {
        const cells = [16, title_natural_width];
        if (compact)
            cells.push(9);
        if (section_loader.active)
            cells.push(section_natural_width);
        if (has_outline)
            cells.push(14);
        if (page_label_loader.item)
            cells.push(Math.ceil(page_label_loader.item.implicitWidth));
        return 26 + cells.reduce((sum, w) => sum + w, 0) + 10 * (cells.length - 1);
    }
    readonly property real title_pill_minimum_width: title_pill_natural_width - section_natural_width - (title_natural_width - title_minimum_width)
    readonly property real section_natural_width: section_loader.active ? Math.ceil(section_metrics.advanceWidth) : 0
    readonly property Item title_pill: title_pill_item
    readonly property Item button_pill: button_pill_item

    // The title pill's click: the side becomes active, then the contents
    // panel opens or closes.
    function title_pill_clicked() {
        if (!pane || !has_outline)
            return;
        pane.activate();
        if (pane)
            pane.write_side_field("contents_shown", !pane.side.contents_shown);
    }

    // The accessible press of the title pill flips the panel alone.
    function title_pill_press_action() {
        if (pane && has_outline)
            pane.write_side_field("contents_shown", !pane.side.contents_shown);
    }

    function area_clicked() {
        if (!pane)
            return;
        pane.activate();
        if (pane)
            pane.area_mode = !pane.area_mode;
    }

    objectName: "viewer_toolbar"
    x: compact ? 12 : 16
    y: 14
    width: bar_width
    height: 40

    TextMetrics {
        id: title_metrics

        text: root.title
        font: title_text.font
    }
    TextMetrics {
        id: section_metrics

        text: "· " + root.section
        font.family: Theme.family
        font.pixelSize: 12
    }

    // The conditional parts read the toolbar by id, which qmllint cannot
    // follow into a Component.
    // qmllint disable unqualified
    RowLayout {
        objectName: "bar_row"
        anchors.fill: parent
        spacing: 10

        Rectangle {
            id: title_pill_item

            objectName: "title_pill"
            Layout.minimumWidth: root.title_pill_minimum_width
            Layout.maximumWidth: root.title_pill_natural_width
            Layout.preferredWidth: root.title_pill_natural_width
            // Shrinkable down to its minimum; it never grows past its
            // natural width, so the gap takes what is left.
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 12
            border.width: 1
            border.color: root.contents_shown ? "#8fe3d1" : root.compact && root.active ? root.side_colour : "#14ffffff"
            color: title_touch.containsMouse && root.has_outline ? "#d9121d20" : "#c40a1214"
            clip: true

            Behavior on color  {
                ColorAnimation {
                    duration: 140
                }
            }

            MouseArea {
                id: title_touch

                objectName: "title_touch_area"
                anchors.fill: parent
                enabled: root.has_outline
                hoverEnabled: true
                cursorShape: root.has_outline ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: root.title_pill_clicked()
                Accessible.role: Accessible.Button
                Accessible.name: "Contents"
                Accessible.onPressAction: root.title_pill_press_action()
            }

            Row {
                id: title_row

                // What the pill lacks of its natural width.
                readonly property real deficit: Math.max(root.title_pill_natural_width - title_pill_item.width, 0)

                objectName: "title_row"
                x: 12
                height: 40
                spacing: 10

                Loader {
                    objectName: "side_marker_slot"
                    active: root.compact
                    visible: active
                    y: 15.5
                    width: 9
                    height: 9
                    sourceComponent: Rectangle {
                        objectName: "side_marker"
                        radius: 4.5
                        border.width: 1.5
                        border.color: root.side_colour
                        color: root.active ? root.side_colour : "transparent"
                    }
                }
                Icon {
                    y: 12
                    kind: Icon.List
                    size: 16
                    color: "#8fe3d1"
                }
                Text {
                    id: title_text

                    objectName: "title_text"
                    width: Math.max(root.title_natural_width - Math.max(title_row.deficit - root.section_natural_width, 0), root.title_minimum_width)
                    height: 40
                    text: root.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                    font.family: Theme.family
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: "#e6eeec"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Loader {
                    id: section_loader

                    objectName: "section_slot"
                    active: root.section !== ""
                    visible: active
                    width: Math.max(root.section_natural_width - title_row.deficit, 0)
                    height: 40
                    sourceComponent: Text {
                        objectName: "section_text"
                        height: 40
                        text: "· " + root.section
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        verticalAlignment: Text.AlignVCenter
                        font: section_metrics.font
                        color: "#8fe3d1"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Loader {
                    objectName: "chevron_slot"
                    active: root.has_outline
                    visible: active
                    y: 13
                    width: 14
                    height: 14
                    sourceComponent: Icon {
                        kind: Icon.ChevronDown
                        size: 14
                        color: "#8ea6a2"
                    }
                }
                Loader {
                    id: page_label_loader

                    objectName: "page_label_slot"
                    active: root.bar_width > 720
                    visible: active
                    height: 40
                    sourceComponent: Text {
                        objectName: "page_label"
                        height: 40
                        text: "Page " + root.page + " of " + root.page_count
                        textFormat: Text.PlainText
                        verticalAlignment: Text.AlignVCenter
                        font.family: Theme.family
                        font.pixelSize: 12
                        color: "#8ea6a2"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
        Item {
            objectName: "gap"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
        }
        Rectangle {
            id: button_pill_item

            objectName: "button_pill"
            Layout.minimumWidth: buttons.implicitWidth
            Layout.maximumWidth: buttons.implicitWidth
            Layout.preferredWidth: buttons.implicitWidth
            Layout.fillHeight: true
            radius: 12
            border.width: 1
            border.color: "#14ffffff"
            color: "#c40a1214"

            Row {
                id: buttons

                objectName: "buttons"
                padding: 3
                spacing: 2

                Loader {
                    objectName: "search_slot"
                    active: root.bar_width > 560
                    visible: active
                    sourceComponent: ToolbarIconButton {
                        objectName: "search_button"
                        icon_kind: Icon.Search
                        tooltip: "Search in this PDF (" + root.modifier_label + "+F)"
                        action_enabled: root.page_open
                        onClicked: {
                            if (root.pane)
                                root.pane.search_in_pdf();
                        }
                    }
                }
                ToolbarIconButton {
                    objectName: "pin_button"
                    icon_kind: Icon.Pin
                    tooltip: root.pin_label
                    action_enabled: root.page_open
                    checked: root.pinned
                    onClicked: {
                        if (root.pane)
                            root.pane.toggle_pin();
                    }
                }
                ToolbarIconButton {
                    objectName: "favourite_button"
                    icon_kind: Icon.Star
                    tooltip: root.favourite_label
                    action_enabled: root.page_open
                    checked: root.favourite
                    filled: root.favourite
                    onClicked: {
                        if (root.pane)
                            root.pane.toggle_favourite_file();
                    }
                }
                ToolbarIconButton {
                    objectName: "area_button"
                    icon_kind: Icon.Frame
                    tooltip: "Select an area (Shift+drag)"
                    action_enabled: root.page_open
                    checked: root.area_mode
                    onClicked: root.area_clicked()
                }
                Item {
                    objectName: "separator"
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
                Loader {
                    objectName: "maximize_slot"
                    active: !root.compact
                    visible: active
                    sourceComponent: ToolbarIconButton {
                        objectName: "maximize_button"
                        icon_kind: Icon.Sidebar
                        tooltip: root.maximized ? "Show results" : "Maximize viewer"
                        checked: root.maximized
                        onClicked: {
                            if (root.pane)
                                root.pane.toggle_maximized();
                        }
                    }
                }
                ToolbarIconButton {
                    objectName: "open_button"
                    icon_kind: Icon.External
                    tooltip: "Open in viewer"
                    action_enabled: root.page_open
                    onClicked: {
                        if (root.pane)
                            root.pane.open_in_viewer();
                    }
                }
                ToolbarIconButton {
                    objectName: "folder_button"
                    icon_kind: Icon.Folder
                    tooltip: "Show in folder"
                    action_enabled: root.page_open
                    onClicked: {
                        if (root.pane)
                            root.pane.show_in_folder();
                    }
                }
                Loader {
                    objectName: "close_slot"
                    active: root.compact
                    visible: active
                    sourceComponent: ToolbarIconButton {
                        objectName: "close_button"
                        icon_kind: Icon.Close
                        tooltip: "Close this side"
                        onClicked: {
                            if (root.pane)
                                root.pane.close_side();
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
