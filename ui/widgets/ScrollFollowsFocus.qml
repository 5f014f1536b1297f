// Keeps the item that has the keyboard focus in view: when the focus moves
// to an item inside `flickable`'s content (by Tab, say, to a control below
// the fold), the view scrolls the least that shows the item whole, or its
// top when it is taller than the view. An item inside a row that declares
// `readonly property bool scroll_whole_into_view: true` brings that whole
// row into view instead: the outermost such row that fits in the view (a
// card's control with the lines under it, rather than the control's own
// row), else the innermost. A view scrolled by the user stays where it is while the focus
// stays put. `show(first_item, last_item)` brings the span from one item's top to
// another's bottom into view the same way.
import QtQuick

Item {
    id: root

    property Flickable flickable: null
    // Room left between the item and the view's edge.
    property real margin: 8

    function holds(item: Item): bool {
        for (let at = item; at !== null; at = at.parent) {
            if (at === root.flickable.contentItem)
                return true;
        }
        return false;
    }

    function follow(item: Item) {
        const view = root.flickable;
        if (view === null || item === null || !root.holds(item))
            return;
        // A row that asks for it comes into view whole, with the lines
        // around its control (a list's or a card's row rather than the
        // switch in it): the outermost that fits, else the innermost (whose
        // top then comes into view).
        let whole = null;
        for (let at = item; at !== null && at !== view.contentItem; at = at.parent) {
            if (at.scroll_whole_into_view === true && (whole === null || at.height + 2 * root.margin <= view.height))
                whole = at;
        }
        root.show(whole ?? item, whole ?? item);
    }

    function show(first_item: Item, last_item: Item) {
        const view = root.flickable;
        if (view === null || first_item === null || last_item === null || !root.holds(first_item) || !root.holds(last_item))
            return;
        const top = first_item.mapToItem(view.contentItem, 0, 0).y - root.margin;
        const bottom = last_item.mapToItem(view.contentItem, 0, last_item.height).y + root.margin;
        const last = Math.max(0, view.contentHeight - view.height);
        let y = view.contentY;
        if (bottom > y + view.height)
            y = bottom - view.height;
        if (top < y)
            y = top;
        // An item within the margin of the content's start or end takes the
        // view all the way there, leaving no sliver of the edge hidden; one
        // taller than the view keeps its top in view.
        if (top < root.margin)
            y = 0;
        else if (bottom - top <= view.height && bottom > view.contentHeight - root.margin)
            y = last;
        view.contentY = Math.min(Math.max(y, 0), last);
    }

    Connections {
        target: root.Window.window
        enabled: root.flickable !== null

        function onActiveFocusItemChanged() {
            root.follow(root.Window.activeFocusItem);
        }
    }
}
