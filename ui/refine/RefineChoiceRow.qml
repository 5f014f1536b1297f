// A refine panel row that picks one of a few options: the label, a framed
// SegmentedControl at its natural width, and an empty cell taking the rest,
// so the control stays left-aligned behind the label. The row only shows
// `current` and reports a click through `selected`; the host stores it.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

RowLayout {
    id: root

    property alias label: label.text
    property alias items: control.items
    property alias item_width: control.item_width
    property alias current: control.current
    readonly property SegmentedControl control: control

    signal selected(int index)

    spacing: 10

    RefineRowLabel {
        id: label
    }
    SegmentedControl {
        id: control

        Layout.alignment: Qt.AlignTop
        Layout.minimumWidth: implicitWidth
        Layout.maximumWidth: implicitWidth
        Layout.preferredHeight: implicitHeight
        framed: true
        accessible_label: label.text
        onSelected: index => root.selected(index)
    }
    Item {
        Layout.fillWidth: true
    }
}
