import QtQuick
import QtTest
import MarlPdf.Ui
import MarlPdf.UiTest

// The update buttons: label and what a press does by the update state.
TestCase {
    id: test_case

    property var fired: []

    width: 300
    height: 100
    name: "UpdateButtons"
    visible: true
    when: windowShown

    Component {
        id: update_component

        UpdateButton {
        }
    }

    Component {
        id: check_component

        CheckNowButton {
        }
    }

    function on_check() {
        fired.push("check_updates_now");
    }
    function on_install() {
        fired.push("install_update");
    }
    function on_download() {
        fired.push("open_download_page");
    }

    function init() {
        fired = [];
        AppWindowApi.check_updates_now.connect(on_check);
        AppWindowApi.install_update.connect(on_install);
        AppWindowApi.open_download_page.connect(on_download);
    }

    function cleanup() {
        AppWindowApi.check_updates_now.disconnect(on_check);
        AppWindowApi.install_update.disconnect(on_install);
        AppWindowApi.open_download_page.disconnect(on_download);
        AppWindowApi.update_busy = false;
        AppWindowApi.update_needs_download = false;
    }

    function test_buttons_data() {
        return [
            { tag: "no update, idle", component: check_component, busy: false, download: false, label: "Check now", fired: ["check_updates_now"] },
            { tag: "no update, checking", component: check_component, busy: true, download: false, label: "Checking…", fired: [] },
            { tag: "update, installable", component: update_component, busy: false, download: false, label: "Update", fired: ["install_update"] },
            { tag: "update, download only", component: update_component, busy: false, download: true, label: "Download", fired: ["open_download_page"] },
            { tag: "update, busy", component: update_component, busy: true, download: true, label: "Updating…", fired: [] },
        ];
    }

    function test_buttons(data) {
        AppWindowApi.update_busy = data.busy;
        AppWindowApi.update_needs_download = data.download;
        const button = createTemporaryObject(data.component, test_case);
        compare(button.text, data.label);
        mouseClick(button);
        button.forceActiveFocus();
        keyClick(Qt.Key_Space);
        const expected = data.fired.length > 0 ? [data.fired[0], data.fired[0]] : [];
        compare(fired, expected, "click and Space alike");
        // A screen reader finds a busy button disabled, with no press.
        const face = findChild(button, "face");
        const info = UiTestSupport.accessible(face);
        compare([info.disabled, info.actions], [data.busy, data.busy ? [] : ["Press"]]);
        compare(UiTestSupport.press(face), !data.busy);
        compare(fired, data.fired.length > 0 ? expected.concat([data.fired[0]]) : [], "the accessible press as a click");
    }

    function test_looks() {
        const update = createTemporaryObject(update_component, test_case);
        const check = createTemporaryObject(check_component, test_case);
        compare(update.kind, ActionButton.Accent);
        compare(check.kind, ActionButton.Neutral);
        compare(update.height, 34);
    }
}
