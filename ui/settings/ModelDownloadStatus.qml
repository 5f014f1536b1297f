// The status of the model behind search by meaning: model_status_text,
// wrapped at words (a failed download's message is long and must be read
// whole; anywhere when a word is longer than the line) and, after a failed download only, "Retry download",
// which asks the controller again on every press (whether a download is
// already running is the controller's concern). No progress bar: the index
// progress panel shows the fraction.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    // "Retry download" comes into view with the message it answers.
    readonly property bool scroll_whole_into_view: true

    implicitHeight: Math.max(56, status_text.implicitHeight + 26)

    Item {
        objectName: "status_column"
        x: 14
        y: 13
        width: retry.active ? retry.x - 12 - x : root.width - 12 - x
        height: root.height - 26

        Text {
            id: status_text

            objectName: "status_text"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            text: AppWindowApi.model_status_text
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            font.family: Theme.family
            font.pointSize: 13.5 * 0.75
            font.weight: Font.Medium
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Loader {
        id: retry

        objectName: "retry_loader"
        active: AppWindowApi.model_download_failed
        x: root.width - 12 - width
        y: 13
        sourceComponent: ActionButton {
            objectName: "retry_button"
            kind: ActionButton.Neutral
            text: "Retry download"
            onClicked: AppWindowApi.retry_model_download()
        }
    }
}
