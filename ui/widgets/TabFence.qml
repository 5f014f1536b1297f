// Keeps Tab and Shift+Tab inside `scope` while a scope is set: the keys
// move the keyboard focus to the next (or previous) item of the window's tab
// chain that lies inside the scope, past its last item to its first (and
// back). From outside the scope they go to its first (or last) item. The
// window sets the overlay that blocks it as the scope, so the keyboard can
// no more reach the controls beneath it than the pointer can.
import QtQuick

Item {
    id: root

    property Item scope: null

    // Whether `item` lies inside the scope (or is the scope).
    function holds(item: Item): bool {
        for (let at = item; at !== null; at = at.parent) {
            if (at === root.scope)
                return true;
        }
        return false;
    }

    function step(forward: bool) {
        if (root.scope === null)
            return;
        const focused = root.Window.activeFocusItem;
        const start = focused !== null && root.holds(focused) ? focused : root.scope;
        // The chain is walked at most once around: it ends where it began,
        // or at the first item it met (a scope outside the chain).
        let first = null;
        for (let next = start.nextItemInFocusChain(forward); next !== null && next !== start && next !== first; next = next.nextItemInFocusChain(forward)) {
            if (root.holds(next) && next !== root.scope) {
                next.forceActiveFocus(Qt.TabFocusReason);
                return;
            }
            if (first === null)
                first = next;
        }
    }

    Shortcut {
        sequences: ["Tab"]
        enabled: root.scope !== null
        onActivated: root.step(true)
    }
    // On X11 a Shift+Tab matches both sequences at once (the key map names
    // it Backtab, with Shift held), which Qt reports as an ambiguous
    // activation: it is this one shortcut either way.
    Shortcut {
        sequences: ["Shift+Tab", "Backtab"]
        enabled: root.scope !== null
        onActivated: root.step(false)
        onActivatedAmbiguously: root.step(false)
    }
}
