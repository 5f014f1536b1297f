import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    function make(properties) {
        const host = createTemporaryObject(host_component, test_case, properties);
        verify(host !== null);
        selections.target = host.control;
        selections.clear();
        passed_keys.target = host;
        passed_keys.clear();
        return host;
    }

    function segment(control, index: int) {
        const found = findChild(control, "segment_" + index);
        verify(found !== null, "segment " + index);
        return found;
    }

    function cleanup() {
        Theme.dark = true;
        mouseMove(test_case, 590, 390);
    }

    width: 600
    height: 400
    name: "SegmentedControl"
    visible: true
    when: windowShown

    SignalSpy {
        id: selections

        signalName: "selected"
    }

    SignalSpy {
        id: passed_keys

        target: null
        signalName: "key_passed"
    }

    // A control inside a parent that records the keys the control lets
    // through.
    Component {
        id: host_component

        FocusScope {
            id: host

            property alias control: control
            property alias items: control.items
            property alias current: control.current
            property alias item_width: control.item_width
            property alias item_height: control.item_height
            property alias framed: control.framed
            property alias on_dark: control.on_dark

            signal key_passed(int key)

            x: 10
            y: 10
            width: 580
            height: 60
            Keys.onPressed: event => host.key_passed(event.key)

            SegmentedControl {
                id: control

                items: ["Search", "History", "Favourites"]
                accessible_label: "List"
            }
        }
    }

    // (segments, item_width, framed) give the size and where the highlight
    // of `current` lies; segments are 2 px apart inside a 3 px frame.
    function test_size_and_highlight_data() {
        return [
            {
                tag: "three of 96, framed, second",
                items: ["Search", "History", "Favourites"],
                item_width: 96,
                framed: true,
                current: 1,
                width: 298,
                height: 36,
                highlight_x: 101
            },
            {
                tag: "three of 64, bare, first",
                items: ["Best", "Newest", "Oldest"],
                item_width: 64,
                framed: false,
                current: 0,
                width: 196,
                height: 30,
                highlight_x: 0
            },
            {
                tag: "one, framed",
                items: ["Only"],
                item_width: 64,
                framed: true,
                current: 0,
                width: 70,
                height: 36,
                highlight_x: 3
            },
            {
                tag: "none, framed",
                items: [],
                item_width: 64,
                framed: true,
                current: 0,
                width: 6,
                height: 36,
                highlight_x: 3
            },
            {
                tag: "none, bare",
                items: [],
                item_width: 64,
                framed: false,
                current: 1,
                width: 0,
                height: 30,
                highlight_x: 66
            },
            {
                tag: "past the end",
                items: ["A", "B", "C"],
                item_width: 40,
                framed: false,
                current: 5,
                width: 124,
                height: 30,
                highlight_x: 210
            },
        ];
    }

    function test_size_and_highlight(data) {
        const host = make({
            items: data.items,
            item_width: data.item_width,
            framed: data.framed,
            current: data.current
        });
        const control = host.control;
        compare(control.width, data.width);
        compare(control.height, data.height);
        const highlight = findChild(control, "highlight");
        verify(highlight.visible, "drawn while current is not negative");
        compare(highlight.x, data.highlight_x, "first place taken directly");
        compare(highlight.y, control.margin);
        compare(highlight.width, data.item_width);
        for (let i = 0; i < data.items.length; ++i) {
            const s = segment(control, i);
            compare(s.x, control.margin + i * (data.item_width + 2));
            compare(s.selected, i === data.current);
        }
    }

    function test_no_selection_hides_the_highlight_and_it_slides_back() {
        const host = make({
            item_width: 96,
            framed: true,
            current: -1
        });
        const highlight = findChild(host.control, "highlight");
        verify(!highlight.visible);
        compare(highlight.x, 3);
        host.current = 2;
        verify(highlight.visible);
        verify(highlight.x < 100, "starts at the first segment");
        tryCompare(highlight, "x", 199);
    }

    // Whatever the activation, the control reports the index and leaves
    // `current` to its host, also for the segment already selected.
    function test_click_reports_and_never_selects() {
        const host = make({
            current: 1
        });
        for (const index of [0, 1, 2, 1]) {
            mouseClick(segment(host.control, index));
            compare(selections.count, 1);
            compare(selections.signalArguments[0][0], index);
            selections.clear();
        }
        compare(host.current, 1);
        verify(!segment(host.control, 1).focused, "a click takes no focus");
    }

    function test_keys_on_a_focused_segment_data() {
        return [
            {
                tag: "Space",
                key: Qt.Key_Space,
                fires: true
            },
            {
                tag: "Return",
                key: Qt.Key_Return,
                fires: true
            },
            {
                tag: "Enter",
                key: Qt.Key_Enter,
                fires: true
            },
            {
                tag: "letter",
                key: Qt.Key_A,
                fires: false
            },
            {
                tag: "Escape",
                key: Qt.Key_Escape,
                fires: false
            },
        ];
    }

    function test_keys_on_a_focused_segment(data) {
        const host = make({});
        const third = segment(host.control, 2);
        findChild(third, "focus_item").forceActiveFocus();
        verify(third.focused);
        compare(third.border.width, 1.5);
        keyClick(data.key);
        compare(selections.count, data.fires ? 1 : 0);
        if (data.fires)
            compare(selections.signalArguments[0][0], 2);
        compare(passed_keys.count, data.fires ? 0 : 1, "consumed exactly when it fires");
        compare(host.current, 0);
    }

    function test_tab_walks_the_segments() {
        const host = make({});
        host.forceActiveFocus();
        keyClick(Qt.Key_Tab);
        verify(segment(host.control, 0).focused);
        keyClick(Qt.Key_Tab);
        verify(segment(host.control, 1).focused);
        compare(segment(host.control, 0).border.width, 0);
    }

    function test_wide_text_spills_evenly() {
        const host = make({
            items: ["Much wider than its segment"],
            item_width: 40
        });
        const label = findChild(segment(host.control, 0), "label");
        verify(label.width > 40);
        compare(label.x, (40 - label.width) / 2);
        compare(label.lineCount, 1);
    }

    function test_accessibility() {
        const host = make({
            current: 1
        });
        const tray = UiTestSupport.accessible(findChild(host.control, "tray"));
        compare(tray.role, Accessible.PageTabList);
        compare(tray.name, "List");
        for (let i = 0; i < 3; ++i) {
            const tab = UiTestSupport.accessible(segment(host.control, i));
            compare(tab.role, Accessible.PageTab);
            compare(tab.name, host.items[i]);
            verify(tab.checkable);
            compare(tab.checked, i === 1);
        }
        verify(UiTestSupport.press(segment(host.control, 2)));
        compare(selections.count, 1);
        compare(selections.signalArguments[0][0], 2);
        compare(host.current, 1);
    }

    // Text colours after their 160 ms fade, by state, style and theme.
    function test_text_colours_data() {
        return [
            {
                tag: "selected, dark",
                on_dark: false,
                dark: true,
                index: 0,
                hover: false,
                colour: "#8fe3d1"
            },
            {
                tag: "selected, light",
                on_dark: false,
                dark: false,
                index: 0,
                hover: false,
                colour: "#0d7566"
            },
            {
                tag: "resting, dark",
                on_dark: false,
                dark: true,
                index: 1,
                hover: false,
                colour: "#7c9591"
            },
            {
                tag: "resting, light",
                on_dark: false,
                dark: false,
                index: 1,
                hover: false,
                colour: "#57706d"
            },
            {
                tag: "hovered, dark",
                on_dark: false,
                dark: true,
                index: 1,
                hover: true,
                colour: "#e6eeec"
            },
            {
                tag: "hovered, light",
                on_dark: false,
                dark: false,
                index: 1,
                hover: true,
                colour: "#0e1e1d"
            },
            {
                tag: "on dark, selected, light theme",
                on_dark: true,
                dark: false,
                index: 0,
                hover: false,
                colour: "#8fe3d1"
            },
            {
                tag: "on dark, resting",
                on_dark: true,
                dark: false,
                index: 1,
                hover: false,
                colour: "#8ea6a2"
            },
            {
                tag: "on dark, hovered",
                on_dark: true,
                dark: true,
                index: 1,
                hover: true,
                colour: "#ffffff"
            },
        ];
    }

    function test_text_colours(data) {
        Theme.dark = data.dark;
        const host = make({
            on_dark: data.on_dark
        });
        const s = segment(host.control, data.index);
        const label = findChild(s, "label");
        if (data.hover)
            mouseMove(s, 5, 5);
        tryVerify(() => Qt.colorEqual(label.color, data.colour), 1000, `${label.color}`);
        compare(label.font.weight, data.index === 0 ? Font.DemiBold : Font.Medium);
        fuzzyCompare(label.font.pointSize / 0.75, data.on_dark ? 12.5 : 13, 0.01);
    }

    // A new control shows its selection at once; later changes fade.
    function test_colours_fade_only_after_creation() {
        const host = make({
            current: 2
        });
        const label = findChild(segment(host.control, 2), "label");
        verify(Qt.colorEqual(label.color, "#8fe3d1"));
        host.current = 0;
        verify(!Qt.colorEqual(label.color, "#7c9591"), "fading");
        tryVerify(() => Qt.colorEqual(label.color, "#7c9591"));
    }

    function test_on_dark_highlight_has_no_border() {
        const host = make({
            on_dark: true
        });
        const highlight = findChild(host.control, "highlight");
        compare(highlight.border.width, 0);
        verify(Qt.colorEqual(highlight.color, "#1f8fe3d1"));
        const tray = findChild(host.control, "tray");
        verify(Qt.colorEqual(tray.color, "transparent"));
        host.on_dark = false;
        host.framed = true;
        compare(highlight.border.width, 1);
        verify(Qt.colorEqual(tray.color, "#0e1618"));
    }
}
