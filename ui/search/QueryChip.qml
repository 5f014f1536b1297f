// One part of the parsed query under the search box, 24 px high: its label
// (muted, only while `label` is not empty), its text (elided) and a cross
// that asks to take the part away. A hint has no frame, no border and 2 px
// of left padding, and still its cross. The chip is as wide as its content,
// at most `max_width`; the text gives way first.
// The cross (click, Space, Return, accessible press) fires `remove`.
import QtQuick
import MarlPdf.Ui

Rectangle {
    id: root

    required property int index
    required property string label
    required property string text
    required property bool is_hint
    // The widest the chip may be (the row's width).
    property real max_width: Infinity

    // The cross's tooltip and accessible name.
    readonly property string remove_label: "Remove " + root.text
    readonly property Text label_text: label_loader.item as Text
    readonly property Text term_text: term
    readonly property IconButton remove_button: remove_button

    signal remove(int index)

    // The parts' widths, whole pixels so that the term never loses a
    // fraction of a pixel to rounding and elides with room to spare.
    readonly property real left_padding: root.is_hint ? 2 : 8
    readonly property real label_width: label_loader.active ? Math.ceil(label_loader.implicitWidth) : 0
    readonly property real term_natural_width: Math.ceil(Math.max(metrics.advanceWidth, term.implicitWidth))
    readonly property real term_x: root.left_padding + (label_loader.active ? root.label_width + 5 : 0)
    readonly property real preferred_width: root.term_x + root.term_natural_width + 5 + 18 + 3

    width: Math.max(0, Math.min(root.preferred_width, root.max_width))
    implicitWidth: root.preferred_width
    implicitHeight: 24
    height: 24
    radius: 8
    color: root.is_hint ? "transparent" : Theme.hover
    border.width: root.is_hint ? 0 : 1
    border.color: Theme.border

    // The term's full width in its own font (its implicit width can lag a
    // change of weight).
    TextMetrics {
        id: metrics

        font: term.font
        text: root.text
    }
    // The label's component reads the chip's properties by id.
    // qmllint disable unqualified
    Loader {
        id: label_loader

        x: root.left_padding
        width: root.label_width
        height: root.height
        visible: active
        active: root.label !== ""
        sourceComponent: Text {
            text: root.label
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    // qmllint enable unqualified
    // The term takes what the label and the cross leave: its whole width
    // while the chip is at its preferred width, less (elided) when capped.
    Text {
        id: term

        x: root.term_x
        width: Math.max(0, root.width - root.term_x - 5 - 18 - 3)
        height: root.height
        text: root.text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 12
        font.weight: root.is_hint ? Font.Normal : Font.DemiBold
        color: root.is_hint ? Theme.muted : Theme.text
        Accessible.role: Accessible.StaticText
        Accessible.name: root.text
    }
    IconButton {
        id: remove_button

        objectName: "remove_button"
        x: root.width - 3 - 18
        y: 3
        width: 18
        height: 18
        radius: 5.04
        icon_kind: Icon.Close
        icon_size: 12
        accessible_name: root.remove_label
        // The button's own trigger: a chip is made on every keystroke, and a
        // second trigger laid over the cross would cost as much again.
        tooltip: root.remove_label
        onClicked: root.remove(root.index)
    }
}
