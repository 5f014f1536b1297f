// The frame the main window's modal cards share: a dimmed backdrop over the
// whole window that takes every pointer event (nothing beneath reacts), and
// a card centred on it. The owner sets `entered` once, right after creation:
// the card then fades in (240 ms) and rises the last 10 px into the centre
// with a slight overshoot (360 ms); later moves of the centre (window or
// content size) glide through the same animation. The card is as tall as
// its content plus 24 px of padding above and below and may overflow the
// window. The card's column, 48 px narrower than the card with 12 px
// between its visible cells, starts with the title (one line unless
// `title_wraps`) and the body (wrapped), each left out while empty; the
// content (the default property) follows.
//
// Keys: the card's key scope holds the focus the overlay is given; it is a
// sibling of the content, so keys on a focused control never reach it. There
// Escape fires `escape_pressed` and, while `takes_return` is set, Return or
// Enter fire `return_pressed`; modifiers are not looked at and every other
// key passes on. A press on the card's empty area gives the focus back to
// the key scope.
import QtQuick
import MarlPdf.Ui

FocusScope {
    id: root

    property bool entered: false
    property real card_width: 440
    property string title
    property bool title_wraps: false
    property string body
    property string accessible_name: title
    property bool takes_return: false
    default property alias content: content_column.data

    readonly property Item card: card_group
    readonly property Item key_scope: key_scope

    signal backdrop_clicked
    signal escape_pressed
    signal return_pressed

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: Theme.scrim

        MouseArea {
            objectName: "backdrop_area"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
            onClicked: root.backdrop_clicked()
        }
    }

    Item {
        id: card_group

        objectName: "card"
        x: (root.width - width) / 2
        y: (root.height - height) / 2 + (root.entered ? 0 : 10)
        width: root.card_width
        height: content_column.implicitHeight + 48
        opacity: root.entered ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: 240
            }
        }
        Behavior on y {
            NumberAnimation {
                duration: 360
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
            }
        }

        // The shadow: a pre-blurred 18 px-radius card (60 px blur), 24 px down.
        BorderImage {
            x: -60
            y: -60 + 24
            width: parent.width + 120
            height: parent.height + 120
            border.left: 78
            border.right: 78
            border.top: 78
            border.bottom: 78
            source: Theme.dark ? "../images/card-shadow-dark.png" : "../images/card-shadow-light.png"
        }

        Rectangle {
            anchors.fill: parent
            radius: 18
            color: Theme.background
            border.width: 1
            border.color: Theme.divider
            Accessible.role: Accessible.Grouping
            Accessible.name: root.accessible_name

            // Clicks on the card's empty area stay on the card.
            MouseArea {
                objectName: "card_area"
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                onWheel: wheel => wheel.accepted = true
                onPressed: key_scope.forceActiveFocus()
            }

            Item {
                id: key_scope

                objectName: "card_key_scope"
                anchors.fill: parent
                focus: true
                activeFocusOnTab: true
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Escape) {
                        event.accepted = true;
                        root.escape_pressed();
                    } else if (root.takes_return && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
                        event.accepted = true;
                        root.return_pressed();
                    } else {
                        event.accepted = false;
                    }
                }
            }

            Column {
                id: content_column

                x: 24
                y: 24
                width: parent.width - 48
                spacing: 12

                Text {
                    objectName: "title"
                    width: parent.width
                    visible: text !== ""
                    text: root.title
                    textFormat: Text.PlainText
                    font.family: Theme.family_expanded
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    color: Theme.text
                    wrapMode: root.title_wraps ? Text.WordWrap : Text.NoWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "body"
                    width: parent.width
                    visible: text !== ""
                    text: root.body
                    textFormat: Text.PlainText
                    font.pointSize: 13.5 * 0.75
                    color: Theme.icon
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
