// One outline icon of the program's 25 shapes. Each shape is an SVG path in
// a 24 × 24 grid; the path is scaled onto `size` while the stroke keeps
// `stroke_width` px. The icon has no input, focus or accessible role: its
// host supplies them. A `kind` outside the set draws `Refresh`. It is drawn
// as a picture (IconDrawing says why).
import QtQuick
import MarlPdf.Ui
import "icon_paths.js" as IconPaths

IconDrawing {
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

    // The drawing is the icon itself: an icon sits on every button, so it
    // makes as few objects as it can. Contrast alone fills a second path,
    // the right half of its circle, over the outline.
    outline_data: root.path
    fill_data: root.kind === Icon.Contrast ? "M12 4Q15.313708 4 17.656855 6.343146Q20 8.686292 20 12Q20 15.313708 17.656855 17.656855Q15.313709 20 12 20Z" : ""
    drawn_size: root.size
    line_width: root.stroke_width
    ink: root.color
    fill_outline: root.filled
}
