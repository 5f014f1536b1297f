// One floated clip on the clips board, drawn at its row's place and size:
// the picture at the board's opacity, a hairline, and while hovered a
// toolbar (move handle, away opacity, open, close) and a resize grip. The
// card never writes its row: a handle drag reports the new corner once on
// release (drag_clip), the grip reports each new size (resize_clip, aspect
// kept, neither side under 40 px), a double click opens the page, the wheel
// and the opacity button change the board's away opacity. A press anywhere
// but on the handle and the grip (the toolbar buttons too) that moves more
// than 8 px on either axis moves the whole board window. The picture has the
// card's rounded corners (radius 4). The colours are fixed in both themes.
import QtQuick
import QtQuick.Shapes
import MarlPdf.Ui

Item {
    id: root

    // The board window (a ClipsWindow); null once it is gone (every action
    // then does nothing).
    property var board: null
    // The clips row shown: image, label, x, y, width, height.
    property var row: ({})
    property int row_index: -1
    // Offset of a move-handle drag in progress.
    property real drag_dx: 0
    property real drag_dy: 0

    readonly property real away_opacity: root.board ? root.board.away_opacity : 1.0
    readonly property string opacity_hint: "Opacity away from the board: " + Math.round(root.away_opacity * 100) + "% (or scroll)"
    readonly property bool hovered: card_hover.hovered
    readonly property bool handle_pressed: handle_pointer.pressed
    readonly property bool grip_pressed: grip_pointer.pressed
    readonly property Item toolbar: toolbar_layer
    readonly property Item grip: grip_layer
    readonly property Item picture: picture_layer
    readonly property Item move_handle: handle_pointer
    readonly property IconButton opacity_button: opacity_cell
    readonly property IconButton open_button: open_cell
    readonly property IconButton close_button: close_cell
    readonly property NumberAnimation picture_fade: picture_fade_animation

    // The board window began an interactive move (a press dragged more than
    // 8 px away from the handle and the grip).
    signal window_move_started

    // The next away opacity of the ladder 1.0, 0.85, 0.7, 0.55, 0.4, 1.0,
    // from `a` as the board holds it (single precision).
    function next_opacity(a: real): real {
        const held = Math.fround(a);
        if (held > 0.9)
            return 0.85;
        if (held > 0.75)
            return 0.7;
        if (held > 0.6)
            return 0.55;
        if (held > 0.45)
            return 0.4;
        return 1.0;
    }
    // The away opacity after one wheel step (up when delta_y > 0, else
    // down), within 0.2 to 1.0.
    function wheel_opacity(a: real, delta_y: real): real {
        return Math.max(Math.min(a + (delta_y > 0 ? 0.05 : -0.05), 1.0), 0.2);
    }
    // The size the grip asks for when the pointer moved by (dx, dy) from
    // its press point on a `w` x `h` clip: the aspect kept, neither side
    // under 40. Null for a clip without a usable size (nothing reported).
    function resized(w: real, h: real, dx: real, dy: real): var {
        if (!(w > 0) || !(h > 0) || !isFinite(w) || !isFinite(h) || !isFinite(dx) || !isFinite(dy))
            return null;
        const aspect = w / Math.max(h, 1);
        const width = Math.max(40 * aspect, 40, w + dx, (h + dy) * aspect);
        return Qt.size(Math.fround(width), Math.fround(width / aspect));
    }
    function cycle_opacity() {
        if (root.board)
            root.board.show_away_opacity(root.next_opacity(root.board.away_opacity));
    }
    function open_page() {
        if (root.board)
            root.board.api.open_clip_page(root.row_index);
    }
    function close() {
        if (root.board)
            root.board.api.close_clip(root.row_index);
    }

    x: (root.row.x ?? 0) + root.drag_dx
    y: (root.row.y ?? 0) + root.drag_dy
    width: root.row.width ?? 0
    height: root.row.height ?? 0
    implicitWidth: picture_image.implicitWidth
    implicitHeight: picture_image.implicitWidth > 0 ? picture_image.implicitHeight * root.width / picture_image.implicitWidth : 0
    clip: true
    Accessible.role: Accessible.Graphic
    Accessible.name: root.row.label ?? ""

    HoverHandler {
        id: card_hover
    }
    // The card's own pointer: double click and wheel.
    MouseArea {
        id: card_pointer

        objectName: "card_pointer"
        anchors.fill: parent
        onDoubleClicked: root.open_page()
        onWheel: wheel => {
            wheel.accepted = true;
            if (root.board)
                root.board.show_away_opacity(root.wheel_opacity(root.board.away_opacity, wheel.angleDelta.y));
        }
    }
    Item {
        id: picture_layer

        objectName: "picture_layer"
        width: root.width
        height: root.height
        opacity: root.board ? root.board.board_opacity : 1.0
        Accessible.role: Accessible.Graphic

        Behavior on opacity {
            NumberAnimation {
                id: picture_fade_animation
                duration: 180
                easing.type: Easing.Bezier
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }

        // The picture's size (the card's implicit size); the canvas below
        // draws it.
        Image {
            id: picture_image

            visible: false
            source: root.row.image ?? ""
            cache: false
        }
        // The picture is drawn with the card's rounded corners: the scene
        // graph clips to rectangles only.
        Canvas {
            id: picture_canvas

            property string source: String(root.row.image ?? "")
            property string loaded

            // Loads `source` in place of the picture loaded before.
            function take_source() {
                if (picture_canvas.loaded !== "")
                    picture_canvas.unloadImage(picture_canvas.loaded);
                picture_canvas.loaded = picture_canvas.source;
                if (picture_canvas.source !== "")
                    picture_canvas.loadImage(picture_canvas.source);
                picture_canvas.requestPaint();
            }

            objectName: "picture"
            anchors.fill: parent
            Component.onCompleted: picture_canvas.take_source()
            onSourceChanged: picture_canvas.take_source()
            onImageLoaded: picture_canvas.requestPaint()
            onWidthChanged: picture_canvas.requestPaint()
            onHeightChanged: picture_canvas.requestPaint()
            onPaint: {
                const context = picture_canvas.getContext("2d");
                context.reset();
                if (!picture_canvas.isImageLoaded(picture_canvas.source) || !(picture_canvas.width > 0) || !(picture_canvas.height > 0))
                    return;
                context.beginPath();
                context.roundedRect(0, 0, picture_canvas.width, picture_canvas.height, 4, 4);
                context.clip();
                // Stretched to the card: the resize keeps the aspect.
                context.drawImage(picture_canvas.source, 0, 0, picture_canvas.width, picture_canvas.height);
            }
        }
    }
    Rectangle {
        objectName: "hairline"
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: "#14ffffff"
    }
    Item {
        id: toolbar_layer

        objectName: "toolbar"
        x: Math.max(2, root.width - 114 - 4)
        y: 4
        width: 114
        height: 30
        opacity: root.hovered || root.handle_pressed ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: 120
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 9
            color: "#c40a1214"
            border.width: 1
            border.color: "#14ffffff"
        }
        Rectangle {
            x: 1
            y: 1
            width: 28
            height: 28
            radius: 8
            objectName: "move_handle_face"
            color: handle_pointer.containsMouse || handle_pointer.pressed ? "#17ffffff" : "transparent"
            // Only a drag moves the clip: it answers no press, so a screen
            // reader is offered none.
            Accessible.role: Accessible.Button
            Accessible.name: "Move this clip"

            Icon {
                x: 6.5
                y: 6.5
                kind: Icon.Move
                size: 15
                color: handle_pointer.containsMouse || handle_pointer.pressed ? "#ffffff" : "#b8cbc7"
            }
            MouseArea {
                id: handle_pointer

                property point press_point

                objectName: "move_handle"
                anchors.fill: parent
                hoverEnabled: true
                // Its drag moves the clip, never the window.
                preventStealing: true
                cursorShape: Qt.SizeAllCursor
                onPressed: mouse => handle_pointer.press_point = Qt.point(mouse.x, mouse.y)
                onPositionChanged: mouse => {
                    if (!handle_pointer.pressed)
                        return;
                    root.drag_dx += mouse.x - handle_pointer.press_point.x;
                    root.drag_dy += mouse.y - handle_pointer.press_point.y;
                }
                onReleased: mouse => {
                    if (mouse.button === Qt.LeftButton && root.board)
                        root.board.api.drag_clip(root.row_index, (root.row.x ?? 0) + root.drag_dx, (root.row.y ?? 0) + root.drag_dy);
                    root.drag_dx = 0;
                    root.drag_dy = 0;
                }
                onCanceled: {
                    root.drag_dx = 0;
                    root.drag_dy = 0;
                }
            }
        }
        ClipToolButton {
            id: opacity_cell

            objectName: "opacity_button"
            x: 29
            icon_kind: Icon.Contrast
            accessible_name: root.opacity_hint
            tooltip: root.opacity_hint
            onClicked: {
                if (!window_move.moved)
                    root.cycle_opacity();
            }
        }
        ClipToolButton {
            id: open_cell

            objectName: "open_button"
            x: 57
            icon_kind: Icon.External
            accessible_name: "Open this page"
            tooltip: "Open this page"
            onClicked: {
                if (!window_move.moved)
                    root.open_page();
            }
        }
        ClipToolButton {
            id: close_cell

            objectName: "close_button"
            x: 85
            icon_kind: Icon.Close
            accessible_name: "Close this clip"
            tooltip: "Close this clip"
            onClicked: {
                if (!window_move.moved)
                    root.close();
            }
        }
    }
    // The resize grip in the bottom-right corner.
    Item {
        id: grip_layer

        objectName: "grip"
        x: root.width - 18
        y: root.height - 18
        width: 18
        height: 18
        opacity: root.hovered || root.grip_pressed ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: 120
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 6
            color: "#c40a1214"
        }
        Shape {
            objectName: "grip_strokes"
            anchors.fill: parent

            ShapePath {
                strokeWidth: 1.5
                strokeColor: grip_pointer.containsMouse || grip_pointer.pressed ? "#ffffff" : "#b8cbc7"
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathSvg {
                    path: "M14 6L6 14M14 10L10 14"
                }
            }
        }
        MouseArea {
            id: grip_pointer

            property point press_point

            objectName: "grip_pointer"
            anchors.fill: parent
            hoverEnabled: true
            // Its drag resizes the clip, never moves the window.
            preventStealing: true
            cursorShape: Qt.SizeFDiagCursor
            onPressed: mouse => grip_pointer.press_point = Qt.point(mouse.x, mouse.y)
            onPositionChanged: mouse => {
                if (!grip_pointer.pressed || !root.board)
                    return;
                const size = root.resized(root.row.width ?? 0, root.row.height ?? 0, mouse.x - grip_pointer.press_point.x, mouse.y - grip_pointer.press_point.y);
                if (size)
                    root.board.api.resize_clip(root.row_index, size.width, size.height);
            }
        }
    }
    // The window-move area, over everything else: it follows each press
    // without taking it, so the press goes on to what lies below, the
    // toolbar buttons too. Once the press has gone more than 8 px on an axis
    // the whole board window moves, and the button pressed does nothing on
    // its release. The handle and the grip keep their own drags.
    Item {
        objectName: "window_move_area"
        anchors.fill: parent

        // Forgets a window move once its release has been handled, the
        // button's own release included.
        Timer {
            id: move_forget

            interval: 0
            onTriggered: window_move.moved = false
        }

        PointHandler {
            id: window_move

            // The press under way moved the window.
            property bool moved: false

            acceptedButtons: Qt.LeftButton
            onActiveChanged: {
                if (active)
                    window_move.moved = false;
                else
                    move_forget.restart();
            }
            onPointChanged: {
                if (!active || window_move.moved || root.handle_pressed || root.grip_pressed)
                    return;
                const from = window_move.point.pressPosition;
                const to = window_move.point.position;
                if (Math.abs(to.x - from.x) <= 8 && Math.abs(to.y - from.y) <= 8)
                    return;
                window_move.moved = true;
                if (root.board)
                    root.board.startSystemMove();
                root.window_move_started();
            }
        }
    }
}
