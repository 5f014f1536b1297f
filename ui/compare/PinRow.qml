// One chip of the pins strip: a pushpin, the pin's label (elided at its
// end), " · p." and the page, and a small "Unpin" button. A click opens the
// page (on the active side in compare mode, else on the left); the right
// button opens the chip menu; the outline tells which side shows the page
// (mint left, amber right, a faint line on neither). The chip shows only
// `pin` (a `pin_rows` row: path, label, page, open_side) and changes nothing
// itself: every action is a window callback carrying `index`. The colours
// are fixed: the strip is a dark overlay in both themes.
import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import MarlPdf.Ui

Rectangle {
    id: root

    // The pin_rows row shown: path, label, page, open_side.
    property var pin: ({})
    required property int index

    readonly property string label: root.pin.label ?? ""
    readonly property int page: root.pin.page ?? 0
    readonly property int open_side: root.pin.open_side ?? -1
    readonly property string page_text: " · p." + root.page
    // The side a click opens.
    readonly property int click_side: AppWindowApi.compare_mode ? AppWindowApi.active_side : 0
    readonly property string description: (root.pin.path ?? "") + ", page " + root.page + d.side_suffix
    // The narrowest the strip may make the chip: the label can shrink to
    // nothing, the other cells keep their widths.
    readonly property real minimum_width: 9 + 13 + 6 + 6 + Math.ceil(page_line.implicitWidth) + 6 + 20 + 3
    readonly property QQC.Menu menu: d.menu
    readonly property IconButton unpin_button: unpin
    readonly property Icon pin_icon: pin_glyph

    // Text widths are rounded up: the layout places its cells on whole
    // pixels, and a label a fraction short of its text would elide.
    implicitWidth: 9 + 13 + 6 + Math.ceil(label_line.implicitWidth) + 6 + Math.ceil(page_line.implicitWidth) + 6 + 20 + 3
    implicitHeight: 28
    radius: 9
    color: pointer.containsMouse ? "#d9121d20" : "#c40a1214"
    border.width: root.open_side >= 0 ? 1.5 : 1
    border.color: root.open_side === 0 ? "#8fe3d1" : root.open_side === 1 ? "#f4c152" : "#14ffffff"
    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.onPressAction: d.open(root.click_side)

    Behavior on color {
        ColorAnimation {
            duration: 140
        }
    }

    QtObject {
        id: d

        property QQC.Menu menu: null

        readonly property string side_suffix: {
            if (!AppWindowApi.compare_mode)
                return "";
            if (root.open_side === 0)
                return " · on the left";
            if (root.open_side === 1)
                return " · on the right";
            return " · opens " + (AppWindowApi.active_side === 1 ? "on the right" : "on the left");
        }

        function open(side: int) {
            AppWindowApi.open_pinned_page(root.index, side);
        }
    }

    MouseArea {
        id: pointer

        objectName: "pointer"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) {
                if (d.menu)
                    d.menu.close();
                d.menu = menu_component.createObject(root) as QQC.Menu;
                d.menu.popup(root, mouse.x, mouse.y);
            } else {
                d.open(root.click_side);
            }
        }
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 9
        anchors.rightMargin: 3
        spacing: 6

        Icon {
            id: pin_glyph

            Layout.preferredWidth: 13
            Layout.alignment: Qt.AlignVCenter
            kind: Icon.Pin
            size: 13
            stroke_width: 2
            color: root.open_side === 1 ? "#f4c152" : "#8fe3d1"
        }
        Text {
            id: label_line

            objectName: "label_line"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: Math.ceil(implicitWidth)
            text: root.label
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.family
            font.pixelSize: 12
            color: "#e6eeec"
            Accessible.role: Accessible.StaticText
            Accessible.name: root.label
        }
        Text {
            id: page_line

            objectName: "page_line"
            Layout.fillHeight: true
            Layout.preferredWidth: Math.ceil(implicitWidth)
            text: root.page_text
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.family
            font.pixelSize: 12
            color: "#8ea6a2"
            Accessible.role: Accessible.StaticText
            Accessible.name: root.page_text
        }
        IconButton {
            id: unpin

            objectName: "unpin_button"
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Layout.alignment: Qt.AlignVCenter
            radius: 5.6
            icon_kind: Icon.Close
            icon_size: 11
            accessible_name: "Unpin"
            tooltip: "Unpin"
            tooltip_always_light: true
            hover_fill: "#17ffffff"
            ring_color: "#8fe3d1"
            icon_color: "#b8cbc7"
            icon_hover_color: "#ffffff"
            onClicked: AppWindowApi.unpin_page(root.index)
        }
    }
    TooltipTrigger {
        objectName: "chip_tooltip"
        text: root.description
        always_light: true
    }

    // The linter cannot follow this file's ids into a Component.

    // qmllint disable unqualified
    Component {
        id: menu_component

        PopupMenu {
            id: chip_menu

            objectName: "chip_menu"
            onClosed: {
                if (d.menu === chip_menu)
                    d.menu = null;
                chip_menu.destroy();
            }

            QQC.MenuItem {
                text: AppWindowApi.compare_mode ? "Open on the left" : "Open"
                onTriggered: d.open(0)
            }
            QQC.MenuItem {
                text: AppWindowApi.compare_mode ? "Open on the right" : "Open side by side"
                onTriggered: d.open(1)
            }
            QQC.MenuSeparator {
            }
            QQC.MenuItem {
                text: "Unpin"
                onTriggered: AppWindowApi.unpin_page(root.index)
            }
        }
    }
}
