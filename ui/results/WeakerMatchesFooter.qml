// The last item of the result list while the search kept weaker matches
// out: "N weaker matches hidden" and a quiet "Show" button that brings them
// in (show_weaker_matches). The 4 px gap above it is part of the footer, so
// the list places it right under the last card.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    readonly property string label_text: AppWindowApi.weaker_hidden_count === 1 ? "1 weaker match hidden" : AppWindowApi.weaker_hidden_count + " weaker matches hidden"
    readonly property ActionButton button: show_button

    implicitHeight: 4 + 6 + 28

    Text {
        id: label

        objectName: "label"
        x: 12
        y: 4 + 6
        width: Math.max(Math.min(implicitWidth, root.width - 12 - 10 - show_button.width), 0)
        height: 28
        text: root.label_text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.family: Theme.family
        font.pointSize: 12.5 * 0.75
        color: Theme.muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ActionButton {
        id: show_button

        objectName: "show_button"
        x: label.x + label.width + 10
        y: 4 + 6
        height: 28
        text: "Show"
        kind: ActionButton.Neutral
        onClicked: AppWindowApi.show_weaker_matches()
    }
}
