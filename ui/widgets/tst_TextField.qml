import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

TestCase {
    id: test_case

    function make(properties) {
        const host = createTemporaryObject(host_component, test_case, properties);
        verify(host !== null);
        edits.target = host.field;
        edits.clear();
        passed_keys.target = host;
        passed_keys.clear();
        return host;
    }

    function input_of(host) {
        return findChild(host.field, "input");
    }

    function placeholder_of(host) {
        return findChild(host.field, "placeholder");
    }

    function cleanup() {
        Theme.dark = true;
    }

    width: 400
    height: 200
    name: "TextField"
    visible: true
    when: windowShown

    SignalSpy {
        id: edits

        signalName: "edited"
    }

    SignalSpy {
        id: passed_keys

        signalName: "key_passed"
    }

    // A host that writes every edit back (or ignores them), inside a parent
    // that records the keys the field lets through.
    Component {
        id: host_component

        FocusScope {
            id: host

            property alias field: field
            property bool writes_back: true

            signal key_passed(int key)

            width: 300
            height: 100
            Keys.onPressed: event => host.key_passed(event.key)

            TextField {
                id: field

                x: 20
                y: 20
                width: 200
                placeholder: "Filter contents"
                accessible_label: "Filter contents"
                onEdited: text => {
                    if (host.writes_back)
                        field.text = text;
                }
            }
        }
    }

    function test_host_writes_are_not_edits() {
        const host = make({});
        host.field.text = "invoice";
        compare(input_of(host).text, "invoice");
        verify(!placeholder_of(host).visible);
        host.field.text = "";
        verify(placeholder_of(host).visible, "placeholder back at once");
        compare(edits.count, 0);
    }

    function test_edits_are_reported_data() {
        return [
            {
                tag: "typing",
                how: "type"
            },
            {
                tag: "accessibility set-value",
                how: "accessible"
            },
        ];
    }

    // Every edit is reported with the new text, whether the host writes it
    // back or not; the host decides `text`.
    function test_edits_are_reported(data) {
        for (const writes_back of [true, false]) {
            const host = make({
                writes_back: writes_back
            });
            const input = input_of(host);
            if (data.how === "type") {
                host.field.forceActiveFocus();
                keyClick(Qt.Key_A);
                keyClick(Qt.Key_B);
                compare(edits.count, 2);
                compare(edits.signalArguments[0][0], "a");
                compare(edits.signalArguments[1][0], "ab");
            } else {
                verify(UiTestSupport.set_value(input, "ab"));
                compare(edits.count, 1);
                compare(edits.signalArguments[0][0], "ab");
            }
            compare(host.field.shown_text, "ab");
            compare(host.field.text, writes_back ? "ab" : "", `writes back: ${writes_back}`);
            verify(!placeholder_of(host).visible);
        }
    }

    function test_accessible_set_value_to_empty_brings_the_placeholder_back() {
        const host = make({});
        host.field.text = "invoice";
        verify(UiTestSupport.set_value(input_of(host), ""));
        compare(edits.count, 1);
        compare(edits.signalArguments[0][0], "");
        compare(host.field.text, "");
        verify(placeholder_of(host).visible);
    }

    function test_accessibility() {
        const host = make({});
        host.field.text = "invoice";
        const input = UiTestSupport.accessible(input_of(host));
        compare(input.role, Accessible.EditableText);
        compare(input.name, "Filter contents");
        compare(input.value, "invoice");
        host.field.text = "";
        const placeholder = UiTestSupport.accessible(placeholder_of(host));
        compare(placeholder.role, Accessible.StaticText);
        compare(placeholder.name, "Filter contents");
    }

    function test_long_texts_stay_on_one_line() {
        const host = make({});
        host.field.width = 52;
        host.field.placeholder = "a placeholder far longer than the field";
        const placeholder = placeholder_of(host);
        verify(placeholder.truncated, "ends in an ellipsis");
        compare(placeholder.lineCount, 1);
        compare(placeholder.width, 32);
        host.field.text = "typed text far longer than the field as well";
        const input = input_of(host);
        compare(input.height, 14);
        compare(host.field.height, 34);
        verify(input.contentWidth > input.width, "no wrapping");
    }

    // At the default height the input is the 14 px band at (10, 10); focus
    // changes only the border.
    function test_geometry_and_focus_border() {
        const host = make({});
        const field = host.field;
        const input = input_of(host);
        const box = findChild(field, "box");
        const at = input.mapToItem(field, 0, 0);
        compare(at.x, 10);
        compare(at.y, 10);
        compare(input.width, 180);
        compare(input.height, 14);
        compare(field.height, 34);
        compare(box.border.width, 1);
        verify(Qt.colorEqual(box.border.color, "#2d4447"));
        verify(Qt.colorEqual(box.color, "#172427"));
        field.forceActiveFocus();
        verify(field.focused);
        compare(box.border.width, 1.5);
        verify(Qt.colorEqual(box.border.color, "#8fe3d1"));
        compare(field.width, 200);
        compare(field.height, 34);
        compare(input.mapToItem(field, 0, 0), at);
        Theme.dark = false;
        verify(Qt.colorEqual(box.border.color, "#0d7566"));
        verify(Qt.colorEqual(box.color, "#ffffff"));
    }

    // The placeholder sits on the line where the input draws its text.
    function test_placeholder_on_the_text_line() {
        const host = make({});
        const input = input_of(host);
        const placeholder = placeholder_of(host);
        compare(placeholder.mapToItem(host.field, 0, 0).x, 10);
        compare(placeholder.y, 10 + input.cursorRectangle.y);
        compare(placeholder.height, input.cursorRectangle.height);
    }

    function test_return_is_left_to_the_host_data() {
        return [
            {
                tag: "Return",
                key: Qt.Key_Return
            },
            {
                tag: "Enter",
                key: Qt.Key_Enter
            },
        ];
    }

    function test_return_is_left_to_the_host(data) {
        const host = make({});
        host.field.forceActiveFocus();
        keyClick(data.key);
        compare(passed_keys.count, 1);
        compare(passed_keys.signalArguments[0][0], data.key);
        compare(edits.count, 0);
    }
}
