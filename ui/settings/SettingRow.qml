// One row of a settings card: the title with its hint on the left, the
// row's controls (its children) on the right, 13 px below the row's top. The
// row is at least 56 px high and grows with a wrapped hint; the text pair is
// centred in the row less 13 px above and below.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property string title
    property string hint
    // The row's controls, laid out left to right 12 px apart.
    default property alias controls: control_row.data

    readonly property real text_height: title_text.implicitHeight + (hint.length > 0 ? 3 + hint_text.implicitHeight : 0)
    // The keyboard's focus on its control brings the whole row into view,
    // its hint's last line too.
    readonly property bool scroll_whole_into_view: true

    implicitHeight: Math.max(56, 26 + text_height, 26 + control_row.implicitHeight)

    Item {
        objectName: "text_column"
        x: 14
        y: 13
        width: Math.max(control_row.x - 12 - x, 0)
        height: root.height - 26

        Text {
            id: title_text

            objectName: "title"
            y: (parent.height - root.text_height) / 2
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            font.family: Theme.family
            font.pointSize: 13.5 * 0.75
            font.weight: Font.Medium
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            id: hint_text

            objectName: "hint"
            y: title_text.y + title_text.height + (root.hint.length > 0 ? 3 : 0)
            width: parent.width
            // An empty hint takes no room, and a screen reader still meets
            // it, as an empty text.
            height: root.hint.length > 0 ? implicitHeight : 0
            text: root.hint
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.family
            font.pixelSize: 12
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Row {
        id: control_row

        objectName: "controls"
        x: root.width - 12 - width
        y: 13
        spacing: 12
    }
}
