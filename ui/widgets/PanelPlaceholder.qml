// Holds the place of a panel that is still to be built: a framed area with
// the panel's name, so that layouts and slots can be seen and tested. An
// overlay sets `entered` once built; `first_key` records the first key the
// placeholder received while it had the keyboard focus.
import QtQuick

FocusScope {
    id: root

    property string label
    property bool entered: false
    property int first_key: 0

    Keys.onPressed: event => {
        if (root.first_key === 0)
            root.first_key = event.key;
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        color: "transparent"
        radius: 8
        border.width: 1
        border.color: Theme.border

        Text {
            anchors.centerIn: parent
            text: root.label
            font.pixelSize: 13
            color: Theme.muted
        }
    }
}
