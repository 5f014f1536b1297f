import QtQuick
import QtTest
import MarlPdf.Ui

// The model's status row and the search-by-meaning card around it.
TestCase {
    id: test_case

    property int retries: 0

    width: 600
    height: 400
    name: "ModelDownloadStatus"
    visible: true
    when: windowShown

    Component {
        id: card_component

        SemanticSearchSettings {
            width: 548
        }
    }

    function count_retry() {
        retries += 1;
    }

    function init() {
        retries = 0;
        AppWindowApi.semantic_enabled = true;
        AppWindowApi.model_status_text = "";
        AppWindowApi.model_download_failed = false;
        AppWindowApi.retry_model_download.connect(count_retry);
    }

    function cleanup() {
        AppWindowApi.retry_model_download.disconnect(count_retry);
    }

    function test_states_data() {
        return [
            { tag: "downloading", text: "Downloading model… 12 of 90 MB", failed: false },
            { tag: "failed", text: "Download failed: model.onnx: checksum mismatch", failed: true },
            { tag: "in use", text: "Using the English model", failed: false },
            { tag: "empty", text: "", failed: false },
            { tag: "long, wrapped whole", text: "Download failed: " + "could not reach the model host; ".repeat(8), failed: true, lines: 3 },
            { tag: "one long word", text: "Download failed: https://models.example.org/" + "x".repeat(160), failed: true, lines: 2 },
        ];
    }

    function test_states(data) {
        AppWindowApi.model_status_text = data.text;
        AppWindowApi.model_download_failed = data.failed;
        const card = createTemporaryObject(card_component, test_case);
        const status = findChild(card, "model_status");
        verify(status !== null);
        const text = findChild(status, "status_text");
        compare(text.text, data.text);
        const lines = data.lines ?? 1;
        verify(lines > 1 ? text.lineCount >= lines : text.lineCount === 1, "lines: " + text.lineCount);
        verify(!text.truncated);
        verify(text.width <= text.parent.width);
        compare(status.height, Math.max(56, text.implicitHeight + 26), "the card grows by the lines");
        verify(status.height >= 56);
        const column = findChild(status, "status_column");
        const button = findChild(status, "retry_loader").item;
        compare(button !== null, data.failed);
        if (data.failed)
            compare(column.width, 548 - 26 - button.width - 12, "narrower by the button + 12");
        else
            compare(column.width, 548 - 26);
    }

    function test_retry_every_press() {
        AppWindowApi.model_status_text = "Download failed: network unreachable";
        AppWindowApi.model_download_failed = true;
        const card = createTemporaryObject(card_component, test_case);
        const button = findChild(card, "retry_button");
        mouseClick(button);
        mouseClick(button);
        compare(retries, 2, "never disabled");
        compare(findChild(card, "status_text").text, "Download failed: network unreachable", "the text stays until the next post");
    }

    function test_meaning_off_removes_the_status_and_on_brings_it_back() {
        AppWindowApi.model_status_text = "Download failed: checksum mismatch";
        AppWindowApi.model_download_failed = true;
        const card = createTemporaryObject(card_component, test_case);
        const switch_item = findChild(card, "meaning_switch");
        mouseClick(switch_item);
        compare(AppWindowApi.semantic_enabled, false, "written before the controller is asked");
        compare(findChild(card, "model_status_loader").item, null);
        tryVerify(() => findChild(card, "retry_button") === null);
        mouseClick(switch_item);
        verify(findChild(card, "retry_button") !== null, "a pending failure comes back with its button");
    }
}
