// The search box: a 52 px frame with a focus glow, the magnifier, the scope
// chip (slot_4), the text field with its placeholder (slot_5) and inline
// completion, "Refining…" (slot_6) and the clear button (slot_7).
//
// The field shows `query_text`; only the user's edits go back, through
// set_search_text_and_search. Keys, in order: Backspace in an empty field
// while scoped clears the scope; Ctrl+F asks for focus_search_field; Tab or
// Right arrow accept a shown completion; Return or Enter on a non-empty text
// submits; everything else is typing. The window does what needs its own
// state through the signals.
import QtQuick
import QtQuick.Layouts
import MarlPdf.Ui

Item {
    id: root

    // The search field's text as the window keeps it (the slots' condition).
    property string field_text
    // The search row's width (left column − 32 px): the scope chip's cap.
    property real row_width: width

    readonly property TextInput field: field
    readonly property Text completion_text: completion
    readonly property real completion_min_width: completion.implicitWidth
    readonly property real completion_width: completion.implicitWidth
    // The inline completion shows: a suffix, the focus, the text equal to the
    // base, caret and anchor at the base's end (UTF-16 units), and room.
    readonly property bool completion_shown: AppWindowApi.completion_suffix !== "" && field.activeFocus && field.text === AppWindowApi.completion_base && field.cursorPosition === AppWindowApi.completion_base_length && field.selectionStart === field.selectionEnd && text_area.width - 4 >= completion.implicitWidth

    // Return or Enter on a non-empty text.
    signal submitted
    // The clear button: the window empties the search.
    signal clear_requested
    // Ctrl+F in the field.
    signal focus_search_requested
    // The field's text changed (typing or a write from the window).
    signal text_changed(string text)

    // Replaces the text as an edit of the user's (accessibility set-value).
    function search_field_set_value(text: string) {
        field.text = text;
        AppWindowApi.set_search_text_and_search(text);
    }

    // Places the selection from anchor to cursor (accessibility).
    function search_field_set_selection(anchor: int, cursor: int) {
        field.select(anchor, cursor);
    }

    // A text that reached the field from outside the window's own paths
    // becomes the search text through search_field_set_value.
    function take_outside_edit() {
        if (field.text !== AppWindowApi.query_text)
            root.search_field_set_value(field.text);
    }

    // Completes the text: base + suffix, caret at the end, one edit.
    function accept_completion() {
        const text = AppWindowApi.completion_base + AppWindowApi.completion_suffix;
        field.text = text;
        field.cursorPosition = text.length;
        AppWindowApi.set_search_text_and_search(text);
    }

    implicitHeight: 52

    // Runs once the handlers of a text change have had their turn.
    Timer {
        id: outside_edit_check

        interval: 0
        onTriggered: root.take_outside_edit()
    }
    Connections {
        function onQuery_textChanged() {
            if (field.text !== AppWindowApi.query_text)
                field.text = AppWindowApi.query_text;
        }

        target: AppWindowApi
    }

    Rectangle {
        objectName: "search_glow"
        x: -5
        y: -5
        width: root.width + 10
        height: 62
        radius: 20
        color: Theme.accent_tint
        opacity: field.activeFocus ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: 180
            }
        }
    }
    Rectangle {
        id: frame

        objectName: "search_frame"
        anchors.fill: parent
        radius: 15
        color: Theme.hover
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? Theme.accent : frame_mouse.containsMouse ? Theme.border : Theme.divider

        Behavior on border.color {
            ColorAnimation {
                duration: 160
            }
        }

        MouseArea {
            id: frame_mouse

            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.IBeamCursor
            onPressed: field.forceActiveFocus()
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 15
            anchors.rightMargin: 10
            spacing: 6

            Icon {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                kind: Icon.Search
                size: 20
                stroke_width: 2
                color: field.activeFocus ? Theme.accent : Theme.muted
            }
            // The scope chip, the refining mark and the clear button do not
            // show in the window's first frame: they are loaded by file, so
            // their components are read when first needed. Their inputs are
            // bound as the item is made, their callbacks connected beside.
            Loader {
                id: scope_slot

                objectName: "slot_4"
                Layout.preferredHeight: 26
                visible: active
                active: AppWindowApi.scope_kind !== 0
                Component.onCompleted: scope_slot.setSource("ScopeChip.qml", {
                    "row_width": Qt.binding(() => root.row_width),
                    "search_field": field
                })
            }
            Item {
                id: text_area

                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                Loader {
                    objectName: "slot_5"
                    x: 4
                    width: text_area.width - 4
                    height: 52
                    active: root.field_text === ""
                    sourceComponent: SearchBarStatusLabel {
                    }
                }
                Text {
                    id: completion

                    objectName: "completion_text"
                    x: 4
                    height: 52
                    visible: root.completion_shown
                    text: AppWindowApi.completion_base + AppWindowApi.completion_suffix
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    font: field.font
                    color: Theme.muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                TextInput {
                    id: field

                    objectName: "search_field"
                    x: 4
                    width: text_area.width - 4
                    height: 52
                    text: AppWindowApi.query_text
                    // The search takes whole words of the text (the
                    // controller cuts a long one before a word): a field that
                    // cut it first, as TextInput does at 32767, would leave
                    // the piece of a word to search for.
                    maximumLength: 1048576
                    verticalAlignment: TextInput.AlignVCenter
                    clip: true
                    selectByMouse: true
                    font.family: Theme.family
                    font.pointSize: 16.5 * 0.75
                    color: Theme.text
                    selectedTextColor: Theme.text
                    selectionColor: Theme.dark ? "#29f4c152" : "#38f0b01e"
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Search"
                    Accessible.searchEdit: true

                    // The text and selection a screen reader sets.
                    function accessible_set_text(text: string) {
                        root.search_field_set_value(text);
                    }
                    function accessible_set_selection(anchor: int, cursor: int) {
                        root.search_field_set_selection(anchor, cursor);
                    }

                    onTextChanged: {
                        root.text_changed(text);
                        // The user's edits and the window's writes keep the
                        // text equal to query_text once their handlers ran;
                        // any other change (the accessible set-value) is
                        // taken as an edit then.
                        outside_edit_check.restart();
                    }
                    onTextEdited: AppWindowApi.set_search_text_and_search(text)
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Backspace && field.text === "" && AppWindowApi.scope_kind !== 0) {
                            AppWindowApi.clear_scope();
                            event.accepted = true;
                        } else if (event.key === Qt.Key_F && (event.modifiers & Qt.ControlModifier)) {
                            root.focus_search_requested();
                            event.accepted = true;
                        } else if ((event.key === Qt.Key_Tab || event.key === Qt.Key_Right) && root.completion_shown) {
                            root.accept_completion();
                            event.accepted = true;
                        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            if (field.text !== "")
                                root.submitted();
                            event.accepted = true;
                        }
                    }
                }
            }
            Loader {
                objectName: "slot_6"
                Layout.fillHeight: true
                visible: active
                active: AppWindowApi.refining
                source: "RefiningIndicator.qml"
            }
            Loader {
                id: clear_slot

                objectName: "slot_7"
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
                visible: active
                active: root.field_text !== ""
                source: "ClearSearchButton.qml"

                Connections {
                    function onClicked() {
                        root.clear_requested();
                    }

                    target: clear_slot.item
                }
            }
        }
    }
}
