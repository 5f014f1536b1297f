// The search area under the header: the search box, the options row (the
// "File names", "Match case" and "Exact" pills, the refine button with its
// tooltip slot_8), the query chip row (slot_9) and the refine panel
// (slot_10), in a column 16 px in from each side. The area is never taller
// than `max_height`: a refine panel that would pass it scrolls inside what
// is left, so the rows under the area keep their place in the window.
import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import MarlPdf.Ui

Item {
    id: root

    property string field_text
    property bool refine_open: false
    property bool refine_active: false
    // A refine filter or a sort order other than the default is set.
    property bool filters_active: false
    // The most height the window leaves the area.
    property real max_height: Infinity

    readonly property SearchBox search_box: search_box
    readonly property OptionPill file_names_pill: file_names_pill
    readonly property OptionPill match_case_pill: match_case_pill
    readonly property OptionPill exact_pill: exact_pill
    readonly property IconButton refine_button: refine_button
    // The view the refine panel scrolls in.
    readonly property Flickable refine_view: refine_view
    // The rows above the refine panel: the 2 px top, the box, the options and
    // the chips while they show.
    readonly property real rows_height: 2 + search_box.Layout.preferredHeight + 48 + (chip_slot.visible ? chip_slot.Layout.preferredHeight : 0)

    // A pill asks for its option's new state: 0 file names, 1 match case,
    // 2 exact words.
    signal option_requested(int option, bool on)
    signal refine_clicked
    // The refine panel's "Clear filters".
    signal clear_filters
    // The search box's requests (see SearchBox).
    signal submitted
    signal clear_requested
    signal focus_search_requested
    signal field_text_changed(string text)

    implicitHeight: column.implicitHeight + 2
    implicitWidth: column.implicitWidth + 32

    ColumnLayout {
        id: column

        x: 16
        y: 2
        width: root.width - 32
        spacing: 0

        SearchBox {
            id: search_box

            Layout.fillWidth: true
            Layout.preferredHeight: 52
            field_text: root.field_text
            row_width: root.width - 32
            onSubmitted: root.submitted()
            onClear_requested: root.clear_requested()
            onFocus_search_requested: root.focus_search_requested()
            onText_changed: text => root.field_text_changed(text)
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            implicitWidth: options_row.implicitWidth

            RowLayout {
                id: options_row

                y: 9
                width: parent.width
                height: 30
                spacing: 6

                OptionPill {
                    id: file_names_pill

                    label: "File names"
                    checked: AppWindowApi.match_file_names
                    onToggle_requested: on => root.option_requested(0, on)
                }
                OptionPill {
                    id: match_case_pill

                    label: "Match case"
                    checked: AppWindowApi.case_sensitive
                    onToggle_requested: on => root.option_requested(1, on)
                }
                OptionPill {
                    id: exact_pill

                    label: "Exact"
                    checked: AppWindowApi.exact_words
                    onToggle_requested: on => root.option_requested(2, on)
                }
                Item {
                    Layout.fillWidth: true
                }
                IconButton {
                    id: refine_button

                    implicitWidth: 30
                    implicitHeight: 30
                    radius: 8.4
                    icon_kind: Icon.Filter
                    icon_size: 16
                    icon_accent: root.refine_active
                    accessible_name: "Refine and filter"
                    accessible_checkable: true
                    accessible_checked: root.refine_active
                    onClicked: root.refine_clicked()

                    Loader {
                        objectName: "slot_8"
                        anchors.fill: parent
                        active: true
                        sourceComponent: ControlTooltipTrigger {
                            text: "Refine and filter"
                        }
                    }
                }
            }
        }
        Loader {
            id: chip_slot

            objectName: "slot_9"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            visible: active
            active: AppWindowApi.query_chips.count > 0
            // Loaded by file, as the refine panel below: neither shows in
            // the window's first frame, so their components are read when
            // first needed.
            source: "QueryChipRow.qml"
        }
        Flickable {
            id: refine_view

            objectName: "refine_view"
            readonly property real room: root.max_height - root.rows_height
            readonly property bool scrolls: contentHeight > height

            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(0, Math.min(contentHeight, room))
            visible: refine_slot.active
            contentWidth: width
            contentHeight: refine_slot.active ? refine_slot.implicitHeight : 0
            clip: scrolls
            interactive: scrolls
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            QQC.ScrollBar.vertical: QQC.ScrollBar {
                objectName: "refine_bar"
                policy: refine_view.scrolls ? QQC.ScrollBar.AlwaysOn : QQC.ScrollBar.AlwaysOff
            }

            Loader {
                id: refine_slot

                objectName: "slot_10"
                width: refine_view.width
                active: root.refine_open
                Component.onCompleted: refine_slot.setSource("../refine/RefinePanel.qml", {
                    "filters_active": Qt.binding(() => root.filters_active)
                })

                Connections {
                    function onClear_filters() {
                        root.clear_filters();
                    }

                    target: refine_slot.item
                }
            }
        }
    }
}
