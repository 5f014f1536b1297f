// "Check now" while no newer version is known: a manual update check.
// While a check runs it reads "Checking…", presses do nothing and a screen
// reader finds it disabled.
import QtQuick
import MarlPdf.Ui

ActionButton {
    kind: ActionButton.Neutral
    text: AppWindowApi.update_busy ? "Checking…" : "Check now"
    action_enabled: !AppWindowApi.update_busy
    onClicked: AppWindowApi.check_updates_now()
}
