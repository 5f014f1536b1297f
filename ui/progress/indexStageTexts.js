// The texts of the index progress panel's stage rows, as plain functions of
// the window's index state, so the rules read (and are tested) as a table.
// Numbers are whole decimals without separators; no text has a singular
// form ("1 found", "1 pages are waiting for OCR").
.pragma library

// "Find PDFs": what the current walk has searched.
function find_detail(folders_searched) {
    return folders_searched > 0 ? folders_searched + " folders searched" : "Watching your folders";
}

// "Find PDFs": the walk's count once it has found one, else the index's.
function find_state(pdfs_found, indexed_files) {
    return (pdfs_found >= 1 ? pdfs_found : indexed_files) + " found";
}

// While indexing is paused (the index cannot be written) a stage that has
// work left reads "Paused", as the dock does, and names what waits; the
// stages that are through keep their own texts.

// Whether the text stage still has files to read: one is read, or it ended
// short (a pause stops it before its last file).
function text_unread(reading, done, total) {
    return reading || done < total;
}

// "Read text": while PDFs are found, a promise; while text is read, the
// file in hand (empty until the first name arrives); then the files
// without a text layer.
function read_detail(finding, reading, current_file, scanned_files, paused, done, total) {
    if (finding)
        return "Text becomes searchable right away";
    if (paused && text_unread(reading, done, total))
        return "Waits until the index can be written";
    if (reading)
        return current_file;
    return scanned_files + " PDFs have no text layer";
}

function read_state(finding, reading, done, total, text_files, paused) {
    if (finding)
        return "Next";
    if (paused && text_unread(reading, done, total))
        return "Paused";
    if (reading)
        return done + " of " + total;
    return text_files + " with text";
}

// A page as the user reads it: its 1-based number after the file's name;
// none before the pass names a page (0 is no page).
function page_line(file_name, page) {
    return file_name !== "" && page >= 1 ? file_name + ", page " + page : "";
}

// "Read scanned pages": the waiting pages while OCR cannot start or
// waits, the page in hand while it runs, else when these pages come.
function ocr_detail(ocr_running, ocr_paused, current_file, page, pages_waiting, ocr_stopped, paused) {
    if (ocr_stopped)
        return pages_waiting + " pages are waiting for OCR";
    if (paused && (ocr_running || ocr_paused))
        return pages_waiting + " pages are waiting for OCR";
    const in_hand = page_line(current_file, page);
    if (ocr_running && in_hand !== "")
        return in_hand;
    if (ocr_paused)
        return pages_waiting + " pages are waiting for OCR";
    return "Pages without a text layer are read last";
}

function ocr_state(ocr_running, ocr_paused, pages_done, pages_total, scanned_files, reading, ocr_stopped, paused) {
    if (ocr_stopped)
        return "Stopped";
    if (paused && (ocr_running || ocr_paused))
        return "Paused";
    if (ocr_running)
        return pages_done + " of " + pages_total + " pages";
    if (ocr_paused)
        return "Paused";
    if (scanned_files > 0 && reading)
        return scanned_files + " PDFs queued";
    return "Last";
}

// "Read for meaning": a model download outranks the embedding pass, which
// waits while the index cannot be written.
function meaning_detail(downloading, status_text, embedding, paused) {
    if (downloading)
        return status_text;
    if (paused && embedding)
        return "Waits until the index can be written";
    return "Pages are read for meaning after their text";
}

function meaning_state(downloading, embedding, embedded, to_embed, paused) {
    if (downloading)
        return "Downloading model";
    if (paused && embedding)
        return "Paused";
    if (embedding)
        return embedded + " of " + to_embed + " pages";
    if (to_embed > 0)
        return "Done";
    return "Next";
}

// Where the rail's marker sits, as a fraction of the rail: the middle of the
// first, second or third segment.
function marker_fraction(finding, reading) {
    if (finding)
        return 0.16;
    if (reading)
        return 0.5;
    return 0.83;
}

// The overall percentage: the fraction is a 32-bit float, so a value just
// below a whole percent shows the lower figure (0.29 shows 28%).
function percent_text(progress) {
    return Math.floor(Math.fround(progress) * 100) + "%";
}
