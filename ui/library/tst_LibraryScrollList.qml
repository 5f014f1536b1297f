import QtQuick
import QtQuick.Controls as QQC
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    readonly property var three: [
        {
            name: "Annual report 2023.pdf",
            folder: "Home › Documents › Reports",
            path: "/home/user/Documents/Reports/Annual report 2023.pdf",
            favourite: true
        },
        {
            name: "Invoice 0042.pdf",
            folder: "Home",
            path: "/home/user/Invoice 0042.pdf",
            favourite: false
        },
        {
            name: "Thesis.pdf",
            folder: "Home › Papers",
            path: "/home/user/Papers/Thesis.pdf",
            favourite: false
        },
    ]
    readonly property Item overlay: QQC.Overlay.overlay

    function make(rows) {
        UiTestSupport.set_library_rows(rows);
        const list = createTemporaryObject(list_component, test_case);
        verify(list !== null);
        opens.target = list;
        toggles.target = list;
        opens.clear();
        toggles.clear();
        return list;
    }

    function row_at(list, index: int) {
        const row = list.itemAtIndex(index);
        verify(row !== null, "row " + index);
        return row;
    }

    function entries(count: int): var {
        const rows = [];
        for (let i = 0; i < count; ++i)
            rows.push({
                name: `File ${i}.pdf`,
                folder: "Home",
                path: `/home/user/File ${i}.pdf`,
                favourite: i % 7 === 0
            });
        return rows;
    }

    function cleanup() {
        UiTestSupport.set_library_rows([]);
        mouseMove(test_case, 590, 590);
    }

    width: 600
    height: 600
    name: "LibraryScrollList"
    visible: true
    when: windowShown

    SignalSpy {
        id: opens

        signalName: "open"
    }

    SignalSpy {
        id: toggles

        signalName: "toggle_favourite"
    }

    Component {
        id: list_component

        LibraryScrollList {
            width: 320
            height: 500
            model: UiTestSupport.library_rows
        }
    }

    function test_three_rows_layout() {
        const list = make(test_case.three);
        compare(list.count, 3);
        const ys = [8, 66, 124];
        for (let i = 0; i < 3; ++i) {
            const row = row_at(list, i);
            const at = row.mapToItem(list, 0, 0);
            compare(at.y, ys[i], "row " + i);
            compare(at.x, 8);
            compare(row.width, 304);
            compare(row.height, 54);
            compare(row.name, test_case.three[i].name);
            const star = findChild(row, "star_button");
            compare(star.mapToItem(row, 0, 0).y, 12);
            compare(star.width, 30);
        }
        compare(list.topMargin + list.contentHeight + list.bottomMargin, 194);
    }

    function test_empty_model_has_no_rows() {
        const list = make([]);
        compare(list.count, 0);
        compare(list.itemAtIndex(0), null);
        compare(list.contentHeight, 0);
    }

    // A favourite flipped in the model reaches the same row: its star, its
    // label and the open tip's text change in place.
    function test_favourite_changes_in_place() {
        const list = make(test_case.three);
        const row = row_at(list, 1);
        const star = findChild(row, "star_button");
        const trigger = findChild(row, "star_tooltip");
        trigger.delay = 0;
        mouseMove(star, 15, 15);
        verify(trigger.shown);
        const popup = trigger.popup;
        compare(popup.text, "Add to favourites");
        const changed = test_case.three.map(entry => Object.assign({}, entry));
        changed[1].favourite = true;
        UiTestSupport.set_library_rows(changed);
        compare(list.itemAtIndex(1), row, "the same row");
        verify(row.favourite);
        compare(UiTestSupport.accessible(star).checked, true);
        compare(UiTestSupport.accessible(star).name, "Remove from favourites");
        compare(trigger.popup, popup, "the same tip");
        compare(popup.text, "Remove from favourites");
        verify(findChild(row, "star_icon").filled);
        changed[1].favourite = false;
        UiTestSupport.set_library_rows(changed);
        compare(popup.text, "Add to favourites");
        compare(UiTestSupport.accessible(star).checked, false);
    }

    function test_actions_leave_with_the_path_data() {
        return [
            {
                tag: "card click",
                how: "click",
                x: 100,
                opens: 1,
                toggles: 0
            },
            {
                tag: "star click",
                how: "click",
                x: 290,
                opens: 0,
                toggles: 1
            },
            {
                tag: "card press action",
                how: "card",
                opens: 1,
                toggles: 0
            },
            {
                tag: "star press action",
                how: "star",
                opens: 0,
                toggles: 1
            },
        ];
    }

    function test_actions_leave_with_the_path(data) {
        const list = make(test_case.three);
        const row = row_at(list, 2);
        if (data.how === "click")
            mouseClick(row, data.x, 27);
        else
            verify(UiTestSupport.press(data.how === "card" ? row : findChild(row, "star_button")));
        compare(opens.count, data.opens);
        compare(toggles.count, data.toggles);
        const spy = data.opens ? opens : toggles;
        compare(spy.signalArguments[0][0], "/home/user/Papers/Thesis.pdf");
    }

    // A long list scrolls; its last row keeps 16 px free under it, and rows
    // brought into view show their own entries.
    function test_long_list_scrolls() {
        const list = make(entries(100));
        compare(list.topMargin + list.contentHeight + list.bottomMargin, 8 + 100 * 54 + 99 * 4 + 16);
        // As far down as the list scrolls.
        list.contentY = list.originY + list.contentHeight + list.bottomMargin - list.height;
        const last = row_at(list, 99);
        compare(last.name, "File 99.pdf");
        compare(last.mapToItem(list, 0, 0).y + 54, list.height - 16);
        list.contentY = list.originY - list.topMargin;
        compare(row_at(list, 0).name, "File 0.pdf");
        compare(row_at(list, 0).mapToItem(list, 0, 0).y, 8);
    }

    // Rows that leave the model go; the others keep their rows.
    function test_shrinking_model() {
        const list = make(test_case.three);
        const first = row_at(list, 0);
        UiTestSupport.set_library_rows(test_case.three.slice(0, 1));
        compare(list.count, 1);
        compare(list.itemAtIndex(0), first);
        tryVerify(() => list.topMargin + list.contentHeight + list.bottomMargin === 78);
    }
}
