// The toolbar over the top of a viewer side while a document is shown: the
// title pill (side marker, title, section, contents chevron, page label),
// a flexible gap and the button pill. Everything it shows is read from
// `pane` (its side record and flags); everything it does is a call of the
// pane's callbacks or a write through the pane (`contents_shown` through
// its one write-back; the area toggle asks the pane's host to flip
// `area_mode`). Without a pane it shows
// empty, dimmed parts and does nothing. Fixed colours in both themes except
// the amber of a switched-on toggle. On a side too narrow for both pills the
// least used buttons move into a "More actions" menu whose entries act as
// the buttons do, and past that the title gives way, so the toolbar always
// ends at the bar's end.
import QtQuick
import QtQuick.Controls as QQC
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
    // When the bar cannot hold the title pill at its minimum beside every
    // button (a narrow compare side), the buttons of this list leave the
    // pill from the front, into the "More actions" menu: the least used
    // first. The number that has left:
    readonly property var overflow_order: ["folder", "open", "area", "favourite", "pin"]
    readonly property int overflow_count: {
        for (let k = 0; k < overflow_order.length; ++k) {
            if (title_pill_minimum_width + button_pill_width_with(k) + 20 <= bar_width)
                return k;
        }
        return overflow_order.length;
    }
    // Even with every button in the menu the row may not fit: then the
    // title gives up the rest, down to nothing, so that the menu and the
    // close button stay on the side.
    readonly property real title_pill_floor_width: Math.min(title_pill_minimum_width, Math.max(bar_width - button_pill_width_with(overflow_count) - 20, title_pill_minimum_width - title_minimum_width))
    readonly property real section_natural_width: section_loader.active ? Math.ceil(section_metrics.advanceWidth) : 0
    readonly property Item title_pill: title_pill_item
    // The "More actions" menu while it is open.
    property QQC.Menu overflow_menu: null
    readonly property Item button_pill: button_pill_item

    // The button pill's width with `dropped` buttons in the menu: 3 px of
    // padding each side, 34 px buttons and the 9 px separator, 2 px apart.
    function button_pill_width_with(dropped) {
        const buttons = (bar_width > 560 ? 1 : 0) + 1 + overflow_order.length - dropped + (dropped > 0 ? 1 : 0);
        return 6 + 34 * buttons + 9 + 2 * buttons;
    }

    // Whether the button `name` of `overflow_order` sits in the menu.
    function in_overflow(name) {
        return overflow_order.indexOf(name) < overflow_count;
    }

    // Opens the menu of the buttons that left the pill, below its button.
    function open_overflow_menu() {
        if (!pane)
            return;
        const menu = overflow_menu_component.createObject(root) as QQC.Menu;
        // Only the entries of the buttons that left the pill stay.
        for (let i = menu.count - 1; i >= 0; --i) {
            if (!in_overflow(menu.itemAt(i).objectName.replace("_entry", "")))
                menu.removeItem(menu.itemAt(i));
        }
        menu.closed.connect(() => {
                // A menu open when the toolbar goes (the page closes) closes after it.
                if (root !== null && root.overflow_menu === menu)
                    root.overflow_menu = null;
                menu.destroy();
            });
        overflow_menu = menu;
        const anchor = overflow_slot.item;
        menu.popup(anchor, 0, anchor ? anchor.height + 4 : 0);
    }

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
            pane.area_mode_requested(!pane.area_mode);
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
            Layout.minimumWidth: root.title_pill_floor_width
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
                // Says whether the contents panel is open.
                readonly property bool accessible_expanded: root.contents_shown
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
                    width: Math.max(root.title_natural_width - Math.max(title_row.deficit - root.section_natural_width, 0), root.title_minimum_width - (root.title_pill_minimum_width - root.title_pill_floor_width))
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
                Loader {
                    objectName: "pin_slot"
                    active: !root.in_overflow("pin")
                    visible: active
                    sourceComponent: ToolbarIconButton {
                        objectName: "pin_button"
                        icon_kind: Icon.Pin
                        tooltip: root.pin_label
                        action_enabled: root.page_open
                        checkable: true
                        checked: root.pinned
                        onClicked: {
                            if (root.pane)
                                root.pane.toggle_pin();
                        }
                    }
                }
                Loader {
                    objectName: "favourite_slot"
                    active: !root.in_overflow("favourite")
                    visible: active
                    sourceComponent: ToolbarIconButton {
                        objectName: "favourite_button"
                        icon_kind: Icon.Star
                        tooltip: root.favourite_label
                        action_enabled: root.page_open
                        checkable: true
                        checked: root.favourite
                        filled: root.favourite
                        onClicked: {
                            if (root.pane)
                                root.pane.toggle_favourite_file();
                        }
                    }
                }
                Loader {
                    objectName: "area_slot"
                    active: !root.in_overflow("area")
                    visible: active
                    sourceComponent: ToolbarIconButton {
                        objectName: "area_button"
                        icon_kind: Icon.Frame
                        tooltip: "Select an area (Shift+drag)"
                        action_enabled: root.page_open
                        checkable: true
                        checked: root.area_mode
                        onClicked: root.area_clicked()
                    }
                }
                Loader {
                    id: overflow_slot

                    objectName: "overflow_slot"
                    active: root.overflow_count > 0
                    visible: active
                    sourceComponent: ToolbarIconButton {
                        objectName: "overflow_button"
                        icon_kind: Icon.More
                        tooltip: "More actions"
                        onClicked: root.open_overflow_menu()
                    }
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
                        checkable: true
                        checked: root.maximized
                        onClicked: {
                            if (root.pane)
                                root.pane.toggle_maximized();
                        }
                    }
                }
                Loader {
                    objectName: "open_slot"
                    active: !root.in_overflow("open")
                    visible: active
                    sourceComponent: ToolbarIconButton {
                        objectName: "open_button"
                        icon_kind: Icon.External
                        tooltip: "Open in viewer"
                        action_enabled: root.page_open
                        onClicked: {
                            if (root.pane)
                                root.pane.open_in_viewer();
                        }
                    }
                }
                Loader {
                    objectName: "folder_slot"
                    active: !root.in_overflow("folder")
                    visible: active
                    sourceComponent: ToolbarIconButton {
                        objectName: "folder_button"
                        icon_kind: Icon.Folder
                        tooltip: "Show in folder"
                        action_enabled: root.page_open
                        onClicked: {
                            if (root.pane)
                                root.pane.show_in_folder();
                        }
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

    // The menu of the buttons that left the pill, in the pill's order; each
    // entry acts as its button would.
    // qmllint disable unqualified
    Component {
        id: overflow_menu_component

        PopupMenu {
            objectName: "overflow_menu"
            // As wide as its widest entry, so no label is cut short.
            width: {
                let widest = 0;
                for (let i = 0; i < count; ++i)
                    widest = Math.max(widest, itemAt(i).implicitWidth);
                return Math.max(implicitWidth, widest + leftPadding + rightPadding);
            }

            QQC.MenuItem {
                objectName: "pin_entry"
                text: root.pin_label
                enabled: root.page_open
                checkable: true
                checked: root.pinned
                onTriggered: {
                    if (root.pane)
                        root.pane.toggle_pin();
                }
            }
            QQC.MenuItem {
                objectName: "favourite_entry"
                text: root.favourite_label
                enabled: root.page_open
                checkable: true
                checked: root.favourite
                onTriggered: {
                    if (root.pane)
                        root.pane.toggle_favourite_file();
                }
            }
            QQC.MenuItem {
                objectName: "area_entry"
                text: "Select an area (Shift+drag)"
                enabled: root.page_open
                checkable: true
                checked: root.area_mode
                onTriggered: root.area_clicked()
            }
            QQC.MenuItem {
                objectName: "open_entry"
                text: "Open in viewer"
                enabled: root.page_open
                onTriggered: {
                    if (root.pane)
                        root.pane.open_in_viewer();
                }
            }
            QQC.MenuItem {
                objectName: "folder_entry"
                text: "Show in folder"
                enabled: root.page_open
                onTriggered: {
                    if (root.pane)
                        root.pane.show_in_folder();
                }
            }
        }
    }
    // qmllint enable unqualified
}
