// The "Next tip" button of the dock: 24 px, a chevron of 14 px.
import QtQuick
import MarlPdf.Ui

IconButton {
    implicitWidth: 24
    implicitHeight: 24
    radius: 6.72
    icon_kind: Icon.ChevronRightAlt
    icon_size: 14
    accessible_name: "Next tip"

    ControlTooltipTrigger {
        objectName: "next_tip_tooltip"
        text: "Next tip"
    }
}
