// What an empty History or Favourites list shows in its place: a large
// heading over a muted hint, both wrapping within the width less 36 px on
// each side, centred as one block 20 px above the middle. The notice fills
// its host pane.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property string title
    property string hint

    QtObject {
        id: d

        readonly property real side_margin: 36
        readonly property real bottom_margin: 40
        readonly property real spacing: 10
    }

    Column {
        objectName: "block"
        x: d.side_margin
        y: (root.height - d.bottom_margin - height) / 2
        width: root.width - 2 * d.side_margin
        spacing: d.spacing

        Text {
            objectName: "heading"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.family_expanded
            font.pixelSize: 24
            font.weight: Font.Bold
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "hint"
            width: parent.width
            text: root.hint
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Theme.family
            font.pixelSize: 14
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
