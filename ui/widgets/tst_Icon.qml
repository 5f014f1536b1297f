import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    // How much of the pixel the black icon covers on the white ground.
    function coverage(image, x: int, y: int): real {
        return 1 - image.red(x, y) / 255;
    }

    // Coverage summed along a row (or a column), and its centre.
    function profile(image, fixed: int, horizontal: bool, length: int): var {
        let sum = 0;
        let moment = 0;
        for (let i = 0; i < length; ++i) {
            const c = horizontal ? coverage(image, i, fixed) : coverage(image, fixed, i);
            sum += c;
            moment += c * (i + 0.5);
        }
        return {
            sum: sum,
            centre: sum > 0 ? moment / sum : -1
        };
    }

    function make(properties) {
        const host = createTemporaryObject(host_component, test_case, properties);
        verify(host !== null);
        return host;
    }

    function cleanup() {
        Theme.dark = true;
    }

    width: 200
    height: 200
    name: "Icon"
    visible: true
    when: windowShown

    // An icon on white ground, black unless a test says otherwise.
    Component {
        id: host_component

        Rectangle {
            property alias icon: icon
            property alias kind: icon.kind
            property alias size: icon.size
            property alias filled: icon.filled

            width: 40
            height: 40
            color: "white"

            Icon {
                id: icon

                color: "black"
            }
        }
    }

    Component {
        id: default_colour_component

        Icon {}
    }

    // The Plus icon: two bars of length 14 crossing at (12, 12). Across a row
    // above the cross bar, the vertical bar's ink is as wide as the stroke
    // and centred where the scaled path puts it; the ink of the whole icon
    // is both bars' length at the stroke width, plus the round caps, less
    // the crossing.
    function test_path_scales_and_stroke_stays_data() {
        return [
            {
                tag: "design size 24",
                size: 24,
                row: 8,
                bar_x: 12
            },
            {
                tag: "default size 18",
                size: 18,
                row: 6,
                bar_x: 9
            },
            {
                tag: "size 36",
                size: 36,
                row: 12,
                bar_x: 18
            },
        ];
    }

    function test_path_scales_and_stroke_stays(data) {
        const host = make({
            kind: Icon.Plus,
            size: data.size
        });
        const image = UiTestSupport.grab(host);
        const across = profile(image, data.row, true, 40);
        fuzzyCompare(across.sum, 1.8, 0.3, "stroke width");
        fuzzyCompare(across.centre, data.bar_x, 0.15, "bar position");
        let ink = 0;
        for (let y = 0; y < 40; ++y)
            ink += profile(image, y, true, 40).sum;
        const bar = 14 * data.size / 24;
        const half = 1.8 / 2;
        fuzzyCompare(ink, 2 * bar * 1.8 + 2 * Math.PI * half * half - 1.8 * 1.8, 1.5, "ink");
    }

    function test_chevron_right_alt_is_chevron_right() {
        const alt = make({
            kind: Icon.ChevronRightAlt
        });
        const right = make({
            kind: Icon.ChevronRight
        });
        compare(alt.icon.path, right.icon.path);
        verify(UiTestSupport.grab(alt).equals(UiTestSupport.grab(right)));
        const left = make({
            kind: Icon.ChevronLeft
        });
        verify(!UiTestSupport.grab(alt).equals(UiTestSupport.grab(left)), "the images tell shapes apart");
    }

    // Points in the 24-unit grid, drawn at size 24: inside the filled right
    // half of Contrast's circle, and inside its empty left half.
    function test_contrast_half_disc_comes_and_goes() {
        const host = make({
            kind: Icon.Contrast,
            size: 24
        });
        let image = UiTestSupport.grab(host);
        verify(coverage(image, 16, 12) > 0.9, "right half filled");
        verify(coverage(image, 8, 12) < 0.1, "left half empty");
        verify(coverage(image, 4, 12) > 0.4, "circle outlined");
        host.kind = Icon.Close;
        image = UiTestSupport.grab(host);
        verify(coverage(image, 16, 12) < 0.1, "the half disc is gone");
        host.kind = Icon.Contrast;
        verify(coverage(UiTestSupport.grab(host), 16, 12) > 0.9, "and back");
    }

    function test_filled_shapes_keep_their_outline_data() {
        return [
            {
                tag: "Star",
                kind: Icon.Star,
                inside: [12, 12],
                // Just outside the top point (12, 3.6): only the stroke
                // reaches it.
                stroke: [12, 3]
            },
            {
                tag: "Folder",
                kind: Icon.Folder,
                inside: [12, 13],
                // Just below the bottom edge (y 19.5).
                stroke: [12, 20]
            },
        ];
    }

    function test_filled_shapes_keep_their_outline(data) {
        const host = make({
            kind: data.kind,
            size: 24
        });
        let image = UiTestSupport.grab(host);
        verify(coverage(image, data.inside[0], data.inside[1]) < 0.1, "outline only");
        const stroke_only = coverage(image, data.stroke[0], data.stroke[1]);
        verify(stroke_only > 0.2, "stroke reaches outside the path");
        host.filled = true;
        image = UiTestSupport.grab(host);
        verify(coverage(image, data.inside[0], data.inside[1]) > 0.9, "filled");
        fuzzyCompare(coverage(image, data.stroke[0], data.stroke[1]), stroke_only, 0.1, "still outlined");
    }

    function test_kind_outside_the_set_draws_refresh_data() {
        return [
            {
                tag: "past the end",
                kind: Icon.More + 1
            },
            {
                tag: "negative",
                kind: -1
            },
            {
                tag: "far out",
                kind: 1000
            },
        ];
    }

    function test_kind_outside_the_set_draws_refresh(data) {
        const odd = make({
            kind: data.kind
        });
        const refresh = make({
            kind: Icon.Refresh
        });
        compare(odd.icon.path, refresh.icon.path);
        verify(UiTestSupport.grab(odd).equals(UiTestSupport.grab(refresh)));
    }

    function test_every_kind_has_its_own_shape() {
        const paths = new Set();
        for (let kind = 0; kind <= Icon.More; ++kind) {
            const host = make({
                kind: kind
            });
            verify(host.icon.path.startsWith("M"), `kind ${kind}`);
            paths.add(host.icon.path);
        }
        // Only ChevronRightAlt repeats ChevronRight.
        compare(paths.size, Icon.More);
    }

    function test_default_colour_follows_theme_and_host_colour_stays() {
        const plain = createTemporaryObject(default_colour_component, test_case);
        const coloured = make({});
        verify(Qt.colorEqual(plain.color, "#a7bab6"));
        Theme.dark = false;
        verify(Qt.colorEqual(plain.color, "#3b5351"));
        verify(Qt.colorEqual(coloured.icon.color, "black"));
        Theme.dark = true;
        verify(Qt.colorEqual(plain.color, "#a7bab6"));
    }
}
