// Stands in a conditional slot of the main window until the component that
// belongs there exists. Overlays set `entered` once they are built.
import QtQuick

FocusScope {
    id: root

    property bool entered: false
}
