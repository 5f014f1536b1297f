// The clips board with two clips of a page, on a desktop-like backdrop drawn
// behind the transparent board (for the screenshots).
import QtQuick
import MarlPdf.Ui
import MarlPdf.UiTest

ClipsWindow {
    id: root

    api: board_api

    ClipsWindowApi {
        id: board_api

        board_width: 520
        board_height: 380
    }
    Rectangle {
        z: -1
        anchors.fill: parent
        gradient: Gradient {
            GradientStop {
                position: 0
                color: "#5a6f8a"
            }
            GradientStop {
                position: 1
                color: "#2b3442"
            }
        }
    }
    Component.onCompleted: UiTestSupport.set_clip_rows(board_api, [
        { image: "qrc:/MarlPdf/Ui/images/marlpdf.png", label: "Relay module manual.pdf, page 3", x: 40, y: 40, width: 260, height: 180 },
        { image: "qrc:/MarlPdf/Ui/images/marlpdf.png", label: "Pump station handbook.pdf, page 7", x: 120, y: 220, width: 180, height: 120 },
    ])
}
