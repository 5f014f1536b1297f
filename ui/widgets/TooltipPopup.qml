// The popup that holds a tip's bubble inside its host's window. It never
// closes by itself and takes no focus; whoever opened it closes it. With
// `margins` 0 the window keeps it inside its edges.
import QtQuick
import QtQuick.Controls as QQC

QQC.Popup {
    id: root

    property string text
    property bool always_light: false

    closePolicy: QQC.Popup.NoAutoClose
    focus: false
    modal: false
    margins: 0
    padding: 0
    background: null

    contentItem: TooltipContent {
        text: root.text
        always_light: root.always_light
    }
}
