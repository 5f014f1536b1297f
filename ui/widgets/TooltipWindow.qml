// A tip's bubble in a window of its own, for hosts whose window is too small
// to hold their tips (the clips window). Positioned in screen coordinates by
// its trigger; it takes no focus.
import QtQuick

Window {
    id: root

    property alias text: content.text
    property alias always_light: content.always_light

    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    width: content.implicitWidth
    height: content.implicitHeight

    TooltipContent {
        id: content

        anchors.fill: parent
    }
}
