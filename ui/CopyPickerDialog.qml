// The duplicate-copy picker.
// A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "Copy picker"
}
