import QtQuick
import QtTest
import MarlPdf.Ui

// The fence over a row of three key scopes between two outside ones: Tab
// and Shift+Tab go round the three while the fence has its scope, from
// wherever the focus is; without a scope Tab goes on through the window.
TestCase {
    id: test_case

    width: 400
    height: 100
    visible: true
    when: windowShown
    name: "TabFence"

    Component {
        id: host_component

        Item {
            property alias before: before
            property alias after: after
            property alias inner: inner
            property alias fence: fence
            readonly property var stops: [first, second, third]

            width: 400
            height: 100

            KeyScope {
                id: before
            }
            Item {
                id: inner

                KeyScope {
                    id: first
                }
                KeyScope {
                    id: second
                }
                KeyScope {
                    id: third
                }
            }
            KeyScope {
                id: after
            }
            TabFence {
                id: fence
            }
        }
    }

    function test_the_focus_goes_round_data() {
        return [
            { tag: "Tab from the first", from: 0, key: Qt.Key_Tab, modifiers: Qt.NoModifier, order: [1, 2, 0, 1] },
            { tag: "Tab from the last", from: 2, key: Qt.Key_Tab, modifiers: Qt.NoModifier, order: [0, 1, 2, 0] },
            { tag: "Shift+Tab from the first", from: 0, key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier, order: [2, 1, 0, 2] },
            { tag: "Tab from outside", from: "before", key: Qt.Key_Tab, modifiers: Qt.NoModifier, order: [0, 1, 2, 0] },
            { tag: "Shift+Tab from outside", from: "after", key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier, order: [2, 1, 0, 2] },
        ];
    }

    function test_the_focus_goes_round(data) {
        const host = createTemporaryObject(host_component, test_case);
        host.fence.scope = host.inner;
        if (typeof data.from === "number")
            host.stops[data.from].forceActiveFocus();
        else
            host[data.from].forceActiveFocus();
        for (const index of data.order) {
            keyClick(data.key, data.modifiers);
            verify(host.stops[index].activeFocus, "stop " + index);
        }
        verify(!host.before.activeFocus && !host.after.activeFocus);
    }

    function test_without_a_scope_tab_goes_on() {
        const host = createTemporaryObject(host_component, test_case);
        host.stops[2].forceActiveFocus();
        keyClick(Qt.Key_Tab);
        verify(host.after.activeFocus, "the window's own order");
        host.fence.scope = host.inner;
        keyClick(Qt.Key_Tab);
        verify(host.stops[0].activeFocus, "into the scope");
        host.fence.scope = null;
        host.stops[2].forceActiveFocus();
        keyClick(Qt.Key_Tab);
        verify(host.after.activeFocus, "the window's order again");
    }
}
