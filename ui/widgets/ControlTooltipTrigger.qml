// The tooltip of a control as one of the window's slots: shows `text` after
// the pointer rests 500 ms over the control it is declared in, 8 px below
// the pointer. The hover handler sits on that control itself, not on this
// item: an item laid over the control and watching the hover would take it
// from the control's own pointer area (no hover fill). Declared in a Loader
// (a slot of the window), the control is the Loader's parent: the Loader
// lies over the control as this item does. This item takes no pointer
// events, so clicks reach the control. A handler placed on an item belongs
// to that item, so the handler is made here and goes with this item: a slot
// that comes and goes leaves none behind on its control.
import QtQuick

Item {
    id: root

    property string text
    // The hover handler on the control, while this item exists.
    readonly property TooltipTrigger trigger: d.trigger
    // The control the tooltip explains.
    readonly property Item control: root.parent instanceof Loader ? root.parent.parent : root.parent

    anchors.fill: parent

    QtObject {
        id: d

        property TooltipTrigger trigger: null
    }
    Component {
        id: trigger_component

        TooltipTrigger {
        }
    }

    // Made without a parent and then placed on the control: a handler made
    // with the control as its parent belongs to it but is not told of the
    // pointer over it.
    Component.onCompleted: d.trigger = trigger_component.createObject(null, {
        "parent": root.control,
        "text": Qt.binding(() => root.text)
    })
    Component.onDestruction: {
        if (d.trigger !== null)
            d.trigger.destroy();
    }
}
