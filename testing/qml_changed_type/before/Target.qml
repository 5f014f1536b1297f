// The type as a test file first met it.
import QtQuick

Rectangle {
    property int kind: 0
    property real size: 18
}
