// The main window. Its public state and callbacks live on AppWindowApi; the
// properties declared here are the window's own (only its bindings and
// handlers read and write them). The parts of the window that other
// components build put their component into the slot loaders below.
import QtQuick
import QtQuick.Controls as QQC
import MarlPdf.Ui

QQC.ApplicationWindow {
    id: root

    // ---- The window's own state ----------------------------------------
    // Compare mode maximises the viewer; leaving it restores this value.
    property bool maximize_viewer_before_compare: false

    // Split and left column.
    property real split_position: 0
    property real left_column_width: width
    property real search_area_width: left_column_width
    property real split_ratio: 1 - ((height - 144) / 1.4142 + 49) / Math.max(width, 1)
    readonly property bool left_column_collapsed: AppWindowApi.preview_visible && AppWindowApi.maximize_viewer

    // Search area and completion.
    property real completion_min_width: 0
    property real completion_width: 0
    property bool completion_shown: false
    // The search field's text, written by the field; the placeholder and the
    // clear button exist by it.
    property string search_field_text: ""
    // The field that takes the keyboard focus when no overlay is open.
    property Item search_field: search_field_stand_in

    // Dock.
    property real mascot_sprite_x: 0

    // Derived state.
    readonly property ViewerSideView active_side_state: AppWindowApi.compare_mode && AppWindowApi.active_side === 1 ? AppWindowApi.right_side : AppWindowApi.left_side
    readonly property bool reading_many_files: AppWindowApi.reading_text ? AppWindowApi.read_text_total > 10 : false
    readonly property real read_text_progress: root.fraction(AppWindowApi.read_text_done, AppWindowApi.read_text_total)
    readonly property real embedding_progress: root.fraction(AppWindowApi.embedding_done, AppWindowApi.embedding_total)
    readonly property bool filters_active: AppWindowApi.modified_filter !== 0 || AppWindowApi.created_filter !== 0 || AppWindowApi.pages_filter !== 0 || AppWindowApi.size_filter !== 0 || AppWindowApi.author_filter !== "" || AppWindowApi.sort_order !== 0
    property bool area_select_mode: false
    property bool progress_auto_expand_done: false
    property int active_tab: 0
    property real split_drag_start_x: 0

    // Timers' state.
    property bool search_pending: false
    property bool progress_expanded: false
    property bool progress_auto_expanded: false
    property bool tip_changing: false
    property int tip_index: 0
    // The pointer rests on the dock or its tip text (rotation pauses).
    property bool dock_hovered: false

    // Mascot.
    property int mascot_pose: 0
    property int mascot_state_pose: 0
    property int mascot_kind: 0
    property int mascot_ticks: 0
    property int mascot_idle_ticks: 0
    property int mascot_frames_left: 0
    property int mascot_anim_frame: 0
    property int mascot_typing_ticks: 0
    property int mascot_frame: 0
    property int mascot_row: 0
    property bool mascot_playing: false
    property bool mascot_one_shot: false
    property bool mascot_viewing: false
    property bool mascot_blink: false
    property bool mascot_frames_running: AppWindowApi.show_mascot

    // Header.
    readonly property string theme_label: AppWindowApi.theme_choice === 0 ? "Theme: auto" : AppWindowApi.theme_choice === 1 ? "Theme: light" : "Theme: dark"

    // Refine.
    property bool refine_open: false
    property bool refine_active: false

    // Index status and dock.
    readonly property bool scan_or_indexer_busy: AppWindowApi.scanning || AppWindowApi.indexer_busy
    readonly property bool index_busy: scan_or_indexer_busy || AppWindowApi.reading_text
    readonly property bool index_activity: index_busy || AppWindowApi.ocr_pages_waiting > 0 || (AppWindowApi.semantic_enabled && (AppWindowApi.embedding_running || AppWindowApi.model_downloading))
    readonly property bool ocr_running: !scan_or_indexer_busy && !AppWindowApi.reading_text && AppWindowApi.ocr_pages_waiting > 0 && AppWindowApi.ocr_enabled
    readonly property bool ocr_paused: !scan_or_indexer_busy && !AppWindowApi.reading_text && AppWindowApi.ocr_pages_waiting > 0 && !AppWindowApi.ocr_enabled
    property bool ocr_work_pending: false
    property real ocr_progress: 0
    property real index_progress: 0
    readonly property bool tips_visible: AppWindowApi.show_tips && (!index_activity || ocr_paused) && AppWindowApi.indexed_file_count > 0
    readonly property bool mascot_shown: AppWindowApi.show_mascot
    property real options_row_width: left_column_width - 32
    property real search_row_width: left_column_width - 32
    property bool progress_collapsed_by_user: false

    // Viewer and status bubble.
    property bool viewer_page_hovered: false
    property bool toast_visible: false

    // done / total as the progress displays show it: 0 without a total,
    // never above 1, rounded to a 32-bit float.
    function fraction(done: int, total: int): real {
        return total <= 0 ? 0 : Math.fround(Math.min(done / total, 1));
    }

    // The window follows dark_mode: the theme flag, and with it every colour
    // pair and the Controls palette, in the same frame.
    function apply_dark_mode() {
        Theme.dark = AppWindowApi.dark_mode;
    }

    // The search field holds the keyboard focus unless an overlay that takes
    // it is open.
    function focus_main_item() {
        if (AppWindowApi.onboarding_visible || AppWindowApi.settings_open || AppWindowApi.ocr_consent_visible)
            root.search_field.focus = false;
        else
            root.search_field.forceActiveFocus();
    }

    // What a window function of AppWindowApi asks of the window.
    function handle_window_request(request: int, anchor: int, cursor: int) {
        switch (request) {
        case AppWindowApi.CancelPendingSearch:
            root.search_pending = false;
            break;
        case AppWindowApi.RestartSearchDelay:
            root.search_pending = true;
            search_debounce_timer.restart();
            break;
        case AppWindowApi.ShowSearchStarted:
            root.active_tab = 0;
            root.mascot_kind = 2;
            root.mascot_playing = true;
            root.mascot_anim_frame = 0;
            root.mascot_frames_left = 7;
            root.mascot_idle_ticks = 0;
            break;
        case AppWindowApi.NoteSearchEdit:
            if (root.mascot_playing && root.mascot_kind >= 2 && root.mascot_kind <= 4)
                root.mascot_playing = false;
            root.mascot_typing_ticks = 10;
            root.mascot_idle_ticks = 0;
            break;
        case AppWindowApi.FocusSearchField:
            root.search_field.forceActiveFocus();
            if (anchor >= 0 && cursor >= 0 && root.search_field instanceof TextInput)
                (root.search_field as TextInput).select(anchor, cursor);
            break;
        }
    }

    // An overlay starts its entrance once built; the settings page and the
    // dialogs take the keyboard focus so Escape and Enter work at once.
    function enter_overlay(item: Item, take_focus: bool) {
        item["entered"] = true;
        if (take_focus)
            item.forceActiveFocus();
    }

    title: "MarlPdf"
    width: 1240
    height: 800
    minimumWidth: 980
    minimumHeight: 640
    color: Theme.dark ? "#0e1618" : "#e6eceb"
    font.family: Theme.family

    // The Controls palette (scroll bars, menus) follows the theme.
    palette.window: Theme.background
    palette.windowText: Theme.text
    palette.base: Theme.surface
    palette.alternateBase: Theme.background
    palette.text: Theme.text
    palette.button: Theme.surface
    palette.buttonText: Theme.text
    palette.brightText: Theme.text
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.tooltip_ink
    palette.light: Theme.border
    palette.midlight: Theme.border
    palette.mid: Theme.muted
    palette.dark: Theme.divider
    palette.shadow: Theme.shadow
    palette.toolTipBase: Theme.text
    palette.toolTipText: Theme.tooltip_ink
    palette.placeholderText: Theme.muted
    palette.link: Theme.accent

    // The close button asks the controller; the accepted close hides the
    // window, and the controller decides whether the application quits.
    onClosing: AppWindowApi.close_requested()

    Component.onCompleted: {
        root.apply_dark_mode();
        root.focus_main_item();
    }

    // ---- Change handlers -------------------------------------------------
    onReading_many_filesChanged: {
        if (root.reading_many_files && !root.progress_collapsed_by_user && !root.progress_auto_expand_done) {
            root.progress_auto_expand_done = true;
            root.progress_expanded = true;
            root.progress_auto_expanded = true;
        }
    }
    onMascot_shownChanged: {
        if (root.mascot_shown) {
            root.mascot_frames_running = true;
            root.mascot_kind = 13;
            root.mascot_frames_left = 20;
        } else {
            root.mascot_kind = 12;
            root.mascot_frames_left = 16;
        }
        root.mascot_playing = true;
        root.mascot_anim_frame = 0;
        root.mascot_idle_ticks = 0;
    }
    onMascot_viewingChanged: root.mascot_idle_ticks = 0
    onIndex_activityChanged: {
        if (!root.index_activity)
            root.progress_auto_expand_done = false;
    }

    Connections {
        function onCompare_modeChanged() {
            if (AppWindowApi.compare_mode) {
                root.maximize_viewer_before_compare = AppWindowApi.maximize_viewer;
                AppWindowApi.maximize_viewer = true;
            } else {
                AppWindowApi.maximize_viewer = root.maximize_viewer_before_compare;
            }
        }
        function onDark_modeChanged() {
            root.apply_dark_mode();
        }
        function onToast_serialChanged() {
            root.toast_visible = AppWindowApi.toast_text !== "";
        }
        function onQuery_textChanged() {
            if (root.search_field_text !== AppWindowApi.query_text)
                root.search_field_text = AppWindowApi.query_text;
            if (AppWindowApi.query_text !== "")
                root.active_tab = 0;
        }
        function onOcr_consent_visibleChanged() {
            root.focus_main_item();
        }
        function onSettings_openChanged() {
            root.focus_main_item();
        }
        function onOnboarding_visibleChanged() {
            root.focus_main_item();
        }
        function onWindow_request(request: int, anchor: int, cursor: int) {
            root.handle_window_request(request, anchor, cursor);
        }

        target: AppWindowApi
    }

    // ---- Timers ------------------------------------------------------------
    Timer {
        id: progress_collapse_timer

        interval: 5000
        repeat: true
        running: root.progress_expanded && root.progress_auto_expanded && !root.index_busy
        onTriggered: {
            root.progress_expanded = false;
            root.progress_auto_expanded = false;
        }
    }
    Timer {
        id: search_debounce_timer

        interval: 220
        repeat: true
        running: root.search_pending
        onTriggered: {
            root.search_pending = false;
            AppWindowApi.submit_search();
        }
    }
    Timer {
        id: tip_rotation_timer

        interval: 12000
        repeat: true
        running: root.tips_visible && !root.dock_hovered
        onTriggered: root.tip_changing = true
    }
    Timer {
        id: tip_change_timer

        interval: 180
        repeat: true
        running: root.tip_changing
        onTriggered: {
            const count = AppWindowApi.tips.count;
            root.tip_index = count > 0 ? (root.tip_index + 1) % count : 0;
            root.tip_changing = false;
        }
    }

    // ---- Element tree --------------------------------------------------------
    Component {
        id: slot_placeholder

        SlotPlaceholder {
        }
    }

    // A zero-size element that clips the left column away while the viewer
    // fills the window.
    Item {
        id: left_column_clip

        x: 0
        y: 0
        width: 0
        height: 0
        clip: root.left_column_collapsed

        Item {
            id: left_column

            x: 0
            y: 0
            width: root.left_column_width
            height: root.height

            // Takes the focus until the real search field is placed here.
            Item {
                id: search_field_stand_in
            }

            Loader {
                objectName: "slot_1"
                active: root.theme_label !== ""
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_2"
                active: true
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_3"
                active: true
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_4"
                active: AppWindowApi.scope_kind !== 0
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_5"
                active: root.search_field_text === ""
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_6"
                active: AppWindowApi.refining
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_7"
                active: root.search_field_text !== ""
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_8"
                active: true
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_9"
                active: AppWindowApi.query_chips.count > 0
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_10"
                active: root.refine_open
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_11"
                active: root.active_tab === 0 && AppWindowApi.has_results
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_12"
                active: root.active_tab === 0 && AppWindowApi.has_results
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_13"
                active: root.active_tab === 0 && !AppWindowApi.has_results
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_14"
                active: root.active_tab !== 0
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_15"
                active: root.tips_visible
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_16"
                active: root.tips_visible
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_17"
                active: root.index_activity
                sourceComponent: slot_placeholder
            }
            Loader {
                objectName: "slot_18"
                active: root.index_activity
                sourceComponent: slot_placeholder
            }
        }
    }

    Loader {
        objectName: "slot_19"
        active: AppWindowApi.preview_visible && !root.left_column_collapsed
        sourceComponent: slot_placeholder
    }
    Loader {
        objectName: "slot_20"
        active: AppWindowApi.preview_visible
        sourceComponent: slot_placeholder
    }
    Loader {
        objectName: "slot_21"
        active: AppWindowApi.preview_visible && !root.left_column_collapsed
        sourceComponent: slot_placeholder
    }
    Loader {
        objectName: "slot_22"
        active: AppWindowApi.toast_text !== ""
        sourceComponent: slot_placeholder
    }
    Loader {
        objectName: "slot_23"
        active: AppWindowApi.onboarding_visible
        sourceComponent: slot_placeholder
        onLoaded: root.enter_overlay(item, false)
    }
    Loader {
        objectName: "slot_24"
        active: AppWindowApi.settings_open
        sourceComponent: slot_placeholder
        onLoaded: root.enter_overlay(item, true)
    }
    Loader {
        objectName: "slot_25"
        active: AppWindowApi.ocr_consent_visible
        sourceComponent: slot_placeholder
        onLoaded: root.enter_overlay(item, true)
    }
    Loader {
        objectName: "slot_26"
        active: AppWindowApi.notice_visible
        sourceComponent: slot_placeholder
        onLoaded: root.enter_overlay(item, true)
    }
    Loader {
        objectName: "slot_27"
        active: AppWindowApi.duplicate_picker_visible
        sourceComponent: slot_placeholder
        onLoaded: root.enter_overlay(item, true)
    }
}
