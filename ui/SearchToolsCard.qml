// The search tools card (examples of the query language and recent searches).
// A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "Search tools"
    implicitHeight: 200
}
