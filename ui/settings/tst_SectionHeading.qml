import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    function cleanup() {
        Theme.dark = true;
    }

    name: "SectionHeading"

    Component {
        id: heading_component

        SectionHeading {
            text: "Keyboard and mouse"
        }
    }

    function test_heading_data() {
        return [
            {
                tag: "dark",
                dark: true,
                colour: "#7c9591"
            },
            {
                tag: "light",
                dark: false,
                colour: "#57706d"
            },
        ];
    }

    function test_heading(data) {
        Theme.dark = data.dark;
        const heading = createTemporaryObject(heading_component, test_case);
        verify(Qt.colorEqual(heading.color, data.colour));
        fuzzyCompare(heading.font.pointSize / 0.75, 12.5, 0.001);
        compare(heading.font.weight, Font.DemiBold);
        compare(heading.width, heading.implicitWidth);
        compare(heading.lineCount, 1);
        const info = UiTestSupport.accessible(heading);
        compare(info.role, Accessible.StaticText);
        compare(info.name, "Keyboard and mouse");
    }

    // Text from outside (a folder name, say) is never read as markup.
    function test_plain_text() {
        const heading = createTemporaryObject(heading_component, test_case, {
            text: "<b>Bold</b> & co"
        });
        compare(heading.textFormat, Text.PlainText);
    }
}
