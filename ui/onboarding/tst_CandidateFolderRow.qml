import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// A candidate folder row: divider, heights with and without a path, a long
// path that wraps, the request it sends to the window (its index and the
// opposite of what it shows), and that only the switch takes the pointer.
TestCase {
    id: test_case

    property var requests: []

    when: windowShown
    visible: true

    Component {
        id: row_component

        CandidateFolderRow {
            width: 544
        }
    }

    function record(index: int, ticked: bool) {
        requests.push([index, ticked]);
    }

    function init() {
        requests = [];
        AppWindowApi.toggle_candidate_folder.connect(record);
    }

    function cleanup() {
        AppWindowApi.toggle_candidate_folder.disconnect(record);
        Theme.dark = true;
    }

    function make(index: int, folder: var): CandidateFolderRow {
        const row = createTemporaryObject(row_component, test_case, { index: index, folder: folder });
        waitForRendering(row);
        return row;
    }

    function test_geometry_data() {
        const long_path = "/home/marl/Documents/Projects/2026/Customer datasheets and application notes/Relays and contactors/Archive of older revisions";
        return [
            { tag: "first row, short path", index: 0, path: "/home/marl/Documents", divider: false, lines: 1 },
            { tag: "later row", index: 2, path: "/home/marl/Downloads", divider: true, lines: 1 },
            { tag: "empty path", index: 1, path: "", divider: true, lines: 0 },
            { tag: "long path wraps", index: 1, path: long_path, divider: true, lines: 2 },
        ];
    }

    function test_geometry(data) {
        const row = make(data.index, { label: "Documents", path: data.path, checked: true });
        compare(row.has_divider, data.divider);
        const top = data.divider ? 1 : 0;
        const text = row.label_line.implicitHeight + (data.path === "" ? 0 : 3 + row.path_line.implicitHeight);
        compare(row.height, top + Math.max(56, 26 + text));
        if (data.path === "")
            compare(row.path_line.height, 0, "an empty path takes no height");
        else
            verify(row.path_line.lineCount >= data.lines);
        compare(row.switch_control.y, top + 13, "the switch stays 13 px from the top");
        compare(row.switch_control.x, 544 - 12 - 40);
        compare(row.label_line.width, 544 - 78);
        compare(UiTestSupport.accessible(row.path_line).name, data.path);
        compare(UiTestSupport.accessible(findChild(row.switch_control, "track")).name, "Documents");
    }

    function test_colours_data() {
        return [
            { tag: "dark", dark: true, label: "#e6eeec", path: "#7c9591", divider: "#213235" },
            { tag: "light", dark: false, label: "#0e1e1d", path: "#57706d", divider: "#d6e0de" },
        ];
    }

    function test_colours(data) {
        Theme.dark = data.dark;
        const row = make(1, { label: "Downloads", path: "/home/marl/Downloads", checked: false });
        verify(Qt.colorEqual(row.label_line.color, data.label));
        verify(Qt.colorEqual(row.path_line.color, data.path));
        verify(Qt.colorEqual(findChild(row, "divider").item.color, data.divider));
    }

    function test_requests_data() {
        return [
            { tag: "ticked row asks to untick", index: 0, checked: true, want: [[0, false]] },
            { tag: "unticked row asks to tick", index: 3, checked: false, want: [[3, true]] },
        ];
    }

    function test_requests(data) {
        const row = make(data.index, { label: "Desktop", path: "/home/marl/Desktop", checked: data.checked });
        mouseClick(row.label_line);
        mouseClick(row.path_line);
        mouseClick(row, 300, row.height - 4);
        compare(requests, [], "only the switch reacts");
        mouseClick(row.switch_control);
        compare(requests, data.want);
        compare(row.switch_control.checked, data.checked, "the row shows the model, not the request");
        verify(!row.switch_control.focused);
        row.switch_control.key_scope.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Space);
        compare(requests.length, 2);
        keyClick(Qt.Key_Tab);
        compare(requests.length, 2, "Tab is not the switch's");
    }

    name: "CandidateFolderRow"
}
