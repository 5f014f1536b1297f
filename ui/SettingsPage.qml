// The settings page.
// A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "Settings"
}
