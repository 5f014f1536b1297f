// The same type after a change that moved its properties: a new base type
// and new properties ahead of the old ones, as when an icon became a painted
// item.
import QtQuick

Item {
    property color ink: "black"
    property real line_width: 1
    property string outline_data: ""
    property int kind: 0
    property real size: 18
}
