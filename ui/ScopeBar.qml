// The panel shown when nothing was found, with ways to widen the search.
// A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "Nothing found"
}
