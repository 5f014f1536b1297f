// The panel shown when only weaker matches were found.
// A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "No match"
}
