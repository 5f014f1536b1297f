// The refine panel's last row while a filter is set: a 34 px quiet button
// "Clear filters". The host runs the window's clear_filters on `clicked`.
import QtQuick
import MarlPdf.Ui

ActionButton {
    text: "Clear filters"
    kind: ActionButton.Neutral
}
