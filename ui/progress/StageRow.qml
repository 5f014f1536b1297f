// One stage line of the index progress panel: the stage's name with a short
// state on the right, a one-line detail under it and the stage's 4 px bar
// (StageTrack: the fill, or the sliding segment while `indeterminate`, whose
// 1200 ms timer runs only then). `waiting` dims the name and the state.
// It only draws its inputs: no input, no callbacks. Its natural height is
// the header and detail lines plus 18.
import QtQuick
import MarlPdf.Ui

Item {
    id: root

    property string title
    property string state_text
    property string detail
    property real progress: 0
    property bool done: false
    property bool indeterminate: false
    property bool waiting: false

    readonly property alias title_label: title_label
    readonly property alias state_label: state_label
    readonly property alias detail_label: detail_label
    readonly property alias track: track

    implicitWidth: Math.max(title_label.implicitWidth + d.gap + state_label.implicitWidth, detail_label.implicitWidth)
    implicitHeight: d.header_height + detail_label.implicitHeight + 18

    QtObject {
        id: d

        readonly property real gap: 10
        readonly property real header_height: Math.max(title_label.implicitHeight, state_label.implicitHeight)
        readonly property color dimmed: Theme.muted
    }

    Text {
        id: title_label

        objectName: "title"
        y: 2
        width: Math.max(root.width - d.gap - state_label.width, 0)
        height: d.header_height
        clip: true
        text: root.title
        textFormat: Text.PlainText
        font.family: Theme.family
        font.pointSize: 13.5 * 0.75
        font.weight: root.waiting ? Font.Medium : Font.DemiBold
        color: root.waiting ? d.dimmed : Theme.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        id: state_label

        objectName: "state_text"
        x: root.width - width
        y: 2
        width: implicitWidth
        height: d.header_height
        text: root.state_text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignRight
        font.family: Theme.family
        font.pointSize: 12.5 * 0.75
        color: root.waiting ? d.dimmed : Theme.icon
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        id: detail_label

        objectName: "detail"
        y: 2 + d.header_height + 2
        width: root.width
        text: root.detail
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: Theme.family
        font.pixelSize: 12
        color: Theme.muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    StageTrack {
        id: track

        objectName: "track"
        y: detail_label.y + detail_label.implicitHeight + 2
        width: root.width
        height: 4
        indeterminate: root.indeterminate
        progress: root.progress
        done: root.done
    }
}
