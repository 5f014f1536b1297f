// The cross at the right end of the search box while the field holds text;
// `clicked` asks the window to empty the search.
import QtQuick
import MarlPdf.Ui

IconButton {
    implicitWidth: 30
    implicitHeight: 30
    radius: 8.4
    icon_kind: Icon.Close
    icon_size: 15
    accessible_name: "Clear search"

    ControlTooltipTrigger {
        text: "Clear search"
    }
}
