// The clips board: a frameless, transparent window that stays on top and is
// exactly as large as its clips (`board_width` x `board_height`, set by the
// controller, which also places and shows it). One ClipCard per `clips` row,
// later rows drawn over earlier ones. The window's own logic is the board
// opacity: pictures are opaque while the pointer is anywhere over the window
// and no preview runs, else at `away_opacity`; each change of that opacity
// previews it for 900 ms.
import QtQuick
import MarlPdf.Ui

Window {
    id: root

    required property ClipsWindowApi api

    // Opacity of the pictures while the pointer is away; the cards keep it
    // within 0.2 to 1.0.
    property real away_opacity: 1.0
    // While true the board shows away_opacity even under the pointer.
    property bool opacity_preview: false
    readonly property real board_opacity: board_hover.hovered && !root.opacity_preview ? 1.0 : root.away_opacity
    readonly property Repeater cards: card_repeater
    readonly property Timer preview_timer: preview

    // Sets the away opacity and previews it: the 900 ms start again.
    function show_away_opacity(value: real) {
        root.away_opacity = value;
        root.opacity_preview = true;
        preview.restart();
    }

    title: "MarlPdf clips"
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"
    width: (root.api?.board_width ?? 0)
    height: (root.api?.board_height ?? 0)
    minimumWidth: (root.api?.board_width ?? 0)
    maximumWidth: (root.api?.board_width ?? 0)
    minimumHeight: (root.api?.board_height ?? 0)
    maximumHeight: (root.api?.board_height ?? 0)

    Timer {
        id: preview

        interval: 900
        repeat: true
        running: root.opacity_preview
        onTriggered: root.opacity_preview = false
    }
    Item {
        id: board

        objectName: "board"
        width: (root.api?.board_width ?? 0)
        height: (root.api?.board_height ?? 0)

        HoverHandler {
            id: board_hover
        }
        Repeater {
            id: card_repeater

            model: root.api?.clips ?? null

            // The linter cannot follow this file's ids into a delegate.

            // qmllint disable unqualified
            delegate: ClipCard {
                required property var model
                required property int index

                board: root
                row: model
                row_index: index
            }
            // qmllint enable unqualified
        }
    }
}
