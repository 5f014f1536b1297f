// The dark bar beside a finished selection: the action buttons that apply,
// the selection's label (at least 54 px wide) and a clear button. Its right
// edge meets the drag rectangle's, 8 px below it, or above it (never above
// y 66) when it would reach the pane's bottom strip; it keeps 16 px from the
// pane's sides. Presses on the bar stop at the bar. Everything it shows
// follows the bound values; the pane connects the signals to its own
// callbacks. Fixed colours in both themes.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property string selection_label
    property int selected_count: 0
    property bool area_selection: false
    property bool table_selection: false
    property bool table_copied: false
    property bool compact: false
    property real pane_width: 0
    property real pane_height: 0
    property real viewport_x: 0
    property real viewport_y: 0
    property real content_width: 0
    property real content_height: 0
    property real page_display_width: 0
    property real page_display_height: 0
    property real drag_min_x: 0
    property real drag_max_x: 0
    property real drag_min_y: 0
    property real drag_max_y: 0

    readonly property real page_origin_x: (compact ? 12 : 24) + viewport_x + (content_width - page_display_width) * 0.5
    readonly property real page_origin_y: viewport_y + 66 + (content_height - page_display_height) * 0.5
    readonly property real selection_right: page_origin_x + drag_max_x * page_display_width
    readonly property real selection_top: page_origin_y + drag_min_y * page_display_height
    readonly property real selection_bottom: page_origin_y + drag_max_y * page_display_height
    readonly property real bar_width: row.implicitWidth
    readonly property real bar_x: Math.max(16, Math.min(selection_right - bar_width, Math.max(16, pane_width - bar_width - 16)))
    readonly property real bar_y: selection_bottom + 8 + 36 > pane_height - 78 ? Math.max(selection_top - 8 - 36, 66) : selection_bottom + 8

    // The eight actions, in the order of the row; `exists` says which apply.
    readonly property var actions: [{
            "label": "Copy",
            "exists": !area_selection && selected_count > 0
        }, {
            "label": "Quote",
            "exists": !area_selection && selected_count > 0
        }, {
            "label": "Search",
            "exists": !area_selection && selected_count >= 1 && selected_count <= 10
        }, {
            "label": "Copy table",
            "exists": area_selection && table_selection
        }, {
            "label": "+ Table",
            "exists": area_selection && table_selection && table_copied
        }, {
            "label": "Copy text",
            "exists": area_selection && !table_selection && selected_count > 0
        }, {
            "label": "Image",
            "exists": area_selection
        }, {
            "label": "Float",
            "exists": area_selection
        }]

    signal copy_selection(string kind)
    signal search_for_selection
    signal float_selection
    signal clear_selection

    function run(cell) {
        switch (cell) {
        case 0:
        case 5:
            return root.copy_selection("text");
        case 1:
            return root.copy_selection("quote");
        case 2:
            return root.search_for_selection();
        case 3:
            return root.copy_selection("table");
        case 4:
            return root.copy_selection("table_append");
        case 6:
            return root.copy_selection("image");
        case 7:
            return root.float_selection();
        }
    }

    x: bar_x
    y: bar_y
    width: bar_width
    height: 36

    // The shadow: the pre-blurred 12 px-radius image, 8 px down, at 0x80.
    BorderImage {
        x: -36
        y: -36 + 8
        width: root.width + 72
        height: root.height + 72
        border.left: 36
        border.right: 36
        border.top: 36
        border.bottom: 36
        opacity: 0x80 / 0xb3
        source: "../images/bubble-shadow-dark.png"
    }
    Rectangle {
        objectName: "body"
        anchors.fill: parent
        radius: 12
        color: "#c40a1214"
        border.width: 1
        border.color: "#14ffffff"

        MouseArea {
            objectName: "body_touch_area"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
        Row {
            id: row

            objectName: "button_row"
            y: 3
            leftPadding: 3
            rightPadding: 3
            spacing: 2

            // The children's components read the pane's state by id, which qmllint
            // cannot follow into a Component (and Qt 6.4's Loader refuses bound ones).
            // qmllint disable unqualified
            Repeater {
                model: 8

                Loader {
                    id: cell

                    required property int index

                    objectName: "cell_" + index
                    active: root.actions[index].exists
                    visible: active
                    sourceComponent: SelectionActionButton {
                        label: root.actions[cell.index].label
                        onClicked: root.run(cell.index)
                    }
                }
            }
            Text {
                objectName: "label"
                width: Math.max(54, implicitWidth)
                height: 30
                text: root.selection_label
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.family
                font.pixelSize: 12
                color: "#8ea6a2"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Rectangle {
                objectName: "clear_face"
                width: 30
                height: 30
                radius: 8.4
                color: clear_pointer.containsMouse ? "#17ffffff" : "#00000000"
                border.color: "#8fe3d1"
                border.width: clear_key_scope.activeFocus ? 2 : 0
                Accessible.role: Accessible.Button
                Accessible.name: "Clear selection"
                Accessible.checkable: false
                Accessible.checked: false
                Accessible.onPressAction: root.clear_selection()

                Behavior on color  {
                    ColorAnimation {
                        duration: 140
                    }
                }

                MouseArea {
                    id: clear_pointer

                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.clear_selection()
                }
                KeyScope {
                    id: clear_key_scope

                    height: 30
                    onActivated: root.clear_selection()
                }
                Item {
                    x: 8
                    y: 8
                    width: 14
                    height: 14
                    scale: clear_pointer.pressed ? 0.9 : 1

                    Behavior on scale  {
                        NumberAnimation {
                            duration: 120
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                        }
                    }

                    Icon {
                        kind: Icon.Close
                        size: 14
                        color: clear_pointer.containsMouse ? "#ffffff" : "#b8cbc7"
                    }
                }
                TooltipTrigger {
                    objectName: "clear_tip"
                    text: "Clear selection"
                    always_light: true
                }
            }
        }
    }
}
