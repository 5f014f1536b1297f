// The "Search by meaning" card: the switch row and, while search by meaning
// is on, a divider and the model's status. The switch writes
// semantic_enabled first (so the status row comes and goes at once), then
// asks the controller.
import QtQuick
import MarlPdf.Ui

SettingsSectionCard {
    id: root

    SettingRow {
        width: root.width
        title: "Search by meaning"
        hint: "Find pages by what they are about, not only the words on them. Runs on this device. Picks an English or multilingual model from your PDFs' languages."

        SettingsSwitch {
            objectName: "meaning_switch"
            checked: AppWindowApi.semantic_enabled
            accessible_name: "Search by meaning"
            onToggled: on => {
                AppWindowApi.semantic_enabled = on;
                AppWindowApi.toggle_search_by_meaning(on);
            }
        }
    }

    Loader {
        objectName: "model_status_loader"
        active: AppWindowApi.semantic_enabled
        width: root.width
        sourceComponent: Column {
            Divider {
                width: parent.width
            }
            ModelDownloadStatus {
                objectName: "model_status"
                width: parent.width
            }
        }
    }
}
