// The tooltip of a control as one of the window's slots: shows `text` after
// the pointer rests 500 ms over the control it is declared in, 8 px below
// the pointer. The hover handler sits on that control itself, not on this
// item: an item laid over the control and watching the hover would take it
// from the control's own pointer area (no hover fill). Declared in a Loader
// (a slot of the window), the control is the Loader's parent: the Loader
// lies over the control as this item does. This item takes no pointer
// events, so clicks reach the control.
import QtQuick

Item {
    id: root

    property alias text: trigger.text
    readonly property TooltipTrigger trigger: trigger
    // The control the tooltip explains.
    readonly property Item control: root.parent instanceof Loader ? root.parent.parent : root.parent

    anchors.fill: parent

    TooltipTrigger {
        id: trigger

        parent: root.control
    }
}
