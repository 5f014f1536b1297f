import QtQuick
import QtTest
import MarlPdf.Ui

TestCase {
    id: test_case

    function cleanup() {
        Theme.dark = true;
    }

    name: "TooltipContent"

    Component {
        id: content_component

        TooltipContent {
            text: "Stop indexing this folder"
        }
    }

    // The bubble is light with dark text in the dark theme and the other way
    // round in the light theme; an always-light bubble is light in both.
    function test_colours_data() {
        return [
            {
                tag: "ordinary, dark",
                always_light: false,
                dark: true,
                bubble: "#e6eeec",
                ink: "#0e1618"
            },
            {
                tag: "ordinary, light",
                always_light: false,
                dark: false,
                bubble: "#0e1e1d",
                ink: "#e6eceb"
            },
            {
                tag: "always light, dark",
                always_light: true,
                dark: true,
                bubble: "#e6eeec",
                ink: "#0e1618"
            },
            {
                tag: "always light, light",
                always_light: true,
                dark: false,
                bubble: "#e6eeec",
                ink: "#0e1618"
            },
        ];
    }

    function test_colours(data) {
        Theme.dark = data.dark;
        const content = createTemporaryObject(content_component, test_case, {
            always_light: data.always_light
        });
        verify(Qt.colorEqual(content.color, data.bubble));
        verify(Qt.colorEqual(findChild(content, "label").color, data.ink));
    }

    // One line with 8 px on the sides and 5 px above and below.
    function test_layout() {
        const content = createTemporaryObject(content_component, test_case);
        const label = findChild(content, "label");
        compare(content.implicitWidth, label.implicitWidth + 16);
        compare(content.implicitHeight, label.implicitHeight + 10);
        content.width = content.implicitWidth;
        content.height = content.implicitHeight;
        compare(label.x, 8);
        compare(label.y, 5);
        compare(label.width, content.width - 16);
        compare(label.height, content.height - 10);
        compare(label.textFormat, Text.PlainText);
        compare(label.wrapMode, Text.NoWrap);
        compare(content.radius, 7);
    }
}
