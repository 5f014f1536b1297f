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
    width: 400
    height: 100
    visible: true
    when: windowShown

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

    TextMetrics {
        id: metrics
    }

    // Text from outside (a folder name, say) is never read as markup: its
    // tags are drawn as the characters they are.
    function test_markup_is_drawn_as_written() {
        const literal = "<b>Bold</b> & co";
        const heading = createTemporaryObject(heading_component, test_case, {
            text: literal
        });
        waitForRendering(heading);
        metrics.font = heading.font;
        metrics.text = literal;
        const image = UiTestSupport.grab(heading);
        const ink = image.ink_right(0, 0, image.width, image.height) + 1;
        verify(Math.abs(ink - metrics.advanceWidth) <= 2, "drawn " + ink + " px wide, the characters " + metrics.advanceWidth);
        metrics.text = "Bold & co";
        verify(ink > metrics.advanceWidth + 20, "wider than the text without its tags");
    }
}
