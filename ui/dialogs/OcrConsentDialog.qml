// Asks before OCR is turned on: names its cost, shows how many scanned pages
// wait and offers "Don't show this again". Only "Turn on OCR" turns OCR on;
// Cancel, Escape on the card and a click on the backdrop just close. Every
// opening is a new instance, so the box starts unticked each time.
import QtQuick
import MarlPdf.Ui

DialogOverlay {
    id: root

    property bool dont_show_again: false

    // Closes without turning OCR on.
    function cancel() {
        AppWindowApi.ocr_consent_visible = false;
    }

    // Records the dismissal when asked, closes, then turns OCR on. The
    // instance may go with the flag: the tick is read before.
    function confirm() {
        const dismiss = root.dont_show_again;
        if (dismiss)
            AppWindowApi.dismiss_ocr_notice();
        AppWindowApi.ocr_consent_visible = false;
        AppWindowApi.toggle_ocr(true);
    }

    title: "Turn on OCR?"
    body: "Reading scanned pages puts a heavy load on your system while it runs, but each page only needs to be read once. After that, every scanned PDF stays searchable."
    accessible_name: "Turn on OCR"
    onBackdrop_clicked: root.cancel()
    onEscape_pressed: root.cancel()

    Text {
        objectName: "waiting_line"
        visible: AppWindowApi.ocr_pages_waiting > 0
        width: parent.width
        text: AppWindowApi.ocr_pages_waiting + " scanned pages are waiting."
        textFormat: Text.PlainText
        font.pointSize: 12.5 * 0.75
        color: Theme.muted
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Item {
        objectName: "footer"
        width: parent.width
        height: 40

        CheckBox {
            objectName: "dont_show_again"
            y: 6
            text: "Don't show this again"
            checked: root.dont_show_again
            onToggled: checked => root.dont_show_again = checked
        }
        Row {
            anchors.right: parent.right
            y: 6
            spacing: 8

            ActionButton {
                objectName: "cancel_button"
                text: "Cancel"
                kind: ActionButton.Neutral
                onClicked: root.cancel()
            }
            ActionButton {
                objectName: "confirm_button"
                text: "Turn on OCR"
                kind: ActionButton.Accent
                onClicked: root.confirm()
            }
        }
    }
}
