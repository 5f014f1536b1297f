import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    function make(properties) {
        const ring = createTemporaryObject(ring_component, test_case, properties);
        verify(ring !== null);
        spins.target = findChild(ring, "spin_timer");
        orbits.target = findChild(ring, "orbit_timer");
        spins.clear();
        orbits.clear();
        return ring;
    }

    function stroke(ring, part: string): color {
        return findChild(ring, part).data[0].strokeColor;
    }

    function cleanup() {
        Theme.dark = true;
    }

    width: 200
    height: 200
    name: "IndexActivityRing"
    visible: true
    when: windowShown

    SignalSpy {
        id: spins

        signalName: "triggered"
    }

    SignalSpy {
        id: orbits

        signalName: "triggered"
    }

    Component {
        id: ring_component

        IndexActivityRing {}
    }

    // (at_rest, paused, progress) → the parts shown and the timer that runs.
    function test_looks_data() {
        return [
            {
                tag: "at rest",
                at_rest: true,
                paused: false,
                progress: 0.5,
                shown: ["rest_check"],
                timer: "",
                track: "#248fe3d1",
                arc: ""
            },
            {
                tag: "at rest, no fraction",
                at_rest: true,
                paused: true,
                progress: -1,
                shown: ["rest_check"],
                timer: "",
                track: "#248fe3d1",
                arc: ""
            },
            {
                tag: "measuring",
                at_rest: false,
                paused: false,
                progress: 0.3,
                shown: ["progress_arc", "orbit_segment", "percentage"],
                timer: "orbit",
                track: "#213235",
                arc: "#f4c152"
            },
            {
                tag: "measuring from zero",
                at_rest: false,
                paused: false,
                progress: 0,
                shown: ["progress_arc", "orbit_segment", "percentage"],
                timer: "orbit",
                track: "#213235",
                arc: "#f4c152"
            },
            {
                tag: "searching",
                at_rest: false,
                paused: false,
                progress: -1,
                shown: ["progress_arc"],
                timer: "spin",
                track: "#213235",
                arc: "#f4c152"
            },
            {
                tag: "searching while paused",
                at_rest: false,
                paused: true,
                progress: -1,
                shown: ["progress_arc"],
                timer: "spin",
                track: "#213235",
                arc: "#7c9591"
            },
            {
                tag: "paused with a fraction",
                at_rest: false,
                paused: true,
                progress: 0.42,
                shown: ["progress_arc", "percentage"],
                timer: "",
                track: "#213235",
                arc: "#7c9591"
            },
        ];
    }

    function test_looks(data) {
        const ring = make({
            at_rest: data.at_rest,
            paused: data.paused,
            progress: data.progress
        });
        compare(ring.width, 40);
        compare(ring.height, 40);
        verify(findChild(ring, "track").visible);
        for (const part of ["progress_arc", "orbit_segment", "percentage", "rest_check"])
            compare(findChild(ring, part).visible, data.shown.includes(part), part);
        compare(findChild(ring, "spin_timer").running, data.timer === "spin");
        compare(findChild(ring, "orbit_timer").running, data.timer === "orbit");
        verify(Qt.colorEqual(stroke(ring, "track"), data.track));
        if (data.arc !== "")
            verify(Qt.colorEqual(stroke(ring, "progress_arc"), data.arc));
        if (data.shown.includes("percentage"))
            verify(Qt.colorEqual(findChild(ring, "percentage").color, data.paused ? "#7c9591" : "#a7bab6"));
        // Count ticks: only the running timer fires.
        if (data.timer === "")
            wait(150);
        else
            tryVerify(() => (data.timer === "spin" ? spins : orbits).count >= 3);
        compare(spins.count > 0, data.timer === "spin", "spin ticks");
        compare(orbits.count > 0, data.timer === "orbit", "orbit ticks");
        if (data.timer === "spin")
            compare(findChild(ring, "progress_arc").rotation, ring.spin_angle);
        else
            compare(findChild(ring, "progress_arc").rotation, 0);
    }

    // The text follows `progress` as a 32-bit float: min(p, 0.99) × 100,
    // rounded down; the arc stops short of the full circle.
    function test_percentage_data() {
        return [
            {
                tag: "0",
                progress: 0,
                text: "0%",
                settles: 0
            },
            {
                tag: "0.29",
                progress: 0.29,
                text: "28%",
                settles: 0.29
            },
            {
                tag: "0.4",
                progress: 0.4,
                text: "40%",
                settles: 0.4
            },
            {
                tag: "0.57",
                progress: 0.57,
                text: "56%",
                settles: 0.57
            },
            {
                tag: "0.99",
                progress: 0.99,
                text: "99%",
                settles: 0.99
            },
            {
                tag: "1",
                progress: 1,
                text: "99%",
                settles: 0.999
            },
            {
                tag: "above 1",
                progress: 1.5,
                text: "99%",
                settles: 0.999
            },
        ];
    }

    function test_percentage(data) {
        const ring = make({
            progress: data.progress
        });
        compare(ring.percentage, data.text);
        compare(findChild(ring, "percentage").text, data.text);
        compare(ring.shown_progress, Math.fround(data.settles));
    }

    // The share of the circle the drawn arc covers: the ring is sampled
    // along its centre line every 2 degrees from twelve o'clock, clockwise,
    // counting amber pixels; also whether the arc starts at twelve.
    function drawn_arc(ring): var {
        const image = UiTestSupport.grab(ring);
        const radius = 14 * 40 / 34;
        let amber = 0;
        const samples = 180;
        let at_twelve = false;
        for (let i = 0; i < samples; ++i) {
            const angle = (i + 0.5) * 2 * Math.PI / samples;
            const x = Math.round(20 + radius * Math.sin(angle) - 0.5);
            const y = Math.round(20 - radius * Math.cos(angle) - 0.5);
            const is_amber = image.red(x, y) > 180 && image.alpha(x, y) > 200;
            if (is_amber)
                ++amber;
            if (i === 0)
                at_twelve = is_amber;
        }
        return { share: amber / samples, starts_at_twelve: at_twelve };
    }

    // The arc runs clockwise from twelve o'clock over `progress` of the
    // circle, on both sides of the half (its round ends add a little).
    function test_the_arc_covers_the_progress_data() {
        return [
            { tag: "0.1", progress: 0.1 },
            { tag: "0.25", progress: 0.25 },
            { tag: "0.49", progress: 0.49 },
            { tag: "0.51", progress: 0.51 },
            { tag: "0.75", progress: 0.75 },
            { tag: "0.9", progress: 0.9 },
        ];
    }

    function test_the_arc_covers_the_progress(data) {
        const ring = make({
            progress: 0.1
        });
        ring.progress = data.progress;
        tryCompare(ring, "shown_progress", Math.fround(data.progress));
        waitForRendering(ring);
        const arc = drawn_arc(ring);
        verify(arc.starts_at_twelve, "the arc starts at twelve o'clock");
        verify(arc.share > data.progress - 0.02 && arc.share < data.progress + 0.07, "the arc covers " + arc.share + " of the circle");
    }

    // From searching to a fraction: the percentage at once, the arc growing
    // from nothing, the orbit taking over from the spin.
    function test_from_searching_to_a_fraction() {
        const ring = make({
            progress: -1
        });
        tryVerify(() => spins.count > 0);
        compare(ring.shown_progress, 0);
        ring.progress = 0.4;
        compare(ring.percentage, "40%");
        verify(findChild(ring, "percentage").visible);
        verify(ring.shown_progress < 0.4, "the arc grows");
        verify(!findChild(ring, "spin_timer").running);
        verify(findChild(ring, "orbit_timer").running);
        tryCompare(ring, "shown_progress", Math.fround(0.4));
    }

    // Pausing stops the orbit where it is; resuming carries on from there.
    function test_angles_resume_where_they_stopped() {
        const ring = make({
            progress: 0.3
        });
        tryVerify(() => orbits.count >= 3);
        ring.paused = true;
        const stopped_at = ring.orbit_angle;
        compare(stopped_at, 6 * orbits.count);
        verify(!findChild(ring, "orbit_segment").visible);
        const ticks = orbits.count;
        wait(100);
        compare(orbits.count, ticks);
        ring.paused = false;
        tryVerify(() => orbits.count > ticks);
        compare(ring.orbit_angle, stopped_at + 6 * (orbits.count - ticks));
        // The same for the spin across a spell at rest.
        ring.progress = -1;
        tryVerify(() => spins.count >= 2);
        ring.at_rest = true;
        const spun = ring.spin_angle;
        compare(spun, 8 * spins.count);
        ring.at_rest = false;
        tryVerify(() => ring.spin_angle > spun);
        compare(ring.spin_angle, 8 * spins.count);
    }

    function test_theme_switch_flips_colours_at_once() {
        const ring = make({
            progress: 0.3
        });
        Theme.dark = false;
        verify(Qt.colorEqual(stroke(ring, "track"), "#d6e0de"));
        verify(Qt.colorEqual(stroke(ring, "progress_arc"), "#d39410"));
        verify(Qt.colorEqual(findChild(ring, "percentage").color, "#3b5351"));
        verify(Qt.colorEqual(findChild(ring, "orbit_segment").children[0].data[0].strokeColor, "#0e1e1d"));
        ring.at_rest = true;
        verify(Qt.colorEqual(stroke(ring, "track"), "#1a0d7566"));
        verify(Qt.colorEqual(findChild(ring, "rest_check").color, "#0d7566"));
    }
}
