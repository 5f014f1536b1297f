// The keyboard side of a control: a focus item of no width at the control's
// left edge. Tab reaches it; a pointer press never does (it has no area), so
// a click activates a control without focusing it unless the control asks
// for focus itself. While it has focus, Space and Return fire `activated` and
// are consumed; every other key passes on.
import QtQuick

Item {
    id: root

    signal activated

    width: 0
    activeFocusOnTab: true
    Keys.onPressed: event => {
        event.accepted = event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter;
        if (event.accepted)
            root.activated();
    }
}
