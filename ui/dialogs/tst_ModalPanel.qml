import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The start-up notice in a slot like the main window's: it exists while
// notice_visible holds.
TestCase {
    id: test_case

    property Item host: null
    // Each callback of the interface, in the order fired, with the panel's
    // flag as it was at that moment.
    property var fired: []

    function panel(): ModalPanel {
        return (findChild(host, "slot") as Loader).item as ModalPanel;
    }

    function part(name: string): Item {
        return findChild(panel(), name);
    }

    function show(kind: string) {
        AppWindowApi.notice_kind = kind;
        if (kind === "updated") {
            AppWindowApi.notice_title = "Updated to MarlPdf 0.5.1";
            AppWindowApi.notice_body = "See what changed in this version.";
            AppWindowApi.notice_close_label = "Close";
            AppWindowApi.notice_link_label = "What\u2019s new";
        } else {
            AppWindowApi.notice_title = "Updating your library";
            AppWindowApi.notice_body = "MarlPdf is rescanning your PDFs in the background to improve search results. You can keep searching while it works.";
            AppWindowApi.notice_close_label = "OK";
            AppWindowApi.notice_link_label = "";
        }
        AppWindowApi.notice_visible = true;
        verify(panel() !== null);
        waitForRendering(host);
    }

    function init() {
        fired = [];
        AppWindowApi.notice_visible = false;
        host = createTemporaryObject(host_component, test_case);
    }

    function cleanup() {
        AppWindowApi.notice_visible = false;
        AppWindowApi.notice_kind = "";
        AppWindowApi.notice_title = "";
        AppWindowApi.notice_body = "";
        AppWindowApi.notice_close_label = "OK";
        AppWindowApi.notice_link_label = "";
        host = null;
    }

    width: 600
    height: 500
    name: "ModalPanel"
    visible: true
    when: windowShown

    Connections {
        target: AppWindowApi

        function onDismiss_notice(kind: string) {
            test_case.fired.push("dismiss_notice(" + kind + ") visible=" + AppWindowApi.notice_visible);
        }
        function onOpen_changelog_page(kind: string) {
            test_case.fired.push("open_changelog_page(" + kind + ")");
        }
    }

    Component {
        id: host_component

        Item {
            width: 600
            height: 500

            MouseArea {
                objectName: "beneath"
                anchors.fill: parent
                property int clicks: 0
                onClicked: ++clicks
            }
            Loader {
                objectName: "slot"
                anchors.fill: parent
                active: AppWindowApi.notice_visible
                sourceComponent: ModalPanel {
                }
                onLoaded: {
                    item.entered = true;
                    item.forceActiveFocus();
                }
            }
        }
    }

    function test_ways_out_data() {
        const dismissed = kind => "dismiss_notice(" + kind + ") visible=false";
        return [{
                "tag": "reindex, OK",
                "kind": "reindex",
                "how": "close_button",
                "fires": [dismissed("reindex")]
            }, {
                "tag": "reindex, OK accessible",
                "kind": "reindex",
                "how": "close_accessible",
                "fires": [dismissed("reindex")]
            }, {
                "tag": "reindex, Escape",
                "kind": "reindex",
                "how": "key",
                "key": Qt.Key_Escape,
                "fires": [dismissed("reindex")]
            }, {
                "tag": "reindex, Return",
                "kind": "reindex",
                "how": "key",
                "key": Qt.Key_Return,
                "fires": [dismissed("reindex")]
            }, {
                "tag": "reindex, Enter",
                "kind": "reindex",
                "how": "key",
                "key": Qt.Key_Enter,
                "fires": [dismissed("reindex")]
            }, {
                "tag": "updated, Close",
                "kind": "updated",
                "how": "close_button",
                "fires": [dismissed("updated")]
            }, {
                "tag": "updated, Escape",
                "kind": "updated",
                "how": "key",
                "key": Qt.Key_Escape,
                "fires": [dismissed("updated")]
            }, {
                "tag": "updated, Ctrl+Escape",
                "kind": "updated",
                "how": "key",
                "key": Qt.Key_Escape,
                "modifiers": Qt.ControlModifier,
                "fires": [dismissed("updated")]
            }, {
                "tag": "updated, What's new",
                "kind": "updated",
                "how": "link_button",
                "fires": [dismissed("updated"), "open_changelog_page(updated)"]
            }, {
                "tag": "updated, What's new accessible",
                "kind": "updated",
                "how": "link_accessible",
                "fires": [dismissed("updated"), "open_changelog_page(updated)"]
            }, {
                "tag": "updated, Return",
                "kind": "updated",
                "how": "key",
                "key": Qt.Key_Return,
                "fires": [dismissed("updated"), "open_changelog_page(updated)"]
            }, {
                "tag": "updated, Shift+Return",
                "kind": "updated",
                "how": "key",
                "key": Qt.Key_Return,
                "modifiers": Qt.ShiftModifier,
                "fires": [dismissed("updated"), "open_changelog_page(updated)"]
            }, {
                "tag": "updated, Alt+Return",
                "kind": "updated",
                "how": "key",
                "key": Qt.Key_Return,
                "modifiers": Qt.AltModifier,
                "fires": [dismissed("updated"), "open_changelog_page(updated)"]
            }, {
                "tag": "updated, a letter",
                "kind": "updated",
                "how": "key",
                "key": Qt.Key_W,
                "fires": []
            }, {
                "tag": "updated, backdrop",
                "kind": "updated",
                "how": "backdrop",
                "fires": []
            }, {
                "tag": "updated, card",
                "kind": "updated",
                "how": "card",
                "fires": []
            },];
    }

    function test_ways_out(data) {
        show(data.kind);
        verify(panel().key_scope.activeFocus);
        if (data.how === "key") {
            keyClick(data.key, data.modifiers === undefined ? Qt.NoModifier : data.modifiers);
        } else if (data.how === "close_button" || data.how === "link_button") {
            mouseClick(part(data.how));
        } else if (data.how === "close_accessible") {
            verify(UiTestSupport.press(findChild(part("close_button"), "face")));
        } else if (data.how === "link_accessible") {
            verify(UiTestSupport.press(findChild(part("link_button"), "face")));
        } else if (data.how === "backdrop") {
            mouseClick(host, 5, 5);
        } else {
            mouseClick(panel().card, 10, 10);
        }
        compare(fired, data.fires);
        compare(AppWindowApi.notice_visible, data.fires.length === 0);
        compare(findChild(host, "beneath").clicks, 0, "nothing reaches the window beneath");
    }

    // The kind is read at each call.
    function test_the_kind_of_the_moment() {
        show("updated");
        AppWindowApi.notice_kind = "reindex";
        mouseClick(part("link_button"));
        compare(fired, ["dismiss_notice(reindex) visible=false", "open_changelog_page(reindex)"]);
    }

    // After Tab to a button its keys run its action; Escape there is not
    // the panel's.
    function test_keys_on_a_focused_button_data() {
        return [{
                "tag": "Close, Space",
                "button": "close_button",
                "tabs": 1,
                "key": Qt.Key_Space,
                "fires": ["dismiss_notice(updated) visible=false"]
            }, {
                "tag": "What's new, Return",
                "button": "link_button",
                "tabs": 2,
                "key": Qt.Key_Return,
                "fires": ["dismiss_notice(updated) visible=false", "open_changelog_page(updated)"]
            }, {
                "tag": "Close, Escape",
                "button": "close_button",
                "tabs": 1,
                "key": Qt.Key_Escape,
                "fires": []
            },];
    }

    function test_keys_on_a_focused_button(data) {
        show("updated");
        for (let i = 0; i < data.tabs; ++i)
            keyClick(Qt.Key_Tab);
        verify(part(data.button).focused);
        keyClick(data.key);
        compare(fired, data.fires);
    }

    function test_buttons_data() {
        return [{
                "tag": "reindex",
                "kind": "reindex",
                "close_kind": ActionButton.Accent,
                "link": false,
                "close_text": "OK"
            }, {
                "tag": "updated",
                "kind": "updated",
                "close_kind": ActionButton.Neutral,
                "link": true,
                "close_text": "Close"
            },];
    }

    function test_buttons(data) {
        show(data.kind);
        const row = part("button_row");
        const close = part("close_button");
        const link = part("link_button");
        compare(close.text, data.close_text);
        compare(close.kind, data.close_kind);
        compare(close.height, 34);
        fuzzyCompare(close.mapToItem(row, 0, 0).y, 6, 0.01);
        compare(link.visible, data.link);
        const right = data.link ? link : close;
        compare(right.mapToItem(row, 0, 0).x + right.width, row.width);
        if (data.link) {
            compare(link.kind, ActionButton.Accent);
            compare(close.mapToItem(row, 0, 0).x + close.width + 8, link.mapToItem(row, 0, 0).x);
        }
    }

    function test_link_label_changes_while_shown() {
        show("reindex");
        verify(!part("link_button").visible);
        AppWindowApi.notice_link_label = "What\u2019s new";
        verify(part("link_button").visible);
        compare((part("close_button") as ActionButton).kind, ActionButton.Neutral);
        AppWindowApi.notice_link_label = "";
        verify(!part("link_button").visible);
        compare((part("close_button") as ActionButton).kind, ActionButton.Accent);
        keyClick(Qt.Key_Return);
        compare(fired, ["dismiss_notice(reindex) visible=false"]);
    }

    function test_card_geometry_data() {
        return [{
                "tag": "600 wide",
                "width": 600,
                "card": 440,
                "x": 80
            }, {
                "tag": "400 wide",
                "width": 400,
                "card": 352,
                "x": 24
            },];
    }

    function test_card_geometry(data) {
        host.width = data.width;
        show("updated");
        const card = panel().card;
        compare(card.width, data.card);
        compare(card.x, data.x);
        const body = part("body");
        compare(body.width, data.card - 48);
        compare(card.height, body.mapToItem(card, 0, 0).y + body.height + 12 + 40 + 24);
        tryCompare(card, "y", (host.height - card.height) / 2);
        tryCompare(card, "opacity", 1);
    }

    // A window lower than the card: centred, overflowing both edges.
    function test_a_low_window() {
        host.height = 120;
        show("reindex");
        const card = panel().card;
        verify(card.height > 120);
        tryCompare(card, "y", (120 - card.height) / 2);
    }

    function test_accessibility() {
        show("reindex");
        const face = UiTestSupport.accessible(panel().card.children[1]);
        compare(face.role, Accessible.Grouping);
        compare(face.name, "Updating your library");
        compare(UiTestSupport.accessible(part("body")).role, Accessible.StaticText);
    }
}
