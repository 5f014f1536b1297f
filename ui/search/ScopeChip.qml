// The scope chip at the left of the search box while the search is limited to
// one PDF (`scope_kind` 1, a document icon) or a folder (any other non-zero
// kind, a folder icon). It is never wider than 40 % of the search row
// (`row_width`) and 54 px with an empty name; only the label gives up width.
// Clicking the chip gives `search_field` the focus; its cross searches
// everywhere again (`clear_scope`) and then gives it the focus. Its tooltip
// names the scope's path.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Rectangle {
    id: root

    // The width of the search row: the left column's width less 32 px.
    property real row_width: 0
    // Takes the keyboard focus after a click on the chip or its cross.
    property Item search_field: null

    readonly property real preferred_width: 13 + name_text.implicitWidth + 41
    readonly property IconButton cross: cross
    readonly property Text name_label: name_text
    readonly property TooltipTrigger tooltip: chip_tooltip

    // Lifts the scope. The window drops the chip, and the cross with its
    // focus, while `clear_scope` runs: the field is taken beforehand.
    function clear() {
        const field = root.search_field;
        AppWindowApi.clear_scope();
        if (field !== null)
            field.forceActiveFocus();
    }

    implicitWidth: Math.min(root.preferred_width, 0.4 * root.row_width)
    implicitHeight: 26
    radius: 13
    color: Theme.accent_tint

    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (root.search_field !== null)
                root.search_field.forceActiveFocus();
        }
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
            Layout.minimumWidth: 13
            Layout.preferredWidth: 13
            Layout.maximumWidth: 13
            Layout.preferredHeight: 13
            kind: AppWindowApi.scope_kind === 1 ? Icon.File : Icon.Folder
            size: 13
            color: Theme.accent
        }
        Text {
            id: name_text

            Layout.fillWidth: true
            Layout.minimumWidth: 0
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

            Layout.minimumWidth: 20
            Layout.preferredWidth: 20
            Layout.maximumWidth: 20
            Layout.preferredHeight: 20
            radius: 5.6
            icon_kind: Icon.Close
            icon_size: 11
            accessible_name: "Search everywhere"
            onClicked: root.clear()

            ControlTooltipTrigger {
                text: "Search everywhere"
            }
        }
    }
}
