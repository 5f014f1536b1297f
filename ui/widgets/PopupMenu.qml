// The window's popup menu: the Controls menu, with no entry highlighted
// while the pointer rests on one that cannot be chosen (MenuHoverGuard),
// nor once the highlighted entry itself turns disabled beneath the pointer
// (a page that closes while the menu is open). Every menu of the window is
// one, so they all follow the one rule.
import QtQuick
import QtQuick.Controls as QQC

QQC.Menu {
    id: root

    // The highlighted entry can be chosen (or none is highlighted).
    readonly property bool current_entry_enabled: {
        const entry = root.count >= 0 ? root.itemAt(root.currentIndex) : null;
        return entry === null || entry.enabled;
    }

    // An entry that turned disabled gives up the highlight, a moment later:
    // the change comes from within the binding's own notification.
    onCurrent_entry_enabledChanged: {
        if (!root.current_entry_enabled)
            drop_highlight.restart();
    }
    Component.onCompleted: hover_guard.createObject(root.contentItem, {
        "menu": root
    })

    Timer {
        id: drop_highlight

        interval: 0
        onTriggered: {
            if (!root.current_entry_enabled)
                root.currentIndex = -1;
        }
    }
    Component {
        id: hover_guard

        MenuHoverGuard {
        }
    }
}
