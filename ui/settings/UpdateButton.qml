// "Update" once a newer version is known: installs it, or opens the download
// page when this copy cannot replace itself ("Download"). While an update
// runs it reads "Updating…", presses do nothing and a screen reader finds
// it disabled.
import QtQuick
import MarlPdf.Ui

ActionButton {
    kind: ActionButton.Accent
    text: AppWindowApi.update_busy ? "Updating…" : AppWindowApi.update_needs_download ? "Download" : "Update"
    action_enabled: !AppWindowApi.update_busy
    onClicked: {
        if (AppWindowApi.update_needs_download)
            AppWindowApi.open_download_page();
        else
            AppWindowApi.install_update();
    }
}
