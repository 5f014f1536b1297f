// Takes the highlight off a menu's entries while the pointer rests on a
// disabled one. A disabled entry gets no hover of its own, so the menu kept
// highlighting the last enabled entry the pointer crossed, as if a click on
// the disabled one would choose that. Made inside the menu's content item
// (the list of its entries), once the menu is complete.
import QtQuick
import QtQuick.Controls as QQC

HoverHandler {
    id: root

    required property QQC.Menu menu

    onPointChanged: {
        const view = root.menu.contentItem as ListView;
        if (view === null)
            return;
        const entry = view.itemAt(root.point.position.x + view.contentX, root.point.position.y + view.contentY);
        if (entry !== null && !entry.enabled)
            root.menu.currentIndex = -1;
    }
}
