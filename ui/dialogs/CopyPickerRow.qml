// One copy in the copy picker: "folder › file name" (the name alone without
// a folder) over the full path, both cut at the end when too long; the row
// shades under the pointer. A click closes the picker, then opens this copy
// with the picker's page and reveal flag of that moment. A copy is chosen
// with the pointer only: the row takes no keyboard focus.
import QtQuick
import MarlPdf.Ui

Column {
    id: root

    required property int index
    required property string file_name
    required property string folder
    required property string path
    required property string shown_path

    // As wide as the list that holds it.
    width: parent ? parent.width : 0

    Divider {
        objectName: "divider"
        width: root.width
        visible: root.index > 0
    }
    Rectangle {
        objectName: "row_body"
        width: root.width
        height: 52
        radius: 10
        color: pointer.containsMouse ? Theme.surface : "transparent"

        MouseArea {
            id: pointer

            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                // The picker goes with the flag: read everything first.
                const path = root.path;
                const page = AppWindowApi.duplicate_page;
                const reveal = AppWindowApi.duplicate_reveal;
                AppWindowApi.duplicate_picker_visible = false;
                AppWindowApi.open_externally(path, page, reveal);
            }
        }
        Column {
            x: 14
            width: parent.width - 28
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                objectName: "place_line"
                width: parent.width
                text: root.folder === "" ? root.file_name : root.folder + " \u203a " + root.file_name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pointSize: 13.5 * 0.75
                font.weight: Font.DemiBold
                color: Theme.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "path_line"
                width: parent.width
                text: root.shown_path
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pointSize: 11.5 * 0.75
                color: Theme.muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
