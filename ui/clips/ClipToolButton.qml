// A 28 px button of a clip card's toolbar: the shared IconButton with the
// board's fixed colours and its tip, the light one in both themes, in a
// window of its own (the board window is only as large as its clips).
import QtQuick
import MarlPdf.Ui

IconButton {
    y: 1
    width: 28
    height: 28
    radius: 7.84
    icon_size: 15
    hover_fill: "#17ffffff"
    ring_color: "#8fe3d1"
    icon_color: "#b8cbc7"
    icon_hover_color: "#ffffff"
    tooltip_top_level: true
    tooltip_always_light: true
}
