// The toast: a rounded bubble centred near the window's bottom with
// `message`, above the dock band (70 px) so that it never covers the
// dock's progress ring or status. It rises to 12 px above the band and fades
// in while `shown`, sinks 20 px and fades out otherwise; at opacity 0.01 or less nothing of
// it is drawn. Which message shows, and for how long, is the window's toast
// queue's (ToastQueue.qml).
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    // The window's toast_visible, and the message its toast queue shows.
    property bool shown: false
    property string message: ""
    // The window's size.
    property real window_width: 0
    property real window_height: 0

    readonly property Text label: label

    QtObject {
        id: d

        // The height of the dock at the bottom of the results pane.
        readonly property real dock_band: 70
    }

    width: Math.min(label.implicitWidth + 32, root.window_width - 48)
    height: 40
    x: (root.window_width - width) / 2
    y: root.window_height - d.dock_band - 40 - (root.shown ? 12 : -8)
    opacity: root.shown ? 1 : 0
    visible: opacity > 0.01

    Behavior on opacity {
        NumberAnimation {
            duration: 220
        }
    }
    Behavior on y {
        NumberAnimation {
            duration: 300
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1]
        }
    }

    // The shadow: 36 px slices around the bubble, offset 8 px down.
    BorderImage {
        x: -36
        y: -36 + 8
        width: root.width + 72
        height: root.height + 72
        border.left: 36
        border.right: 36
        border.top: 36
        border.bottom: 36
        source: Theme.dark ? "../images/bubble-shadow-dark.png" : "../images/bubble-shadow-light.png"
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.text

        Text {
            id: label

            x: 16
            width: root.width - 32
            height: 40
            text: root.message
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Theme.tooltip_ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
