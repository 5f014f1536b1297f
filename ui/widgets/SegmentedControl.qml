// One choice among a few options laid side by side, with a highlight that
// slides under the chosen one. The control is controlled: activating a
// segment (click, Space or Return on its focused segment, or the accessible
// press action) reports its index through `selected`, and only the host
// changes `current`. The host reads the control's implicit size to place it.
import QtQuick

Item {
    id: root

    // One segment per text.
    property var items: []
    // The selected segment; negative selects none.
    property int current: 0
    property real item_width: 64
    property real item_height: 30
    // Tray background and a 3 px margin around the segments.
    property bool framed: false
    // Fixed colours for a dark backdrop, smaller text, no highlight border.
    property bool on_dark: false
    property string accessible_label

    signal selected(int index)

    readonly property real margin: framed ? 3 : 0
    readonly property int count: items ? items.length : 0
    // The narrowest segment that holds the widest text as it is drawn when
    // selected (bolder), with about 8 px free on each side. A host whose
    // texts are long sizes its segments by it, so a chosen text never
    // touches the highlight's edge.
    readonly property real fitting_item_width: {
        // advanceWidth is a call, not a property: reading the font here makes
        // the width follow it once its family and size are set.
        if (selected_metrics.font.pointSize <= 0)
            return root.item_width;
        let widest = 0;
        for (const text of root.items ?? [])
            widest = Math.max(widest, selected_metrics.advanceWidth(text));
        return Math.ceil(widest) + 16;
    }
    readonly property real highlight_x: margin + Math.max(current, 0) * (item_width + d.gap)

    implicitWidth: count * item_width + Math.max(count - 1, 0) * d.gap + 2 * margin
    implicitHeight: item_height + 2 * margin

    QtObject {
        id: d

        readonly property real gap: 2
        // The highlight takes its first place directly, then slides.
        property bool animate: false
    }

    Component.onCompleted: d.animate = true

    FontMetrics {
        id: selected_metrics

        font.family: Theme.family
        font.pointSize: (root.on_dark ? 12.5 : 13) * 0.75
        font.weight: Font.DemiBold
    }

    Rectangle {
        objectName: "tray"
        anchors.fill: parent
        radius: 12
        color: root.framed ? Theme.tooltip_ink : "transparent"
        Accessible.role: Accessible.PageTabList
        Accessible.name: root.accessible_label
    }

    Rectangle {
        objectName: "highlight"
        x: root.highlight_x
        y: root.margin
        width: root.item_width
        height: root.item_height
        radius: 9
        visible: root.current >= 0
        color: root.on_dark ? "#1f8fe3d1" : Theme.accent_tint
        border.width: root.on_dark ? 0 : 1
        border.color: Theme.dark ? "#4d8fe3d1" : "#4d0d7566"

        Behavior on x {
            enabled: d.animate

            NumberAnimation {
                duration: 280
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1]
            }
        }
    }

    // The segments read the control by id (cheaper than reaching it through
    // their parent), which the linter cannot follow into a delegate.
    // qmllint disable unqualified
    Repeater {
        model: root.items

        delegate: SegmentedItem {
            required property int index
            required property string modelData

            segment_index: index
            text: modelData
            selected: index === root.current
            margin: root.margin
            item_width: root.item_width
            item_height: root.item_height
            on_dark: root.on_dark
            onActivated: root.selected(index)
        }
    }
    // qmllint enable unqualified
}
