// Both sprite sheets of the mole at their own size, each on its dock's
// colour, every row labelled with its pose and frame count: the screenshot
// program renders it as mascot-sheets.
import QtQuick

Window {
    id: root

    readonly property var rows: ["idle", "typing", "dig", "found", "not found", "walk right", "walk left", "text stage", "OCR stage", "long idle", "hover", "tip", "click", "hide", "emerge", "watching"]
    readonly property var frames: [48, 8, 8, 20, 20, 2, 2, 14, 30, 72, 12, 5, 14, 16, 20, 16]

    width: 2640
    height: 900
    color: "#2b4447"
    title: "Mole sheets"

    Column {
        x: 10
        y: 10
        spacing: 20

        Repeater {
            model: [
                { name: "dark", background: "#121c1f", ink: "#e6eeec" },
                { name: "light", background: "#f4f7f6", ink: "#0e1e1d" },
            ]

            Rectangle {
                id: panel

                required property var modelData

                width: 2620
                height: 420
                color: panel.modelData.background

                Text {
                    x: 6
                    y: 2
                    text: "Sheet: " + panel.modelData.name
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: panel.modelData.ink
                }
                // The labels read the page's tables and the panel's colours.
                // qmllint disable unqualified
                Repeater {
                    model: 16

                    Text {
                        required property int index

                        x: 6
                        y: 18 + index * 25 + 6
                        text: index + " " + root.rows[index] + " (" + root.frames[index] + ")"
                        font.pixelSize: 11
                        color: panel.modelData.ink
                    }
                }
                // qmllint enable unqualified
                Image {
                    x: 160
                    y: 18
                    source: "qrc:/MarlPdf/Ui/images/mascot-" + panel.modelData.name + ".png"
                    smooth: false
                }
            }
        }
    }
}
