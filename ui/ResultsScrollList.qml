// The scrolling list of result cards.
// A placeholder until it is built.
import QtQuick

PanelPlaceholder {
    label: "Result cards"
}
