// The dock at the bottom of the left column, 70 px high: the mascot at the
// left (while its clock runs), the index status (a phase over a detail line,
// or over the rotating tip), the "Next tip" button (slot_16), the progress
// ring and, while indexing runs, the chevron of the progress details
// (slot_17); the dock's tooltip trigger is slot_15.
//
// Texts are bindings over the window's index state, first match wins: a
// pause (the index cannot be written) hides everything, an
// index upgrade hides a scan, a scan the text stage, the text stage OCR, OCR
// the meaning stage. The dock writes no window state; it reports clicks.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Item {
    id: root

    // A tip is on show (the window's tip face, with no pause text in the
    // tip's place): the tip line, the "Next tip" button and the counts
    // tooltip follow it.
    property bool tip_shown: false
    property int tip_index: 0
    property bool tip_changing: false
    property bool index_activity: false
    property bool ocr_running: false
    property bool ocr_paused: false
    property bool ocr_stopped: false
    property real index_progress: 0
    property bool progress_expanded: false
    property string dock_tooltip_text
    // The mascot: shown while its clock runs, at sheet cell (frame, row).
    property bool mascot_visible: false
    property int mascot_frame: 0
    property int mascot_row: 0
    property real mascot_sprite_x: 0
    property bool mascot_touchable: true

    readonly property string current_tip_key: root.tip_row_value("key")
    readonly property string current_tip_text: root.tip_row_value("text")
    readonly property string phase_text: {
        const api = AppWindowApi;
        if (api.indexing_paused_text !== "")
            return "Indexing paused";
        if (api.indexer_busy)
            return "Upgrading the index";
        if (api.scanning)
            return "Digging for PDFs";
        if (api.reading_text)
            return "Reading text";
        if (root.ocr_stopped)
            return "OCR could not start";
        if (root.ocr_running)
            return "Reading scanned pages";
        if (api.semantic_enabled && api.model_downloading)
            return "Downloading language model";
        if (api.semantic_enabled && api.embedding_running)
            return "Reading for meaning";
        if (api.figure_pages_left > 0 && api.ocr_enabled)
            return "Finding figures";
        if (root.ocr_paused)
            return "OCR paused";
        return api.indexed_file_count + (api.indexed_file_count === 1 ? " PDF indexed" : " PDFs indexed");
    }
    readonly property string detail_text: {
        const api = AppWindowApi;
        if (api.indexing_paused_text !== "")
            return api.indexing_paused_text;
        if (root.tip_shown)
            return root.current_tip_text;
        if (api.indexer_busy)
            return "One-time update, search keeps working";
        if (api.scanning)
            return api.scan_folders_searched + " folders searched, " + api.scan_pdfs_found + " PDFs found";
        if (api.reading_text)
            return api.read_text_done + " of " + api.read_text_total + " PDFs";
        // Why: the files it misses, and what brings them back.
        if (root.ocr_stopped)
            return api.ocr_unavailable_text;
        if (root.ocr_running)
            return api.ocr_done_pages + " of " + api.ocr_pages_total + " pages";
        if (api.semantic_enabled && api.model_downloading)
            return api.model_status_text;
        if (api.semantic_enabled && api.embedding_running)
            return api.embedding_done + " of " + api.embedding_total + " pages";
        if (api.figure_pages_left > 0 && api.ocr_enabled)
            return api.figure_pages_left + (api.figure_pages_left === 1 ? " page left" : " pages left");
        if (!root.ocr_paused)
            return api.text_file_count + " with text, " + api.scanned_file_count + " scanned";
        return api.ocr_pages_waiting + " scanned pages waiting";
    }
    // The pointer rests where tips pause: the tip line, or anywhere on the
    // dock (over its buttons and the mole too) while its status area takes
    // clicks.
    readonly property bool pointer_resting: tip_area.containsMouse || (status_area.enabled && dock_hover.hovered)
    readonly property Text phase_label: phase_label
    readonly property Text detail_label: detail_label
    readonly property MouseArea status_area: status_area
    readonly property MouseArea tip_area: tip_area
    readonly property IndexActivityRing progress_track: progress_track
    readonly property DockMascot mascot: mascot
    readonly property real left_padding: padding.value

    signal status_clicked
    signal tip_clicked(string key)
    signal next_tip_requested
    signal mascot_clicked
    signal mascot_entered

    // A click or the accessible press on the tip line: the shown tip's
    // action, unless it has none or the pause text hides it.
    function run_shown_tip() {
        if (root.tip_shown && root.current_tip_key !== "none")
            root.tip_clicked(root.current_tip_key);
    }

    // A value of the shown tip; bindings that call this follow rows changed
    // in place too.
    function tip_row_value(role: string): string {
        if (d.tips_revision < 0)
            return "";
        const tips = AppWindowApi.tips;
        const value = root.tip_index >= 0 && root.tip_index < tips.count ? tips.value(root.tip_index, role) : undefined;
        return value === undefined ? "" : String(value);
    }

    implicitHeight: 70

    QtObject {
        id: d

        property int tips_revision: 0
    }
    Connections {
        function onDataChanged() {
            d.tips_revision += 1;
        }

        target: AppWindowApi.tips
    }
    QtObject {
        id: padding

        property real value: AppWindowApi.show_mascot ? 94 : 16

        Behavior on value {
            NumberAnimation {
                duration: 300
            }
        }
    }

    // The pointer anywhere over the dock, whatever lies under it: the
    // status area beneath the dock's texts, buttons and mole cannot say.
    HoverHandler {
        id: dock_hover
    }
    Rectangle {
        width: root.width
        height: 1
        color: Theme.divider
    }
    MouseArea {
        id: status_area

        // While indexing runs, a screen reader opens and closes the progress
        // details here as the pointer does: a button named by the phase that
        // says whether they show. Idle, there is nothing to open.
        readonly property bool accessible_expanded: root.progress_expanded

        anchors.fill: parent
        enabled: root.index_activity
        hoverEnabled: true
        cursorShape: root.index_activity ? Qt.PointingHandCursor : Qt.ArrowCursor
        Accessible.role: Accessible.Button
        Accessible.name: root.phase_text
        Accessible.ignored: !root.index_activity
        Accessible.onPressAction: root.status_clicked()
        onClicked: root.status_clicked()
    }
    // The slots' components read this item's state by id, which qmllint
    // cannot follow into a Component (Qt 6.4's Loader refuses bound ones).
    // qmllint disable unqualified
    Loader {
        objectName: "slot_15"
        anchors.fill: parent
        active: root.tip_shown
        sourceComponent: ControlTooltipTrigger {
            text: root.dock_tooltip_text
        }
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: padding.value
        anchors.rightMargin: 12
        spacing: 12

        ColumnLayout {
            id: status_column

            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 6
            spacing: 2

            Item {
                Layout.fillHeight: true
            }
            Text {
                id: phase_label

                Layout.fillWidth: true
                text: root.phase_text
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                elide: Text.ElideRight
                font.pointSize: 13.5 * 0.75
                font.weight: Font.DemiBold
                color: Theme.text
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: root.tip_shown ? 30 : 16
                opacity: root.tip_shown && root.tip_changing ? 0 : 1

                Behavior on opacity {
                    NumberAnimation {
                        duration: 180
                    }
                }

                Text {
                    id: detail_label

                    anchors.fill: parent
                    text: root.detail_text
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    verticalAlignment: Text.AlignTop
                    elide: Text.ElideRight
                    wrapMode: root.tip_shown ? Text.WordWrap : Text.NoWrap
                    maximumLineCount: root.tip_shown ? 2 : 1
                    // Two lines of a tip fit in its 30 px: at the font's
                    // own spacing the second line would not, and a text
                    // with a height drops the lines that do not fit.
                    lineHeightMode: root.tip_shown ? Text.FixedHeight : Text.ProportionalHeight
                    lineHeight: root.tip_shown ? 15 : 1
                    font.pixelSize: 12
                    color: root.tip_shown && tip_area.containsMouse && root.current_tip_key !== "none" ? Theme.accent : Theme.muted
                }
                MouseArea {
                    id: tip_area

                    anchors.fill: parent
                    enabled: root.tip_shown
                    hoverEnabled: true
                    cursorShape: root.tip_shown && root.current_tip_key !== "none" ? Qt.PointingHandCursor : Qt.ArrowCursor
                    // Without a tip on show the line is the status detail
                    // above, no button: nothing names the hidden tip.
                    Accessible.ignored: !root.tip_shown
                    // A tip without an action is read, not pressed.
                    readonly property bool accessible_enabled: root.current_tip_key !== "none"

                    Accessible.role: Accessible.Button
                    Accessible.name: root.tip_shown ? root.current_tip_text : ""
                    Accessible.onPressAction: root.run_shown_tip()
                    onClicked: root.run_shown_tip()
                }
            }
            Item {
                Layout.fillHeight: true
            }
        }
        Loader {
            objectName: "slot_16"
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            visible: active
            active: root.tip_shown
            sourceComponent: NextTipButton {
                onClicked: root.next_tip_requested()
            }
        }
        IndexActivityRing {
            id: progress_track

            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            progress: root.index_progress
            at_rest: !root.index_activity
            paused: root.ocr_paused || root.ocr_stopped
        }
        Loader {
            objectName: "slot_17"
            visible: active
            active: root.index_activity
            sourceComponent: IndexPanelChevron {
                expanded: root.progress_expanded
            }
        }
    }
    // qmllint enable unqualified
    DockMascot {
        id: mascot

        x: 4
        y: 16
        visible: root.mascot_visible
        frame: root.mascot_frame
        row: root.mascot_row
        sprite_x: root.mascot_sprite_x
        touchable: root.mascot_touchable
        onClicked: root.mascot_clicked()
        onHoveredChanged: {
            if (hovered)
                root.mascot_entered();
        }
    }
}
