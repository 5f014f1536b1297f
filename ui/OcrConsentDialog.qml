// The OCR consent dialog.
// A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "OCR consent"
}
