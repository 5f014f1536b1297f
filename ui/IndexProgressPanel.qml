// The index progress details above the dock.
// A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "Index progress"
}
