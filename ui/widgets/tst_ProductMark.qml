import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    function pixel(image, x: int, y: int): var {
        return [image.red(x, y), image.green(x, y), image.blue(x, y), image.alpha(x, y)];
    }

    function near(a: var, b: var, tolerance: int): bool {
        return a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
    }

    function cleanup() {
        Theme.dark = true;
    }

    width: 200
    height: 200
    name: "ProductMark"
    visible: true
    when: windowShown

    Component {
        id: mark_component

        ProductMark {}
    }

    // Each value is the size times a fixed fraction, held as a 32-bit float.
    function test_proportions_data() {
        return [
            {
                tag: "header, 30",
                size: 30,
                radius: 8.7,
                strokes: [1.8, 1.35, 4.2, 2.25]
            },
            {
                tag: "first-run card, 28",
                size: 28,
                radius: 8.12,
                strokes: [1.68, 1.26, 3.92, 2.1]
            },
            {
                tag: "doubled, 60",
                size: 60,
                radius: 17.4,
                strokes: [3.6, 2.7, 8.4, 4.5]
            },
        ];
    }

    // Assistive technology passes over the mark: no role, no name.
    function test_not_accessible() {
        const mark = createTemporaryObject(mark_component, test_case);
        const info = UiTestSupport.accessible(mark);
        compare(info.name ?? "", "");
        verify(info.role === undefined || (info.role !== Accessible.Graphic && info.role !== Accessible.Button), "role " + info.role);
    }

    function test_proportions(data) {
        const mark = createTemporaryObject(mark_component, test_case, {
            size: data.size
        });
        compare(mark.width, data.size);
        compare(mark.height, data.size);
        compare(mark.corner_radius, Math.fround(data.radius));
        const strokes = [mark.mark_stroke_width, mark.lines_stroke_width, mark.glow_stroke_width, mark.highlight_stroke_width];
        compare(strokes, data.strokes.map(s => Math.fround(s)));
        const drawing = findChild(mark, "drawing");
        compare(drawing.corner_radius, mark.corner_radius);
        compare(drawing.glow_stroke_width, mark.glow_stroke_width);
    }

    function test_same_image_in_both_themes() {
        const mark = createTemporaryObject(mark_component, test_case);
        const dark = UiTestSupport.grab(mark);
        Theme.dark = false;
        const light = UiTestSupport.grab(mark);
        verify(dark !== null && light !== null);
        verify(dark.equals(light));
    }

    // The bands reach past the square; the rounded outline cuts them, so the
    // corners stay empty while the bottom edge between them is band.
    function test_rounded_outline_cuts_the_bands() {
        const mark = createTemporaryObject(mark_component, test_case, {
            size: 60
        });
        const image = UiTestSupport.grab(mark);
        compare(image.alpha(0, 59), 0, "bottom-left corner");
        compare(image.alpha(59, 59), 0, "bottom-right corner");
        compare(image.alpha(1, 57), 0, "inside the corner's curve");
        verify(near(pixel(image, 30, 59), [0x12, 0x22, 0x24, 255], 2), "lower band along the bottom");
        verify(near(pixel(image, 0, 38), [0x1d, 0x32, 0x35, 255], 2), "upper band at the left edge");
        verify(near(pixel(image, 30, 1), [0x2b, 0x44, 0x47, 255], 2), "body above the mark");
    }

    // Down a column through the highlighted line at size 30 (clear of the
    // grey text lines and the folded corner): the opaque amber line lies on
    // top of the wider translucent glow, which shows as a soft edge above and
    // below it, (4.2 - 2.25) / 2 px on each side.
    function test_glow_lies_under_the_highlighted_line() {
        const mark = createTemporaryObject(mark_component, test_case);
        fuzzyCompare((mark.glow_stroke_width - mark.highlight_stroke_width) / 2, 0.975, 1e-6, "soft edge per side");
        const image = UiTestSupport.grab(mark);
        const column = 17;
        const amber = [0xf4, 0xc1, 0x52, 255];
        verify(near(pixel(image, column, 17), amber, 3), "opaque line");
        verify(near(pixel(image, column, 18), amber, 3), "opaque line");
        const glow = pixel(image, column, 16);
        const page = pixel(image, column, 24);
        verify(!near(glow, amber, 20), "the glow is lighter than the line");
        verify(!near(glow, page, 20), "the glow tints the page");
        verify(glow[1] > amber[1] && glow[2] > amber[2], "amber blended with the page");
        // Amber's share of each pixel, from the blue channel against the
        // page's gradient (#ffffff at the top to #d6e2df at the bottom),
        // summed down the column: the opaque width plus the translucent
        // glow where it shows.
        let ink = 0;
        for (let y = 12; y < 24; ++y) {
            const paper = 255 + (0xdf - 255) * (y + 0.5) / 30;
            const share = (paper - image.blue(column, y)) / (paper - amber[2]);
            ink += Math.max(0, Math.min(1, share));
        }
        const opaque = mark.highlight_stroke_width;
        const translucent = 0x59 / 255;
        fuzzyCompare(ink, opaque + (mark.glow_stroke_width - opaque) * translucent, 0.3, "amber down the column");
    }
}
