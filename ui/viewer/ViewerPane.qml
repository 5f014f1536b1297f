// One side of the page viewer: the page of the side's record on a white
// sheet, fitted or zoomed, with its match and selection highlights, the
// selection bar, the page menu, the keys, and the slots of the toolbar, the
// navigators and the contents panel.
// The pane keeps no document data: everything comes from `side` (a
// ViewerSideView, or an object with the same fields), and what the user
// does leaves through the callbacks, which the embedding forwards with the
// side index. The pane writes back into `side` only with write_side_field:
// `fit` and `zoom` when it zooms, `has_selection` and `area_selection`
// while a selection is dragged or Ctrl+A selects the page, and
// `contents_shown`. Scroll offsets, the drag, the wheel accumulator, the
// sparkle and the contents highlight are its own. Positions exchanged with
// the controller are page fractions (0..1 from the top-left corner), except
// the float rectangle, which is in window pixels.
import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Templates as T
import MarlPdf.Ui

Item {
    id: root

    // ---- Set by the embedding ----
    property int side_index: 0
    property bool is_active_side: true
    property bool compact: false
    property bool has_results: false
    property bool maximized: false
    property string modifier_label
    property var side: defaults
    // The area toggle: the window's flag, shown here and changed only
    // through `area_mode_requested` (the host writes its flag, which both
    // sides show), so the binding from the host is never overwritten.
    property bool area_mode: false
    // Asks whether a page point lies on a word: (x, y) => bool.
    property var hit_test_word: function (x, y) {
        return false;
    }
    property real pane_width: width
    property real pane_height: height

    // ---- The pane's own state ----
    property real viewport_x: 0
    property real viewport_y: 0
    // 0 idle, 1 a selection drag, 2 a Ctrl pan.
    property int select_mode: 0
    property bool area_drag: false
    property real drag_start_x: 0
    property real drag_start_y: 0
    property real drag_end_x: 0
    property real drag_end_y: 0
    property real wheel_accumulator: 0
    property real sparkle_progress: 1
    property int contents_highlight: 0
    // The pointer in content coordinates, and what lies under it (asked of
    // hit_test_word on pointer moves and presses only).
    property real mouse_x: 0
    property real mouse_y: 0
    property bool word_under_pointer: false

    // ---- Computed ----
    readonly property real page_area_width: pane_width - (compact ? 24 : 48)
    readonly property real visible_width: page_area_width
    readonly property real visible_height: pane_height - 66 - 78
    readonly property real page_width_pt: side.page_width > 0 ? side.page_width : visible_width
    readonly property real page_height_pt: side.page_height > 0 ? side.page_height : visible_height
    readonly property real fit_zoom: Math.min(visible_width / Math.max(page_width_pt, 1), visible_height / Math.max(page_height_pt, 1))
    readonly property real width_zoom: visible_width / Math.max(page_width_pt, 1)
    readonly property real effective_zoom: side.fit ? fit_zoom : side.zoom
    readonly property real page_display_width: page_width_pt * effective_zoom
    readonly property real page_display_height: page_height_pt * effective_zoom
    readonly property real content_width: side.fit ? visible_width : Math.max(page_display_width, visible_width)
    readonly property real content_height: side.fit ? visible_height : Math.max(page_display_height, visible_height)
    readonly property real viewport_width: content_width
    readonly property real viewport_height: content_height
    readonly property real page_offset_x: (content_width - page_display_width) / 2
    readonly property real page_offset_y: (content_height - page_display_height) / 2
    // The lowest scroll offsets; the highest is 0.
    readonly property real min_viewport_x: Math.min(visible_width - viewport_width, 0)
    readonly property real min_viewport_y: Math.min(visible_height - viewport_height, 0)
    readonly property bool can_pan: viewport_width > visible_width || viewport_height > visible_height
    readonly property bool at_bottom_edge: viewport_y <= min_viewport_y
    readonly property real pointer_page_x: clamp((mouse_x - page_offset_x) / Math.max(page_display_width, 1), 0, 1)
    readonly property real pointer_page_y: clamp((mouse_y - page_offset_y) / Math.max(page_display_height, 1), 0, 1)
    readonly property bool press_selects: area_mode || !can_pan || word_under_pointer
    readonly property real drag_min_x: Math.min(drag_start_x, drag_end_x)
    readonly property real drag_max_x: Math.max(drag_start_x, drag_end_x)
    readonly property real drag_min_y: Math.min(drag_start_y, drag_end_y)
    readonly property real drag_max_y: Math.max(drag_start_y, drag_end_y)
    readonly property bool sparkle_animating: sparkle_progress < 1
    readonly property bool wants_key_focus: maximized && is_active_side
    readonly property bool page_area_hovered: page_touch_area.containsMouse
    // The pointer is over this side's page: the host ORs both sides' into
    // the window's flag (each side only reports its own, so the order of
    // one side's leave and the other's enter does not matter).
    readonly property bool pointer_over_page: root.page_area_hovered
    readonly property int current_match_copy: side.current_match
    readonly property var match_rects: side.match_rects

    // The dynamic children's slots (the toolbar, the navigators and the
    // contents panel are filled by their own components).
    readonly property Loader toolbar_slot: toolbar_loader
    readonly property Loader page_navigator_slot: page_navigator_loader
    readonly property Loader match_navigator_slot: match_navigator_loader
    readonly property Loader contents_slot: contents_loader
    // Made at the first right click on a page (most panes never show it),
    // then kept; null until then.
    readonly property T.Menu page_menu: d.page_menu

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
    // The area toggle asks to be switched on or off.
    signal area_mode_requested(bool on)

    function clamp(value, low, high) {
        return Math.min(Math.max(value, low), high);
    }

    // The pane's one write into its side: `name` := `value`, every other
    // field kept. A non-finite number is not written.
    function write_side_field(name, value) {
        if (typeof value === "number" && !isFinite(value))
            return;
        if (root.side[name] !== value)
            root.side[name] = value;
    }

    // Turns fit off and zooms to `zoom` (kept within 0.1..4.0) so that the
    // page point under the anchor (view coordinates) stays there, within
    // the scroll range; reports the change.
    function viewer_pane_set_zoom_at(zoom, anchor_x, anchor_y) {
        if (!isFinite(zoom) || !isFinite(anchor_x) || !isFinite(anchor_y))
            return;
        const pw = page_display_width, ph = page_display_height;
        const fx = (anchor_x - viewport_x - (content_width - pw) / 2) / Math.max(pw, 1);
        const fy = (anchor_y - viewport_y - (content_height - ph) / 2) / Math.max(ph, 1);
        const clamped = Math.max(Math.min(zoom, 4.0), 0.1);
        write_side_field("fit", false);
        write_side_field("zoom", clamped);
        const pw2 = page_display_width, ph2 = page_display_height;
        viewport_x = clamp(anchor_x - (content_width - pw2) / 2 - fx * pw2, min_viewport_x, 0);
        viewport_y = clamp(anchor_y - (content_height - ph2) / 2 - fy * ph2, min_viewport_y, 0);
        root.zoom_changed(false, root.side.zoom);
    }

    function viewer_pane_set_zoom_centered(zoom) {
        viewer_pane_set_zoom_at(zoom, visible_width / 2, visible_height / 2);
    }

    // Fit on, the stored zoom and the offsets kept; reports the change.
    function viewer_pane_zoom_to_fit() {
        write_side_field("fit", true);
        root.zoom_changed(true, root.side.zoom);
    }

    // The drag rectangle in window pixels, to float it.
    function viewer_pane_float_selection() {
        const origin = root.mapToItem(null, 0, 0);
        const pw = page_display_width, ph = page_display_height;
        const m = compact ? 12 : 24;
        root.float_selection(origin.x + m + viewport_x + (content_width - pw) / 2 + pw * drag_min_x, origin.y + 66 + viewport_y + (content_height - ph) / 2 + ph * drag_min_y, pw * (drag_max_x - drag_min_x), ph * (drag_max_y - drag_min_y));
    }

    // Closes the contents panel and gives the keys back to the page.
    function hide_contents() {
        write_side_field("contents_shown", false);
        key_scope.forceActiveFocus();
    }

    // The scroll position (0 or negative, from the top) of a contents list
    // `list_height` px high when the panel opens: the highlighted row third
    // from the top, never past the last row.
    function contents_list_position(list_height) {
        const rows = root.side.outline_rows ? root.side.outline_rows.count : 0;
        return Math.max(Math.min(list_height - 30 * rows, 0), -30 * Math.max(contents_highlight - 2, 0));
    }

    // Row `row` of a list of highlight rectangles as {x, y, w, h}: the
    // window's row model answers value(row, role), the QML ListModel of a
    // side without a window get(row).
    function highlight_rect(rects, row) {
        if (typeof rects.value === "function")
            return {
                "x": Number(rects.value(row, "x")),
                "y": Number(rects.value(row, "y")),
                "w": Number(rects.value(row, "w")),
                "h": Number(rects.value(row, "h"))
            };
        return rects.get(row);
    }

    // Centres the current match (row 0) in the visible area, within the
    // scroll range; nothing while the page is fitted.
    function scroll_to_current_match() {
        const rects = root.side.match_rects;
        if (root.side.fit || !rects || rects.count === 0)
            return;
        const first = highlight_rect(rects, 0);
        const cx = first.x + first.w / 2, cy = first.y + first.h / 2;
        if (!isFinite(cx) || !isFinite(cy))
            return;
        viewport_x = Math.max(min_viewport_x, Math.min(visible_width / 2 - (page_offset_x + cx * page_display_width), 0));
        viewport_y = Math.max(min_viewport_y, Math.min(visible_height / 2 - (page_offset_y + cy * page_display_height), 0));
    }

    function update_pointer(x, y) {
        mouse_x = x;
        mouse_y = y;
        word_under_pointer = !!root.hit_test_word(pointer_page_x, pointer_page_y);
    }

    function on_press(mouse) {
        root.activate();
        if (mouse.button !== Qt.LeftButton)
            return;
        update_pointer(mouse.x, mouse.y);
        key_scope.forceActiveFocus();
        const ctrl = mouse.modifiers & Qt.ControlModifier, shift = mouse.modifiers & Qt.ShiftModifier;
        if (ctrl && !shift) {
            select_mode = 2;
            return;
        }
        if (shift) {
            select_mode = 1;
            area_drag = true;
        } else if (!press_selects) {
            select_mode = 0;
            return;
        } else {
            select_mode = 1;
            area_drag = area_mode;
        }
        drag_start_x = drag_end_x = pointer_page_x;
        drag_start_y = drag_end_y = pointer_page_y;
        write_side_field("has_selection", false);
    }

    function on_move(mouse) {
        update_pointer(mouse.x, mouse.y);
        if (select_mode === 1) {
            drag_end_x = pointer_page_x;
            drag_end_y = pointer_page_y;
            if (Math.abs(drag_end_x - drag_start_x) <= 0.004 && Math.abs(drag_end_y - drag_start_y) <= 0.004)
                return;
            write_side_field("area_selection", area_drag);
            write_side_field("has_selection", true);
            if (!area_drag)
                root.selection_dragged(drag_start_x, drag_start_y, drag_end_x, drag_end_y);
        } else if (page_touch_area.pressed && can_pan) {
            viewport_x = clamp(viewport_x + (mouse.x - d.press_x), min_viewport_x, 0);
            viewport_y = clamp(viewport_y + (mouse.y - d.press_y), min_viewport_y, 0);
        }
    }

    function on_release(mouse) {
        if (mouse.button !== Qt.LeftButton)
            return;
        if (select_mode !== 1) {
            select_mode = 0;
            return;
        }
        if (!root.side.has_selection)
            root.clear_selection();
        else
            root.selection_made(drag_start_x, drag_start_y, drag_end_x, drag_end_y, area_drag);
        select_mode = 0;
    }

    function on_double_click(mouse) {
        if (!root.side.fit && root.side.zoom >= 1.99)
            viewer_pane_zoom_to_fit();
        else
            viewer_pane_set_zoom_at(2.0, mouse.x + viewport_x, mouse.y + viewport_y);
    }

    // One wheel event, `dy` positive upwards; every event is accepted.
    function on_wheel(dx, dy, modifiers, pointer_x, pointer_y) {
        if (modifiers & (Qt.ControlModifier | Qt.MetaModifier)) {
            wheel_accumulator += dy;
            let zoom;
            if (wheel_accumulator >= 50)
                zoom = effective_zoom * 1.075;
            else if (wheel_accumulator <= -50)
                zoom = effective_zoom / 1.075;
            else
                return;
            wheel_accumulator = 0;
            viewer_pane_set_zoom_at(zoom, pointer_x + viewport_x, pointer_y + viewport_y);
        } else if (maximized && ((dy < 0 && at_bottom_edge) || (dy > 0 && viewport_y >= 0))) {
            wheel_accumulator += dy;
            if (wheel_accumulator <= -60) {
                wheel_accumulator = 0;
                if (root.side.page < root.side.page_count)
                    root.step_page(1);
            } else if (wheel_accumulator >= 60) {
                wheel_accumulator = 0;
                if (root.side.page >= 2)
                    root.step_page(-1);
            }
        } else {
            wheel_accumulator = 0;
            viewport_x = clamp(viewport_x + dx, min_viewport_x, 0);
            viewport_y = clamp(viewport_y + dy, min_viewport_y, 0);
        }
    }

    // Answers one key; returns whether it was taken.
    function on_key(key, modifiers) {
        const ctrl = modifiers & Qt.ControlModifier, alt = modifiers & Qt.AltModifier;
        const meta = modifiers & Qt.MetaModifier, shift = modifiers & Qt.ShiftModifier;
        if (ctrl && !alt) {
            switch (key) {
            case Qt.Key_C:
                root.copy_selection(!shift ? "text" : root.side.table_selection ? "table" : "quote");
                return true;
            case Qt.Key_A:
                if (root.side.open) {
                    drag_start_x = drag_start_y = 0;
                    drag_end_x = drag_end_y = 1;
                    area_drag = true;
                    write_side_field("area_selection", true);
                    write_side_field("has_selection", true);
                    root.selection_made(0, 0, 1, 1, true);
                }
                return true;
            case Qt.Key_F:
                root.search_in_pdf();
                return true;
            case Qt.Key_0:
                viewer_pane_zoom_to_fit();
                return true;
            case Qt.Key_1:
                viewer_pane_set_zoom_centered(1.0);
                return true;
            case Qt.Key_Equal:
            case Qt.Key_Plus:
                viewer_pane_set_zoom_centered(effective_zoom * 1.25);
                return true;
            case Qt.Key_Minus:
                viewer_pane_set_zoom_centered(effective_zoom / 1.25);
                return true;
            }
            return false;
        }
        if (alt || meta)
            return false;
        switch (key) {
        case Qt.Key_F:
            root.toggle_maximized();
            return true;
        case Qt.Key_P:
            root.toggle_pin();
            return true;
        case Qt.Key_Escape:
            if (root.side.has_selection) {
                root.clear_selection();
                return true;
            }
            if (maximized) {
                root.toggle_maximized();
                return true;
            }
            return false;
        }
        return false;
    }

    function show_page_menu(x, y) {
        if (!root.side.open)
            return;
        if (!d.page_menu)
            d.page_menu = Qt.createComponent("PageMenu.qml").createObject(root, {
                "pane": root
            }) as T.Menu;
        const menu = d.page_menu;
        if (menu.opened)
            menu.close();
        menu.popup(page_menu_area, x, y);
    }

    objectName: "viewer_pane"
    clip: true
    onCurrent_match_copyChanged: {
        if (d.tracking)
            scroll_to_current_match();
    }
    // Content that shrinks (fit, a smaller page, a resize) pulls the
    // offsets into their new range at once, so that what is drawn from them
    // (the selection bar, a float's origin, the edge flip, the next zoom's
    // anchor) matches the page on screen.
    onMin_viewport_xChanged: {
        if (viewport_x < min_viewport_x)
            viewport_x = min_viewport_x;
    }
    onMin_viewport_yChanged: {
        if (viewport_y < min_viewport_y)
            viewport_y = min_viewport_y;
    }
    onMatch_rectsChanged: {
        if (d.tracking)
            sparkle.restart();
    }
    onWants_key_focusChanged: {
        if (wants_key_focus)
            key_scope.forceActiveFocus();
    }
    // The trackers react to changes, not to the values found at creation.
    Component.onCompleted: {
        d.tracking = true;
        if (wants_key_focus)
            key_scope.forceActiveFocus();
    }

    ViewerSideDefaults {
        id: defaults
    }
    QtObject {
        id: d

        property real press_x: 0
        property real press_y: 0
        property bool tracking: false
        property T.Menu page_menu: null
    }
    // A new list of matches replays the sparkle on the current match; a
    // record write that leaves the rows alone does not.
    Connections {
        target: root.match_rects
        ignoreUnknownSignals: true

        function onModelReset() {
            sparkle.restart();
        }
        function onRowsInserted() {
            sparkle.restart();
        }
        function onRowsRemoved() {
            sparkle.restart();
        }
        function onDataChanged() {
            sparkle.restart();
        }
    }
    NumberAnimation {
        id: sparkle

        target: root
        property: "sparkle_progress"
        from: 0
        to: 1
        duration: 896
    }

    FocusScope {
        id: key_scope

        objectName: "key_scope"
        x: root.pane_width / 2
        y: root.pane_height / 2
        width: 0
        height: 0
        Keys.onPressed: event => event.accepted = root.on_key(event.key, event.modifiers)
    }
    // Nothing open: a press anywhere on the side makes it the active side,
    // so that the pin or match chosen next opens here, as the notice's hint
    // says. (The notice above it takes no input but its "Try again".)
    MouseArea {
        objectName: "empty_side_area"
        width: root.pane_width
        height: root.pane_height
        enabled: !root.side.open
        visible: enabled
        acceptedButtons: Qt.AllButtons
        onPressed: root.activate()
    }
    // The children's components read the pane's state by id, which qmllint
    // cannot follow into a Component (and Qt 6.4's Loader refuses bound ones).
    // qmllint disable unqualified
    Loader {
        objectName: "empty_notice_slot"
        active: !root.side.open
        sourceComponent: ViewerEmptyNotice {
            pane_width: root.pane_width
            pane_height: root.pane_height
            compact: root.compact
            loading: root.side.loading
            failed: root.side.render_failed
            // A new render of the same page.
            onRetry: {
                root.activate();
                root.go_to_page(root.side.page);
            }
        }
    }
    // qmllint enable unqualified
    Item {
        id: page_area

        objectName: "page_area"
        // Nothing open: the page, its touch areas and its menu are away (a
        // clip to no area alone is not honoured by every scene graph).
        clip: !root.side.open
        visible: root.side.open

        Flickable {
            id: flick

            objectName: "page_flick"
            x: root.compact ? 12 : 24
            y: 66
            width: root.page_area_width
            height: root.visible_height
            clip: true
            interactive: false
            contentWidth: root.content_width
            contentHeight: root.content_height
            contentX: -root.viewport_x
            contentY: -root.viewport_y
            // Whatever moves the content (the scroll bars, the Flickable's
            // own corrections) moves the offsets with it: they always say
            // what is on screen.
            onContentXChanged: {
                if (-contentX !== root.viewport_x)
                    root.viewport_x = -contentX;
            }
            onContentYChanged: {
                if (-contentY !== root.viewport_y)
                    root.viewport_y = -contentY;
            }
            QQC.ScrollBar.horizontal: QQC.ScrollBar {
                id: horizontal_bar

                objectName: "horizontal_bar"
                height: 14
                policy: root.content_width > root.visible_width ? QQC.ScrollBar.AlwaysOn : QQC.ScrollBar.AlwaysOff
            }
            QQC.ScrollBar.vertical: QQC.ScrollBar {
                id: vertical_bar

                objectName: "vertical_bar"
                width: 14
                policy: root.content_height > root.visible_height ? QQC.ScrollBar.AlwaysOn : QQC.ScrollBar.AlwaysOff
            }

            Item {
                objectName: "content_box"
                width: root.content_width
                height: root.content_height

                // The page's shadow: a pre-blurred 2 px-radius sheet, 22 px down.
                BorderImage {
                    x: root.page_offset_x - 62
                    y: root.page_offset_y - 62 + 22
                    width: root.page_display_width + 124
                    height: root.page_display_height + 124
                    border.left: 62
                    border.right: 62
                    border.top: 62
                    border.bottom: 62
                    source: "../images/page-shadow.png"
                }
                Rectangle {
                    id: page_sheet

                    objectName: "page_sheet"
                    x: root.page_offset_x
                    y: root.page_offset_y
                    width: root.page_display_width
                    height: root.page_display_height
                    radius: 2
                    color: "#ffffff"

                    Image {
                        objectName: "page_image"
                        anchors.fill: parent
                        source: root.side.page_image
                        cache: false
                        smooth: true
                        mipmap: true
                        fillMode: Image.Stretch
                    }
                    Loader {
                        id: highlights_slot

                        objectName: "highlights_slot"
                        active: root.side.open
                        Component.onCompleted: highlights_slot.setSource("MatchHighlightLayer.qml", {
                            "model": Qt.binding(() => root.side.match_rects),
                            "page_display_width": Qt.binding(() => root.page_display_width),
                            "page_display_height": Qt.binding(() => root.page_display_height),
                            "sparkle_progress": Qt.binding(() => root.sparkle_progress)
                        })
                    }
                    Loader {
                        id: word_overlay_slot

                        objectName: "word_overlay_slot"
                        active: root.side.has_selection && !root.side.area_selection
                        Component.onCompleted: word_overlay_slot.setSource("PageOverlayLayer.qml", {
                            "model": Qt.binding(() => root.side.selection_rects),
                            "page_display_width": Qt.binding(() => root.page_display_width),
                            "page_display_height": Qt.binding(() => root.page_display_height)
                        })
                    }
                    Loader {
                        id: area_box_slot

                        objectName: "area_box_slot"
                        active: root.side.has_selection && (root.side.area_selection || (root.select_mode === 1 && root.area_drag))
                        Component.onCompleted: area_box_slot.setSource("AreaSelectionBox.qml", {
                            "min_x": Qt.binding(() => root.drag_min_x),
                            "max_x": Qt.binding(() => root.drag_max_x),
                            "min_y": Qt.binding(() => root.drag_min_y),
                            "max_y": Qt.binding(() => root.drag_max_y),
                            "page_display_width": Qt.binding(() => root.page_display_width),
                            "page_display_height": Qt.binding(() => root.page_display_height)
                        })
                    }
                }
                MouseArea {
                    id: page_touch_area

                    objectName: "page_touch_area"
                    width: root.content_width
                    height: root.content_height
                    acceptedButtons: Qt.LeftButton
                    hoverEnabled: true
                    cursorShape: {
                        if (root.select_mode === 2)
                            return Qt.ClosedHandCursor;
                        if (!root.area_mode && root.word_under_pointer)
                            return Qt.IBeamCursor;
                        if (!root.area_mode && root.select_mode === 1 && !root.area_drag)
                            return Qt.IBeamCursor;
                        if (root.select_mode === 1 || root.press_selects)
                            return Qt.CrossCursor;
                        return pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor;
                    }
                    onPressed: mouse => {
                        d.press_x = mouse.x;
                        d.press_y = mouse.y;
                        root.on_press(mouse);
                    }
                    onPositionChanged: mouse => root.on_move(mouse)
                    onReleased: mouse => root.on_release(mouse)
                    onCanceled: root.select_mode = 0
                    onDoubleClicked: mouse => root.on_double_click(mouse)
                    onWheel: wheel => {
                        const dy = wheel.pixelDelta.y !== 0 || wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 120 * 50;
                        const dx = wheel.pixelDelta.y !== 0 || wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.angleDelta.x / 120 * 50;
                        root.on_wheel(dx, dy, wheel.modifiers, wheel.x, wheel.y);
                        wheel.accepted = true;
                    }
                }
                MouseArea {
                    id: page_menu_area

                    objectName: "page_menu_area"
                    width: root.content_width
                    height: root.content_height
                    // Every button but the left one activates the side; the
                    // right one also opens the page menu.
                    acceptedButtons: Qt.AllButtons & ~Qt.LeftButton
                    onPressed: mouse => {
                        root.activate();
                        if (mouse.button === Qt.RightButton)
                            root.show_page_menu(mouse.x, mouse.y);
                    }
                }
            }
        }
    }
    // The parts that exist only while a page is open are loaded by file, so
    // their components (and all they use) are read at the first open, not
    // before the window's first frame. Their inputs are bound as the item is
    // made, their callbacks are connected beside them.
    Loader {
        id: toolbar_loader

        objectName: "toolbar_slot"
        active: root.side.title !== ""
        Component.onCompleted: toolbar_loader.setSource("ViewerToolbar.qml", {
            "pane": root
        })
    }
    Loader {
        id: page_navigator_loader

        objectName: "page_navigator_slot"
        active: root.side.open
        Component.onCompleted: page_navigator_loader.setSource("PageNavigator.qml", {
            "pane": root
        })
    }
    Loader {
        id: selection_bar_loader

        objectName: "selection_bar_slot"
        active: root.side.has_selection && root.select_mode === 0 && root.side.open
        Component.onCompleted: selection_bar_loader.setSource("SelectionActionBar.qml", {
            "selection_label": Qt.binding(() => root.side.selection_label),
            "selected_count": Qt.binding(() => root.side.selected_count),
            "area_selection": Qt.binding(() => root.side.area_selection),
            "table_selection": Qt.binding(() => root.side.table_selection),
            "table_copied": Qt.binding(() => root.side.table_copied),
            "compact": Qt.binding(() => root.compact),
            "pane_width": Qt.binding(() => root.pane_width),
            "pane_height": Qt.binding(() => root.pane_height),
            "viewport_x": Qt.binding(() => root.viewport_x),
            "viewport_y": Qt.binding(() => root.viewport_y),
            "content_width": Qt.binding(() => root.content_width),
            "content_height": Qt.binding(() => root.content_height),
            "page_display_width": Qt.binding(() => root.page_display_width),
            "page_display_height": Qt.binding(() => root.page_display_height),
            "drag_min_x": Qt.binding(() => root.drag_min_x),
            "drag_max_x": Qt.binding(() => root.drag_max_x),
            "drag_min_y": Qt.binding(() => root.drag_min_y),
            "drag_max_y": Qt.binding(() => root.drag_max_y)
        })

        Connections {
            function onCopy_selection(kind: string) {
                root.copy_selection(kind);
            }
            function onSearch_for_selection() {
                root.search_for_selection();
            }
            function onFloat_selection() {
                root.viewer_pane_float_selection();
            }
            function onClear_selection() {
                root.clear_selection();
            }

            target: selection_bar_loader.item
        }
    }
    Loader {
        id: match_navigator_loader

        objectName: "match_navigator_slot"
        active: root.side.open && root.has_results
        Component.onCompleted: match_navigator_loader.setSource("MatchNavigator.qml", {
            "pane": root
        })
    }
    // The contents panel offers `list` (its Flickable) and `filter_field`;
    // on opening it highlights the side's row (row 0 without one), scrolls
    // it third from the top and focuses the filter. A panel whose list makes
    // no rows until it is placed also offers `list_height` (the height its
    // list will have) and `show_rows()`, called once it is scrolled.
    Loader {
        id: contents_loader

        objectName: "contents_slot"
        active: root.side.has_outline && root.side.contents_shown
        Component.onCompleted: contents_loader.setSource("ContentsPanel.qml", {
            "pane": root
        })
        onLoaded: {
            root.contents_highlight = Math.max(0, root.side.current_row);
            const list = item["list"], filter_field = item["filter_field"];
            if (list) {
                list.contentY = -root.contents_list_position(item["list_height"] ?? list.height);
                if (item["show_rows"])
                    item["show_rows"]();
            }
            if (filter_field)
                filter_field.forceActiveFocus();
        }
    }
}
