// The heading line of a page hit, one line: the page's kind as an outlined
// chip (while `badge` is set), the heading in bold, the muted `chrome` text
// that takes the room left and gives it up first, and the page-range note
// (while `page_range` is set), 6 px apart. The heading never gets narrower
// than its own width or 120 px, whichever is less; a hidden chip or note
// leaves no gap, an empty `chrome` still takes its (empty) cell and gap.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property string badge
    property string heading
    property string chrome
    property string page_range

    readonly property Item chip: chip
    readonly property Text heading_text: heading_text
    readonly property Text chrome_text: chrome_text
    readonly property Text range_note: range_note

    implicitHeight: Math.max(chip.visible ? 18 : 0, heading_text.implicitHeight, chrome_text.implicitHeight, range_note.visible ? range_note.implicitHeight : 0)
    implicitWidth: d.chip_cell + heading_text.implicitWidth + 6 + chrome_text.implicitWidth + d.range_cell

    QtObject {
        id: d

        // The chip's and the note's widths with their gaps, 0 when absent.
        readonly property real chip_cell: chip.visible ? chip.width + 6 : 0
        readonly property real range_cell: range_note.visible ? range_note.width + 6 : 0
        // What heading and chrome share.
        readonly property real shared: root.width - chip_cell - range_cell - 6
        readonly property real heading_width: Math.max(Math.min(heading_text.implicitWidth, shared), Math.min(heading_text.implicitWidth, 120))
        readonly property real chrome_width: Math.max(shared - heading_width, 0)
    }

    Rectangle {
        id: chip

        objectName: "kind_chip"
        y: 1
        visible: root.badge !== ""
        width: chip_text.implicitWidth + 10
        height: 17
        radius: 5
        color: "transparent"
        border.width: 1
        border.color: Theme.border

        Text {
            id: chip_text

            objectName: "chip_text"
            anchors.centerIn: parent
            text: root.badge
            textFormat: Text.PlainText
            font.family: Theme.family
            font.pointSize: 10.5 * 0.75
            font.weight: Font.DemiBold
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Text {
        id: heading_text

        objectName: "heading"
        x: d.chip_cell
        width: d.heading_width
        height: root.height
        text: root.heading
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        verticalAlignment: Text.AlignTop
        font.family: Theme.family
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        id: chrome_text

        objectName: "chrome"
        x: heading_text.x + heading_text.width + 6
        width: d.chrome_width
        height: root.height
        text: root.chrome
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.family
        font.pixelSize: 12
        color: Theme.muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        id: range_note

        objectName: "page_range"
        x: chrome_text.x + chrome_text.width + 6
        width: implicitWidth
        height: root.height
        visible: root.page_range !== ""
        text: root.page_range
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.family
        font.pointSize: 11.5 * 0.75
        color: Theme.muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
