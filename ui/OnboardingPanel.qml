// The first-run card.
// A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "First-run card"
}
