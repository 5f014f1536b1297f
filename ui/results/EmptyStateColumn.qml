// The column of the results area's empty states: a large title over a muted
// explanation and a row of buttons, as one block in the vertical middle of
// the host, raised by 20 px (40 px are kept free under it); in a host too
// short for it, the block starts at the host's top. Every part sits
// 36 px from the left and is the width less 72 px; the texts wrap there, the
// buttons keep their widths and never wrap (they run past the right end).
// The buttons are the column's children, laid left to right 8 px apart and
// 8 px below the explanation's gap; a hidden button leaves no gap. With no
// shown button the row is 8 px high.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property string title
    property string hint
    default property alias buttons: button_row.data

    readonly property Item block: block
    readonly property Row button_row: button_row

    // The block and the 40 px under it.
    implicitHeight: block.height + 40

    Column {
        id: block

        objectName: "block"
        x: 36
        y: Math.max(0, (root.height - 40 - height) / 2)
        width: Math.max(root.width - 72, 0)
        spacing: 10

        Text {
            objectName: "title"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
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
            wrapMode: Text.Wrap
            font.family: Theme.family
            font.pixelSize: 14
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item {
            objectName: "button_cell"
            width: parent.width
            height: button_row.visibleChildren.length > 0 ? 42 : 8

            Row {
                id: button_row

                objectName: "button_row"
                y: 8
                height: 34
                spacing: 8
            }
        }
    }
}
