// One skipped folder of the settings page: an IndexedFolderRow whose ×
// stops skipping it.
import QtQuick

IndexedFolderRow {
    tooltip: "Stop skipping this folder"
}
