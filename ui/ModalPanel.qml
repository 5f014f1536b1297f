// The start-up notice.
// A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "Notice"
}
