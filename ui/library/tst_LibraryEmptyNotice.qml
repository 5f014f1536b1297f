import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    function cleanup() {
        Theme.dark = true;
    }

    width: 500
    height: 400
    name: "LibraryEmptyNotice"

    Component {
        id: notice_component

        LibraryEmptyNotice {
            width: 400
            height: 300
            title: "No favourites yet"
        }
    }

    // The heading and the hint are one block, centred in the height less
    // 40 px: short texts leave one line each, a long hint wraps within the
    // width less 72 px and pushes the block up.
    function test_block_is_centred_data() {
        return [
            {
                tag: "one line each",
                hint: "Star a PDF to keep it here.",
                hint_lines: 1
            },
            {
                tag: "long hint",
                hint: "Star a PDF in the viewer or in History to keep it here, and it stays here until you take the star away again.",
                hint_lines: 3
            },
        ];
    }

    function test_block_is_centred(data) {
        const notice = createTemporaryObject(notice_component, test_case, {
            hint: data.hint
        });
        const heading = findChild(notice, "heading");
        const hint = findChild(notice, "hint");
        compare(heading.lineCount, 1);
        verify(hint.lineCount >= data.hint_lines, `${hint.lineCount} lines`);
        for (const text of [heading, hint]) {
            const at = text.mapToItem(notice, 0, 0);
            compare(at.x, 36);
            compare(text.width, 328);
        }
        const top = heading.mapToItem(notice, 0, 0).y;
        compare(top, (300 - 40 - heading.height - 10 - hint.height) / 2);
        compare(hint.mapToItem(notice, 0, 0).y, top + heading.height + 10);
        compare(heading.height, heading.implicitHeight);
    }

    function test_long_title_wraps_too() {
        const notice = createTemporaryObject(notice_component, test_case, {
            width: 200,
            title: "Nothing opened yet, not a single file",
            hint: "Open one"
        });
        const heading = findChild(notice, "heading");
        verify(heading.lineCount > 1);
        compare(heading.width, 128);
    }

    function test_type_and_colours_data() {
        return [
            {
                tag: "dark",
                dark: true,
                heading: "#e6eeec",
                hint: "#7c9591"
            },
            {
                tag: "light",
                dark: false,
                heading: "#0e1e1d",
                hint: "#57706d"
            },
        ];
    }

    function test_type_and_colours(data) {
        const notice = createTemporaryObject(notice_component, test_case, {
            hint: "Star a PDF to keep it here."
        });
        Theme.dark = data.dark;
        const heading = findChild(notice, "heading");
        const hint = findChild(notice, "hint");
        compare(heading.font.family, "Mona Sans Expanded");
        compare(heading.font.pixelSize, 24);
        compare(heading.font.weight, Font.Bold);
        compare(hint.font.family, "Mona Sans");
        compare(hint.font.pixelSize, 14);
        verify(Qt.colorEqual(heading.color, data.heading));
        verify(Qt.colorEqual(hint.color, data.hint));
        compare(UiTestSupport.accessible(heading).name, "No favourites yet");
        compare(UiTestSupport.accessible(hint).role, Accessible.StaticText);
    }
}
