// The tooltip of a control as one of the window's slots: an item over the
// whole of its parent that shows `text` after the pointer rests 500 ms, 8 px
// below the pointer. It takes no pointer events, so clicks reach the control.
import QtQuick

Item {
    id: root

    property alias text: trigger.text
    readonly property TooltipTrigger trigger: trigger

    anchors.fill: parent

    TooltipTrigger {
        id: trigger
    }
}
