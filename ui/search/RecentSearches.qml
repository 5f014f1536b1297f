// "Recent" and one 32 px row per remembered search (newest first) in the
// search tools card. The first two rows always show; the others only while
// the window is at least 780 px high. A row's click or accessible press
// runs its search again at once (run_search_for_text); rows take no
// keyboard focus.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

ColumnLayout {
    id: root

    // The height of the window the list is shown in.
    property real window_height: Window.height

    readonly property Text heading: heading
    readonly property Repeater rows: rows

    spacing: 2

    Item {
        Layout.preferredHeight: 14 - root.spacing
    }
    Text {
        id: heading

        Layout.fillWidth: true
        text: "Recent"
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Repeater {
        id: rows

        model: AppWindowApi.recent_searches

        // qmllint disable unqualified
        RecentSearchRow {
            required property int index

            Layout.fillWidth: true
            Layout.preferredHeight: shown ? 32 : 0
            shown: index < 2 || root.window_height >= 780
            onClicked: AppWindowApi.run_search_for_text(text)
        }
    }
}
