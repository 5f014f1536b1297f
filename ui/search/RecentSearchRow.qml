// One remembered search in RecentSearches: while `shown`, a 32 px button
// with a magnifier and the text (elided); it fills on hover and brightens
// its icon and text. Without `shown` it holds no button and takes no
// height. A click or the accessible press fires `clicked`; the row takes no
// keyboard focus.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Item {
    id: root

    required property string text
    property bool shown: true

    // The button while it exists, or null.
    readonly property Rectangle button: loader.item as Rectangle

    signal clicked

    implicitHeight: root.shown ? 32 : 0

    // The button's component reads the row by id.
    // qmllint disable unqualified
    Loader {
        id: loader

        width: root.width
        height: 32
        active: root.shown
        sourceComponent: Rectangle {
            id: button

            readonly property bool hovered: mouse.containsMouse
            readonly property Icon icon: icon
            readonly property Text label: label

            radius: 8
            color: hovered ? Theme.hover : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: "Search again for " + root.text
            Accessible.onPressAction: root.clicked()

            MouseArea {
                id: mouse

                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.clicked()
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 10

                Icon {
                    id: icon

                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                    kind: Icon.Search
                    size: 14
                    color: button.hovered ? Theme.icon : Theme.muted
                }
                Text {
                    id: label

                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: 0
                    text: root.text
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    color: button.hovered ? Theme.text : Theme.icon
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.text
                }
            }
        }
    }
}
