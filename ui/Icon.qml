// One outline icon of the program's 25 shapes. Each shape is an SVG path in
// a 24 × 24 grid; the path is scaled onto `size` while the stroke keeps
// `stroke_width` px. The icon has no input, focus or accessible role: its
// host supplies them. A `kind` outside the set draws `Refresh`.
import QtQuick
import QtQuick.Shapes

Item {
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
        Star
    }

    property int kind: Icon.Close
    property real size: 18
    property real stroke_width: 1.8
    property color color: Theme.icon
    property bool filled: false

    // The path commands drawn for `kind`.
    readonly property string path: d.paths[kind] ?? d.paths[Icon.Refresh]

    implicitWidth: size
    implicitHeight: size

    QtObject {
        id: d

        // Indexed by IconKind.
        readonly property var paths: ["M6 6L18 18M18 6L6 18", "M9.5 6L15.5 12L9.5 18", "M14.5 6L8.5 12L14.5 18", "M9.5 6L15.5 12L9.5 18", "M6 14.5L12 8.5L18 14.5", "M6 9.5L12 15.5L18 9.5", "M5 12.5L9.5 17L19 7.5", "M17.5 11A6.5 6.5 0 1 1 4.5 11A6.5 6.5 0 1 1 17.5 11ZM16 16L20.5 20.5", "M6 4.5H18A2.5 2.5 0 0 1 20.5 7V17A2.5 2.5 0 0 1 18 19.5H6A2.5 2.5 0 0 1 3.5 17V7A2.5 2.5 0 0 1 6 4.5ZM10 4.5V19.5", "M20 12A8 8 0 1 1 4 12A8 8 0 1 1 20 12Z", "M4 7H13M17 7H20M4 17H7M11 17H20M17 7A2 2 0 1 1 13 7A2 2 0 1 1 17 7ZM11 17A2 2 0 1 1 7 17A2 2 0 1 1 11 17Z", "M14 4H20V10M20 4L11.5 12.5M18 14V18.5A1.5 1.5 0 0 1 16.5 20H5.5A1.5 1.5 0 0 1 4 18.5V7.5A1.5 1.5 0 0 1 5.5 6H10", "M3.5 7.5A2 2 0 0 1 5.5 5.5H9.3L11.3 7.5H18.5A2 2 0 0 1 20.5 9.5V17.5A2 2 0 0 1 18.5 19.5H5.5A2 2 0 0 1 3.5 17.5Z", "M7 3.5H14L18.5 8V19A1.5 1.5 0 0 1 17 20.5H7A1.5 1.5 0 0 1 5.5 19V5A1.5 1.5 0 0 1 7 3.5ZM14 3.5V8H18.5", "M12 5V19M5 12H19", "M4 5.5H20L14 12.5V18.5L10 20V12.5Z", "M5 5H19A1.5 1.5 0 0 1 20.5 6.5V15A1.5 1.5 0 0 1 19 16.5H10L6 20V16.5H5A1.5 1.5 0 0 1 3.5 15V6.5A1.5 1.5 0 0 1 5 5Z", "M9 4H15L14 10L17 13V14H7V13L10 10ZM12 14V20", "M4 8V4H8M16 4H20V8M20 16V20H16M8 20H4V16", "M5 4.5H19A1.5 1.5 0 0 1 20.5 6V18A1.5 1.5 0 0 1 19 19.5H5A1.5 1.5 0 0 1 3.5 18V6A1.5 1.5 0 0 1 5 4.5ZM12 4.5V19.5", "M9 7H20M9 12H20M9 17H20M4.5 7H5M4.5 12H5M4.5 17H5", "M7 7H18L15 4M17 17H6L9 20", "M12 3.5V20.5M3.5 12H20.5M9.5 6L12 3.5L14.5 6M9.5 18L12 20.5L14.5 18M6 9.5L3.5 12L6 14.5M18 9.5L20.5 12L18 14.5", "M20 11A8 8 0 0 0 5.4 6.5M4 4V7.5H7.5M4 13A8 8 0 0 0 18.6 17.5M20 20V16.5H16.5", "M12 3.6L14.29 9.44L20.56 9.82L15.71 13.8L17.29 19.88L12 16.5L6.71 19.88L8.29 13.8L3.44 9.82L9.71 9.44Z"]
        // The right half of the Contrast circle, filled.
        readonly property string half_disc: "M12 4Q15.313708 4 17.656855 6.343146Q20 8.686292 20 12Q20 15.313708 17.656855 17.656855Q15.313709 20 12 20Z"
        readonly property size grid_scale: Qt.size(root.size / 24, root.size / 24)
    }

    Shape {
        objectName: "shape"
        width: root.size
        height: root.size

        ShapePath {
            objectName: "outline"
            scale: d.grid_scale
            strokeColor: root.color
            strokeWidth: root.stroke_width
            fillColor: root.filled ? root.color : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin

            PathSvg {
                path: root.path
            }
        }

        // Drawn after the outline; it has a shape only while `kind` is
        // Contrast.
        ShapePath {
            objectName: "half_disc"
            scale: d.grid_scale
            strokeColor: "transparent"
            strokeWidth: -1
            fillColor: root.color

            PathSvg {
                path: root.kind === Icon.Contrast ? d.half_disc : ""
            }
        }
    }
}
