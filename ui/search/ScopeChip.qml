// The scope chip at the left of the search box while the search is limited to
// one PDF (`scope_kind` 1, a document icon) or a folder (any other non-zero
// kind, a folder icon). It is never wider than 40 % of the search row
// (`row_width`) and 54 px with an empty name. Clicking the chip asks for the
// search field's focus; its cross searches everywhere again (`clear_scope`)
// and then asks for the focus. Its tooltip names the scope's path.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Rectangle {
    id: root

    // The width of the search row: the left column's width less 32 px.
    property real row_width: 0

    readonly property real preferred_width: 13 + name_text.implicitWidth + 41
    readonly property IconButton cross: cross
    readonly property Text name_label: name_text
    readonly property TooltipTrigger tooltip: chip_tooltip

    signal focus_requested

    implicitWidth: Math.min(root.preferred_width, 0.4 * root.row_width)
    implicitHeight: 26
    radius: 13
    color: Theme.accent_tint

    MouseArea {
        anchors.fill: parent
        onClicked: root.focus_requested()
    }
    TooltipTrigger {
        id: chip_tooltip

        text: "Searching only " + AppWindowApi.scope_path
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 3
        spacing: 5

        Icon {
            objectName: "scope_icon"
            Layout.preferredWidth: 13
            Layout.preferredHeight: 13
            kind: AppWindowApi.scope_kind === 1 ? Icon.File : Icon.Folder
            size: 13
            color: Theme.accent
        }
        Text {
            id: name_text

            Layout.fillWidth: true
            Layout.fillHeight: true
            text: AppWindowApi.scope_name
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pointSize: 12.5 * 0.75
            font.weight: Font.DemiBold
            color: Theme.accent
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        IconButton {
            id: cross

            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            radius: 5.6
            icon_kind: Icon.Close
            icon_size: 11
            accessible_name: "Search everywhere"
            onClicked: {
                AppWindowApi.clear_scope();
                root.focus_requested();
            }

            ControlTooltipTrigger {
                text: "Search everywhere"
            }
        }
    }
}
