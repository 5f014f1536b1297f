// The prompt to add a first folder.
// A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "Add a folder to start digging"
}
