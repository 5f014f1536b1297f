// Asks which indexed copy of a PDF to open in the external viewer (or to
// show in its folder, with `duplicate_reveal`): one row per copy, in the
// model's order, in a list that never scrolls; with many copies the card
// overflows the window. Cancel, Escape on the card and a click on the
// backdrop only close; a row click closes and opens that copy.
import QtQuick
import MarlPdf.Ui

DialogOverlay {
    id: root

    readonly property bool reveal: AppWindowApi.duplicate_reveal

    function close() {
        AppWindowApi.duplicate_picker_visible = false;
    }

    card_width: Math.min(width - 48, 480)
    title: root.reveal ? "Show which copy in folder?" : "Open which copy?"
    body: "This PDF exists in multiple indexed locations. Pick which copy to " + (root.reveal ? "reveal:" : "open:")
    onBackdrop_clicked: root.close()
    onEscape_pressed: root.close()

    Rectangle {
        objectName: "list_frame"
        width: parent.width
        height: rows.implicitHeight
        radius: 13
        color: Theme.hover
        border.width: 1
        border.color: Theme.divider

        Column {
            id: rows

            width: parent.width

            Repeater {
                model: AppWindowApi.duplicate_copies

                CopyPickerRow {
                }
            }
        }
    }
    Item {
        objectName: "button_row"
        width: parent.width
        height: 38

        ActionButton {
            objectName: "cancel_button"
            x: Math.max(parent.width - width, 0)
            y: 4
            width: Math.min(implicitWidth, parent.width)
            text: "Cancel"
            kind: ActionButton.Neutral
            onClicked: root.close()
        }
    }
}
