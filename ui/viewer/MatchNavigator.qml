// The pill near the left edge of the page that steps through the search's
// matches: "Previous match" above "Next match". It fades in (160 ms) while
// the pointer over the page is near its centre (under 110 px across and
// 170 px up or down) or on the pill itself, and is hidden, taking no input,
// once faded out. Each button makes the side active and then sends a step
// of −1 or +1 through `pane`; the buttons never dim, whatever the match.
// Fixed colours in both themes. The pill and its buttons are made when it
// first fades in: most documents are read without it.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    // The ViewerPane that shows the navigator.
    property var pane: null

    readonly property real margin: pane && pane.compact ? 12 : 24
    readonly property real page_left: margin + (pane ? pane.viewport_x + (pane.content_width - pane.page_display_width) / 2 : 0)
    readonly property real pointer_x: margin + (pane ? pane.viewport_x + pane.mouse_x : 0)
    readonly property real pointer_y: 66 + (pane ? pane.viewport_y + pane.mouse_y : 0)
    readonly property bool pointer_near: !!pane && pane.page_area_hovered && Math.abs(pointer_x - (x + 21)) < 110 && Math.abs(pointer_y - (y + 39)) < 170
    readonly property bool shown: pointer_near || own_hover.hovered
    // Whether the pill has ever been shown (and so made).
    property bool made: false

    function step(delta) {
        if (!pane)
            return;
        pane.activate();
        if (pane)
            pane.step_match(delta);
    }

    objectName: "match_navigator"
    x: Math.max(page_left, margin) + 12
    y: ((pane ? pane.pane_height : 0) - 78) / 2
    width: 42
    height: 78
    opacity: shown ? 1 : 0
    visible: opacity > 0.01
    onShownChanged: {
        if (shown)
            made = true;
    }

    Behavior on opacity  {
        NumberAnimation {
            duration: 160
        }
    }

    // Over the whole navigator, so that the pointer on it keeps it shown.
    HoverHandler {
        id: own_hover
    }
    // The linter cannot follow this file's ids into a Component.
    // qmllint disable unqualified
    Loader {
        objectName: "pill_slot"
        anchors.fill: parent
        active: root.made
        sourceComponent: Item {
            // The shadow: the pre-blurred bubble slices, 8 px down.
            BorderImage {
                x: -36
                y: -36 + 8
                width: root.width + 72
                height: root.height + 72
                border.left: 36
                border.right: 36
                border.top: 36
                border.bottom: 36
                opacity: 0x47 / 0xb3
                source: "../images/bubble-shadow-dark.png"
            }
            Rectangle {
                objectName: "pill"
                anchors.fill: parent
                radius: 14
                border.width: 1
                border.color: "#38ffffff"
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: "#b81f2d30"
                    }
                    GradientStop {
                        position: 1
                        color: "#a60a1214"
                    }
                }

                // The inner highlight along the top edge.
                Rectangle {
                    x: 1
                    y: 1
                    width: parent.width - 2
                    height: parent.height - 2
                    radius: 13
                    color: "transparent"
                    border.width: 1
                    border.color: "#2effffff"
                    opacity: 0.5
                }
                // Presses on the pill beside the buttons are taken and do nothing.
                MouseArea {
                    objectName: "hover_area"
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                }
                Column {
                    x: 4
                    y: 4
                    spacing: 2

                    ToolbarIconButton {
                        objectName: "previous_match_button"
                        icon_kind: Icon.ChevronUp
                        tooltip: "Previous match"
                        onClicked: root.step(-1)
                    }
                    ToolbarIconButton {
                        objectName: "next_match_button"
                        icon_kind: Icon.ChevronDown
                        tooltip: "Next match"
                        onClicked: root.step(1)
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
