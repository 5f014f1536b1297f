import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The duplicate-copy picker and its rows, in a slot like the main window's:
// it exists while duplicate_picker_visible holds.
TestCase {
    id: test_case

    property Item host: null
    property var opened: []

    function picker(): CopyPickerDialog {
        return (findChild(host, "slot") as Loader).item as CopyPickerDialog;
    }

    function part(name: string): Item {
        return findChild(picker(), name);
    }

    function copies(count: int): var {
        const rows = [];
        for (let i = 0; i < count; ++i)
            rows.push({
                    "file_name": "report.pdf",
                    "folder": "Copies " + i,
                    "path": "/home/ann/Copies " + i + "/report.pdf"
                });
        return rows;
    }

    // A row without its own shown path shows its path (an ordinary name reads
    // the same both ways).
    function show(rows: var, reveal: bool) {
        const shown = rows.map(row => Object.assign({
                        "shown_path": row.path
                    }, row));
        verify(UiTestSupport.set_api_rows(AppWindowApi, "duplicate_copies", shown));
        AppWindowApi.duplicate_page = 7;
        AppWindowApi.duplicate_reveal = reveal;
        AppWindowApi.duplicate_picker_visible = true;
        verify(picker() !== null);
        waitForRendering(host);
    }

    // The rows' bodies, top to bottom.
    function row_bodies(): var {
        const out = [];
        const frame = part("list_frame");
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i];
                if (child.objectName === "row_body")
                    out.push(child);
                walk(child);
            }
        };
        walk(frame);
        out.sort((a, b) => a.mapToItem(frame, 0, 0).y - b.mapToItem(frame, 0, 0).y);
        return out;
    }

    function init() {
        opened = [];
        AppWindowApi.duplicate_picker_visible = false;
        host = createTemporaryObject(host_component, test_case);
    }

    function cleanup() {
        AppWindowApi.duplicate_picker_visible = false;
        AppWindowApi.duplicate_reveal = false;
        AppWindowApi.duplicate_page = 1;
        UiTestSupport.set_api_rows(AppWindowApi, "duplicate_copies", []);
        host = null;
    }

    width: 600
    height: 500
    name: "CopyPickerDialog"
    visible: true
    when: windowShown

    Connections {
        target: AppWindowApi

        function onOpen_externally(path: string, page: int, reveal: bool) {
            test_case.opened.push([path, page, reveal, AppWindowApi.duplicate_picker_visible]);
        }
    }

    Component {
        id: host_component

        Item {
            width: 600
            height: 500

            Loader {
                objectName: "slot"
                anchors.fill: parent
                active: AppWindowApi.duplicate_picker_visible
                sourceComponent: CopyPickerDialog {
                }
                onLoaded: {
                    item.entered = true;
                    item.forceActiveFocus();
                }
            }
        }
    }

    function test_texts_data() {
        return [{
                "tag": "open",
                "reveal": false,
                "title": "Open which copy?",
                "last": "open:"
            }, {
                "tag": "reveal",
                "reveal": true,
                "title": "Show which copy in folder?",
                "last": "reveal:"
            },];
    }

    function test_texts(data) {
        show(copies(2), data.reveal);
        compare(part("title").text, data.title);
        compare(part("body").text, "This PDF exists in multiple indexed locations. Pick which copy to " + data.last);
        compare(UiTestSupport.accessible(picker().card.children[1]).name, data.title);
    }

    function test_card_geometry_data() {
        return [{
                "tag": "wide",
                "width": 600,
                "card": 480
            }, {
                "tag": "exactly 528",
                "width": 528,
                "card": 480
            }, {
                "tag": "narrow",
                "width": 400,
                "card": 352
            },];
    }

    function test_card_geometry(data) {
        host.width = data.width;
        show(copies(2), false);
        const card = picker().card;
        compare(card.width, data.card);
        compare(card.x, (data.width - data.card) / 2);
        compare(part("list_frame").width, data.card - 48);
        const cancel = part("cancel_button");
        const row = part("button_row");
        fuzzyCompare(cancel.mapToItem(row, 0, 0).x + cancel.width, row.width, 0.01);
        fuzzyCompare(cancel.mapToItem(row, 0, 0).y, 4, 0.01);
        compare(row.height, 38);
        compare(card.height, row.mapToItem(card, 0, 0).y + 38 + 24);
    }

    function test_list_height_data() {
        return [{
                "tag": "one",
                "count": 1,
                "height": 52,
                "dividers": 0
            }, {
                "tag": "two",
                "count": 2,
                "height": 105,
                "dividers": 1
            }, {
                "tag": "ten",
                "count": 10,
                "height": 529,
                "dividers": 9
            },];
    }

    function test_list_height(data) {
        host.height = 400;
        show(copies(data.count), false);
        const frame = part("list_frame");
        compare(frame.height, data.height);
        const bodies = row_bodies();
        compare(bodies.length, data.count);
        let dividers = 0;
        for (const body of bodies) {
            const divider = findChild(body.parent, "divider");
            if (divider.visible)
                ++dividers;
        }
        compare(dividers, data.dividers);
        compare(findChild(bodies[0].parent, "divider").visible, false);
        if (data.count === 10) {
            const card = picker().card;
            verify(card.height > host.height, "the card is taller than the window");
            tryCompare(card, "y", (host.height - card.height) / 2);
            verify(card.y < 0, "it overflows the top edge");
            compare(frame.clip, false);
        }
    }

    function test_row_texts_data() {
        return [{
                "tag": "home",
                "row": {
                    "file_name": "report.pdf",
                    "folder": "Home",
                    "path": "/home/ann/report.pdf"
                },
                "line": "Home \u203a report.pdf"
            }, {
                "tag": "under home",
                "row": {
                    "file_name": "report.pdf",
                    "folder": "Documents \u203a Work",
                    "path": "/home/ann/Documents/Work/report.pdf"
                },
                "line": "Documents \u203a Work \u203a report.pdf"
            }, {
                "tag": "outside home",
                "row": {
                    "file_name": "report.pdf",
                    "folder": "srv \u203a Papers",
                    "path": "/srv/Papers/report.pdf"
                },
                "line": "srv \u203a Papers \u203a report.pdf"
            }, {
                "tag": "no parent",
                "row": {
                    "file_name": "report.pdf",
                    "folder": "",
                    "path": "report.pdf"
                },
                "line": "report.pdf"
            }, {
                "tag": "markup stays text",
                "row": {
                    "file_name": "<b>x</b>.pdf",
                    "folder": "",
                    "path": "/tmp/<b>x</b>.pdf"
                },
                "line": "<b>x</b>.pdf"
            }, {
                "tag": "the shown path is read, the path is handed back",
                "row": {
                    "file_name": "\u2068invoice-\u202E\u202Cgnp.pdf\u2069",
                    "folder": "",
                    "path": "/tmp/invoice-\u202Egnp.pdf",
                    "shown_path": "\u2068/tmp/invoice-\u202E\u202Cgnp.pdf\u2069"
                },
                "line": "\u2068invoice-\u202E\u202Cgnp.pdf\u2069"
            },];
    }

    function test_row_texts(data) {
        show([data.row], false);
        const body = row_bodies()[0];
        const place = findChild(body, "place_line");
        const path = findChild(body, "path_line");
        compare(place.text, data.line);
        const shown_path = data.row.shown_path ?? data.row.path;
        compare(path.text, shown_path);
        compare(place.textFormat, Text.PlainText);
        compare(path.textFormat, Text.PlainText);
        compare(UiTestSupport.accessible(path).name, shown_path);
    }

    function test_long_lines_are_elided() {
        const long_folder = "A folder with a very long name ".repeat(6).trim();
        show([{
                    "file_name": "report.pdf",
                    "folder": long_folder,
                    "path": "/home/ann/" + long_folder + "/report.pdf"
                }], false);
        const body = row_bodies()[0];
        for (const name of ["place_line", "path_line"]) {
            const line = findChild(body, name);
            compare(line.elide, Text.ElideRight);
            verify(line.truncated, name + " is cut at its end");
            compare(line.width, body.width - 28);
        }
    }

    function test_a_row_click_opens_that_copy_data() {
        return [{
                "tag": "open, first",
                "reveal": false,
                "row": 0
            }, {
                "tag": "reveal, third",
                "reveal": true,
                "row": 2
            },];
    }

    function test_a_row_click_opens_that_copy(data) {
        show(copies(3), data.reveal);
        const body = row_bodies()[data.row];
        mouseMove(body, 20, 20);
        compare(body.color, Theme.surface);
        compare(opened, [], "hover opens nothing");
        // The page of the moment counts.
        AppWindowApi.duplicate_page = 12;
        mouseClick(body, 20, 20);
        compare(opened, [["/home/ann/Copies " + data.row + "/report.pdf", 12, data.reveal, false]]);
        compare(AppWindowApi.duplicate_picker_visible, false);
    }

    function test_ways_to_close_data() {
        return [{
                "tag": "backdrop",
                "how": "backdrop"
            }, {
                "tag": "Cancel click",
                "how": "cancel"
            }, {
                "tag": "Cancel accessible",
                "how": "accessible"
            }, {
                "tag": "Escape",
                "how": "escape"
            }, {
                "tag": "Tab, Space",
                "how": "tab_space"
            }, {
                "tag": "Tab, Enter",
                "how": "tab_enter"
            },];
    }

    function test_ways_to_close(data) {
        show(copies(2), false);
        const cancel = part("cancel_button");
        if (data.how === "backdrop") {
            mouseClick(host, 5, 5);
        } else if (data.how === "cancel") {
            mouseClick(cancel);
            verify(!cancel.focused, "a click does not focus the button");
        } else if (data.how === "accessible") {
            verify(UiTestSupport.press(findChild(cancel, "face")));
        } else if (data.how === "escape") {
            keyClick(Qt.Key_Escape);
        } else {
            keyClick(Qt.Key_Tab);
            verify(cancel.focused);
            keyClick(data.how === "tab_space" ? Qt.Key_Space : Qt.Key_Enter);
        }
        compare(AppWindowApi.duplicate_picker_visible, false);
        compare(opened, []);
    }

    function test_the_card_keeps_the_picker_open() {
        show(copies(2), false);
        const card = picker().card;
        mouseClick(card, card.width / 2, 10);
        mouseClick(part("body"));
        compare(AppWindowApi.duplicate_picker_visible, true);
        keyClick(Qt.Key_Return);
        compare(AppWindowApi.duplicate_picker_visible, true, "Return is not the picker's");
    }

    function test_reopening_replays_the_entrance() {
        show(copies(2), false);
        let card = picker().card;
        const settled = (host.height - card.height) / 2;
        tryCompare(card, "opacity", 1);
        tryCompare(card, "y", settled);
        keyClick(Qt.Key_Escape);
        AppWindowApi.duplicate_picker_visible = true;
        card = picker().card;
        verify(card.opacity < 1, "fading in again");
        verify(card.y > settled, "rising again");
        tryCompare(card, "opacity", 1);
        tryCompare(card, "y", settled);
    }
}
