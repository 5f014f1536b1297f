// A test file that sets a type's properties through aliases, run again after
// the type changed while this file did not.
import QtQuick
import QtTest

TestCase {
    id: test_case

    name: "AliasIntoChangedType"

    Component {
        id: host_component

        Item {
            property alias kind: target.kind
            property alias size: target.size
            property alias target: target

            Target {
                id: target
            }
        }
    }

    function test_aliases_reach_their_targets() {
        const host = createTemporaryObject(host_component, test_case, {
            kind: 7,
            size: 30
        });
        verify(host !== null);
        compare(host.target.kind, 7);
        compare(host.target.size, 30);
    }
}
