// One row of the contents panel: the entry's title indented by its depth
// (14 px a level, at most five levels) and its page at the right. The entry
// holding the shown page is marked with an accent bar and an accent title;
// the row lights while hovered or while it is the panel's highlighted row.
// A click sends the row's page to the pane and closes the panel, also for
// the page already shown. Fixed colours in both themes.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    required property int index
    required property string title
    required property int depth
    required property int outline_index
    required property int page
    // The ViewerPane of the side.
    property var pane: null

    readonly property bool current: !!pane && outline_index === pane.side.current_outline_index
    readonly property bool highlighted: !!pane && index === pane.contents_highlight
    readonly property real indent: 12 + 14 * Math.min(Math.max(depth, 0), 5)

    function clicked() {
        if (!pane)
            return;
        pane.go_to_page(root.page);
        if (pane)
            pane.hide_contents();
    }

    height: 30

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        radius: 7
        color: touch.containsMouse || root.highlighted ? "#17ffffff" : "#00ffffff"
    }
    Loader {
        objectName: "marker_slot"
        active: root.current
        x: 0
        y: 4
        width: 2
        height: 22
        sourceComponent: Rectangle {
            objectName: "marker"
            color: "#8fe3d1"
        }
    }
    Text {
        objectName: "title"
        x: root.indent
        width: root.width - root.indent - 56
        height: 30
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.family
        font.pixelSize: 13
        font.weight: root.current ? Font.DemiBold : Font.Normal
        color: root.current ? "#8fe3d1" : "#e6eeec"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        objectName: "page"
        x: root.width - 52
        width: 44
        height: 30
        text: String(root.page)
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.family
        font.pixelSize: 12
        color: "#8ea6a2"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch

        objectName: "touch_area"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
