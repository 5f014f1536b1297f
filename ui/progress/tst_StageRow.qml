import QtQuick
import QtTest
import MarlPdf.Ui

// A stage line: its bar (fill, done, sliding segment and the timer that runs
// only while sliding), the dimmed look while waiting, the natural height and
// the one-line detail.
TestCase {
    id: test_case

    when: windowShown
    visible: true

    Component {
        id: row_component

        StageRow {
            width: 300
            title: "Read text"
            state_text: "12 of 40"
            detail: "manual.pdf"
        }
    }

    function make(props: var): StageRow {
        const row = createTemporaryObject(row_component, test_case, props);
        waitForRendering(row);
        return row;
    }

    function cleanup() {
        Theme.dark = true;
    }

    function test_bar_data() {
        return [
            { tag: "empty", props: { progress: 0 }, fill: 0, colour: "#f4c152" },
            { tag: "half", props: { progress: 0.5 }, fill: 150, colour: "#f4c152" },
            { tag: "done whatever the progress", props: { progress: 0.2, done: true }, fill: 300, colour: "#8fe3d1" },
            { tag: "past the end stays in the track", props: { progress: 1.7 }, fill: 300, colour: "#f4c152" },
            { tag: "below zero draws nothing", props: { progress: -0.3 }, fill: 0, colour: "#f4c152" },
        ];
    }

    function test_bar(data) {
        const row = make(data.props);
        const fill = findChild(row.track, "fill_bar");
        verify(fill.visible);
        verify(!findChild(row.track, "sliding_bar").visible);
        compare(fill.width, data.fill);
        verify(Qt.colorEqual(fill.color, data.colour));
        compare(row.track.height, 4);
        compare(row.track.width, 300);
    }

    function test_sliding_segment_hides_the_fill_and_runs_the_timer() {
        const row = make({ progress: 0.5, done: true });
        const timer = findChild(row.track, "pulse_timer");
        verify(!timer.running, "no timer while the stage has a fraction");
        row.indeterminate = true;
        verify(timer.running);
        compare(timer.interval, 1200);
        const slider = findChild(row.track, "sliding_bar");
        verify(slider.visible);
        verify(!findChild(row.track, "fill_bar").visible);
        compare(slider.width, 90);
        row.indeterminate = false;
        verify(!timer.running);
        compare(findChild(row.track, "fill_bar").width, 300, "the fill comes back without animating");
    }

    function test_waiting_data() {
        return [
            { tag: "dark running", dark: true, waiting: false, weight: Font.DemiBold, title: "#e6eeec", state: "#a7bab6" },
            { tag: "dark waiting", dark: true, waiting: true, weight: Font.Medium, title: "#7c9591", state: "#7c9591" },
            { tag: "light running", dark: false, waiting: false, weight: Font.DemiBold, title: "#0e1e1d", state: "#3b5351" },
            { tag: "light waiting", dark: false, waiting: true, weight: Font.Medium, title: "#57706d", state: "#57706d" },
        ];
    }

    function test_waiting(data) {
        Theme.dark = data.dark;
        const row = make({ waiting: data.waiting });
        compare(row.title_label.font.weight, data.weight);
        verify(Qt.colorEqual(row.title_label.color, data.title));
        verify(Qt.colorEqual(row.state_label.color, data.state));
        verify(Qt.colorEqual(row.detail_label.color, data.dark ? "#7c9591" : "#57706d"), "the detail is never dimmed");
    }

    function test_layout() {
        const row = make({});
        const header = Math.max(row.title_label.implicitHeight, row.state_label.implicitHeight);
        compare(row.implicitHeight, header + row.detail_label.implicitHeight + 18);
        compare(row.title_label.y, 2);
        compare(row.detail_label.y, 2 + header + 2);
        compare(row.track.y, row.detail_label.y + row.detail_label.implicitHeight + 2);
        compare(row.state_label.x + row.state_label.width, 300, "state text against the right edge");
        compare(row.title_label.width, 300 - 10 - row.state_label.width);
        row.state_text = "";
        compare(row.title_label.width, 290, "without a state the title takes all but the gap");
    }

    function test_long_texts() {
        const row = make({ title: "Read scanned pages from every watched folder", detail: "a very long file name that does not fit on one line of the stage row at all.pdf", state_text: "1234567 of 7654321 with a long tail" });
        verify(row.detail_label.truncated, "elided");
        compare(row.detail_label.lineCount, 1);
        compare(row.state_label.width, row.state_label.implicitWidth, "the state keeps its width");
        verify(row.title_label.width < row.title_label.implicitWidth, "the title is what shrinks");
    }

    name: "StageRow"
}
