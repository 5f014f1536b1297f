// Marl the mole in the dock: cell (`frame`, `row`) of the sprite sheet of the
// theme, 34 × 25 px drawn at twice its size with hard pixels in a 68 × 50
// box, `sprite_x` px to the right. The whole sheet is one image moved under a
// clipping box, so a frame change decodes nothing. The sheets come from the
// engine's mascot provider, which has decoded both off the UI thread before
// the window's first frame asks for one.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property int frame: 0
    property int row: 0
    property real sprite_x: 0
    // Takes the pointer (hand cursor, hover, click); off while the mole goes
    // down or comes up.
    property bool touchable: true

    // Where the shown cell lies in the sheet.
    readonly property point cell_origin: Qt.point(root.frame * 34, root.row * 25)
    readonly property bool hovered: mouse.containsMouse
    readonly property MouseArea press_area: mouse

    signal clicked

    width: 68
    height: 50
    clip: true
    Accessible.role: Accessible.Graphic
    Accessible.name: "Marl the mole"

    Image {
        id: sheet

        objectName: "mascot_sheet"
        x: root.sprite_x - 2 * root.cell_origin.x
        y: -2 * root.cell_origin.y
        width: 2 * 2448
        height: 2 * 400
        source: Theme.dark ? "image://mascot/dark" : "image://mascot/light"
        smooth: false
        mipmap: false
        cache: true
    }
    MouseArea {
        id: mouse

        anchors.fill: parent
        enabled: root.touchable
        hoverEnabled: true
        cursorShape: root.touchable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.clicked()
    }
}
