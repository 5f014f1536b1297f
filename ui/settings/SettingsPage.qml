// The settings page: a dimmed layer over the whole window holding a 600 px
// card with the header and the scrolled column of sections. The page stores
// nothing: every control shows an AppWindowApi property and ends in an
// AppWindowApi callback (some write their property first, as noted at each).
// It exists while settings_open; the host sets `appeared` right after
// creating it (the card fades in and rises 10 px into place) and gives it
// keyboard focus, which lands on the card's key scope. Escape there, a click
// outside the card and the close button all fire close_settings.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as QQC
import MarlPdf.Ui

FocusScope {
    id: root

    property bool appeared: false
    // The host's name for `appeared` (every overlay of the window has it).
    property alias entered: root.appeared
    readonly property string version_text: "MarlPdf " + AppWindowApi.app_version

    readonly property Item card: card_face
    readonly property Item scroll_view: scroll
    // The card's scope that holds the page's keyboard focus (Escape).
    readonly property Item card_scope: card_keys

    // The card's scope takes the keyboard focus itself: a control inside
    // it that held the focus lets it go first.
    function focus_card() {
        const path = [];
        for (let item = root.Window.activeFocusItem; item !== null; item = item.parent) {
            if (item === card_keys) {
                for (const inner of path)
                    inner.focus = false;
                break;
            }
            path.push(item);
        }
        card_keys.forceActiveFocus(Qt.MouseFocusReason);
    }

    QtObject {
        id: d

        // Set once the page and its first rows are made.
        property bool completed: false

        readonly property real card_width: 600
        readonly property real column_margin: 26
        readonly property real header_height: 62
        readonly property string host: AppWindowApi.update_host_name
        // "Results per search": the segment of max_results (none for other
        // values) and the value of a segment.
        readonly property var result_counts: [250, 500, 1000]
        readonly property int results_index: result_counts.indexOf(AppWindowApi.max_results)

        function count_for(index: int): int {
            return index === 0 ? 250 : index === 1 ? 500 : 1000;
        }
    }

    Component.onCompleted: d.completed = true

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: Theme.dark ? "#99030809" : "#570e1e1d"
    }

    // The page takes every pointer event over the window: presses of any
    // button, the hover and the wheel reach nothing beneath it. A click
    // beside the card closes the page.
    MouseArea {
        objectName: "backdrop_area"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
        onClicked: mouse => {
            if (mouse.button === Qt.LeftButton)
                AppWindowApi.close_settings();
        }
    }

    Item {
        objectName: "card_group"
        anchors.fill: parent
        opacity: root.appeared ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: 240
            }
        }

        // The card's drop shadow: the card's rectangle 24 px lower, blurred
        // over 60 px. Layered rectangles, so the software renderer draws it.
        SoftShadow {
            objectName: "card_shadow"
            x: card_face.x
            y: card_face.y
            width: card_face.width
            height: card_face.height
            radius: card_face.radius
            offset_y: 24
            blur: 60
            layers: 16
            color: Theme.dark ? "#b3000000" : "#660e1e1d"
        }

        Rectangle {
            id: card_face

            objectName: "card"
            width: d.card_width
            height: Math.min(root.height - 48, 680)
            x: (root.width - width) / 2
            y: (root.height - height) / 2 + (root.appeared ? 0 : 10)
            radius: 18
            color: Theme.dark ? "#121c1f" : "#f4f7f6"
            border.width: 1
            border.color: Theme.divider

            Behavior on y {
                NumberAnimation {
                    duration: 360
                    easing.type: Easing.Bezier
                    easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
                }
            }

            FocusScope {
                id: card_keys

                objectName: "card_keys"
                anchors.fill: parent
                focus: true
                // Controls take Space and Return only; Escape reaches here.
                Keys.onEscapePressed: AppWindowApi.close_settings()

                // A press on the card's empty part stays on the card and gives
                // the card's scope the keyboard focus (a control's ring goes).
                MouseArea {
                    objectName: "card_area"
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    hoverEnabled: true
                    onWheel: wheel => wheel.accepted = true
                    onPressed: root.focus_card()
                }

                Text {
                    objectName: "title"
                    x: d.column_margin
                    y: 18
                    height: d.header_height - 26
                    text: "Settings"
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    font.family: Theme.family_expanded
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: Theme.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Rectangle {
                    id: close_button

                    objectName: "close_button"
                    x: d.card_width - 16 - width
                    y: 18
                    width: 36
                    height: 36
                    radius: 10.08
                    readonly property color hover_colour: Theme.dark ? "#172427" : "#ffffff"
                    color: close_pointer.containsMouse ? hover_colour : Qt.rgba(hover_colour.r, hover_colour.g, hover_colour.b, 0)
                    border.width: close_keys.activeFocus ? 2 : 0
                    border.color: Theme.accent
                    Accessible.role: Accessible.Button
                    Accessible.name: "Close settings"
                    Accessible.checkable: false
                    Accessible.checked: false
                    Accessible.onPressAction: AppWindowApi.close_settings()

                    Behavior on color {
                        ColorAnimation {
                            duration: 140
                        }
                    }

                    MouseArea {
                        id: close_pointer

                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: AppWindowApi.close_settings()
                    }

                    KeyScope {
                        id: close_keys

                        objectName: "close_keys"
                        height: parent.height
                        onActivated: AppWindowApi.close_settings()
                    }

                    Icon {
                        objectName: "close_icon"
                        x: 9
                        y: 9
                        kind: Icon.Close
                        size: 18
                        color: close_pointer.containsMouse ? Theme.text : Theme.icon
                        scale: close_pointer.pressed ? 0.9 : 1

                        Behavior on scale {
                            NumberAnimation {
                                duration: 120
                                easing.type: Easing.Bezier
                                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                            }
                        }
                    }

                    TooltipTrigger {
                        objectName: "close_tooltip"
                        text: "Close settings"
                    }
                }

                QQC.ScrollView {
                    id: scroll

                    objectName: "scroll_view"
                    y: d.header_height
                    width: d.card_width
                    height: Math.max(card_face.height - d.header_height, 50)
                    clip: true
                    contentWidth: d.card_width
                    contentHeight: Math.max(column.implicitHeight + 24, height)
                    QQC.ScrollBar.horizontal.policy: QQC.ScrollBar.AlwaysOff

                    // A press between the sections and controls is one on
                    // the card's empty part too (the wheel goes on to the
                    // scroll view).
                    MouseArea {
                        objectName: "column_area"
                        width: d.card_width
                        height: scroll.contentHeight
                        acceptedButtons: Qt.AllButtons
                        onPressed: root.focus_card()
                    }
                    ColumnLayout {
                        id: column

                        objectName: "section_column"
                        x: d.column_margin
                        width: d.card_width - 2 * d.column_margin
                        spacing: 10

                        // ---- Folders to index ----
                        SectionHeading {
                            Layout.fillWidth: true
                            text: "Folders to index"
                        }
                        SettingsSectionCard {
                            id: indexed_card

                            objectName: "indexed_card"
                            Layout.fillWidth: true

                            Repeater {
                                objectName: "indexed_rows"
                                model: AppWindowApi.indexed_folder_rows

                                // A folder added while the page shows
                                // comes into view with the buttons under
                                // the list, wherever the column was
                                // scrolled; the rows the page opens with
                                // move nothing.
                                onItemAdded: (index, item) => {
                                    if (d.completed)
                                        Qt.callLater(() => follower.show(item, folder_buttons));
                                }

                                IndexedFolderRow {
                                    width: parent?.width ?? 0
                                    onRemove_requested: index => AppWindowApi.stop_indexing_folder(index)
                                }
                            }
                            Loader {
                                objectName: "indexed_divider"
                                active: AppWindowApi.indexed_folder_rows.count > 0
                                width: indexed_card.width
                                sourceComponent: Divider {
                                }
                            }
                            Item {
                                id: folder_buttons

                                objectName: "folder_buttons"
                                width: indexed_card.width
                                height: 54
                                readonly property bool scroll_whole_into_view: true

                                Row {
                                    x: 10
                                    y: 10
                                    spacing: 8

                                    ActionButton {
                                        objectName: "add_folder"
                                        kind: ActionButton.Neutral
                                        icon_kind: Icon.Plus
                                        text: "Add folder"
                                        onClicked: AppWindowApi.add_folder()
                                    }
                                    ActionButton {
                                        objectName: "rescan_now"
                                        kind: ActionButton.Neutral
                                        icon_kind: Icon.Refresh
                                        text: "Rescan now"
                                        onClicked: AppWindowApi.rescan_now()
                                    }
                                }
                            }
                        }

                        // ---- Skipped folders ----
                        SectionHeading {
                            Layout.fillWidth: true
                            text: "Skipped folders"
                        }
                        SettingsSectionCard {
                            id: skipped_card

                            objectName: "skipped_card"
                            Layout.fillWidth: true

                            Repeater {
                                objectName: "skipped_rows"
                                model: AppWindowApi.skipped_folder_rows

                                SkippedFolderRow {
                                    width: parent?.width ?? 0
                                    onRemove_requested: index => AppWindowApi.stop_skipping_folder(index)
                                }
                            }
                            Loader {
                                objectName: "skipped_divider"
                                active: AppWindowApi.skipped_folder_rows.count > 0
                                width: skipped_card.width
                                sourceComponent: Divider {
                                }
                            }
                            Item {
                                width: skipped_card.width
                                height: 54
                                readonly property bool scroll_whole_into_view: true

                                ActionButton {
                                    id: skip_button

                                    objectName: "skip_folder"
                                    x: 10
                                    y: 10
                                    kind: ActionButton.Neutral
                                    icon_kind: Icon.Plus
                                    text: "Skip a folder"
                                    onClicked: AppWindowApi.skip_folder()
                                }
                                Text {
                                    objectName: "skip_note"
                                    x: skip_button.x + skip_button.width + 12
                                    y: 10
                                    width: Math.max(parent.width - 10 - x, 0)
                                    height: 34
                                    text: "Every scan passes over these."
                                    textFormat: Text.PlainText
                                    verticalAlignment: Text.AlignVCenter
                                    wrapMode: Text.NoWrap
                                    elide: Text.ElideRight
                                    font.family: Theme.family
                                    font.pixelSize: 12
                                    color: Theme.muted
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                        }

                        // ---- Reading ----
                        SectionHeading {
                            Layout.fillWidth: true
                            text: "Reading"
                        }
                        SettingsSectionCard {
                            id: reading_card

                            Layout.fillWidth: true

                            SettingRow {
                                width: reading_card.width
                                title: "Read scanned pages"
                                hint: "OCR runs on this device and makes pages without a text layer searchable."

                                // Waits for the controller (or the consent
                                // dialog) to write ocr_enabled.
                                SettingsSwitch {
                                    objectName: "ocr_switch"
                                    checked: AppWindowApi.ocr_enabled
                                    accessible_name: "Read scanned pages"
                                    onToggled: on => AppWindowApi.request_ocr_toggle(on)
                                }
                            }
                        }

                        // ---- Results ----
                        SectionHeading {
                            Layout.fillWidth: true
                            text: "Results"
                        }
                        SettingsSectionCard {
                            id: results_card

                            Layout.fillWidth: true

                            SettingRow {
                                width: results_card.width
                                title: "Tune results for"
                                hint: "Articles rank whole papers and show their titles."

                                SegmentedControl {
                                    objectName: "profile_selector"
                                    items: ["Datasheets & manuals", "Research articles"]
                                    current: AppWindowApi.search_profile
                                    item_width: Math.max(148, fitting_item_width)
                                    framed: true
                                    accessible_label: "Tune results for"
                                    onSelected: index => {
                                        AppWindowApi.search_profile = index;
                                        AppWindowApi.set_search_profile(index);
                                    }
                                }
                            }
                            Divider {
                                width: results_card.width
                            }
                            SettingRow {
                                width: results_card.width
                                title: "Results per search"

                                SegmentedControl {
                                    objectName: "results_selector"
                                    items: ["250", "500", "1000"]
                                    current: d.results_index
                                    item_width: 54
                                    framed: true
                                    accessible_label: "Results per search"
                                    onSelected: index => {
                                        const count = d.count_for(index);
                                        AppWindowApi.max_results = count;
                                        AppWindowApi.set_results_per_search(count);
                                    }
                                }
                            }
                        }

                        // ---- Search by meaning ----
                        Loader {
                            objectName: "meaning_title"
                            Layout.fillWidth: true
                            active: AppWindowApi.semantic_search_available
                            visible: active
                            sourceComponent: SectionHeading {
                                text: "Search by meaning"
                            }
                        }
                        Loader {
                            objectName: "meaning_card"
                            Layout.fillWidth: true
                            active: AppWindowApi.semantic_search_available
                            visible: active
                            sourceComponent: SemanticSearchSettings {
                            }
                        }

                        // ---- Background ----
                        SectionHeading {
                            objectName: "background_title"
                            Layout.fillWidth: true
                            text: "Background"
                        }
                        SettingsSectionCard {
                            id: background_card

                            Layout.fillWidth: true

                            SettingRow {
                                width: background_card.width
                                title: "Keep running in the tray when closed"
                                hint: "Indexing continues after you close the window. Quit from the tray icon."

                                SettingsSwitch {
                                    objectName: "tray_switch"
                                    checked: AppWindowApi.keep_in_tray
                                    accessible_name: "Keep running in the tray when closed"
                                    onToggled: on => {
                                        AppWindowApi.keep_in_tray = on;
                                        AppWindowApi.toggle_keep_in_tray(on);
                                    }
                                }
                            }
                        }

                        // ---- Updates ----
                        SectionHeading {
                            Layout.fillWidth: true
                            text: "Updates"
                        }
                        SettingsSectionCard {
                            id: updates_card

                            objectName: "updates_card"
                            Layout.fillWidth: true

                            SettingRow {
                                objectName: "version_row"
                                width: updates_card.width
                                title: root.version_text
                                hint: AppWindowApi.update_status_text

                                Loader {
                                    objectName: "update_button"
                                    active: AppWindowApi.update_available
                                    visible: active
                                    sourceComponent: UpdateButton {
                                    }
                                }
                                Loader {
                                    objectName: "check_now_button"
                                    active: !AppWindowApi.update_available
                                    visible: active
                                    sourceComponent: CheckNowButton {
                                    }
                                }
                            }
                            Divider {
                                width: updates_card.width
                            }
                            SettingRow {
                                width: updates_card.width
                                title: "Check for updates when the app starts"
                                hint: "Asks " + d.host + " for the latest version number. Nothing else is sent. Updating downloads the new version from " + d.host + ", checks its SHA-256, and restarts the app."

                                SettingsSwitch {
                                    objectName: "update_check_switch"
                                    checked: AppWindowApi.check_updates
                                    accessible_name: "Check for updates when the app starts"
                                    onToggled: on => {
                                        AppWindowApi.check_updates = on;
                                        AppWindowApi.toggle_check_updates(on);
                                    }
                                }
                            }
                        }

                        // ---- Look and feel ----
                        SectionHeading {
                            Layout.fillWidth: true
                            text: "Look and feel"
                        }
                        SettingsSectionCard {
                            id: look_card

                            Layout.fillWidth: true

                            SettingRow {
                                width: look_card.width
                                title: "Theme"

                                // The highlight follows theme_choice, which
                                // the controller writes back.
                                SegmentedControl {
                                    objectName: "theme_selector"
                                    items: ["Auto", "Light", "Dark"]
                                    current: AppWindowApi.theme_choice
                                    item_width: 58
                                    framed: true
                                    accessible_label: "Theme"
                                    onSelected: index => AppWindowApi.set_theme(index)
                                }
                            }
                            Divider {
                                width: look_card.width
                            }
                            SettingRow {
                                width: look_card.width
                                title: "Page preview"

                                SettingsSwitch {
                                    objectName: "preview_switch"
                                    checked: AppWindowApi.preview_visible
                                    accessible_name: "Page preview"
                                    onToggled: on => AppWindowApi.toggle_page_preview(on)
                                }
                            }
                            Divider {
                                width: look_card.width
                            }
                            SettingRow {
                                width: look_card.width
                                title: "Show Marl the mole"
                                hint: "Digs when you search and reads along while the index works."

                                SettingsSwitch {
                                    objectName: "mascot_switch"
                                    checked: AppWindowApi.show_mascot
                                    accessible_name: "Show Marl the mole"
                                    onToggled: on => AppWindowApi.toggle_mascot(on)
                                }
                            }
                            Divider {
                                width: look_card.width
                            }
                            SettingRow {
                                width: look_card.width
                                title: "Show tips in the dock"
                                hint: "Short hints next to Marl about ranges, scopes, pins and copying."

                                SettingsSwitch {
                                    objectName: "tips_switch"
                                    checked: AppWindowApi.show_tips
                                    accessible_name: "Show tips in the dock"
                                    onToggled: on => {
                                        AppWindowApi.show_tips = on;
                                        AppWindowApi.toggle_tips(on);
                                    }
                                }
                            }
                        }

                        // ---- Quick lookup ----
                        SectionHeading {
                            Layout.fillWidth: true
                            text: "Quick lookup"
                        }
                        SettingsSectionCard {
                            id: lookup_card

                            Layout.fillWidth: true
                            // "Copy command" comes into view with the
                            // command it copies.
                            readonly property bool scroll_whole_into_view: true

                            SettingRow {
                                width: lookup_card.width
                                title: "Search from any app"
                                hint: AppWindowApi.quick_lookup_help

                                ActionButton {
                                    objectName: "copy_command"
                                    kind: ActionButton.Neutral
                                    text: "Copy command"
                                    onClicked: AppWindowApi.copy_quick_lookup_command()
                                }
                            }
                            Item {
                                width: lookup_card.width
                                implicitHeight: command_text.implicitHeight + 13
                                height: implicitHeight

                                Text {
                                    id: command_text

                                    objectName: "command_text"
                                    x: 14
                                    width: parent.width - 26
                                    text: AppWindowApi.quick_lookup_command
                                    textFormat: Text.PlainText
                                    // Between words; inside a path only
                                    // when it is wider than the line.
                                    wrapMode: Text.Wrap
                                    font.family: Theme.family
                                    font.pixelSize: 12
                                    color: Theme.muted
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                        }

                        // ---- Keyboard and mouse ----
                        SectionHeading {
                            Layout.fillWidth: true
                            text: "Keyboard and mouse"
                        }
                        SettingsSectionCard {
                            id: keys_card

                            objectName: "keys_card"
                            Layout.fillWidth: true

                            Item {
                                width: keys_card.width
                                height: 6
                            }
                            Repeater {
                                model: {
                                    const m = AppWindowApi.quick_lookup_modifier;
                                    return [[m + "+F", "Search only the open PDF"], ["Tab / →", "Accept the grey completion"], ["F", "Maximize the viewer, Esc to leave"], ["P", "Pin the page"], ["Drag", "Select an area; zoomed in, drag from text or Shift+drag (blank space or " + m + "+drag pans)"], [m + "+C / " + m + "+Shift+C", "Copy selected text / table"], ["Double-click", "Zoom in, or back to fit"], [m + "+wheel, " + m + "+0", "Zoom, fit"], ["Right-click", "More actions"]];
                                }

                                ShortcutRow {
                                    required property var modelData

                                    width: parent?.width ?? 0
                                    key: modelData[0]
                                    description: modelData[1]
                                }
                            }
                            Item {
                                width: keys_card.width
                                height: 6
                            }
                        }

                        // ---- Index ----
                        SectionHeading {
                            Layout.fillWidth: true
                            text: "Index"
                        }
                        SettingsSectionCard {
                            id: index_card

                            Layout.fillWidth: true

                            SettingRow {
                                objectName: "index_row"
                                width: index_card.width
                                title: AppWindowApi.indexed_count_text
                                hint: "Deleting clears the search index only; your files stay on disk."

                                // No confirmation: only the index goes, and
                                // the rescan rebuilds it.
                                ActionButton {
                                    objectName: "delete_index"
                                    kind: ActionButton.Quiet
                                    text: "Delete index"
                                    onClicked: AppWindowApi.delete_index()
                                }
                            }
                        }
                    }
                }
                ScrollFollowsFocus {
                    id: follower

                    flickable: scroll.contentItem as Flickable
                }
            }
        }
    }
}
