// What a side shows in place of a page: "Nothing open" and a hint, centred
// in the band between the pane's 66 px top and 78 px bottom strips; while
// its page is on the way, "Loading page…"; after a failed render, "Could
// not show this page" with a "Try again" button (`retry`), the one input it
// takes. The colours are the same in both themes.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property real pane_width: 0
    property real pane_height: 0
    property bool compact: false
    property bool loading: false
    property bool failed: false

    signal retry

    readonly property string title: failed ? "Could not show this page" : loading ? "Loading page\u2026" : "Nothing open"
    readonly property string hint: failed ? "The page could not be drawn." : loading ? "" : compact ? "Click this side, then a pin or a match, to open it here." : "Pick a match to see its page, with every hit highlighted."

    y: 66
    width: pane_width
    height: pane_height - 144
    implicitHeight: column.implicitHeight + 80

    Column {
        id: column

        x: 40
        width: root.pane_width - 80
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Text {
            objectName: "title"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.family: Theme.family
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: "#e6eeec"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "hint"
            visible: text !== ""
            width: parent.width
            text: root.hint
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.family: Theme.family
            font.pixelSize: 14
            color: "#8ea6a2"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            visible: root.failed
            width: parent.width
            height: visible ? try_again_button.implicitHeight + 8 : 0

            ActionButton {
                id: try_again_button

                objectName: "try_again_button"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                kind: ActionButton.Neutral
                text: "Try again"
                onClicked: root.retry()
            }
        }
    }
}
