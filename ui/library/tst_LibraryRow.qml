import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    function make(properties) {
        const entry = Object.assign({
            name: "Annual report 2023.pdf",
            folder: "Home › Documents",
            path: "/home/user/Documents/Annual report 2023.pdf",
            favourite: false
        }, properties);
        const host = createTemporaryObject(host_component, test_case);
        const row = row_component.createObject(host, entry);
        verify(row !== null);
        host.row = row;
        opens.target = row;
        toggles.target = row;
        opens.clear();
        toggles.clear();
        passed_keys.target = host;
        passed_keys.clear();
        return row;
    }

    function cleanup() {
        Theme.dark = true;
        mouseMove(test_case, 490, 190);
    }

    width: 500
    height: 200
    name: "LibraryRow"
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

    SignalSpy {
        id: passed_keys

        signalName: "key_passed"
    }

    Component {
        id: host_component

        FocusScope {
            id: host

            property Item row: null

            signal key_passed(int key)

            width: 400
            height: 100
            Keys.onPressed: event => host.key_passed(event.key)
        }
    }

    Component {
        id: row_component

        LibraryRow {
            x: 8
            width: 384
            height: 54
        }
    }

    // The card's press action opens, the star's toggles, the text lines
    // have none.
    function test_accessibility_data() {
        return [
            {
                tag: "card",
                part: "",
                role: Accessible.Button,
                name: "Open Annual report 2023.pdf",
                opens: 1,
                toggles: 0
            },
            {
                tag: "star",
                part: "star_button",
                role: Accessible.Button,
                name: "Add to favourites",
                opens: 0,
                toggles: 1
            },
            {
                tag: "name line",
                part: "name_line",
                role: Accessible.StaticText,
                name: "Annual report 2023.pdf",
                opens: 0,
                toggles: 0
            },
            {
                tag: "folder line",
                part: "folder_line",
                role: Accessible.StaticText,
                name: "Home › Documents",
                opens: 0,
                toggles: 0
            },
        ];
    }

    function test_accessibility(data) {
        const row = make({});
        const part = data.part === "" ? row : findChild(row, data.part);
        const info = UiTestSupport.accessible(part);
        compare(info.role, data.role);
        compare(info.name, data.name);
        compare(UiTestSupport.press(part), data.opens + data.toggles > 0);
        compare(opens.count, data.opens);
        compare(toggles.count, data.toggles);
    }

    function test_star_reports_the_favourite_state_data() {
        return [
            {
                tag: "not a favourite",
                favourite: false,
                label: "Add to favourites"
            },
            {
                tag: "favourite",
                favourite: true,
                label: "Remove from favourites"
            },
        ];
    }

    function test_star_reports_the_favourite_state(data) {
        const row = make({
            favourite: data.favourite
        });
        compare(row.star_tip, data.label);
        const star = UiTestSupport.accessible(findChild(row, "star_button"));
        compare(star.name, data.label);
        // A switch on every row, checked on a favourite's.
        compare([star.checkable, star.checked], [true, data.favourite]);
        const icon = findChild(row, "star_icon");
        compare(icon.filled, data.favourite);
        compare(icon.kind, Icon.Star);
        compare(icon.size, 16);
        verify(Qt.colorEqual(icon.color, data.favourite ? "#8fe3d1" : "#a7bab6"));
        compare(findChild(row, "star_tooltip").text, data.label);
    }

    function test_entry_without_a_file_name() {
        const row = make({
            name: ""
        });
        compare(row.open_label, "Open ");
        compare(UiTestSupport.accessible(row).name, "Open ");
        compare(findChild(row, "name_line").text, "");
    }

    function test_clicks_data() {
        return [
            {
                tag: "card",
                x: 100,
                opens: 1,
                toggles: 0
            },
            {
                tag: "text",
                x: 20,
                opens: 1,
                toggles: 0
            },
            {
                tag: "star",
                x: 359,
                opens: 0,
                toggles: 1
            },
        ];
    }

    function test_clicks(data) {
        const row = make({});
        mouseClick(row, data.x, 27);
        compare(opens.count, data.opens);
        compare(toggles.count, data.toggles);
        compare(row.favourite, false, "the row changes nothing itself");
    }

    // Narrow or wide, the star keeps its 30 px square, 12 px from the top
    // and 10 px from the right edge; long texts end in an ellipsis.
    function test_layout_data() {
        return [
            {
                tag: "wide",
                width: 384
            },
            {
                tag: "narrow",
                width: 90
            },
        ];
    }

    function test_layout(data) {
        const row = make({
            name: "A very long file name that does not fit into the row at all, not even nearly.pdf",
            folder: "Home › Downloads › Papers › 2023 › Physics › Quantum › Preprints › Unsorted"
        });
        row.width = data.width;
        const star = findChild(row, "star_button");
        compare(star.width, 30);
        compare(star.height, 30);
        compare(star.y, 12);
        compare(star.x, data.width - 40);
        const name = findChild(row, "name_line");
        const folder = findChild(row, "folder_line");
        verify(name.truncated);
        verify(folder.truncated);
        compare(name.lineCount, 1);
        const column = findChild(row, "text_column");
        compare(column.x, 12);
        compare(column.width, Math.max(data.width - 62, 0));
        compare(column.y, (54 - column.height) / 2);
        const star_scale = findChild(row, "star_scale");
        compare(star_scale.x, 7);
        compare(star_scale.y, 7);
    }

    function test_star_keys_data() {
        return [
            {
                tag: "Space",
                key: Qt.Key_Space,
                toggles: true
            },
            {
                tag: "Return",
                key: Qt.Key_Return,
                toggles: true
            },
            {
                tag: "Enter",
                key: Qt.Key_Enter,
                toggles: true
            },
            {
                tag: "letter",
                key: Qt.Key_S,
                toggles: false
            },
        ];
    }

    function test_star_keys(data) {
        const row = make({});
        findChild(row, "star_focus").forceActiveFocus();
        verify(row.star_focused);
        compare(findChild(row, "star_button").border.width, 2);
        keyClick(data.key);
        compare(toggles.count, data.toggles ? 1 : 0);
        compare(passed_keys.count, data.toggles ? 0 : 1);
        compare(opens.count, 0);
    }

    function test_star_press_shrinks_the_icon() {
        const row = make({});
        const scale = findChild(row, "star_scale");
        mousePress(row, 359, 27);
        tryCompare(scale, "scale", 0.9);
        mouseRelease(row, 359, 27);
        tryCompare(scale, "scale", 1);
        compare(toggles.count, 1);
    }

    function test_hover_data() {
        return [
            {
                tag: "dark",
                dark: true,
                hover: "#172427",
                star: "#e6eeec",
                name: "#e6eeec",
                folder: "#7c9591"
            },
            {
                tag: "light",
                dark: false,
                hover: "#ffffff",
                star: "#0e1e1d",
                name: "#0e1e1d",
                folder: "#57706d"
            },
        ];
    }

    function test_hover(data) {
        Theme.dark = data.dark;
        const row = make({});
        verify(Qt.colorEqual(findChild(row, "name_line").color, data.name));
        verify(Qt.colorEqual(findChild(row, "folder_line").color, data.folder));
        compare(row.color.a, 0);
        mouseMove(row, 100, 27);
        tryVerify(() => Qt.colorEqual(row.color, data.hover));
        const star = findChild(row, "star_button");
        compare(star.color.a, 0);
        mouseMove(row, 359, 27);
        tryVerify(() => Qt.colorEqual(star.color, data.hover));
        verify(Qt.colorEqual(findChild(row, "star_icon").color, data.star));
    }
}
