// The header row of the left column, 58 px high: the product mark, the title
// "MarlPdf" and, at the right, the theme, "Send feedback" and "Settings"
// buttons. Each button carries its tooltip as one of the window's slots
// (slot_1 to slot_3); the theme tooltip exists while `theme_label` is set.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Item {
    id: root

    property string theme_label

    readonly property IconButton theme_button: theme_button
    readonly property IconButton feedback_button: feedback_button
    readonly property IconButton settings_button: settings_button

    implicitHeight: 58
    implicitWidth: row.implicitWidth

    Component {
        id: tooltip_component

        ControlTooltipTrigger {
        }
    }

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 12
        spacing: 10

        ProductMark {
            objectName: "header_mark"
            Layout.preferredWidth: size
            Layout.preferredHeight: size
            Layout.alignment: Qt.AlignVCenter
            size: 30
        }
        Text {
            objectName: "header_title"
            Layout.fillHeight: true
            text: "MarlPdf"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.family_expanded
            font.pixelSize: 18
            font.weight: Font.Bold
            color: Theme.text
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        IconButton {
            id: theme_button

            icon_kind: Icon.Contrast
            accessible_name: root.theme_label
            onClicked: AppWindowApi.cycle_theme()

            Loader {
                objectName: "slot_1"
                anchors.fill: parent
                active: root.theme_label !== ""
                sourceComponent: tooltip_component
                onLoaded: item.text = Qt.binding(() => root.theme_label)
            }
        }
        IconButton {
            id: feedback_button

            icon_kind: Icon.Comment
            accessible_name: "Send feedback"
            onClicked: AppWindowApi.open_feedback_page()

            Loader {
                objectName: "slot_2"
                anchors.fill: parent
                active: true
                sourceComponent: tooltip_component
                onLoaded: item.text = "Send feedback"
            }
        }
        IconButton {
            id: settings_button

            icon_kind: Icon.Sliders
            accessible_name: "Settings"
            onClicked: AppWindowApi.settings_opened()

            Loader {
                objectName: "slot_3"
                anchors.fill: parent
                active: true
                sourceComponent: tooltip_component
                onLoaded: item.text = "Settings"
            }
        }
    }
}
