import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    function cleanup() {
        Theme.dark = true;
    }

    width: 400
    height: 100
    name: "ShortcutRow"
    visible: true
    when: windowShown

    Component {
        id: row_component

        ShortcutRow {
            width: 300
        }
    }

    // The cap is the key's text width + 14, at least 30; the description
    // takes the rest of the row and wraps when it is longer, never cut, the
    // row growing by its lines and the cap keeping its width and place.
    function test_cap_and_description_data() {
        return [
            {
                tag: "one letter",
                key: "F",
                description: "Find in the open PDF",
                narrow: true
            },
            {
                tag: "gesture",
                key: "Double-click",
                description: "Open the page in your PDF viewer",
                narrow: false
            },
            {
                tag: "long description",
                key: "Ctrl+Shift+F",
                description: "Open the page in your PDF viewer, at the page that matched your search, in a new window",
                narrow: false
            },
        ];
    }

    function test_cap_and_description(data) {
        const row = createTemporaryObject(row_component, test_case, {
            key: data.key,
            description: data.description
        });
        const cap = findChild(row, "cap");
        const key_text = cap.children[0];
        const text_width = key_text.implicitWidth;
        verify(text_width + 14 < 30 === data.narrow);
        compare(cap.width, Math.max(text_width + 14, 30));
        compare(cap.x, 14);
        compare(cap.y, 5);
        compare(cap.height, 22);
        // Centred, on whole pixels.
        fuzzyCompare(key_text.x, (cap.width - key_text.width) / 2, 0.5);
        fuzzyCompare(key_text.y, (22 - key_text.height) / 2, 0.5);
        const description = findChild(row, "description");
        compare(description.x, 14 + cap.width + 10);
        compare(description.x + description.width, 300 - 12);
        verify(!description.truncated);
        if (data.tag === "long description")
            verify(description.lineCount > 1, "wrapped");
        compare(row.height, description.lineCount > 1 ? Math.ceil(description.implicitHeight) + 14 : 32);
        verify(row.height > 32 === description.lineCount > 1);
        compare(description.height, row.height);
        if (description.lineCount === 1)
            compare(row.implicitWidth, cap.width + 36 + description.implicitWidth);        // A screen reader reads the key and what it does as two texts.
        const read = [UiTestSupport.accessible(key_text), UiTestSupport.accessible(description)];
        compare(read.map(r => [r.role, r.name, r.in_tree]), [[Accessible.StaticText, data.key, true], [Accessible.StaticText, data.description, true]]);
    }

    function test_long_description_keeps_the_cap() {
        const row = createTemporaryObject(row_component, test_case, {
            key: "Double-click",
            description: "short"
        });
        const cap = findChild(row, "cap");
        const width = cap.width;
        row.description = "Open the page in your PDF viewer, at the page that matched your search, in a new window";
        verify(!findChild(row, "description").truncated);
        verify(findChild(row, "description").lineCount > 1);
        compare(cap.width, width);
        compare(cap.y, 5);
    }

    function test_colours_data() {
        return [
            {
                tag: "dark",
                dark: true,
                cap: "#1d2d30",
                key: "#e6eeec",
                description: "#a7bab6"
            },
            {
                tag: "light",
                dark: false,
                cap: "#e4eceb",
                key: "#0e1e1d",
                description: "#3b5351"
            },
        ];
    }

    function test_colours(data) {
        const row = createTemporaryObject(row_component, test_case, {
            key: "P",
            description: "Pin the page"
        });
        Theme.dark = data.dark;
        const cap = findChild(row, "cap");
        verify(Qt.colorEqual(cap.color, data.cap));
        verify(Qt.colorEqual(cap.children[0].color, data.key));
        verify(Qt.colorEqual(findChild(row, "description").color, data.description));
    }
}
