// The refine panel's 30 px plus button that adds the typed value range to
// the query. It shows the tooltip "Add value filter" after the pointer rests
// on it for 500 ms; the tooltip goes when the pointer leaves.
import QtQuick
import MarlPdf.Ui

IconButton {
    id: root

    readonly property TooltipTrigger tooltip: tooltip

    implicitWidth: 30
    implicitHeight: 30
    radius: 8.4
    icon_kind: Icon.Plus
    icon_size: 16
    accessible_name: "Add value filter"

    TooltipTrigger {
        id: tooltip

        text: "Add value filter"
    }
}
