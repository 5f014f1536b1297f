// One outline icon of the program's 25 shapes. Each shape is an SVG path in
// a 24 × 24 grid; the path is scaled onto `size` while the stroke keeps
// `stroke_width` px. The icon has no input, focus or accessible role: its
// host supplies them. A `kind` outside the set draws `Refresh`.
import QtQuick
import QtQuick.Shapes
import "icon_paths.js" as IconPaths

Shape {
    id: root

    enum IconKind {
        Close,
        ChevronRight,
        ChevronLeft,
        ChevronRightAlt,
        ChevronUp,
        ChevronDown,
        Check,
        Search,
        Sidebar,
        Contrast,
        Sliders,
        External,
        Folder,
        File,
        Plus,
        Filter,
        Comment,
        Pin,
        Frame,
        Columns,
        List,
        Swap,
        Move,
        Refresh,
        Star,
        More
    }

    property int kind: Icon.Close
    property real size: 18
    property real stroke_width: 1.8
    property color color: Theme.icon
    property bool filled: false

    // The path commands drawn for `kind`.
    readonly property string path: IconPaths.paths[kind] ?? IconPaths.paths[Icon.Refresh]

    implicitWidth: size
    implicitHeight: size

    // The icon is its own Shape: an icon sits on every button, so it makes
    // as few objects as it can.
    ShapePath {
        objectName: "outline"
        scale: Qt.size(root.size / 24, root.size / 24)
        strokeColor: root.color
        strokeWidth: root.stroke_width
        fillColor: root.filled ? root.color : "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin

        PathSvg {
            path: root.path
        }
    }
    // Contrast's filled right half, drawn over the outline. Only that kind
    // has one: the other icons (every button has one) carry no second path.
    // The linter cannot follow this file's ids into a Component.
    // qmllint disable unqualified
    Loader {
        objectName: "half_disc"
        active: root.kind === Icon.Contrast
        sourceComponent: Shape {
            width: root.size
            height: root.size

            ShapePath {
                scale: Qt.size(root.size / 24, root.size / 24)
                strokeColor: "transparent"
                strokeWidth: -1
                fillColor: root.color

                // The right half of the Contrast circle.
                PathSvg {
                    path: "M12 4Q15.313708 4 17.656855 6.343146Q20 8.686292 20 12Q20 15.313708 17.656855 17.656855Q15.313709 20 12 20Z"
                }
            }
        }
    }
    // qmllint enable unqualified
}
