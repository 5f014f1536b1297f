// The tooltip of a control as one of the window's slots: shows `text` after
// the pointer rests 500 ms over the control it is declared in, 8 px below
// the pointer. The hover handler sits on that control itself, not on this
// item: an item laid over the control and watching the hover would take it
// from the control's own pointer area (no hover fill). This item takes no
// pointer events, so clicks reach the control.
import QtQuick

Item {
    id: root

    property alias text: trigger.text
    readonly property TooltipTrigger trigger: trigger

    anchors.fill: parent

    TooltipTrigger {
        id: trigger

        parent: root.parent
    }
}
