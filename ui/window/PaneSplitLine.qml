// The 1 px line between the left column and the viewer column, the window's
// full height.
import QtQuick
import MarlPdf.Ui

Rectangle {
    width: 1
    color: Theme.divider
}
