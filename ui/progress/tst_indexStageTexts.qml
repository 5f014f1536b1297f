import QtQuick
import QtTest
import "indexStageTexts.js" as T

// The texts of the index progress stage rows, rule by rule.
TestCase {
    function test_texts_data() {
        return [
            { tag: "walk just started", got: () => T.find_detail(0), want: "Watching your folders" },
            { tag: "folders searched", got: () => T.find_detail(14), want: "14 folders searched" },
            { tag: "nothing found yet shows the index", got: () => T.find_state(0, 250), want: "250 found" },
            { tag: "one found, no singular", got: () => T.find_state(1, 250), want: "1 found" },
            { tag: "nothing anywhere", got: () => T.find_state(0, 0), want: "0 found" },
            { tag: "read: while finding", got: () => T.read_detail(true, true, "a.pdf", 3), want: "Text becomes searchable right away" },
            { tag: "read: current file", got: () => T.read_detail(false, true, "a.pdf", 3), want: "a.pdf" },
            { tag: "read: no file yet", got: () => T.read_detail(false, true, "", 3), want: "" },
            { tag: "read: afterwards", got: () => T.read_detail(false, false, "a.pdf", 3), want: "3 PDFs have no text layer" },
            { tag: "read state: next", got: () => T.read_state(true, false, 0, 0, 9), want: "Next" },
            { tag: "read state: counting", got: () => T.read_state(false, true, 12, 40, 9), want: "12 of 40" },
            { tag: "read state: with text", got: () => T.read_state(false, false, 40, 40, 9), want: "9 with text" },
            { tag: "ocr: page in hand", got: () => T.ocr_detail(true, false, "scan.pdf", 4, 7, false), want: "scan.pdf, page 4" },
            { tag: "ocr: running, no file", got: () => T.ocr_detail(true, false, "", 4, 7, false), want: "Pages without a text layer are read last" },
            { tag: "ocr: no page yet is no page 0", got: () => T.ocr_detail(true, false, "a.pdf", 0, 7, false), want: "Pages without a text layer are read last" },
            { tag: "page line: 1-based", got: () => T.page_line("scan.pdf", 1), want: "scan.pdf, page 1" },
            { tag: "page line: no page", got: () => T.page_line("scan.pdf", 0), want: "" },
            { tag: "paused: text ended short", got: () => T.read_state(false, false, 5, 23, 9, true), want: "Paused" },
            { tag: "paused: text being read", got: () => T.read_state(false, true, 5, 23, 9, true), want: "Paused" },
            { tag: "paused: text all read", got: () => T.read_state(false, false, 23, 23, 9, true), want: "9 with text" },
            { tag: "paused: text detail", got: () => T.read_detail(false, true, "a.pdf", 3, true, 5, 23), want: "Waits until the index can be written" },
            { tag: "paused: ocr waits", got: () => T.ocr_detail(true, false, "scan.pdf", 4, 7, false, true), want: "7 pages are waiting for OCR" },
            { tag: "paused: ocr state", got: () => T.ocr_state(true, false, 3, 20, 2, false, false, true), want: "Paused" },
            { tag: "paused: meaning state", got: () => T.meaning_state(false, true, 12, 40, true), want: "Paused" },
            { tag: "paused: meaning detail", got: () => T.meaning_detail(false, "", true, true), want: "Waits until the index can be written" },
            { tag: "paused: meaning detail, download outranks", got: () => T.meaning_detail(true, "Downloading 12 of 45 MB", true, true), want: "Downloading 12 of 45 MB" },
            { tag: "paused: meaning detail, nothing to embed", got: () => T.meaning_detail(false, "", false, true), want: "Pages are read for meaning after their text" },
            { tag: "ocr: paused", got: () => T.ocr_detail(false, true, "scan.pdf", 4, 7, false), want: "7 pages are waiting for OCR" },
            { tag: "ocr: idle", got: () => T.ocr_detail(false, false, "x.pdf", 0, 0, false), want: "Pages without a text layer are read last" },
            { tag: "ocr: cannot start", got: () => T.ocr_detail(true, false, "scan.pdf", 1, 20, true), want: "20 pages are waiting for OCR" },
            { tag: "ocr state: cannot start", got: () => T.ocr_state(true, false, 0, 20, 2, false, true), want: "Stopped" },
            { tag: "ocr state: running", got: () => T.ocr_state(true, false, 3, 20, 2, false, false), want: "3 of 20 pages" },
            { tag: "ocr state: paused", got: () => T.ocr_state(false, true, 3, 20, 2, false, false), want: "Paused" },
            { tag: "ocr state: queued", got: () => T.ocr_state(false, false, 0, 0, 2, true, false), want: "2 PDFs queued" },
            { tag: "ocr state: none known", got: () => T.ocr_state(false, false, 0, 0, 0, true, false), want: "Last" },
            { tag: "ocr state: after the text", got: () => T.ocr_state(false, false, 0, 0, 2, false, false), want: "Last" },
            { tag: "meaning: download outranks", got: () => T.meaning_state(true, true, 3, 9), want: "Downloading model" },
            { tag: "meaning: embedding", got: () => T.meaning_state(false, true, 12, 40), want: "12 of 40 pages" },
            { tag: "meaning: all embedded", got: () => T.meaning_state(false, false, 40, 40), want: "Done" },
            { tag: "meaning: nothing yet", got: () => T.meaning_state(false, false, 0, 0), want: "Next" },
            { tag: "meaning detail: download", got: () => T.meaning_detail(true, "Downloading 12 of 45 MB"), want: "Downloading 12 of 45 MB" },
            { tag: "meaning detail: otherwise", got: () => T.meaning_detail(false, "Downloading 12 of 45 MB"), want: "Pages are read for meaning after their text" },
            { tag: "0%", got: () => T.percent_text(0), want: "0%" },
            { tag: "50%", got: () => T.percent_text(0.5), want: "50%" },
            { tag: "0.29 is stored below 29%", got: () => T.percent_text(0.29), want: "28%" },
            { tag: "99%", got: () => T.percent_text(0.999), want: "99%" },
            { tag: "100%", got: () => T.percent_text(1), want: "100%" },
            { tag: "marker: finding", got: () => T.marker_fraction(true, true), want: 0.16 },
            { tag: "marker: reading", got: () => T.marker_fraction(false, true), want: 0.5 },
            { tag: "marker: otherwise", got: () => T.marker_fraction(false, false), want: 0.83 },
        ];
    }

    function test_texts(data) {
        compare(data.got(), data.want);
    }

    name: "indexStageTexts"
}
