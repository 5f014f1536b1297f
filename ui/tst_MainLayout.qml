import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The main window's split, left column stack, maximising and viewer column.
TestCase {
    id: test_case

    property Main window: null

    function slot(n: int): Loader {
        const loader = findChild(window.contentItem, "slot_" + n);
        verify(loader !== null, "slot " + n);
        return loader;
    }

    function reset_api() {
        AppWindowApi.preview_visible = true;
        AppWindowApi.maximize_viewer = false;
        AppWindowApi.compare_mode = false;
        AppWindowApi.has_results = false;
        AppWindowApi.query_text = "";
        UiTestSupport.set_api_rows(AppWindowApi, "pin_rows", []);
    }

    function open_window(width: real, height: real) {
        window = createTemporaryObject(main_component, test_case);
        window.minimumWidth = 0;
        window.minimumHeight = 0;
        window.width = width;
        window.height = height;
        window.show();
        window.requestActivate();
        tryVerify(() => window.active, 5000);
    }

    function init() {
        reset_api();
    }

    function cleanup() {
        reset_api();
        window = null;
    }

    function test_split_position_data() {
        return [
            { tag: "preview off at 980", preview: false, w: 980, h: 640, expected: 980 },
            { tag: "preview off at 1400", preview: false, w: 1400, h: 900, expected: 1400 },
            { tag: "preview off at 2400", preview: false, w: 2400, h: 900, expected: 2400 },
            { tag: "default ratio at 1400 x 900", preview: true, w: 1400, h: 900, expected: 1400 - ((900 - 144) / 1.4142 + 49) },
            { tag: "default ratio at 980 x 640", preview: true, w: 980, h: 640, expected: 980 - ((640 - 144) / 1.4142 + 49) },
            { tag: "default ratio at 1240 x 800", preview: true, w: 1240, h: 800, expected: 1240 - ((800 - 144) / 1.4142 + 49) },
            { tag: "default ratio at 1253 x 811", preview: true, w: 1253, h: 811, expected: 1253 - ((811 - 144) / 1.4142 + 49) },
            { tag: "ratio 0.9 at 1000", preview: true, w: 1000, h: 800, ratio: 0.9, expected: 640 },
            { tag: "ratio 0.1 at 1000", preview: true, w: 1000, h: 800, ratio: 0.1, expected: 380 },
            { tag: "ratio 0.5 at 700", preview: true, w: 700, h: 600, ratio: 0.5, expected: 380 },
            { tag: "ratio 0.99 at 700", preview: true, w: 700, h: 600, ratio: 0.99, expected: 380 },
        ];
    }

    function test_split_position(data) {
        AppWindowApi.preview_visible = data.preview;
        open_window(data.w, data.h);
        if (data.ratio !== undefined)
            window.split_ratio = data.ratio;
        fuzzyCompare(window.split_position, data.expected, 0.5);
        // On whole pixels: the software renderer drew a 1 px line between
        // two pixels in some frames and left it out after a resize.
        compare(window.split_position, Math.round(window.split_position), "the split on a whole pixel");
        tryVerify(() => Math.abs(window.left_column_width - data.expected) < 0.5, 2000, "the column slides to the split");
        fuzzyCompare(findChild(window.contentItem, "left_column").width, data.expected, 0.5);
    }

    function test_the_column_stack_keeps_its_fixed_rows() {
        open_window(1240, 800);
        const tab_row = findChild(window.contentItem, "tab_row");
        compare(tab_row.height, 40);
        compare(slot(13).y + slot(13).height + 70, window.height, "results area ends at the dock");
        AppWindowApi.has_results = true;
        tryVerify(() => slot(12).height >= 50 && slot(12).y + slot(12).height + 70 === window.height);
        compare(slot(11).height, 34);
        window.height = 300;
        tryVerify(() => slot(12).height === 50, 1000, "the result list keeps 50 px");
        compare(tab_row.height, 40);
        window.height = 800;
        window.active_tab = 1;
        compare(slot(11).item, null);
        tryVerify(() => slot(14).y === slot(11).y && slot(14).y + slot(14).height + 70 === window.height, 1000, "the library pane takes the results' place");
        compare(tab_row.height, 40);
    }

    function test_drag_limits_data() {
        return [
            { tag: "far left at 1000", w: 1000, dx: -2000, expected: 0.38 },
            { tag: "far right at 1000", w: 1000, dx: 2000, expected: 0.64 },
            { tag: "far left at 700", w: 700, dx: -2000, expected: 380 / 700 },
            { tag: "far right at 700", w: 700, dx: 2000, expected: 380 / 700 },
        ];
    }

    function test_drag_limits(data) {
        open_window(data.w, 700);
        window.split_ratio = 0.5;
        const handle = slot(21).item;
        mousePress(handle, 4, 300);
        mouseMove(handle, 4 + data.dx / 2, 300);
        mouseMove(handle, 4 + data.dx, 300);
        fuzzyCompare(window.split_ratio, data.expected, 0.0001);
        mouseRelease(handle, 4 + data.dx, 300);
    }

    function test_the_line_follows_the_pointer_exactly() {
        open_window(1200, 700);
        window.split_ratio = 0.5;
        const start = window.split_position;
        const handle = slot(21).item as Item;
        const on_window = handle.mapToItem(window.contentItem, 6, 300);
        mousePress(window.contentItem, on_window.x, on_window.y);
        compare(window.split_drag_start_x, 6);
        mouseMove(window.contentItem, on_window.x + 25, on_window.y);
        mouseMove(window.contentItem, on_window.x + 50, on_window.y);
        fuzzyCompare(window.split_position, start + 50, 0.001);
        mouseRelease(window.contentItem, on_window.x + 50, on_window.y);
    }

    function test_a_press_without_a_move_writes_only_the_start() {
        open_window(1200, 700);
        const ratio = window.split_ratio;
        mousePress(slot(21).item, 3, 100);
        mouseRelease(slot(21).item, 3, 100);
        fuzzyCompare(window.split_drag_start_x, 3, 1);
        compare(window.split_ratio, ratio);
    }

    function test_a_ratio_that_is_not_finite_is_not_written_data() {
        return [
            { tag: "zero width", w: 0 },
            { tag: "NaN width", w: NaN },
            { tag: "infinite width", w: Infinity },
        ];
    }

    function test_a_ratio_that_is_not_finite_is_not_written(data) {
        open_window(1200, 700);
        const handle = slot(21).item;
        handle.window_width = data.w;
        verify(isNaN(handle.ratio_for(10)));
    }

    function test_the_split_handle_lights_while_hovered() {
        open_window(1200, 700);
        const handle = slot(21).item;
        const line = findChild(handle, "split_accent_line");
        verify(!handle.active);
        mouseMove(handle, 4, 200);
        verify(handle.active);
        tryVerify(() => Qt.colorEqual(line.color, Theme.accent), 1000);
        compare(handle.mouse.cursorShape, Qt.SizeHorCursor);
    }

    function test_maximising_hides_the_column_at_once_and_slides() {
        open_window(1400, 900);
        const container = findChild(window.contentItem, "left_column").parent;
        const before = window.split_position;
        AppWindowApi.maximize_viewer = true;
        verify(!container.visible, "content hidden at once");
        compare(window.split_position, 0);
        verify(window.left_column_width > 0, "the boundary still slides");
        compare(slot(19).item, null);
        compare(slot(21).item, null);
        compare(slot(20).x, 0, "the viewer column starts at 0");
        tryVerify(() => window.left_column_width === 0, 1000);

        AppWindowApi.maximize_viewer = false;
        verify(container.visible, "shown at once");
        verify(window.left_column_width < before);
        verify(window.search_field.activeFocus, "the search field has the focus");
        compare(slot(20).x, window.split_position + 1);
        compare(slot(19).item.x + slot(19).x, window.split_position);
        tryVerify(() => Math.abs(window.left_column_width - before) < 0.5, 1000);
    }

    function test_preview_off_drops_the_line_handle_and_viewer() {
        open_window(1240, 800);
        AppWindowApi.preview_visible = false;
        compare(slot(19).item, null);
        compare(slot(20).item, null);
        compare(slot(21).item, null);
        compare(window.split_position, 1240);
    }

    function test_the_viewer_column_geometry_data() {
        return [
            { tag: "single", compare_mode: false, pins: [], y: 0, half: false },
            { tag: "pinned", compare_mode: false, pins: [{ path: "/a.pdf", label: "a", page: 1 }], y: 36, half: false },
            { tag: "compare", compare_mode: true, pins: [], y: 0, half: true },
            { tag: "compare and pinned", compare_mode: true, pins: [{ path: "/a.pdf", label: "a", page: 2 }], y: 36, half: true },
        ];
    }

    function test_the_viewer_column_geometry(data) {
        open_window(1400, 900);
        UiTestSupport.set_api_rows(AppWindowApi, "pin_rows", data.pins);
        AppWindowApi.compare_mode = data.compare_mode;
        const view = slot(20).item;
        const pane = view.pane;
        compare(pane.y, data.y);
        compare(pane.height, 900 - data.y);
        compare(pane.width, data.half ? (view.width - 1) / 2 : view.width);
        compare(findChild(view, "pins_strip").item !== null, data.pins.length > 0);
        compare(findChild(view, "compare_side").item !== null, data.compare_mode);
        compare(view.width, 1400 - slot(20).x);
    }

    Component {
        id: main_component

        Main {
        }
    }

    name: "MainLayout"
}
