import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    Component {
        id: row_component

        SearchToolRow {
            width: 320
            example: "\"exact words\""
            explanation: "Finds the words in this order"
        }
    }

    SignalSpy {
        id: spy

        signalName: "clicked"
    }

    function test_geometry_data() {
        return [
            { tag: "long example", example: "\"exact words\"", width: 320 },
            { tag: "short example keeps 30 px", example: "a", width: 320 },
            { tag: "narrow row shrinks the explanation", example: "size:>2MB", width: 60 },
        ];
    }

    function test_geometry(data) {
        const row = createTemporaryObject(row_component, test_case, { example: data.example, width: data.width });
        waitForRendering(row);
        compare(row.height, 32);
        compare(row.chip.height, 22);
        compare(row.chip.y, 5);
        const text_width = row.chip.children[0].implicitWidth;
        compare(row.chip.width, Math.max(text_width + 14, 30));
        compare(row.chip.mapToItem(row, 0, 0).x, 6);
        fuzzyCompare(row.explanation_text.mapToItem(row, 0, 0).x, 6 + row.chip.width + 10, 1);
        verify(row.explanation_text.width >= 0);
        compare(row.explanation_text.elide, Text.ElideRight);
    }

    function test_hover_colours() {
        const row = createTemporaryObject(row_component, test_case);
        waitForRendering(row);
        verify(Qt.colorEqual(row.chip.color, Theme.dark ? "#172427" : "#ffffff"));
        mouseMove(row, 200, 16);
        verify(row.hovered);
        verify(Qt.colorEqual(row.color, Theme.dark ? "#172427" : "#ffffff"));
        verify(Qt.colorEqual(row.chip.color, Theme.dark ? "#1d2d30" : "#e4eceb"));
    }

    function test_click_and_press_action() {
        const row = createTemporaryObject(row_component, test_case);
        waitForRendering(row);
        spy.target = row;
        spy.clear();
        mouseClick(row, 200, 16);
        compare(spy.count, 1);
        const info = UiTestSupport.accessible(row);
        compare(info.name, "\"exact words\": Finds the words in this order");
        verify(UiTestSupport.press(row));
        compare(spy.count, 2);
    }

    name: "SearchToolRow"
    width: 400
    height: 200
    visible: true
    when: windowShown
}
