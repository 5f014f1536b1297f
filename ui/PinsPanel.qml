// The strip of pinned pages across the top of the viewer column, 36 px
// high. A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "Pinned pages"
    implicitHeight: 36
}
