// The shared separator: a 1 px line across its host's width.
import QtQuick

Rectangle {
    id: root

    implicitHeight: 1
    height: 1
    color: Theme.divider
}
