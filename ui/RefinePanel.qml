// The refine panel under the search box (filters and sort order).
// A placeholder until the panel is built.
import QtQuick

PanelPlaceholder {
    label: "Refine panel"
    implicitHeight: 120
}
