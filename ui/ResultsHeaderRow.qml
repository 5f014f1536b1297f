// The row above the result cards with the summary and timing of the last
// search, exactly 34 px high. A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "Results summary"
    implicitHeight: 34
}
