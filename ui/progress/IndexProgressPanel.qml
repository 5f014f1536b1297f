// The index progress panel: a sheet above the dock while the index is built,
// with "Index at work", the overall percentage, the OCR button, a rail whose
// marker names the running stage, and one StageRow per stage ("Find PDFs",
// "Read text", "Read scanned pages" and, with search by meaning on, "Read
// for meaning"). It fills its host (the results column, full window
// height) and places the card itself, its bottom edge 70 px above the
// host's; it keeps no state. The index counts come from AppWindowApi, the
// window's derived stage values through the properties below (the window
// binds them; the panel never recomputes them).
import QtQuick
import MarlPdf.Ui
import "indexStageTexts.js" as StageTexts

Item {
    id: root

    // Shown (opaque, in place) or hidden (transparent, 16 px lower).
    property bool expanded: false
    property bool scan_or_indexer_busy: false
    property bool ocr_running: false
    property bool ocr_paused: false
    // OCR is on and pages wait, but its engine cannot start: nothing moves.
    property bool ocr_stopped: false
    property bool ocr_work_pending: false
    property real index_progress: 0
    property real read_text_progress: 0
    property real ocr_progress: 0
    property real embedding_progress: 0

    readonly property alias card: card
    readonly property alias rail: rail
    readonly property alias marker: marker

    QtObject {
        id: d

        readonly property real bottom_gap: 70
        readonly property real drop: 16
        readonly property bool show_percentage: !AppWindowApi.scanning && !AppWindowApi.indexer_busy && !root.ocr_paused && !root.ocr_stopped && !indexing_paused
        // Why nothing moves: the index cannot be written, or OCR cannot start.
        readonly property string notice_text: AppWindowApi.indexing_paused_text !== "" ? AppWindowApi.indexing_paused_text : root.ocr_stopped ? AppWindowApi.ocr_unavailable_text : ""
        // The index cannot be written: the stages with work left wait.
        readonly property bool indexing_paused: AppWindowApi.indexing_paused_text !== ""
        readonly property bool text_waits: indexing_paused && StageTexts.text_unread(AppWindowApi.reading_text, AppWindowApi.read_text_done, AppWindowApi.read_text_total)
        readonly property bool standing_still: root.ocr_paused || root.ocr_stopped || indexing_paused
        readonly property real header_height: root.ocr_work_pending ? 30 : Math.max(title.implicitHeight, percentage.implicitHeight)
        // The pause line under the header, with its spacing; 0 while indexing runs.
        readonly property real pause_height: pause_notice.visible ? pause_notice.implicitHeight + 8 : 0
        readonly property real card_height: 14 + header_height + 8 + pause_height + stages.implicitHeight + 10
        readonly property real marker_fraction: StageTexts.marker_fraction(root.scan_or_indexer_busy, AppWindowApi.reading_text || text_waits)
        // Values the panel is created with are taken at once; only later
        // changes animate.
        property bool animate: false
    }

    // Once the first values are in place (one pass of the event loop).
    Timer {
        interval: 0
        running: true
        onTriggered: d.animate = true
    }

    Rectangle {
        id: card

        objectName: "card"
        y: root.height - d.bottom_gap - height + (root.expanded ? 0 : d.drop)
        width: root.width
        height: d.card_height
        color: Theme.background
        opacity: root.expanded ? 1 : 0
        visible: opacity > 0.01

        Behavior on y  {
            enabled: d.animate

            NumberAnimation {
                duration: 340
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1]
            }
        }
        Behavior on opacity  {
            enabled: d.animate

            NumberAnimation {
                duration: 240
            }
        }

        SoftShadow {
            anchors.fill: parent
            z: -1
            offset_y: -10
            blur: 30
            color: Theme.dark ? "#80000000" : "#1f0e1e1d"
        }
        // Presses on the panel stop here: nothing under it reacts.
        MouseArea {
            objectName: "blocker"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.divider
        }

        // The header's parts are placed by bindings, right to left: the OCR
        // button, the percentage 12 px before it, and the title taking what
        // is left. (A layout would place them in the frame's polish, where a
        // moved part asks for one more frame after every percentage change.)
        Item {
            id: header

            x: 18
            y: 14
            width: card.width - 36
            height: d.header_height

            readonly property real spacing: 12

            Text {
                id: title

                objectName: "title"
                width: Math.max((percentage.active ? percentage.x : ocr_button.active ? ocr_button.x : header.width + header.spacing) - header.spacing, 0)
                height: header.height
                text: "Index at work"
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                clip: true
                font.family: Theme.family_semi_expanded
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // The linter cannot follow this file's ids into a Component.
            // qmllint disable unqualified
            Loader {
                id: percentage

                objectName: "percentage"
                // The loader takes its width from the text, which sizes itself:
                // a loader width bound to the text's would resize the text and
                // so evaluate itself again.
                x: (ocr_button.active ? ocr_button.x - header.spacing : header.width) - width
                height: header.height
                active: d.show_percentage
                visible: active
                sourceComponent: Text {
                    width: Math.ceil(implicitWidth)
                    text: StageTexts.percent_text(root.index_progress)
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    font.family: Theme.family_expanded
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: Theme.amber
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Loader {
                id: ocr_button

                objectName: "ocr_button"
                x: header.width - width
                y: (header.height - height) / 2
                width: item ? Math.ceil((item as Item).implicitWidth) : 0
                height: 30
                // Nothing to pause while OCR cannot start.
                active: root.ocr_work_pending && !root.ocr_stopped
                visible: active
                sourceComponent: ActionButton {
                    height: 30
                    text: AppWindowApi.ocr_enabled ? "Pause OCR" : "Turn on OCR"
                    kind: AppWindowApi.ocr_enabled ? ActionButton.Neutral : ActionButton.Accent
                    onClicked: AppWindowApi.request_ocr_toggle(!AppWindowApi.ocr_enabled)
                }
            }
            // qmllint enable unqualified
        }

        // While the index cannot be written or OCR cannot start: why
        // nothing moves.
        Text {
            id: pause_notice

            objectName: "pause_notice"
            x: 18
            y: header.y + header.height + 8
            width: card.width - 36
            visible: d.notice_text !== ""
            text: d.notice_text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.amber
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item {
            id: body

            x: 18
            y: header.y + header.height + 8 + d.pause_height
            width: card.width - 36
            height: stages.implicitHeight

            // The rail: three segments in a rounded frame and the marker.
            Item {
                id: rail

                objectName: "rail"
                width: 26
                height: body.height

                readonly property real third: height / 3

                // The top and bottom segments carry the frame's corners and
                // reach under the middle one.
                Rectangle {
                    width: 26
                    height: rail.third + 8
                    radius: 8
                    color: Theme.dark ? "#324e4d" : "#bdd7d3"
                }
                Rectangle {
                    y: 2 * rail.third - 8
                    width: 26
                    height: rail.third + 8
                    radius: 8
                    color: Theme.tooltip_ink
                }
                Rectangle {
                    y: rail.third
                    width: 26
                    height: rail.third
                    color: Theme.dark ? "#3b4235" : "#e2e0cc"
                }
                Item {
                    id: marker

                    objectName: "marker"
                    x: 7
                    y: d.marker_fraction * rail.height - 6
                    width: 12
                    height: 12

                    readonly property color fill: dot.color
                    readonly property bool glowing: glow.visible

                    Behavior on y  {
                        enabled: d.animate

                        NumberAnimation {
                            duration: 600
                            easing.type: Easing.Bezier
                            easing.bezierCurve: [0.45, 0.05, 0.2, 1, 1, 1]
                        }
                    }

                    SoftShadow {
                        id: glow

                        anchors.fill: parent
                        visible: !d.standing_still
                        radius: 6
                        blur: 12
                        layers: 6
                        color: "#99f4c152"
                    }
                    Rectangle {
                        id: dot

                        anchors.fill: parent
                        radius: 6
                        color: d.standing_still ? Theme.muted : Theme.amber
                    }
                }
            }

            Column {
                id: stages

                x: rail.width + 14
                width: body.width - x

                StageRow {
                    objectName: "find_row"
                    width: stages.width
                    title: "Find PDFs"
                    detail: StageTexts.find_detail(AppWindowApi.scan_folders_searched)
                    state_text: StageTexts.find_state(AppWindowApi.scan_pdfs_found, AppWindowApi.indexed_file_count)
                    done: !root.scan_or_indexer_busy
                    indeterminate: AppWindowApi.scanning
                    waiting: AppWindowApi.indexer_busy
                }
                StageRow {
                    objectName: "read_row"
                    width: stages.width
                    title: "Read text"
                    detail: StageTexts.read_detail(root.scan_or_indexer_busy, AppWindowApi.reading_text, AppWindowApi.index_current_file, AppWindowApi.scanned_file_count, d.indexing_paused, AppWindowApi.read_text_done, AppWindowApi.read_text_total)
                    state_text: StageTexts.read_state(root.scan_or_indexer_busy, AppWindowApi.reading_text, AppWindowApi.read_text_done, AppWindowApi.read_text_total, AppWindowApi.text_file_count, d.indexing_paused)
                    progress: root.read_text_progress
                    done: !root.scan_or_indexer_busy && !AppWindowApi.reading_text && !d.text_waits
                    waiting: root.scan_or_indexer_busy
                }
                StageRow {
                    objectName: "ocr_row"
                    width: stages.width
                    title: "Read scanned pages"
                    detail: StageTexts.ocr_detail(root.ocr_running, root.ocr_paused, AppWindowApi.index_current_file, AppWindowApi.index_detail_count, AppWindowApi.ocr_pages_waiting, root.ocr_stopped, d.indexing_paused)
                    state_text: StageTexts.ocr_state(root.ocr_running, root.ocr_paused, AppWindowApi.ocr_done_pages, AppWindowApi.ocr_pages_total, AppWindowApi.scanned_file_count, AppWindowApi.reading_text, root.ocr_stopped, d.indexing_paused)
                    progress: root.ocr_running || root.ocr_paused ? root.ocr_progress : 0
                    waiting: root.scan_or_indexer_busy || AppWindowApi.reading_text
                }
                // qmllint disable unqualified
                Loader {
                    id: meaning_row

                    objectName: "meaning_row"
                    width: stages.width
                    active: AppWindowApi.semantic_enabled
                    sourceComponent: StageRow {
                        title: "Read for meaning"
                        detail: StageTexts.meaning_detail(AppWindowApi.model_downloading, AppWindowApi.model_status_text, AppWindowApi.embedding_running, d.indexing_paused)
                        state_text: StageTexts.meaning_state(AppWindowApi.model_downloading, AppWindowApi.embedding_running, AppWindowApi.embedding_done, AppWindowApi.embedding_total, d.indexing_paused)
                        progress: AppWindowApi.model_downloading ? AppWindowApi.model_download_progress : root.embedding_progress
                        done: !AppWindowApi.model_downloading && !AppWindowApi.embedding_running && AppWindowApi.embedding_total > 0
                        waiting: root.scan_or_indexer_busy || AppWindowApi.reading_text || root.ocr_running
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
