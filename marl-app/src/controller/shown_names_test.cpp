// Names with direction controls in every text the window shows around them:
// a right-to-left override in "invoice-\u202Egnp.pdf" makes the raw name read
// "invoice-fdp.png", and it runs on over the words after it. Each text below
// shows the name isolated: its override ends where it stands, the whole name
// is one isolate, and the words around it keep their order.

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "controller/core/search_scope.h"
#include "controller/indexing/status_pump.h"
#include "controller/library/library.h"
#include "controller/search/result_cards.h"
#include "controller/search/scope.h"
#include "controller/search/search_publish.h"
#include "controller/settings/folders.h"
#include "indexer/events.h"
#include "paths/path_key.h"
#include "testing/controller_fixture.h"
#include "testing/scoped_env.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller {
namespace {

namespace fs = std::filesystem;
namespace ev = marl_core::indexer::event;

const std::string kName = "invoice-\u202Egnp.pdf";
// FIRST STRONG ISOLATE, the name with its override popped at once, POP
// DIRECTIONAL ISOLATE.
const std::string kShown = "\u2068invoice-\u202E\u202Cgnp.pdf\u2069";
// Here the override opens the last path component, so the same folder checks both the full path
// and the bare name taken from its end.
const std::string kFolder = "/home/ann/\u202Escanned";
const std::string kShownFolder = "\u2068/home/ann/\u202E\u202Cscanned\u2069";

// Gives the window's QString texts as UTF-8, so they compare byte for byte with the constants
// above.
std::string text(const QString& s) { return s.toStdString(); }

// Feeds the same raw names to each function that builds a text, then compares the results in one
// table. The comparison is of the exact characters, control characters included, not of how the
// text is drawn.
TEST(ShownNames, TextsBuiltAroundANameHoldItIsolated) {
  marl_testing::ScopedEnv env;
  // Fixes HOME so that the result does not depend on the account running the test. The expected
  // paths still spell out /home/ann in full.
  env.set("HOME", "/home/ann");
  const search_ux::PdfScope pdf{kName, "/home/ann/" + kName,
                                marl_core::paths::make_path_key("/home/ann/" + kName).key, 4};
  const search_ux::FolderScope folder{kFolder, marl_core::paths::make_path_key(kFolder).key,
                                      "\u202Escanned"};
  // A folder scope is named by its last component alone, so this isolate holds no path.
  const std::string shown_last = "\u2068\u202E\u202Cscanned\u2069";
  const ui::CandidateFolder candidate = candidate_folder_row("\u202Escanned", kFolder, true);
  const std::vector<ui::CopyEntry> copies = library::copy_picker_rows({"/home/ann/" + kName});
  // An ASSERT, because copies[0] is read below and would be out of bounds if no row came back.
  ASSERT_EQ(copies.size(), 1u);

  marl_core::query::SearchHit hit;
  // The citation map below uses the same id, 4, as its key; that is how this hit gets a title and
  // an author, each carrying an override of its own.
  hit.file_id = 4;
  hit.page_num = 1;
  hit.path = marl_core::paths::make_path_key(kFolder + "/" + kName);
  hit.file_name = kName;
  hit.snippet = "total";
  const std::vector<marl_core::query::SearchHit> hits{hit};
  const std::vector<std::string> none;
  const std::unordered_set<std::int64_t> no_files;
  const std::unordered_map<std::int64_t, std::size_t> no_copies;
  const std::unordered_map<std::int64_t, marl_core::query::FileCitation> citations{
      {4, {"Report \u202Eof May", "Ann \u202ELee"}}};
  const std::vector<ui::CardRow> cards = build_result_cards(
      CardInputs{hits, none, "total", none, no_files, no_copies, citations, no_files, false, true});
  ASSERT_EQ(cards.size(), 1u);

  // The subtitle may go on after the author, so the table compares only its first
  // kShownByline.size() bytes. A shorter subtitle simply compares unequal.
  const std::string kShownByline = "\u2068Ann \u202E\u202CLee\u2069";
  struct Row {
    const char* place;
    std::string shown;
    std::string expected;
  };
  // Where the name stands inside a sentence, the expected text includes the words after it, so a
  // control character that slipped past the isolate's end would show up as a mismatch.
  const Row rows[] = {
      {"no-results hint in a PDF", empty_result_hint("zzz", pdf),
       "Nothing in " + kShown + ". Search everywhere to look in all your PDFs."},
      {"no-results hint in a folder", empty_result_hint("zzz", folder),
       "Nothing in " + shown_last + ". Search everywhere to look in all your PDFs."},
      {"summary in a PDF", result_summary(0, 0, pdf, {}, false, false), "0 matches in " + kShown},
      {"summary in a folder", result_summary(2, 1, folder, {}, false, false),
       "2 matches in 1 PDF \u00B7 " + shown_last},
      {"settings folder list", text(folder_rows({kFolder}).at(0)), kShownFolder},
      {"first-run card's name", text(candidate.label), shown_last},
      {"first-run card's path", text(candidate.path), kShownFolder},
      {"copy picker's name", text(copies[0].file_name), kShown},
      {"copy picker's path", text(copies[0].shown_path), "\u2068/home/ann/invoice-\u202E\u202Cgnp.pdf\u2069"},
      {"page row's folder", text(cards[0].pages.at(0).folder), kShownFolder},
      {"page row's file name", text(cards[0].pages.at(0).file_name), kShown},
      {"articles title", text(cards[0].title), "\u2068Report \u202E\u202Cof May\u2069"},
      {"articles byline", text(cards[0].subtitle).substr(0, kShownByline.size()), kShownByline},
  };
  // EXPECT lets the loop go on after a mismatch, and the place printed with it tells which text
  // failed.
  for (const Row& row : rows) EXPECT_EQ(row.shown, row.expected) << row.place;
  // Only the shown text may gain control characters. A path with isolates added would name a
  // different file, so the value used to open it must keep the raw bytes.
  EXPECT_EQ(text(copies[0].path), "/home/ann/" + kName) << "the path handed back stays exact";
  EXPECT_EQ(candidate.folder, fs::path(kFolder)) << "the folder indexed stays exact";
}

class ShownNamesInTheWindow : public marl_testing::ControllerFixture {};

// The events go straight to show_indexer_event with the fixture's window, so no start() is needed.
// Both kinds carry the raw name, and isolating it is left to the display side.
TEST_F(ShownNamesInTheWindow, TheProgressPanelNamesTheFileIsolated) {
  show_indexer_event(*api_, ev::TextStageFile{kName, 3, 12});
  EXPECT_EQ(text(api_->index_current_file()), kShown);
  // Value-initialised, so the fields this test does not set hold defined values.
  ev::OcrProgress ocr{};
  ocr.file_name = kName;
  ocr.page = 2;
  show_indexer_event(*api_, ocr);
  EXPECT_EQ(text(api_->index_current_file()), kShown);
}

TEST_F(ShownNamesInTheWindow, TheScopeChipAndItsTooltipHoldTheNameIsolated) {
  // The scope is set through the controller's handle, so start() comes first.
  start();
  const fs::path pdf = "/home/ann/" + kName;
  search_ux::set_search_scope(
      controller_->handle, *api_,
      search_ux::PdfScope{kName, pdf, marl_core::paths::make_path_key(pdf).key, 4});
  EXPECT_EQ(text(api_->scope_name()), kShown);
  // The tooltip's path is one isolate from its leading slash to the end, not a plain folder
  // followed by an isolated file name.
  EXPECT_EQ(text(api_->scope_path()), "\u2068/home/ann/invoice-\u202E\u202Cgnp.pdf\u2069");

  // Replaces the PDF scope set above. This one is built from the path alone, so its name, override
  // included, has to come from the last component.
  search_ux::set_search_scope(controller_->handle, *api_, search_ux::folder_scope_from_path(kFolder));
  EXPECT_EQ(text(api_->scope_name()), "\u2068\u202E\u202Cscanned\u2069");
  EXPECT_EQ(text(api_->scope_path()), kShownFolder);
}

}  // namespace
}  // namespace marlpdf::controller
