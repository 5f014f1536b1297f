// The strip above the result cards: what the last search found on the left
// (elided with "…" when the column is narrow) and how long it took on the
// right (never cut), over a 1 px rule along its bottom edge. Always 34 px
// high whatever its texts measure; it takes no input and fires nothing.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Item {
    id: root

    readonly property Text summary: summary
    readonly property Text timing: timing

    implicitHeight: 34
    implicitWidth: Math.min(summary.implicitWidth, ellipsis.advanceWidth) + timing.implicitWidth + 46

    TextMetrics {
        id: ellipsis

        font: summary.font
        text: "\u2026"
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        spacing: 10

        Text {
            id: summary

            objectName: "summary"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: Math.min(implicitWidth, ellipsis.advanceWidth)
            text: AppWindowApi.result_summary
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            elide: Text.ElideRight
            font.family: Theme.family_semi_expanded
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: timing

            objectName: "timing"
            Layout.fillHeight: true
            Layout.minimumWidth: implicitWidth
            Layout.preferredWidth: implicitWidth
            text: AppWindowApi.result_timing
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            font.family: Theme.family
            font.pixelSize: 12
            color: Theme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    // Drawn after the texts, over their last pixel row.
    Rectangle {
        objectName: "rule"
        y: 33
        width: root.width
        height: 1
        color: Theme.divider
    }
}
