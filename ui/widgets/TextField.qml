// The single-line text entry: a softened box with the editable text and a
// placeholder while the text is empty. Controlled: every edit by the user or
// through the accessibility interface is reported through `edited`, and the
// host writes `text` back; writing `text` never fires `edited`. Return is not
// handled here: it travels on to the host. Focusing the field focuses its
// input.
import QtQuick

FocusScope {
    id: root

    property string text
    property string placeholder
    property string accessible_label
    // Items that see each key before the input does (a host's list keys).
    property var key_targets: []

    signal edited(string text)

    // The input's own text, which may run ahead of `text` until the host
    // writes the edit back.
    readonly property string shown_text: input.text
    readonly property bool focused: input.activeFocus

    implicitHeight: 34

    onTextChanged: d.write_input()
    Component.onCompleted: d.write_input()

    QtObject {
        id: d

        // Set while the host's text is copied into the input, so that copy
        // is not reported back as an edit.
        property bool host_writing: false

        function write_input() {
            host_writing = true;
            input.text = root.text;
            host_writing = false;
        }
    }

    Rectangle {
        objectName: "box"
        anchors.fill: parent
        radius: 10
        color: Theme.dark ? "#172427" : "#ffffff"
        border.width: input.activeFocus ? 1.5 : 1
        border.color: input.activeFocus ? Theme.accent : Theme.border
    }

    // Cuts long text at the input's sides but leaves its glyphs whole above
    // and below the input's 14 px band.
    Item {
        x: 10
        y: 1
        width: root.width - 20
        height: root.height - 2
        clip: true

        TextInput {
            id: input

            objectName: "input"
            focus: true
            y: 9
            width: parent.width
            height: root.height - 20
            font.family: Theme.family
            font.pointSize: 13.5 * 0.75
            color: Theme.text
            selectionColor: palette.highlight
            selectedTextColor: palette.highlightedText
            selectByMouse: true
            wrapMode: TextInput.NoWrap
            Keys.forwardTo: root.key_targets
            Accessible.role: Accessible.EditableText
            Accessible.name: root.accessible_label
            Accessible.editable: true
            Accessible.readOnly: false
            // Every change but the host's own write is an edit: typing,
            // pasting, undo, and the accessibility interface's set-value
            // (which writes the text without a textEdited signal).
            onTextChanged: {
                if (!d.host_writing)
                    root.edited(text);
            }
        }
    }

    // The 13.5 px line is taller than the input's 14 px band, and the input
    // scrolls its line to keep the cursor in view: the placeholder sits on
    // the line where the input draws its text.
    Text {
        objectName: "placeholder"
        x: 10
        y: 10 + input.cursorRectangle.y
        width: root.width - 20
        visible: input.text === ""
        text: root.placeholder
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: Theme.family
        font.pointSize: 13.5 * 0.75
        color: Theme.muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !visible
    }
}
