// The main window. Its public state and callbacks live on AppWindowApi; the
// properties declared here are the window's own (only its bindings and
// handlers read and write them). The parts of the window that other
// components build put their component into the slot loaders below.
import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import MarlPdf.Ui

QQC.ApplicationWindow {
    id: root

    // ---- The window's own state ----------------------------------------
    // Compare mode maximises the viewer; leaving it restores this value.
    property bool maximize_viewer_before_compare: false

    // Split and left column. The split follows the ratio while the preview
    // shows (380 px for the column and 360 px for the viewer at least, the
    // column winning in a narrow window); the column's width slides after it.
    // The split sits on a whole pixel: the software renderer left the 1 px
    // line between the columns out of every frame after a resize while it
    // stood between two pixels.
    property real split_position: root.left_column_collapsed ? 0 : AppWindowApi.preview_visible ? Math.round(Math.max(380, root.capped(root.split_ratio * root.width, root.width - 360))) : root.width
    property real left_column_width: split_position
    property real split_ratio: 1 - ((height - 144) / 1.4142 + 49) / Math.max(width, 1)
    readonly property bool left_column_collapsed: AppWindowApi.preview_visible && AppWindowApi.maximize_viewer

    // Search area and completion.
    readonly property real completion_min_width: search_area.search_box.completion_min_width
    readonly property real completion_width: search_area.search_box.completion_width
    readonly property bool completion_shown: search_area.search_box.completion_shown
    // The search field's text, written by the field; the placeholder and the
    // clear button exist by it.
    property string search_field_text: ""
    // The field that takes the keyboard focus when no overlay is open.
    readonly property TextInput search_field: search_area.search_box.field
    // What the results keep under an open refine panel: the whole of an
    // empty state, or room for a few result cards (200 px), but at most half
    // of the height the panel and the results share, and at least 50 px. The
    // panel scrolls in the rest; an empty state taller than its room scrolls
    // in it.
    readonly property real results_room: {
        const shared = root.height - 58 - 40 - (slot_11.active ? 34 : 0) - 70 - search_area.rows_height;
        const wanted = results_area_slot.item !== null ? (results_area_slot.item as Item).implicitHeight : 200;
        return Math.max(50, Math.min(wanted, shared / 2));
    }

    // Dock. The mascot walks right and back by 9.6 px in its busy pose.
    readonly property real mascot_sprite_x: {
        if (root.mascot_pose !== 5)
            return 0;
        const t = root.wrap(root.mascot_ticks, 96);
        return (t < 48 ? t : 96 - t) * 0.2;
    }
    // The dock's tooltip over the tips: how many indexed PDFs have a text
    // layer and how many are scanned.
    readonly property string dock_tooltip_text: AppWindowApi.text_file_count + " with text, " + AppWindowApi.scanned_file_count + " scanned"
    // The tip on show ("" when `tips` has no row at `tip_index`).
    readonly property string current_tip_text: dock.current_tip_text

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
    readonly property bool dock_hovered: dock.pointer_resting

    // Mascot: what the mole in the dock does, and the sheet cell that shows it.
    readonly property int mascot_pose: root.mascot_playing ? root.mascot_kind : root.mascot_typing_ticks > 0 ? 1 : root.mascot_viewing ? 14 : root.mascot_state_pose !== 0 ? root.mascot_state_pose : root.mascot_idle_ticks < 231 ? 0 : 8
    readonly property int mascot_state_pose: root.scan_or_indexer_busy ? 5 : AppWindowApi.reading_text ? 6 : root.ocr_running && !root.ocr_stopped ? 7 : 0
    property int mascot_kind: 0
    property int mascot_ticks: 0
    property int mascot_idle_ticks: 0
    property int mascot_frames_left: 0
    property int mascot_anim_frame: 0
    property int mascot_typing_ticks: 0
    readonly property int mascot_frame: {
        const frames = root.frames_in_row(root.mascot_row);
        return root.mascot_one_shot ? Math.min(root.mascot_anim_frame, frames - 1) : root.wrap(root.mascot_ticks, frames);
    }
    readonly property int mascot_row: root.row_of(root.mascot_pose, root.mascot_blink)
    property bool mascot_playing: false
    readonly property bool mascot_one_shot: root.mascot_playing && root.mascot_pose !== 2
    readonly property bool mascot_viewing: root.viewer_page_hovered && (AppWindowApi.left_side.open || AppWindowApi.right_side.open) && AppWindowApi.preview_visible
    readonly property bool mascot_blink: root.mascot_pose === 5 && root.wrap(root.mascot_ticks, 96) >= 48
    // The mole is out: the setting at the start, then the appear and hide
    // animations' own (a binding to the setting would hide it at once,
    // before its hide plays).
    property bool mascot_frames_running: false
    // The mole takes the pointer while it is out, not while it hides or
    // emerges.
    readonly property bool mascot_touchable: root.mascot_frames_running && !(root.mascot_playing && (root.mascot_kind === 12 || root.mascot_kind === 13))

    // Header.
    readonly property string theme_label: AppWindowApi.theme_choice === 0 ? "Theme: auto" : AppWindowApi.theme_choice === 1 ? "Theme: light" : "Theme: dark"

    // Refine.
    property bool refine_open: false
    readonly property bool refine_active: root.refine_open || root.filters_active || AppWindowApi.scope_kind !== 0

    // Index status and dock.
    readonly property bool scan_or_indexer_busy: AppWindowApi.scanning || AppWindowApi.indexer_busy
    readonly property bool index_busy: scan_or_indexer_busy || AppWindowApi.reading_text
    readonly property bool index_activity: index_busy || AppWindowApi.ocr_pages_waiting > 0 || (AppWindowApi.semantic_enabled && (AppWindowApi.embedding_running || AppWindowApi.model_downloading))
    readonly property bool ocr_running: !scan_or_indexer_busy && !AppWindowApi.reading_text && AppWindowApi.ocr_pages_waiting > 0 && AppWindowApi.ocr_enabled
    readonly property bool ocr_paused: !scan_or_indexer_busy && !AppWindowApi.reading_text && AppWindowApi.ocr_pages_waiting > 0 && !AppWindowApi.ocr_enabled
    // OCR's turn, but its engine cannot start.
    readonly property bool ocr_stopped: ocr_running && AppWindowApi.ocr_unavailable_text !== ""
    readonly property bool ocr_work_pending: AppWindowApi.ocr_pages_waiting > 0 || (AppWindowApi.scanned_file_count > 0 && AppWindowApi.reading_text)
    readonly property real ocr_progress: root.fraction(AppWindowApi.ocr_done_pages, AppWindowApi.ocr_pages_total)
    readonly property real index_progress: root.scan_or_indexer_busy ? -1 : AppWindowApi.reading_text ? root.read_text_progress : root.ocr_running ? root.ocr_progress : AppWindowApi.model_downloading ? AppWindowApi.model_download_progress : AppWindowApi.embedding_running ? root.embedding_progress : root.ocr_progress
    readonly property bool tips_visible: AppWindowApi.show_tips && (!index_activity || ocr_paused) && AppWindowApi.indexed_file_count > 0
    // A tip is on show: the tip face is on and no pause text takes the
    // tip's place. Only then does the tip rotate, take a click, carry its
    // name, or have its "Next tip" button and the counts tooltip beside it.
    readonly property bool tip_shown: root.tips_visible && AppWindowApi.indexing_paused_text === ""
    readonly property bool mascot_shown: AppWindowApi.show_mascot
    property bool progress_collapsed_by_user: false

    // Construction has ended (change handlers then act).
    property bool window_completed: false

    // Viewer and status bubble.
    // The pointer is over a viewer page, on either side.
    readonly property bool viewer_page_hovered: viewer_slot.item !== null && (viewer_slot.item as CompareView).viewer_page_hovered
    // The bubble is up (the toast queue shows a message).
    property alias toast_visible: toast_queue.shown
    readonly property ToastQueue toasts: toast_queue

    // done / total as the progress displays show it: 0 without a total,
    // never above 1, rounded to a 32-bit float.
    function fraction(done: int, total: int): real {
        return total <= 0 ? 0 : Math.fround(Math.min(done / total, 1));
    }

    // The mole's sprite row for a pose; the busy pose (5) alternates between
    // rows 5 and 6 with `blink`.
    function row_of(pose: int, blink: bool): int {
        if (pose === 5)
            return blink ? 6 : 5;
        if (pose < 5)
            return pose;
        return pose > 13 ? 15 : pose + 1;
    }

    // Frames in a sprite row; rows not listed have 16.
    function frames_in_row(row: int): int {
        const frames = [48, 8, 8, 20, 20, 2, 2, 14, 30, 72, 12, 5, 14, 16, 20];
        return row >= 0 && row < frames.length ? frames[row] : 16;
    }

    // The non-negative remainder of n by m.
    function wrap(n: real, m: real): real {
        return ((n % m) + m) % m;
    }

    // The smaller of a and b, or a when b is not a number.
    function capped(a: real, b: real): real {
        return isNaN(b) ? a : Math.min(a, b);
    }

    // Ctrl+F and the viewer's "search in this PDF": with a PDF open on the
    // active side the search is limited to it; the viewer leaves the whole
    // window and the field takes the focus with its text selected.
    function focus_search_field() {
        if (root.active_side_state.open)
            AppWindowApi.search_in_open_pdf();
        AppWindowApi.maximize_viewer = false;
        root.search_field.forceActiveFocus();
        root.search_field.selectAll();
    }

    // Return or Enter on a non-empty text: the search runs now and is kept
    // in the history.
    function submit_field_text() {
        root.search_pending = false;
        AppWindowApi.submit_search();
        AppWindowApi.save_search_history();
    }

    // The clear button: the field and the query empty, no delayed search.
    function clear_search_field() {
        root.search_field.text = "";
        AppWindowApi.query_text = "";
        root.search_pending = false;
        AppWindowApi.clear_search();
        root.search_field.forceActiveFocus();
    }

    // The option setters: the property first (the pill shows it), then the
    // callback with the new state.
    function set_match_file_names(on: bool) {
        AppWindowApi.match_file_names = on;
        AppWindowApi.toggle_include_file_names(on);
    }
    // Every refine filter and the sort order back to their defaults, then
    // the filters-changed callback.
    function clear_filters() {
        AppWindowApi.modified_filter = 0;
        AppWindowApi.created_filter = 0;
        AppWindowApi.pages_filter = 0;
        AppWindowApi.size_filter = 0;
        AppWindowApi.sort_order = 0;
        AppWindowApi.author_filter = "";
        AppWindowApi.apply_refine_filters();
    }
    function set_case_sensitive(on: bool) {
        AppWindowApi.case_sensitive = on;
        AppWindowApi.toggle_match_case(on);
    }
    function set_exact_words(on: bool) {
        AppWindowApi.exact_words = on;
        AppWindowApi.toggle_exact_words(on);
    }

    function toggle_refine_panel() {
        root.refine_open = !root.refine_open;
    }
    function refine_button_clicked() {
        root.toggle_refine_panel();
    }

    // "Next tip": the tip fades and changes, and the next one stays its full
    // time. A second request during the fade changes nothing more.
    function next_tip() {
        root.tip_changing = true;
        tip_rotation_timer.restart();
    }

    // A click on the shown tip.
    function on_tip_action(key: string) {
        if (key !== "none")
            root.run_tip_action(key);
    }

    // Runs a tip's action, when what it needs is there (a shown file for
    // "pin" and "area", an outline for "toc"); then, done or not, the mole
    // plays its tip pose.
    function run_tip_action(key: string) {
        const side = root.active_side_state;
        switch (key) {
        case "range":
        case "phrase":
        case "exclude":
            AppWindowApi.apply_example_chip(key);
            break;
        case "scope":
            root.focus_search_field();
            break;
        case "refine":
            root.refine_open = true;
            break;
        case "pin":
            if (side.open)
                AppWindowApi.pin_viewer_page(AppWindowApi.compare_mode ? AppWindowApi.active_side : 0);
            break;
        case "area":
            if (side.open)
                root.area_select_mode = true;
            break;
        case "toc":
            if (side.has_outline)
                side.contents_shown = true;
            break;
        case "settings":
            AppWindowApi.settings_opened();
            break;
        }
        root.start_mascot_animation(10, 5);
    }

    // A click on the dock's status while indexing runs: the progress details
    // open or close, and the user's choice is kept.
    function toggle_progress_details() {
        root.progress_expanded = !root.progress_expanded;
        root.progress_collapsed_by_user = !root.progress_expanded;
        root.progress_auto_expanded = false;
        root.mascot_idle_ticks = 0;
    }

    // Starts a one-shot animation of the mole: `pose` for `length` ticks.
    function start_mascot_animation(pose: int, length: int) {
        root.mascot_kind = pose;
        root.mascot_playing = true;
        root.mascot_anim_frame = 0;
        root.mascot_frames_left = length;
        root.mascot_idle_ticks = 0;
    }

    // One 110 ms step of the mole: counters (saturating), the typing pose's
    // countdown, and the end of a one-shot animation; a finished hide stops
    // the clock.
    function mascot_tick() {
        const limit = 2147483647;
        root.mascot_ticks = Math.min(root.mascot_ticks + 1, limit);
        root.mascot_anim_frame = Math.min(root.mascot_anim_frame + 1, limit);
        root.mascot_idle_ticks = Math.min(root.mascot_idle_ticks + 1, limit);
        if (root.mascot_typing_ticks > 0)
            root.mascot_typing_ticks -= 1;
        if (!root.mascot_playing)
            return;
        root.mascot_frames_left -= 1;
        if (root.mascot_frames_left > 0)
            return;
        root.mascot_playing = false;
        root.mascot_anim_frame = 0;
        if (root.mascot_kind === 12)
            root.mascot_frames_running = false;
        root.mascot_animation_finished(root.mascot_kind);
    }

    // A click on the mole: it is poked, unless it is hiding or appearing.
    function poke_mascot() {
        if (!(root.mascot_playing && (root.mascot_kind === 12 || root.mascot_kind === 13)))
            root.start_mascot_animation(11, 14);
    }

    // The pointer reaches the mole: a greeting, unless a one-shot plays.
    function greet_mascot() {
        if (!root.mascot_playing)
            root.start_mascot_animation(9, 12);
    }

    // The window follows dark_mode: the theme flag, and with it every colour
    // pair and the Controls palette, in the same frame.
    function apply_dark_mode() {
        Theme.dark = AppWindowApi.dark_mode;
    }

    // The search field holds the keyboard focus unless an overlay that takes
    // it is open. A dialog closing over the settings page gives the focus
    // back to the page, so its keys (Escape) work again.
    function focus_main_item() {
        if (AppWindowApi.settings_open && !AppWindowApi.ocr_consent_visible && settings_slot.item !== null)
            (settings_slot.item as Item).forceActiveFocus();
        else if (AppWindowApi.onboarding_visible || AppWindowApi.settings_open || AppWindowApi.ocr_consent_visible)
            root.search_field.focus = false;
        else
            root.search_field.forceActiveFocus();
    }

    // The window functions live on AppWindowApi, which makes their property
    // writes and callbacks in order; each request is one visual step of
    // theirs, done by the window function below that names it.
    function handle_window_request(request: int, anchor: int, cursor: int) {
        switch (request) {
        case AppWindowApi.CancelPendingSearch:
            root.search_pending = false;
            break;
        case AppWindowApi.RestartSearchDelay:
            root.restart_search_delay();
            break;
        case AppWindowApi.ShowSearchStarted:
            root.show_search_started();
            break;
        case AppWindowApi.NoteSearchEdit:
            root.note_search_edit();
            break;
        case AppWindowApi.FocusSearchField:
            root.focus_search_selection(anchor, cursor);
            break;
        }
    }

    // search_pending := true and the 220 ms delay starts afresh.
    function restart_search_delay() {
        root.search_pending = true;
        search_debounce_timer.restart();
    }

    // A search starts: the Search tab, and the mole digs.
    function show_search_started() {
        root.active_tab = 0;
        root.start_mascot_animation(2, 7);
    }

    // An edit of the search text interrupts the dig (or its outcome) and
    // shows the typing pose.
    function note_search_edit() {
        if (root.mascot_playing && root.mascot_kind >= 2 && root.mascot_kind <= 4)
            root.mascot_playing = false;
        root.mascot_typing_ticks = 10;
        root.mascot_idle_ticks = 0;
    }

    // Keyboard focus to the search field; the selection goes from anchor to
    // cursor, or is left alone when both are -1.
    function focus_search_selection(anchor: int, cursor: int) {
        root.search_field.forceActiveFocus();
        if (anchor >= 0 && cursor >= 0 && root.search_field instanceof TextInput)
            (root.search_field as TextInput).select(anchor, cursor);
    }

    // An overlay starts its entrance once built; the settings page and the
    // dialogs take the keyboard focus so Escape and Enter work at once.
    function enter_overlay(item: Item, take_focus: bool) {
        item["entered"] = true;
        if (take_focus)
            item.forceActiveFocus();
    }

    // A one-shot animation of the mole ended.
    signal mascot_animation_finished(int pose)

    title: "MarlPdf"
    width: 1240
    height: 800
    minimumWidth: 980
    minimumHeight: 640
    color: Theme.dark ? "#0e1618" : "#e6eceb"
    font.family: Theme.family

    // The Controls palette (scroll bars, menus) follows the theme.
    palette.window: Theme.background
    palette.base: Theme.surface
    palette.alternateBase: Theme.background
    palette.button: Theme.surface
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
    // A disabled control's text (a menu's entry that cannot be chosen) is
    // muted. These roles are set group by group: a colour given to the whole
    // palette would stand for the disabled group too.
    palette.active.windowText: Theme.text
    palette.active.text: Theme.text
    palette.active.buttonText: Theme.text
    palette.inactive.windowText: Theme.text
    palette.inactive.text: Theme.text
    palette.inactive.buttonText: Theme.text
    palette.disabled.windowText: Theme.muted
    palette.disabled.text: Theme.muted
    palette.disabled.buttonText: Theme.muted

    // The close button asks the controller; the accepted close hides the
    // window, and the controller decides whether the application quits.
    onClosing: AppWindowApi.close_requested()

    Component.onCompleted: {
        root.mascot_frames_running = root.mascot_shown;
        root.window_completed = true;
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
    // The mascot's appear and hide animations follow the setting's changes,
    // not its first value.
    onMascot_shownChanged: {
        if (!root.window_completed)
            return;
        if (root.mascot_shown) {
            root.mascot_frames_running = true;
            root.start_mascot_animation(13, 20);
        } else {
            root.start_mascot_animation(12, 16);
        }
    }
    onMascot_viewingChanged: root.mascot_idle_ticks = 0
    // After a dig the mole shows whether the search found anything.
    onMascot_animation_finished: pose => {
        if (pose === 2)
            root.start_mascot_animation(AppWindowApi.has_results ? 3 : 4, 20);
    }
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
            toast_queue.post(AppWindowApi.toast_text);
        }
        function onToast_textChanged() {
            if (AppWindowApi.toast_text === "")
                toast_queue.clear();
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

    // The left column's width slides after the split.
    Behavior on left_column_width {
        NumberAnimation {
            duration: 320
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1]
        }
    }

    // ---- Timers ------------------------------------------------------------
    Timer {
        id: progress_collapse_timer

        objectName: "progress_collapse_timer"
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

        objectName: "search_debounce_timer"
        interval: 220
        repeat: true
        running: root.search_pending
        onTriggered: {
            root.search_pending = false;
            AppWindowApi.submit_search();
        }
    }
    Timer {
        id: mascot_frame_timer

        objectName: "mascot_frame_timer"
        interval: 110
        repeat: true
        running: root.mascot_frames_running
        onTriggered: root.mascot_tick()
    }
    Timer {
        id: tip_rotation_timer

        objectName: "tip_rotation_timer"
        interval: 12000
        repeat: true
        running: root.tip_shown && !root.dock_hovered
        onTriggered: root.tip_changing = true
    }
    Timer {
        id: tip_change_timer

        objectName: "tip_change_timer"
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
    // The left column: header, search area, tab row, the Search tab's rows
    // or the library list, and the dock. It hides at once while the viewer
    // fills the window, however far the boundary still has to slide.
    Item {
        id: left_column_container

        width: root.left_column_width
        height: root.height
        visible: !root.left_column_collapsed

        Rectangle {
            id: left_column

            objectName: "left_column"
            width: root.left_column_width
            height: root.height
            color: Theme.background

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                MainHeader {
                    id: header

                    Layout.fillWidth: true
                    Layout.preferredHeight: 58
                    Layout.maximumHeight: 58
                    theme_label: root.theme_label
                }
                SearchArea {
                    id: search_area

                    objectName: "search_area"
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    // What the header (58), the tab row (40), the results
                    // header (34), the dock (70) and the results' room
                    // leave: an open refine panel scrolls instead of pushing
                    // the dock out of the window or the results into a strip.
                    max_height: root.height - 58 - 40 - (slot_11.active ? 34 : 0) - 70 - root.results_room
                    field_text: root.search_field_text
                    refine_open: root.refine_open
                    refine_active: root.refine_active
                    filters_active: root.filters_active
                    onClear_filters: root.clear_filters()
                    onOption_requested: (option, on) => {
                        if (option === 0)
                            root.set_match_file_names(on);
                        else if (option === 1)
                            root.set_case_sensitive(on);
                        else
                            root.set_exact_words(on);
                    }
                    onRefine_clicked: root.refine_button_clicked()
                    onField_text_changed: text => root.search_field_text = text
                    onSubmitted: root.submit_field_text()
                    onClear_requested: root.clear_search_field()
                    onFocus_search_requested: root.focus_search_field()
                }
                Item {
                    objectName: "tab_row"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                    Layout.maximumHeight: 40

                    SegmentedControl {
                        id: tabs

                        objectName: "tabs"
                        x: 16
                        y: (40 - height) / 2
                        width: implicitWidth
                        height: implicitHeight
                        items: ["Search", "History", "Favourites"]
                        item_width: 96
                        framed: true
                        accessible_label: "List"
                        current: root.active_tab
                        onSelected: index => root.active_tab = index
                    }
                }
                // The slots that the first frame does not show are loaded by
                // file, so their components (and all they use) are read only
                // when one first becomes active. Their inputs are bound as
                // the item is made, their callbacks are connected below.
                Loader {
                    id: slot_11

                    objectName: "slot_11"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 34
                    Layout.minimumHeight: 34
                    Layout.maximumHeight: 34
                    visible: active
                    active: root.active_tab === 0 && AppWindowApi.has_results
                    source: "results/ResultsHeaderRow.qml"
                }
                Loader {
                    id: results_list_slot

                    objectName: "slot_12"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 50
                    Layout.minimumWidth: 50
                    visible: active
                    active: root.active_tab === 0 && AppWindowApi.has_results
                    Component.onCompleted: results_list_slot.setSource("results/ResultsScrollList.qml", {
                        "active_side": Qt.binding(() => root.active_side_state)
                    })

                    Connections {
                        function onPage_opened() {
                            root.start_mascot_animation(10, 5);
                        }

                        target: results_list_slot.item
                    }
                }
                // The slot's component reads the window's state by id, which qmllint
                // cannot follow into a Component (and Qt 6.4's Loader refuses bound ones).
                // qmllint disable unqualified
                Loader {
                    id: results_area_slot

                    objectName: "slot_13"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    // With the refine panel open the empty state may not fit:
                    // it scrolls, cut at the dock, never drawn over it.
                    clip: true
                    visible: active
                    active: root.active_tab === 0 && !AppWindowApi.has_results
                    sourceComponent: ResultsArea {
                        index_activity: root.index_activity
                        onFocus_search_requested: root.focus_search_field()
                        filters_active: root.filters_active
                        onClear_filters: root.clear_filters()
                    }
                }
                // qmllint enable unqualified
                Loader {
                    id: library_slot

                    objectName: "slot_14"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: active
                    active: root.active_tab !== 0
                    Component.onCompleted: library_slot.setSource("library/LibraryListPane.qml", {
                        "empty_title": Qt.binding(() => root.active_tab === 1 ? "Nothing opened yet" : "No favourites yet"),
                        "empty_hint": Qt.binding(() => root.active_tab === 1 ? "The last 100 PDFs you open show up here, newest first." : "Star a PDF in the viewer or in History to keep it here."),
                        "rows": Qt.binding(() => root.active_tab === 1 ? AppWindowApi.history_rows : AppWindowApi.favourite_rows)
                    })

                    Connections {
                        function onOpen_entry(path: string) {
                            AppWindowApi.open_library_file(path);
                        }
                        function onToggle_entry_favourite(path: string) {
                            AppWindowApi.toggle_favourite_path(path);
                        }

                        target: library_slot.item
                    }
                }
                BottomDock {
                    id: dock

                    objectName: "dock"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 70
                    Layout.maximumHeight: 70
                    tip_shown: root.tip_shown
                    tip_index: root.tip_index
                    tip_changing: root.tip_changing
                    index_activity: root.index_activity
                    ocr_running: root.ocr_running
                    ocr_paused: root.ocr_paused
                    ocr_stopped: root.ocr_stopped
                    index_progress: root.index_progress
                    progress_expanded: root.progress_expanded
                    dock_tooltip_text: root.dock_tooltip_text
                    mascot_visible: root.mascot_frames_running
                    mascot_frame: root.mascot_frame
                    mascot_row: root.mascot_row
                    mascot_sprite_x: root.mascot_sprite_x
                    mascot_touchable: root.mascot_touchable
                    onStatus_clicked: root.toggle_progress_details()
                    onTip_clicked: key => root.on_tip_action(key)
                    onNext_tip_requested: root.next_tip()
                    onMascot_clicked: root.poke_mascot()
                    onMascot_entered: root.greet_mascot()
                }
            }
            // The index progress details, above the dock while indexing runs;
            // the panel places its card in the column itself.
            Loader {
                id: progress_slot

                objectName: "slot_18"
                width: left_column.width
                height: left_column.height
                active: root.index_activity
                Component.onCompleted: progress_slot.setSource("progress/IndexProgressPanel.qml", {
                    "expanded": Qt.binding(() => root.progress_expanded),
                    "scan_or_indexer_busy": Qt.binding(() => root.scan_or_indexer_busy),
                    "ocr_running": Qt.binding(() => root.ocr_running),
                    "ocr_paused": Qt.binding(() => root.ocr_paused),
                    "ocr_stopped": Qt.binding(() => root.ocr_stopped),
                    "ocr_work_pending": Qt.binding(() => root.ocr_work_pending),
                    "index_progress": Qt.binding(() => root.index_progress),
                    "read_text_progress": Qt.binding(() => root.read_text_progress),
                    "ocr_progress": Qt.binding(() => root.ocr_progress),
                    "embedding_progress": Qt.binding(() => root.embedding_progress)
                })
            }
        }
    }

    // The split and the viewer column show in the first frame: their
    // components are read with the window's.
    // qmllint disable unqualified
    Loader {
        objectName: "slot_19"
        x: root.split_position
        width: 1
        height: root.height
        active: AppWindowApi.preview_visible && !root.left_column_collapsed
        sourceComponent: PaneSplitLine {
        }
    }
    Loader {
        id: viewer_slot

        objectName: "slot_20"
        x: root.split_position + (root.left_column_collapsed ? 0 : 1)
        width: root.width - x
        height: root.height
        active: AppWindowApi.preview_visible
        sourceComponent: CompareView {
            maximized: root.left_column_collapsed
            area_select_mode: root.area_select_mode
            onArea_select_mode_requested: on => root.area_select_mode = on
            onFocus_search_requested: root.focus_search_field()
            onRestored: root.search_field.forceActiveFocus()
        }
    }
    Loader {
        objectName: "slot_21"
        height: root.height
        active: AppWindowApi.preview_visible && !root.left_column_collapsed
        sourceComponent: SplitDragArea {
            split_position: root.split_position
            window_width: root.width
            drag_start_x: root.split_drag_start_x
            onDrag_started: x => root.split_drag_start_x = x
            onRatio_requested: ratio => root.split_ratio = ratio
        }
    }
    // qmllint enable unqualified
    ToastQueue {
        id: toast_queue
    }
    // Drawn over the overlays too: a message that the settings page or the
    // first-run card raises ("Command copied", "Already indexed as part of
    // …") is read there, not hidden under the card. The bubble takes no
    // input, so nothing under it loses the pointer.
    Loader {
        id: toast_slot

        objectName: "slot_22"
        z: 1
        active: AppWindowApi.toast_text !== ""
        Component.onCompleted: toast_slot.setSource("window/StatusBubble.qml", {
            "shown": Qt.binding(() => root.toast_visible),
            "message": Qt.binding(() => toast_queue.text),
            "window_width": Qt.binding(() => root.width),
            "window_height": Qt.binding(() => root.height)
        })
    }
    // The overlays are loaded by file, so their components (and all they
    // use) are read only when one first opens, not before the first frame.
    Loader {
        id: onboarding_slot

        objectName: "slot_23"
        anchors.fill: parent
        active: AppWindowApi.onboarding_visible
        source: "onboarding/OnboardingPanel.qml"
        onLoaded: root.enter_overlay(item, false)
    }
    Loader {
        id: settings_slot

        objectName: "slot_24"
        anchors.fill: parent
        active: AppWindowApi.settings_open
        source: "settings/SettingsPage.qml"
        onLoaded: root.enter_overlay(item, true)
    }
    Loader {
        id: ocr_consent_slot

        objectName: "slot_25"
        anchors.fill: parent
        active: AppWindowApi.ocr_consent_visible
        source: "dialogs/OcrConsentDialog.qml"
        onLoaded: root.enter_overlay(item, true)
    }
    Loader {
        id: notice_slot

        objectName: "slot_26"
        anchors.fill: parent
        active: AppWindowApi.notice_visible
        source: "dialogs/ModalPanel.qml"
        onLoaded: root.enter_overlay(item, true)
    }
    Loader {
        id: copy_picker_slot

        objectName: "slot_27"
        anchors.fill: parent
        active: AppWindowApi.duplicate_picker_visible
        source: "dialogs/CopyPickerDialog.qml"
        onLoaded: root.enter_overlay(item, true)
    }
    // While an overlay blocks the window, Tab and Shift+Tab stay inside the
    // topmost one (a dialog over the settings page).
    TabFence {
        objectName: "tab_fence"
        scope: {
            for (const slot of [copy_picker_slot, notice_slot, ocr_consent_slot, settings_slot, onboarding_slot]) {
                if (slot.item !== null)
                    return slot.item as Item;
            }
            return null;
        }
    }
}
