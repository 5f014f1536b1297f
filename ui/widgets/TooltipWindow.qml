// A tip's bubble in a window of its own, for hosts whose window is too small
// to hold their tips (the clips window). It opens at the pointer's x and
// `offset` below it (`pointer` in screen coordinates); where the screen
// (`screen_area`) ends on the right it moves left, where it ends below the
// tip goes as far above the pointer, never under it. It takes no focus. Its size is
// the bubble's, rounded up to whole pixels so no part of the text is cut.
import QtQuick

Window {
    id: root

    property alias text: content.text
    property alias always_light: content.always_light
    property point pointer: Qt.point(0, 0)
    property real offset: 8
    // The host's screen; an empty area keeps the tip where the pointer is.
    property rect screen_area: Qt.rect(0, 0, 0, 0)

    function inside(wanted: real, start: real, room: real, size: real): real {
        return room > 0 ? Math.max(start, Math.min(wanted, start + room - size)) : wanted;
    }

    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    width: Math.ceil(content.implicitWidth)
    height: Math.ceil(content.implicitHeight)
    x: root.inside(root.pointer.x, root.screen_area.x, root.screen_area.width, root.width)
    y: {
        const below = root.pointer.y + root.offset;
        const above = root.pointer.y - root.offset - root.height;
        const area = root.screen_area;
        if (area.height <= 0 || below + root.height <= area.y + area.height || above < area.y)
            return root.inside(below, area.y, area.height, root.height);
        return above;
    }

    TooltipContent {
        id: content

        anchors.fill: parent
    }
}
