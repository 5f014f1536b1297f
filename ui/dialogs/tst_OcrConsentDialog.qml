import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The OCR consent dialog in a slot like the main window's: it exists while
// ocr_consent_visible holds, and every opening is a new instance.
TestCase {
    id: test_case

    property Item host: null

    function dialog(): OcrConsentDialog {
        return (findChild(host, "slot") as Loader).item as OcrConsentDialog;
    }

    function part(name: string): Item {
        return findChild(dialog(), name);
    }

    function open() {
        AppWindowApi.ocr_consent_visible = true;
        verify(dialog() !== null);
        waitForRendering(host);
    }

    // Each callback of the interface, in the order fired, with the dialog's
    // flag as it was at that moment.
    property var fired: []

    function init() {
        fired = [];
        AppWindowApi.ocr_pages_waiting = 0;
        AppWindowApi.ocr_consent_visible = false;
        host = createTemporaryObject(host_component, test_case);
    }

    function cleanup() {
        AppWindowApi.ocr_consent_visible = false;
        AppWindowApi.ocr_pages_waiting = 0;
        Theme.dark = true;
    }

    width: 600
    height: 500
    name: "OcrConsentDialog"
    visible: true
    when: windowShown

    Connections {
        target: AppWindowApi

        function onDismiss_ocr_notice() {
            test_case.fired.push("dismiss_ocr_notice visible=" + AppWindowApi.ocr_consent_visible);
        }
        function onToggle_ocr(on: bool) {
            test_case.fired.push("toggle_ocr(" + on + ") visible=" + AppWindowApi.ocr_consent_visible);
        }
    }

    Component {
        id: host_component

        Item {
            width: 600
            height: 500

            Item {
                objectName: "before"
                activeFocusOnTab: true
            }
            Loader {
                objectName: "slot"
                anchors.fill: parent
                active: AppWindowApi.ocr_consent_visible
                sourceComponent: OcrConsentDialog {
                }
                onLoaded: {
                    item.entered = true;
                    item.forceActiveFocus();
                }
            }
        }
    }

    // How "Turn on OCR" is pressed.
    function press_confirm(how: string) {
        const button = part("confirm_button");
        if (how === "click") {
            mouseClick(button);
        } else if (how === "accessible") {
            verify(UiTestSupport.press(findChild(button, "face")));
        } else {
            while (!button.focused)
                keyClick(Qt.Key_Tab);
            keyClick(how === "Space" ? Qt.Key_Space : Qt.Key_Return);
        }
    }

    function test_confirm_data() {
        return [{
                "tag": "ticked, click",
                "tick": true,
                "how": "click"
            }, {
                "tag": "ticked, Space",
                "tick": true,
                "how": "Space"
            }, {
                "tag": "ticked, accessible",
                "tick": true,
                "how": "accessible"
            }, {
                "tag": "unticked, click",
                "tick": false,
                "how": "click"
            }, {
                "tag": "unticked, Return",
                "tick": false,
                "how": "Return"
            },];
    }

    function test_confirm(data) {
        open();
        if (data.tick)
            mouseClick(part("dont_show_again"));
        compare(dialog().dont_show_again, data.tick);
        press_confirm(data.how);
        const expected = data.tick ? ["dismiss_ocr_notice visible=true", "toggle_ocr(true) visible=false"] : ["toggle_ocr(true) visible=false"];
        compare(fired, expected);
        compare(AppWindowApi.ocr_consent_visible, false);
    }

    // Ticking, then leaving any other way records nothing; the next
    // opening is unticked.
    function test_cancel_data() {
        return [{
                "tag": "Cancel click",
                "how": "cancel"
            }, {
                "tag": "Cancel accessible",
                "how": "cancel_accessible"
            }, {
                "tag": "Escape",
                "how": "escape"
            }, {
                "tag": "backdrop",
                "how": "backdrop"
            },];
    }

    function test_cancel(data) {
        open();
        mouseClick(part("dont_show_again"));
        verify(dialog().dont_show_again);
        if (data.how === "cancel") {
            mouseClick(part("cancel_button"));
        } else if (data.how === "cancel_accessible") {
            verify(UiTestSupport.press(findChild(part("cancel_button"), "face")));
        } else if (data.how === "escape") {
            // The tick by the pointer leaves the keys with the dialog.
            verify(!part("dont_show_again").focused, "the tick takes no focus");
            compare(findChild(part("dont_show_again"), "face").border.width, 0, "no ring");
            keyClick(Qt.Key_Escape);
        } else {
            mouseClick(host, 5, 5);
        }
        compare(AppWindowApi.ocr_consent_visible, false);
        compare(fired, []);
        open();
        compare(dialog().dont_show_again, false);
        compare(findChild(dialog(), "dont_show_again").checked, false);
    }

    function test_keys_after_opening_data() {
        return [{
                "tag": "Return does nothing",
                "key": Qt.Key_Return,
                "closes": false
            }, {
                "tag": "Enter does nothing",
                "key": Qt.Key_Enter,
                "closes": false
            }, {
                "tag": "a letter does nothing",
                "key": Qt.Key_A,
                "closes": false
            }, {
                "tag": "Escape closes",
                "key": Qt.Key_Escape,
                "closes": true
            },];
    }

    function test_keys_after_opening(data) {
        open();
        verify(dialog().key_scope.activeFocus);
        keyClick(data.key);
        compare(AppWindowApi.ocr_consent_visible, !data.closes);
        compare(fired, []);
    }

    // Tab walks the box, Cancel, Turn on OCR; Escape on any of them does
    // nothing until a click on the card's empty area.
    function test_escape_after_tab() {
        open();
        const order = ["dont_show_again", "cancel_button", "confirm_button"];
        for (const name of order) {
            keyClick(Qt.Key_Tab);
            verify(part(name).focused, name + " has the focus");
            keyClick(Qt.Key_Escape);
            compare(AppWindowApi.ocr_consent_visible, true);
        }
        const card = dialog().card;
        mouseClick(card, card.width / 2, 10);
        compare(AppWindowApi.ocr_consent_visible, true, "a click on the card never closes");
        verify(dialog().key_scope.activeFocus);
        keyClick(Qt.Key_Escape);
        compare(AppWindowApi.ocr_consent_visible, false);
        compare(fired, []);
    }

    function test_waiting_line_data() {
        return [{
                "tag": "none",
                "waiting": 0,
                "shown": false
            }, {
                "tag": "below zero",
                "waiting": -3,
                "shown": false
            }, {
                "tag": "one",
                "waiting": 1,
                "shown": true,
                "text": "1 scanned pages are waiting."
            }, {
                "tag": "many",
                "waiting": 1234,
                "shown": true,
                "text": "1234 scanned pages are waiting."
            },];
    }

    function test_waiting_line(data) {
        AppWindowApi.ocr_pages_waiting = data.waiting;
        open();
        const line = part("waiting_line");
        const body = part("body");
        const footer = part("footer");
        compare(line.visible, data.shown);
        if (data.shown) {
            compare(line.text, data.text);
            compare(line.y, body.y + body.height + 12);
            compare(footer.y, line.y + line.height + 12);
        } else {
            compare(footer.y, body.y + body.height + 12);
        }
        const card = dialog().card;
        compare(card.height, footer.mapToItem(card, 0, 0).y + 40 + 24);
        compare(card.width, 440);
        compare(card.x, (host.width - 440) / 2);
    }

    // The line comes and goes while the dialog is open; the card glides to
    // its new centre.
    function test_waiting_line_follows_the_count() {
        open();
        const card = dialog().card;
        tryCompare(card, "y", (host.height - card.height) / 2);
        const short_height = card.height;
        AppWindowApi.ocr_pages_waiting = 5;
        verify(part("waiting_line").visible);
        // The column places its cells before the next frame.
        tryVerify(() => card.height > short_height);
        tryCompare(card, "y", (host.height - card.height) / 2);
        AppWindowApi.ocr_pages_waiting = 0;
        verify(!part("waiting_line").visible);
        tryCompare(card, "height", short_height);
        tryCompare(card, "y", (host.height - short_height) / 2);
    }

    function test_entrance_and_layout() {
        open();
        const card = dialog().card;
        tryCompare(card, "opacity", 1);
        tryCompare(card, "y", (host.height - card.height) / 2);
        const footer = part("footer");
        const cancel = part("cancel_button");
        const confirm = part("confirm_button");
        const box = part("dont_show_again");
        compare(box.mapToItem(footer, 0, 0).x, 0);
        compare(box.mapToItem(footer, 0, 0).y, 6);
        compare(cancel.mapToItem(footer, 0, 0).y, 6);
        compare(cancel.height, 34);
        const confirm_x = confirm.mapToItem(footer, 0, 0).x;
        compare(confirm_x + confirm.width, footer.width);
        compare(cancel.mapToItem(footer, 0, 0).x + cancel.width + 8, confirm_x);
        compare(part("title").mapToItem(card, 0, 0).x, 24);
        compare(part("title").mapToItem(card, 0, 0).y, 24);
        compare(part("title").width, 392);
    }

    function test_accessibility() {
        open();
        const card_face = dialog().card.children[1];
        const card = UiTestSupport.accessible(card_face);
        compare(card.role, Accessible.Grouping);
        compare(card.name, "Turn on OCR");
        const box = UiTestSupport.accessible(findChild(part("dont_show_again"), "face"));
        compare(box.role, Accessible.CheckBox);
        compare(box.checkable, true);
        compare(box.checked, false);
        compare(UiTestSupport.accessible(part("title")).role, Accessible.StaticText);
    }
}
