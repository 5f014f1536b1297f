// One part of the parsed query under the search box, 24 px high: its label
// (muted, only while `label` is not empty), its text (elided) and a cross
// that asks to take the part away. A hint has no frame, no border and 2 px
// of left padding, and still its cross. The chip is as wide as its content,
// at most `max_width`; the text gives way first.
// The cross (click, Space, Return, accessible press) fires `remove`.
import QtQuick
import QtQuick.Layouts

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

    readonly property real preferred_width: layout.anchors.leftMargin + (label_loader.active ? label_loader.implicitWidth + 5 : 0) + Math.ceil(metrics.advanceWidth) + 5 + 18 + layout.anchors.rightMargin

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
    RowLayout {
        id: layout

        anchors.fill: parent
        anchors.leftMargin: root.is_hint ? 2 : 8
        anchors.rightMargin: 3
        spacing: 5

        // The label's component reads the chip's properties by id.
        // qmllint disable unqualified
        Loader {
            id: label_loader

            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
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
        Text {
            id: term

            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: Math.ceil(metrics.advanceWidth)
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
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.alignment: Qt.AlignVCenter
            radius: 5.04
            icon_kind: Icon.Close
            icon_size: 12
            accessible_name: root.remove_label
            onClicked: root.remove(root.index)

            ControlTooltipTrigger {
                text: root.remove_label
            }
        }
    }
}
