import QtQuick
import QtTest
import MarlPdf.Ui

TestCase {
    id: test_case

    function make(properties) {
        const track = createTemporaryObject(track_component, test_case, properties);
        verify(track !== null);
        // A bar that appears takes its first place directly and animates
        // later changes once the current update is through.
        wait(0);
        return track;
    }

    function bar(track, name: string): Item {
        return findChild(track, name);
    }

    function cleanup() {
        Theme.dark = true;
    }

    width: 400
    height: 100
    name: "StageTrack"
    visible: true
    when: windowShown

    SignalSpy {
        id: pulses

        signalName: "triggered"
    }

    Component {
        id: track_component

        StageTrack {
            width: 300
        }
    }

    // The sliding bar glides to the right end after the first tick and back
    // after the next; count the ticks, not the time.
    function test_sliding_bar_glides_both_ways() {
        const track = make({
            indeterminate: true
        });
        const sliding = bar(track, "sliding_bar");
        verify(sliding.visible);
        verify(!bar(track, "fill_bar").visible);
        compare(sliding.width, 90);
        compare(sliding.x, 0);
        compare(track.height, 4);
        pulses.target = findChild(track, "pulse_timer");
        pulses.clear();
        pulses.wait(3000);
        verify(track.pulse);
        compare(track.slide_target, 210);
        verify(sliding.x < 210, "gliding");
        // The next tick comes as the glide ends, so the bar never rests.
        tryVerify(() => sliding.x > 209, 3000, "at the right end");
        pulses.wait(3000);
        verify(!track.pulse);
        compare(track.slide_target, 0);
        tryVerify(() => sliding.x < 1, 3000, "back at the left end");
    }

    function test_fill_bar_data() {
        return [
            {
                tag: "half",
                progress: 0.5,
                done: false,
                length: 150,
                drawn: 150,
                colour: "#f4c152"
            },
            {
                tag: "nothing yet",
                progress: 0,
                done: false,
                length: 0,
                drawn: 0,
                colour: "#f4c152"
            },
            {
                tag: "all but not done",
                progress: 1,
                done: false,
                length: 300,
                drawn: 300,
                colour: "#f4c152"
            },
            {
                tag: "past the end",
                progress: 1.5,
                done: false,
                length: 450,
                drawn: 300,
                colour: "#f4c152"
            },
            {
                tag: "done",
                progress: 0.8,
                done: true,
                length: 300,
                drawn: 300,
                colour: "#8fe3d1"
            },
        ];
    }

    function test_fill_bar(data) {
        const track = make({
            progress: data.progress,
            done: data.done
        });
        const fill = bar(track, "fill_bar");
        verify(fill.visible);
        verify(!bar(track, "sliding_bar").visible);
        compare(track.fill_length, data.length, "taken directly");
        compare(fill.width, data.drawn);
        compare(fill.height, 4);
        verify(Qt.colorEqual(fill.color, data.colour));
    }

    function test_fill_grows_to_a_new_fraction() {
        const track = make({
            progress: 0.5
        });
        track.progress = 0.75;
        compare(track.fill_length, 150, "starts from where it was");
        tryCompare(track, "fill_length", 225);
    }

    function test_done_turns_the_accent_at_once_and_grows() {
        const track = make({
            progress: 0.8
        });
        const fill = bar(track, "fill_bar");
        track.done = true;
        verify(Qt.colorEqual(fill.color, "#8fe3d1"));
        compare(track.fill_length, 240);
        tryCompare(track, "fill_length", 300);
    }

    // Leaving the sliding state shows the fill at its length at once, also
    // when the line turns done in the same update.
    function test_leaving_the_sliding_state_data() {
        return [
            {
                tag: "to a fraction",
                done: false,
                length: 180,
                colour: "#f4c152"
            },
            {
                tag: "to done",
                done: true,
                length: 300,
                colour: "#8fe3d1"
            },
        ];
    }

    function test_leaving_the_sliding_state(data) {
        const track = make({
            indeterminate: true,
            progress: 0.6
        });
        track.indeterminate = false;
        track.done = data.done;
        const fill = bar(track, "fill_bar");
        verify(fill.visible);
        verify(!bar(track, "sliding_bar").visible);
        compare(track.fill_length, data.length);
        compare(fill.width, data.length);
        verify(Qt.colorEqual(fill.color, data.colour));
        wait(0);
        compare(track.fill_length, data.length, "no animation afterwards");
        verify(!findChild(track, "pulse_timer").running);
    }

    // `pulse` survives: a line that slides again starts at the end where
    // the last glide was heading.
    function test_sliding_again_starts_where_it_was_heading() {
        const track = make({
            indeterminate: true
        });
        pulses.target = findChild(track, "pulse_timer");
        pulses.clear();
        pulses.wait(3000);
        track.indeterminate = false;
        verify(track.pulse);
        track.indeterminate = true;
        compare(bar(track, "sliding_bar").x, 210);
    }

    function test_resize_moves_the_glide_target() {
        const track = make({
            indeterminate: true
        });
        pulses.target = findChild(track, "pulse_timer");
        pulses.clear();
        pulses.wait(3000);
        const sliding = bar(track, "sliding_bar");
        track.width = 200;
        compare(sliding.width, 60);
        compare(track.slide_target, Math.fround(140));
        verify(sliding.x < 140, "gliding to the new end");
        tryVerify(() => Math.abs(sliding.x - 140) < 1, 3000);
    }

    // Each track has its own timer: one that starts sliding later runs a
    // tick behind.
    function test_tracks_have_their_own_timers() {
        const first = make({
            indeterminate: true
        });
        const second = make({});
        pulses.target = findChild(first, "pulse_timer");
        pulses.clear();
        pulses.wait(3000);
        second.indeterminate = true;
        verify(first.pulse);
        verify(!second.pulse);
        verify(findChild(first, "pulse_timer") !== findChild(second, "pulse_timer"));
        second.indeterminate = false;
        verify(findChild(first, "pulse_timer").running);
    }

    function test_theme_changes_colours_only() {
        const track = make({
            progress: 0.5
        });
        Theme.dark = false;
        verify(Qt.colorEqual(track.color, "#d6e0de"));
        verify(Qt.colorEqual(bar(track, "fill_bar").color, "#d39410"));
        compare(track.fill_length, 150);
        track.indeterminate = true;
        verify(Qt.colorEqual(bar(track, "sliding_bar").color, "#d39410"));
        compare(track.radius, 2);
    }
}
