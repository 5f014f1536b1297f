// The star that pops once on the current match: centred on the top-right
// corner of its match box, 22 x 22 px, its opacity, rotation and scale a
// function of `progress` (0..1), rising until 0.35 and fading after. At
// rest (progress 1) it is fully transparent.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property real box_width: 0
    property real progress: 1

    readonly property bool rising: progress < 0.35
    readonly property real rise: progress / 0.35
    readonly property real fall: (progress - 0.35) / 0.65

    x: box_width - 11
    y: -11
    width: 22
    height: 22
    opacity: rising ? rise : 1 - fall

    Item {
        objectName: "star_transform"
        width: 22
        height: 22
        transformOrigin: Item.Center
        rotation: root.rising ? -45 + 45 * root.rise : 30 * root.fall
        scale: root.rising ? (20 + 95 * root.rise) / 100 : (115 - 55 * root.fall) / 100

        // Drawn as a picture, as the icons are (IconDrawing says why).
        IconDrawing {
            width: 22
            height: 22
            fill_data: "M12 1.5L14.2 9.8L22.5 12L14.2 14.2L12 22.5L9.8 14.2L1.5 12L9.8 9.8Z"
            line_width: 0
            ink: "#ffe08a"
        }
    }
}
