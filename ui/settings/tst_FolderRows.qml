import QtQuick
import QtTest
import MarlPdf.Ui

// The rows of the settings page's folder lists: a divider above all but the
// first, the tooltip per list, the index they report, renumbering.
TestCase {
    id: test_case

    property var removed: []

    width: 600
    height: 400
    name: "FolderRows"
    visible: true
    when: windowShown

    ListModel {
        id: folders
    }

    Component {
        id: list_component

        Column {
            id: list

            property var rows_model
            property Component row
            property alias repeater: repeater

            width: 548

            Repeater {
                id: repeater

                model: list.rows_model
                delegate: list.row
            }
        }
    }

    Component {
        id: indexed_row

        IndexedFolderRow {
            width: 548
        }
    }

    Component {
        id: skipped_row

        SkippedFolderRow {
            width: 548
        }
    }

    function init() {
        removed = [];
        folders.clear();
        for (const path of ["/a", "/b", "/c"])
            folders.append({ text: path });
    }

    function test_rows_data() {
        return [
            { tag: "indexed", row: indexed_row, tip: "Stop indexing this folder" },
            { tag: "skipped", row: skipped_row, tip: "Stop skipping this folder" },
        ];
    }

    function test_rows(data) {
        const list = createTemporaryObject(list_component, test_case, { rows_model: folders, row: data.row });
        const rows = list.repeater;
        compare(rows.count, 3);
        for (let i = 0; i < 3; ++i) {
            const row = rows.itemAt(i);
            row.remove_requested.connect(index => test_case.removed.push(index));
            compare(findChild(row, "divider").item !== null, i > 0, "divider above row " + i);
            verify(findChild(row, "folder_row").height >= 46);
            compare(findChild(row, "folder_row").tooltip, data.tip);
        }
        mouseClick(findChild(rows.itemAt(1), "remove_button"));
        compare(removed, [1]);
        // The model drops row 2 of 3: rows 1 and 3 are left, renumbered,
        // and the new first row has no divider.
        folders.remove(0);
        compare(rows.itemAt(0).text, "/b");
        compare(findChild(rows.itemAt(0), "divider").item, null);
        mouseClick(findChild(rows.itemAt(1), "remove_button"));
        compare(removed, [1, 1]);
    }

    // A long list: every row has its height at once (the column does not
    // move while the far rows fill in), and every row ends up with its
    // path and remove button.
    function test_a_long_list_fills_in_without_moving() {
        folders.clear();
        for (let i = 0; i < 40; ++i)
            folders.append({ text: "/folder/" + i });
        const list = createTemporaryObject(list_component, test_case, { rows_model: folders, row: indexed_row });
        compare(list.height, 40 * 46 + 39);
        for (let i = 0; i < 40; ++i)
            tryVerify(() => findChild(list.repeater.itemAt(i), "folder_row") !== null, 5000, "row " + i);
        compare(list.height, 40 * 46 + 39);
        compare(findChild(list.repeater.itemAt(39), "path_text").text, "/folder/39");
        list.repeater.itemAt(39).remove_requested.connect(index => test_case.removed.push(index));
        findChild(list.repeater.itemAt(39), "folder_row").remove();
        compare(removed, [39]);
    }
}
