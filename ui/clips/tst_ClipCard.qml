import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The clips board and its cards on a real ClipsWindow: the opacity ladder,
// the wheel and the preview, the board opacity under and away from the
// pointer, the gestures and what they report, the toolbar and the keys.
TestCase {
    id: test_case

    property ClipsWindowApi api: null
    property ClipsWindow board: null
    property var calls: []
    property int moves: 0

    function init() {
        api = createTemporaryObject(api_component, test_case);
        api.board_width = 400;
        api.board_height = 300;
        UiTestSupport.set_clip_rows(api, [
            { label: "a.pdf, page 2", x: 0, y: 0, width: 200, height: 100 },
            { label: "b.pdf, page 5", x: 150, y: 100, width: 100, height: 200 },
        ]);
        board = createTemporaryObject(board_component, test_case, { api: api });
        board.show();
        verify(waitForRendering(board.contentItem));
        compare(board.cards.count, 2);
        calls = [];
        moves = 0;
        api.open_clip_page.connect(i => calls.push(["open_clip_page", i]));
        api.close_clip.connect(i => calls.push(["close_clip", i]));
        api.drag_clip.connect((i, x, y) => calls.push(["drag_clip", i, x, y]));
        api.resize_clip.connect((i, w, h) => calls.push(["resize_clip", i, w, h]));
        for (let i = 0; i < 2; ++i)
            card(i).window_move_started.connect(() => ++moves);
    }

    function cleanup() {
        Theme.dark = true;
        if (board)
            board.close();
        board = null;
        api = null;
    }

    function card(i) {
        return board.cards.itemAt(i);
    }

    function test_cards_follow_their_rows() {
        compare(card(1).x, 150);
        compare(card(1).y, 100);
        compare(card(1).width, 100);
        compare(card(1).height, 200);
        compare(UiTestSupport.accessible(card(0)).name, "a.pdf, page 2");
        compare(board.width, 400);
        compare(board.minimumWidth, 400);
        compare(board.maximumHeight, 300);
        compare(board.title, "MarlPdf clips");
        compare(board.color, Qt.rgba(0, 0, 0, 0));
    }

    function test_ladder_data() {
        return [
            { tag: "1.0", from: 1.0, to: 0.85, hint: "Opacity away from the board: 85% (or scroll)" },
            { tag: "0.85", from: 0.85, to: 0.7, hint: "Opacity away from the board: 70% (or scroll)" },
            { tag: "0.7", from: 0.7, to: 0.55, hint: "Opacity away from the board: 55% (or scroll)" },
            { tag: "0.55", from: 0.55, to: 0.4, hint: "Opacity away from the board: 40% (or scroll)" },
            { tag: "0.4", from: 0.4, to: 1.0, hint: "Opacity away from the board: 100% (or scroll)" },
            { tag: "0.9 as a float", from: 0.9, to: 0.7 },
            { tag: "0.75", from: 0.75, to: 0.55 },
            { tag: "0.45", from: 0.45, to: 1.0 },
        ];
    }

    function test_ladder(data) {
        board.away_opacity = data.from;
        board.opacity_preview = false;
        const button = card(0).opacity_button;
        mouseMove(card(0), 10, 50);
        mouseClick(button);
        compare(board.away_opacity, data.to);
        verify(board.opacity_preview);
        verify(board.preview_timer.running);
        if (data.hint) {
            compare(card(0).opacity_hint, data.hint);
            compare(UiTestSupport.accessible(button).name, data.hint);
        }
    }

    function test_wheel_data() {
        return [
            { tag: "up stops at 1.0", from: 1.0, dy: 120, to: 1.0 },
            { tag: "down", from: 1.0, dy: -120, to: 0.95 },
            { tag: "down stops at 0.2", from: 0.2, dy: -120, to: 0.2 },
            { tag: "a zero vertical delta lowers", from: 0.5, dy: 0, to: 0.45 },
        ];
    }

    function test_wheel(data) {
        board.away_opacity = data.from;
        board.opacity_preview = false;
        mouseWheel(card(0), 50, 50, data.dy === 0 ? 120 : 0, data.dy);
        compare(board.away_opacity.toFixed(4), data.to.toFixed(4));
        verify(board.opacity_preview, "every step restarts the preview");
        verify(board.preview_timer.running);
    }

    function test_the_picture_fades_with_the_ease_out_curve() {
        const animation = card(0).picture_fade;
        verify(animation !== null);
        compare(animation.easing.type, Easing.Bezier);
        compare(animation.easing.bezierCurve, [0, 0, 0.58, 1, 1, 1]);
        compare(animation.duration, 180);
    }

    function test_board_opacity_and_preview() {
        board.away_opacity = 0.4;
        mouseMove(board.contentItem, 395, 5);  // over the window, between clips
        tryCompare(board, "board_opacity", 1.0);
        mouseClick(card(0).opacity_button);  // 0.4 -> 1.0, then again -> 0.85
        mouseClick(card(0).opacity_button);
        compare(board.board_opacity, 0.85, "the new away opacity shows under the pointer");
        compare(board.preview_timer.interval, 900);
        board.preview_timer.triggered();  // the 900 ms pass
        verify(!board.opacity_preview);
        verify(!board.preview_timer.running);
        compare(board.board_opacity, 1.0);
        compare(card(0).picture.opacity !== undefined, true);
    }

    function test_toolbar_and_grip_show_while_hovered() {
        mouseMove(board.contentItem, 395, 295);
        tryCompare(card(0).toolbar, "opacity", 0);
        compare(card(0).grip.opacity, 0);
        mouseMove(card(0), 20, 60);
        tryCompare(card(0).toolbar, "opacity", 1);
        tryCompare(card(0).grip, "opacity", 1);
        compare(card(0).toolbar.x, 200 - 114 - 4);
        compare(card(0).toolbar.y, 4);
        compare(card(0).grip.x, 200 - 18);
        compare(card(0).grip.y, 100 - 18);
    }

    function test_narrow_card_toolbar_starts_at_two() {
        UiTestSupport.set_clip_rows(api, [{ label: "c", x: 0, y: 0, width: 40, height: 100 }]);
        compare(board.cards.count, 1);
        compare(card(0).toolbar.x, 2);
        compare(card(0).grip.x, 22);
    }

    function test_handle_drag_reports_once() {
        mouseMove(card(0), 20, 60);
        const handle = card(0).move_handle;
        mousePress(handle, 10, 10);
        // Positions are the handle's own, and the handle follows the card.
        mouseMove(handle, 25, 10);
        mouseMove(handle, 25, 0);
        compare(calls, []);
        compare(card(0).drag_dx, 30);
        compare(card(0).drag_dy, -10);
        compare(card(0).x, 30);
        mouseRelease(handle, 10, 10);
        compare(calls, [["drag_clip", 0, 30, -10]]);
        compare(card(0).drag_dx, 0);
        compare(card(0).drag_dy, 0);
        compare(moves, 0, "the handle never moves the window");
    }

    // A press anywhere but on the handle and the grip, the toolbar buttons
    // too, moves the window once it has gone more than 8 px on an axis; the
    // button pressed then does nothing.
    function test_window_move_threshold_data() {
        const picture = c => [c, 60, 60];
        const on = name => c => [c[name], 14, 14];
        return [
            { tag: "picture, 8 px in x", at: picture, dx: 8, dy: 0, moved: 0 },
            { tag: "picture, 9 px in x", at: picture, dx: 9, dy: 0, moved: 1 },
            { tag: "picture, 8 px in y", at: picture, dx: 0, dy: -8, moved: 0 },
            { tag: "picture, 9 px in y", at: picture, dx: 0, dy: -9, moved: 1 },
            { tag: "opacity button, 9 px in x", at: on("opacity_button"), dx: 9, dy: 0, moved: 1 },
            { tag: "open button, 9 px in y", at: on("open_button"), dx: 0, dy: 9, moved: 1 },
            { tag: "close button, 9 px in x", at: on("close_button"), dx: -9, dy: 0, moved: 1 },
            { tag: "close button, 8 px in x", at: on("close_button"), dx: -8, dy: 0, moved: 0, clicked: ["close_clip", 0] },
        ];
    }

    function test_window_move_threshold(data) {
        const c = card(0);
        mouseMove(c, 20, 60);
        tryCompare(c.toolbar, "opacity", 1);
        const opacity = board.away_opacity;
        const [item, x, y] = data.at(c);
        mousePress(item, x, y);
        mouseMove(item, x + data.dx, y + data.dy);
        mouseRelease(item, x + data.dx, y + data.dy);
        compare(moves, data.moved);
        compare(calls, data.clicked ? [data.clicked] : []);
        compare(board.away_opacity, opacity, "the opacity button was not clicked");
    }

    // The picture has the card's rounded corners: the corner pixels stay
    // clear, the picture fills the rest up to the edges.
    function test_the_picture_has_rounded_corners() {
        mouseMove(board.contentItem, 395, 295);  // toolbar and grip hidden
        UiTestSupport.set_clip_rows(api, [{ image: UiTestSupport.solid_image(200, 100, "#d04020"), label: "a", x: 0, y: 0, width: 200, height: 100 }]);
        const c = card(0);
        tryCompare(c.toolbar, "opacity", 0);
        const painted = () => {
            const image = UiTestSupport.grab(c);
            return image !== null && image.alpha(100, 50) === 255 ? image : null;
        };
        tryVerify(() => painted() !== null, 5000, "the picture is drawn");
        const image = painted();
        for (const [x, y] of [[0, 0], [199, 0], [0, 99], [199, 99]])
            verify(image.alpha(x, y) < 60, "corner " + x + "," + y + " is clear: " + image.alpha(x, y));
        for (const [x, y] of [[4, 0], [0, 4], [195, 99], [199, 95], [100, 0], [0, 50]])
            verify(image.red(x, y) > 150 && image.alpha(x, y) > 200, "edge " + x + "," + y + " is drawn");
    }

    function test_grip_never_moves_the_window() {
        mouseMove(card(0), 20, 60);
        const grip = findChild(card(0), "grip_pointer");
        mousePress(grip, 9, 9);
        mouseMove(grip, 30, 30);
        mouseRelease(grip, 30, 30);
        compare(moves, 0);
    }

    function test_double_click_opens_single_does_not() {
        mouseClick(card(1), 50, 150);
        compare(calls, []);
        mouseDoubleClickSequence(card(1), 50, 150);
        compare(calls, [["open_clip_page", 1]]);
    }

    function test_resize_data() {
        return [
            { tag: "200 x 100 by +50", w: 200, h: 100, dx: 50, dy: 0, size: [250, 125] },
            { tag: "far up-left", w: 200, h: 100, dx: -500, dy: -500, size: [80, 40] },
            { tag: "100 x 200 floors", w: 100, h: 200, dx: -500, dy: -500, size: [40, 80] },
            { tag: "down grows by the height", w: 200, h: 100, dx: 0, dy: 50, size: [300, 150] },
        ];
    }

    function test_resize(data) {
        UiTestSupport.set_clip_rows(api, [{ label: "c", x: 0, y: 0, width: data.w, height: data.h }]);
        mouseMove(card(0), 20, 60);
        const grip = findChild(card(0), "grip_pointer");
        mousePress(grip, 9, 9);
        mouseMove(grip, 9 + data.dx, 9 + data.dy);
        compare(calls.length, 1);
        compare(calls[0].slice(0, 2), ["resize_clip", 0]);
        compare(calls[0][2], data.size[0]);
        compare(calls[0][3], data.size[1]);
        mouseRelease(grip, 9 + data.dx, 9 + data.dy);
    }

    function test_no_size_from_an_empty_clip_data() {
        return [
            { tag: "zero width", w: 0, h: 100 },
            { tag: "zero height", w: 100, h: 0 },
            { tag: "infinite", w: Infinity, h: 100 },
        ];
    }

    function test_no_size_from_an_empty_clip(data) {
        compare(card(0).resized(data.w, data.h, 10, 10), null);
    }

    function test_toolbar_buttons_data() {
        return [
            { tag: "open", button: c => c.open_button, name: "Open this page", call: ["open_clip_page", 0] },
            { tag: "close", button: c => c.close_button, name: "Close this clip", call: ["close_clip", 0] },
        ];
    }

    function test_toolbar_buttons(data) {
        const button = data.button(card(0));
        compare(UiTestSupport.accessible(button).name, data.name);
        compare(button.width, 28);
        mouseMove(card(0), 20, 60);
        mouseClick(button);
        button.key_scope.forceActiveFocus();
        compare(button.border.width, 2);
        verify(Qt.colorEqual(button.border.color, "#8fe3d1"));
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Return);
        keyClick(Qt.Key_A);
        compare(calls, [data.call, data.call, data.call]);
    }

    // The move handle names itself to a screen reader, but only a drag
    // moves the clip: it offers no press that would do nothing.
    function test_the_move_handle_offers_no_action() {
        const face = findChild(card(0), "move_handle_face");
        const read = UiTestSupport.accessible(face);
        compare([read.role, read.name, read.actions], [Accessible.Button, "Move this clip", []]);
        verify(!UiTestSupport.press(face));
    }

    // The tips of the toolbar open beside the pointer in a window of their
    // own; on a board at the screen's right or bottom edge they move back
    // onto the screen (above the pointer at the bottom), whole.
    function test_a_tip_lies_whole_on_the_screen_data() {
        const rows = [];
        for (const place of ["middle", "right edge", "bottom edge"]) {
            rows.push({ tag: "open, " + place, place: place, button: c => c.open_button, text: "Open this page" });
            rows.push({ tag: "close, " + place, place: place, button: c => c.close_button, text: "Close this clip" });
            rows.push({ tag: "opacity, " + place, place: place, button: c => c.opacity_button, text: "Opacity away from the board: 100% (or scroll)" });
        }
        return rows;
    }

    function test_a_tip_lies_whole_on_the_screen(data) {
        const screen = Qt.rect(Screen.virtualX, Screen.virtualY, Screen.width, Screen.height);
        verify(screen.width > 400 && screen.height > 300, screen);
        // One card over the whole board: its toolbar at the board's right end.
        UiTestSupport.set_clip_rows(api, [{ label: "a.pdf, page 2", x: 0, y: 0, width: 400, height: 300 }]);
        board.x = screen.x + (data.place === "right edge" ? screen.width - board.width : 100);
        board.y = screen.y + (data.place === "bottom edge" ? screen.height - 40 : 100);
        const button = data.button(card(0));
        mouseMove(card(0), 20, 60);
        mouseMove(button, 10, 10);
        mouseMove(button, 12, 14);
        const trigger = button.tooltip_trigger;
        tryVerify(() => trigger.shown, 1500);
        const tip = trigger.window;
        verify(tip !== null && tip.visible);
        compare(tip.text, data.text);
        const bubble = tip.contentItem.children[0];
        verify(tip.width >= bubble.implicitWidth && tip.height >= bubble.implicitHeight, "the whole bubble: " + tip.width + " x " + tip.height);
        verify(tip.x >= screen.x && tip.x + tip.width <= screen.x + screen.width, "on the screen: " + tip.x + " + " + tip.width);
        verify(tip.y >= screen.y && tip.y + tip.height <= screen.y + screen.height, "on the screen: " + tip.y + " + " + tip.height);
        const pointer = button.mapToGlobal(12, 14);
        verify(pointer.y < tip.y || pointer.y >= tip.y + tip.height, "never under the pointer: " + pointer.y + " / " + tip.y);
        const at = button.mapToGlobal(12, 14 + 8);
        if (data.place !== "right edge")
            compare(tip.x, at.x);
        if (data.place !== "bottom edge")
            compare(tip.y, at.y);
    }

    // The board keeps its dark look whatever the main window's theme: every
    // state of a card, and every tip of its toolbar (the light bubble),
    // draws the same pixels in both themes.
    function test_the_board_ignores_the_theme_data() {
        const hover_card = () => mouseMove(card(0), 20, 60);
        return [
            { tag: "resting", act: () => mouseMove(board.contentItem, 395, 295) },
            { tag: "card hovered", act: hover_card },
            { tag: "button hovered", act: () => { hover_card(); mouseMove(card(0).close_button, 14, 14); } },
            { tag: "button focused", act: () => { hover_card(); card(0).open_button.key_scope.forceActiveFocus(); } },
            { tag: "opacity tip", tip: c => c.opacity_button },
            { tag: "open tip", tip: c => c.open_button },
            { tag: "close tip", tip: c => c.close_button },
        ];
    }

    function test_the_board_ignores_the_theme(data) {
        let shown = board.contentItem;
        if (data.tip) {
            const button = data.tip(card(0));
            mouseMove(card(0), 20, 60);
            mouseMove(button, 10, 10);
            mouseMove(button, 12, 12);
            tryVerify(() => button.tooltip_trigger.shown, 1500);
            shown = button.tooltip_trigger.window.contentItem;
        }
        const images = [];
        for (const dark of [true, false]) {
            Theme.dark = dark;
            if (data.act)
                data.act();
            wait(300);
            if (data.tip) {
                const bubble = shown.children[0];
                verify(Qt.colorEqual(bubble.color, "#e6eeec"), "bubble: " + bubble.color);
                verify(Qt.colorEqual(findChild(bubble, "label").color, "#0e1618"), "ink");
            }
            images.push(UiTestSupport.grab(shown));
            verify(images[images.length - 1] !== null);
        }
        Theme.dark = true;
        verify(images[0].equals(images[1]), "the same pixels in both themes");
    }

    function test_nothing_without_a_board() {
        const c = card(0);
        c.board = null;
        c.open_page();
        c.close();
        c.cycle_opacity();
        compare(calls, []);
    }

    Component {
        id: api_component

        ClipsWindowApi {
        }
    }
    Component {
        id: board_component

        ClipsWindow {
        }
    }

    name: "ClipCard"
    when: windowShown
}
