import QtQuick
import QtTest
import MarlPdf.Ui

TestCase {
    id: test_case

    // A colour as the design writes it (#RRGGBB or #RRGGBBAA) in the
    // #AARRGGBB form QML reads.
    function qml_colour(design: string): string {
        return design.length === 9 ? "#" + design.substr(7, 2) + design.substr(1, 6) : design;
    }

    function cleanup() {
        Theme.dark = true;
    }

    function test_pairs_data() {
        return [
            { tag: "accent", dark: "#8fe3d1", light: "#0d7566" },
            { tag: "text", dark: "#e6eeec", light: "#0e1e1d" },
            { tag: "muted", dark: "#7c9591", light: "#57706d" },
            { tag: "icon", dark: "#a7bab6", light: "#3b5351" },
            { tag: "surface", dark: "#1d2d30", light: "#e4eceb" },
            { tag: "border", dark: "#2d4447", light: "#c0cecb" },
            { tag: "divider", dark: "#213235", light: "#d6e0de" },
            { tag: "background", dark: "#121c1f", light: "#f4f7f6" },
            { tag: "tooltip_ink", dark: "#0e1618", light: "#e6eceb" },
            { tag: "accent_tint", dark: "#8fe3d124", light: "#0d75661a" },
            { tag: "amber", dark: "#f4c152", light: "#d39410" },
            { tag: "red", dark: "#ff8a7a", light: "#c23a26" },
            { tag: "scrim", dark: "#03080999", light: "#0e1e1d57" },
            { tag: "shadow", dark: "#000000b3", light: "#0e1e1d66" },
        ];
    }

    function test_pairs(data) {
        Theme.dark = true;
        verify(Qt.colorEqual(Theme[data.tag], qml_colour(data.dark)), `${Theme[data.tag]} in dark`);
        Theme.dark = false;
        verify(Qt.colorEqual(Theme[data.tag], qml_colour(data.light)), `${Theme[data.tag]} in light`);
    }

    function test_families() {
        compare(Theme.family, "Mona Sans");
        compare(Theme.family_expanded, "Mona Sans Expanded");
        compare(Theme.family_semi_expanded, "Mona Sans SemiExpanded");
    }

    Component {
        id: divider_component

        Item {
            width: 300

            property alias line: line

            Divider {
                id: line

                width: parent.width
            }
        }
    }

    function test_divider() {
        const host = createTemporaryObject(divider_component, test_case);
        compare(host.line.height, 1);
        compare(host.line.width, 300);
        verify(Qt.colorEqual(host.line.color, Theme.divider));
        Theme.dark = false;
        verify(Qt.colorEqual(host.line.color, "#d6e0de"));
    }

    name: "Theme"
}
