// "Check now" while no newer version is known: a manual update check.
// While a check runs it reads "Checking…" and presses do nothing.
import QtQuick
import MarlPdf.Ui

ActionButton {
    kind: ActionButton.Neutral
    text: AppWindowApi.update_busy ? "Checking…" : "Check now"
    onClicked: {
        if (!AppWindowApi.update_busy)
            AppWindowApi.check_updates_now();
    }
}
