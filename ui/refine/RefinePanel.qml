// The refine panel under the search options: where to look, two word tools,
// a value range with its unit, the sort order and the file filters, and
// "Clear filters" while one is set. It keeps nothing of its own: every
// control shows a property of AppWindowApi and fires the window's callbacks,
// so the panel can be dropped and made again without losing a choice or a
// typed text. A filter control writes its property before it fires
// apply_refine_filters, so the handler reads the new value.
// The host gives the panel its width (the results column less 16 px on each
// side) and reads `implicitHeight`: the frame's height and 8 px of gap below
// it. Every row has a fixed height, so the frame is never shorter than its
// column, however little height the host gives.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Item {
    id: root

    // A refine filter or a sort order other than the default is set: the
    // "Clear filters" row shows.
    property bool filters_active: false

    readonly property Item frame: frame
    readonly property ColumnLayout column: column
    readonly property SegmentedControl look_in: look_in_row.control
    readonly property ActionButton phrase_button: phrase_button
    readonly property ActionButton exclude_button: exclude_button
    readonly property TextField min_field: min_field
    readonly property TextField max_field: max_field
    readonly property TextField unit_field: unit_field
    readonly property AddValueFilterButton add_value_button: add_value_button
    readonly property Text help_line: help_line
    readonly property TextField author_field: author_field
    // The "Clear filters" button while it exists, else null.
    readonly property ClearFiltersButton clear_button: clear_slot.item as ClearFiltersButton

    // The host clears the refine filters (the window's clear_filters).
    signal clear_filters

    implicitWidth: column.implicitWidth + 24
    implicitHeight: d.frame_height + 8

    QtObject {
        id: d

        readonly property real frame_height: column.implicitHeight + 24
        readonly property string standard_help: "Like 3.3 to 5 V. Max only = at most, min only = at least."
    }

    // "Look in": only the controller moves the highlight, through scope_kind.
    function look_in_chosen(index: int) {
        if (index === 0)
            AppWindowApi.clear_scope();
        else if (index === 1)
            AppWindowApi.search_in_open_pdf();
        else
            AppWindowApi.search_in_folder();
    }

    // Any edit of a value field takes away the message of a refused entry.
    function clear_value_filter_error() {
        AppWindowApi.value_filter_error = "";
    }

    function submit_value_filter() {
        AppWindowApi.edit_value_filter(AppWindowApi.value_min_text, AppWindowApi.value_max_text, AppWindowApi.value_unit_text);
    }

    Rectangle {
        id: frame

        objectName: "frame"
        width: root.width
        height: d.frame_height
        radius: 13
        // The card fill: the same pair as a control under the pointer.
        color: Theme.hover
        border.width: 1
        border.color: Theme.divider
    }

    ColumnLayout {
        id: column

        x: 12
        y: 12
        width: root.width - 24
        spacing: 8

        RefineChoiceRow {
            id: look_in_row

            objectName: "look_in_row"
            Layout.fillWidth: true
            label: "Look in"
            items: ["All", "This PDF", "Folder\u2026"]
            item_width: 74
            current: AppWindowApi.scope_kind
            onSelected: index => root.look_in_chosen(index)
        }
        RowLayout {
            objectName: "words_row"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            spacing: 10

            RefineRowLabel {
                text: "Words"
            }
            ActionButton {
                id: phrase_button

                objectName: "phrase_button"
                Layout.alignment: Qt.AlignTop
                implicitHeight: 30
                kind: ActionButton.Neutral
                text: "Exact phrase"
                onClicked: AppWindowApi.apply_example_chip("phrase")
            }
            ActionButton {
                id: exclude_button

                objectName: "exclude_button"
                Layout.alignment: Qt.AlignTop
                implicitHeight: 30
                kind: ActionButton.Neutral
                text: "Leave out a word"
                onClicked: AppWindowApi.apply_example_chip("exclude")
            }
            Item {
                Layout.fillWidth: true
            }
        }
        RowLayout {
            objectName: "values_row"
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            spacing: 10

            RefineRowLabel {
                text: "Values"
            }
            RowLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 6

                TextField {
                    id: min_field

                    objectName: "min_field"
                    Layout.preferredWidth: 52
                    placeholder: "min"
                    accessible_label: "Minimum value"
                    text: AppWindowApi.value_min_text
                    onEdited: text => {
                        AppWindowApi.value_min_text = text;
                        root.clear_value_filter_error();
                    }
                }
                Text {
                    text: "to"
                    textFormat: Text.PlainText
                    font.family: Theme.family
                    font.pixelSize: 13
                    color: Theme.muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                TextField {
                    id: max_field

                    objectName: "max_field"
                    Layout.preferredWidth: 52
                    placeholder: "max"
                    accessible_label: "Maximum value"
                    text: AppWindowApi.value_max_text
                    onEdited: text => {
                        AppWindowApi.value_max_text = text;
                        root.clear_value_filter_error();
                    }
                }
                TextField {
                    id: unit_field

                    objectName: "unit_field"
                    Layout.preferredWidth: 48
                    placeholder: "unit"
                    accessible_label: "Unit"
                    text: AppWindowApi.value_unit_text
                    onEdited: text => {
                        AppWindowApi.value_unit_text = text;
                        root.clear_value_filter_error();
                    }
                }
                AddValueFilterButton {
                    id: add_value_button

                    objectName: "add_value_button"
                    onClicked: root.submit_value_filter()
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }
        // The help line under the fields: the message of a refused entry in
        // the notice colour, else the standard help.
        Item {
            objectName: "help_row"
            Layout.fillWidth: true
            Layout.preferredHeight: 18
            Layout.minimumHeight: 18
            Layout.maximumHeight: 18

            Text {
                id: help_line

                objectName: "help_line"
                x: 84
                width: parent.width - 84
                height: 18
                verticalAlignment: Text.AlignVCenter
                text: AppWindowApi.value_filter_error !== "" ? AppWindowApi.value_filter_error : d.standard_help
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Theme.family
                font.pixelSize: 12
                color: AppWindowApi.value_filter_error !== "" ? Theme.red : Theme.muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Divider {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
        }
        // Sort and the file filters, each an index property of AppWindowApi.
        Repeater {
            model: [{
                    "name": "sort",
                    "label": "Sort",
                    "prop": "sort_order",
                    "width": 96,
                    "items": ["Best match", "Newest first"]
                }, {
                    "name": "modified",
                    "label": "Modified",
                    "prop": "modified_filter",
                    "width": 56,
                    "items": ["Any", "Today", "Week", "Month", "Year"]
                }, {
                    "name": "created",
                    "label": "Created",
                    "prop": "created_filter",
                    "width": 56,
                    "items": ["Any", "Today", "Week", "Month", "Year"]
                }, {
                    "name": "pages",
                    "label": "Pages",
                    "prop": "pages_filter",
                    "width": 64,
                    "items": ["Any", "1\u201310", "11\u2013100", "100+"]
                }, {
                    "name": "size",
                    "label": "Size",
                    "prop": "size_filter",
                    "width": 64,
                    "items": ["Any", "< 1 MB", "1\u201310 MB", "> 10 MB"]
                }]

            delegate: RefineChoiceRow {
                required property var modelData

                objectName: modelData.name + "_row"
                Layout.fillWidth: true
                label: modelData.label
                items: modelData.items
                item_width: modelData.width
                current: AppWindowApi[modelData.prop]
                onSelected: index => {
                    AppWindowApi[modelData.prop] = index;
                    AppWindowApi.apply_refine_filters();
                }
            }
        }
        RowLayout {
            objectName: "author_row"
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            spacing: 10

            RefineRowLabel {
                text: "Author"
            }
            TextField {
                id: author_field

                objectName: "author_field"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                placeholder: "Any author"
                accessible_label: "Author"
                text: AppWindowApi.author_filter
                onEdited: text => {
                    AppWindowApi.author_filter = text;
                    AppWindowApi.apply_refine_filters();
                }
            }
        }
        Loader {
            id: clear_slot

            objectName: "clear_filters_slot"
            Layout.preferredHeight: 34
            visible: active
            active: root.filters_active
            // qmllint disable unqualified
            sourceComponent: ClearFiltersButton {
                onClicked: root.clear_filters()
            }
            // qmllint enable unqualified
        }
    }
}
