/*
 * Gathers a page's words from the first source that serves: the side's cached list, the stored OCR
 * words, or the worker, whose words may be joined by OCR words. The cache sits in the viewer state
 * under a key of page, modification time and size. The file, database and worker calls run outside
 * the h.viewer->with callbacks.
 */
#include "controller/viewer/page_words.h"

#include "controller/viewer/file_stamp.h"
#include "query/files.h"
#include "runtime/logging.h"
#include "worker/worker_pool.h"

namespace marlpdf::controller::stage {

namespace {
constexpr char kLogTarget[] = "marlpdf::controller::stage";
}

void load_ocr_boxes(const ControllerHandle& h, ViewerPageRequest& request, int side,
                    std::uint64_t number) {
  if (request.highlight_words || h.side_requests->current(side) != number) return;
  auto boxes = h.lookup_db->with([&](marl_core::db::Connection& conn) {
    return marl_core::query::read_page_ocr_boxes(conn, request.file_id,
                                                 static_cast<std::uint32_t>(request.page));
  });
  if (!boxes) {
    marl_core::runtime::logger_for("marlpdf::controller")
        ->warn("failed to read OCR boxes: {}", boxes.error().message);
    return;
  }
  // The read succeeded but the page has no stored words; the request stays without them, and
  // read_page_words goes on to the worker.
  if (!*boxes) return;
  request.highlight_words = std::move((*boxes)->words);
  request.highlight_words_flag = (*boxes)->native;
}

PageWords read_page_words(const ControllerHandle& h, int side, ViewerPageRequest request) {
  const std::size_t index = SideRequests::side_index(side);
  // The stamp must be taken before the words are read. If the file changes in between, the words
  // are kept under the old stamp and the next call reads again.
  const FileStamp stamp = fetch_file_stamp_blocking(request.path);
  const WordsKey key{page_ref_of(request), stamp.mtime_ns, stamp.size};
  if (auto cached = h.viewer->with([&](const ViewerState& v) -> PageWords {
        const ViewerSideState& s = v.sides[index];
        return s.words && s.words_key == key ? s.words : nullptr;
      }))
    return cached;

  load_ocr_boxes(h, request, side, h.side_requests->current(side));
  std::vector<marl_core::records::OcrWordBox> words;
  if (request.highlight_words && !request.highlight_words_flag) {
    words = *request.highlight_words;
  } else {
    auto read = marl_core::worker::request_page_words(*h.workers, request.path,
                                                      static_cast<std::uint32_t>(request.page));
    if (!read) {
      marl_core::runtime::logger_for(kLogTarget)
          ->warn("failed to read page words: {}", read.error().message);
      return std::make_shared<const std::vector<marl_core::records::OcrWordBox>>();
    }
    words = std::move(*read);
    if (request.highlight_words)
      words.insert(words.end(), request.highlight_words->begin(), request.highlight_words->end());
  }
  auto shared =
      std::make_shared<const std::vector<marl_core::records::OcrWordBox>>(std::move(words));
  if (!shared->empty()) {
    h.viewer->with([&](ViewerState& v) {
      ViewerSideState& s = v.sides[index];
      // The side can have opened another page during the read, so the page is compared again
      // before storing. The caller gets its words either way.
      if (s.open_request && same_page_ref(page_ref_of(*s.open_request), key.page)) {
        s.words = shared;
        s.words_key = key;
      }
    });
  }
  return shared;
}

}  // namespace marlpdf::controller::stage
