// The dock's chevron while indexing runs: it points up while the progress
// details are collapsed and down while they are expanded.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property bool expanded: false

    implicitWidth: 16
    implicitHeight: 16

    Icon {
        anchors.centerIn: parent
        kind: Icon.ChevronRight
        size: 16
        stroke_width: 2
        color: Theme.muted
        rotation: root.expanded ? 90 : -90

        Behavior on rotation {
            NumberAnimation {
                duration: 300
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1]
            }
        }
    }
}
