// Pinned pages and compare mode on a started controller (real home, real
// index where a file must be found, build/marlpdf as the workers), driven
// through the window's callbacks and observed on the interface object and
// in pins.json. Page renders are recorded, not run.

#include "controller/library/pins.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "appdata/user_files.h"
#include "controller/library/pin_list.h"
#include "controller/viewer/viewer_open.h"
#include "testing/controller_fixture.h"
#include "testing/pdf_fixtures.h"
#include "testing/qt/run_until.h"
#include "testing/read_only_file.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::controller::stage {
namespace {

namespace fs = std::filesystem;
namespace appdata = marl_core::appdata;
using marl_testing::run_until;

class RecordedRenders : public ViewerTasks {
 public:
  void start_render(const ControllerHandle&, RenderPageJob job) override {
    jobs.push_back(std::move(job));
  }
  std::vector<RenderPageJob> jobs;
};

class Pins : public marl_testing::ControllerFixture {
 protected:
  void SetUp() override {
    home_.write_settings([](auto& s) { s.check_updates = false; });
  }
  void start_here() {
    ControllerOptions options;
    options.viewer_tasks = renders_;
    start(std::move(options));
  }
  const ControllerHandle& h() { return controller_->handle; }
  static ViewerPageRequest page(std::int64_t file_id, std::int32_t number, std::string name = {}) {
    ViewerPageRequest r;
    r.file_id = file_id;
    r.page = number;
    r.file_name = name.empty() ? "f" + std::to_string(file_id) + ".pdf" : name;
    r.path = "/home/u/" + r.file_name;
    return r;
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& row : api_->pin_rows()->rows()) out.push_back(row.label.toStdString());
    return out;
  }
  std::vector<std::pair<std::int64_t, std::uint32_t>> pinned() {
    return h().pins->with([](const std::vector<PinRecord>& pins) {
      std::vector<std::pair<std::int64_t, std::uint32_t>> out;
      for (const auto& p : pins) out.emplace_back(p.file_id, p.page);
      return out;
    });
  }
  // pins.json as the pins in memory are, once the saves have run.
  bool saved_file_matches() {
    return run_until([&] {
      const appdata::PinnedPages on_disk = appdata::load_pins(home_.dirs());
      return h().pins->with([&](const std::vector<PinRecord>& pins) {
        if (on_disk.pins.size() != pins.size()) return false;
        for (std::size_t i = 0; i < pins.size(); ++i)
          if (on_disk.pins[i] != appdata::PinRef{pins[i].path, pins[i].page, pins[i].label})
            return false;
        return true;
      });
    });
  }
  void set_outline(int side, std::int64_t file_id,
                   std::vector<marl_core::records::OutlineEntry> entries) {
    h().viewer->with([&](ViewerState& v) {
      v.sides[side].outline =
          OutlineCache{{file_id, page(file_id, 1).path}, std::move(entries)};
    });
  }
  std::shared_ptr<RecordedRenders> renders_ = std::make_shared<RecordedRenders>();
};

TEST(PinLabels, StemsAndCuts) {
  struct Row {
    const char* display_name;
    const char* stem;
  };
  const Row stems[] = {
      {"datasheet.pdf", "datasheet"}, {"a.b.pdf", "a.b"}, {"..", ".."}, {".hidden", ".hidden"},
      {"README", "README"},           {"dir/x.pdf", "x"}, {"", ""}};
  for (const auto& row : stems)
    EXPECT_EQ(file_stem_label(row.display_name), row.stem) << row.display_name;

  const std::string forty(40, 'x');
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "\u00e9";
  std::string accented_32;
  for (int i = 0; i < 32; ++i) accented_32 += "\u00e9";
  struct Cut {
    std::string in;
    std::string out;
  };
  const Cut cuts[] = {
      {forty, std::string(32, 'x') + "\u2026"},
      {std::string(32, 'y'), std::string(32, 'y')},
      {accented, accented_32 + "\u2026"},  // counted in scalar values, never split
      {std::string(31, 'z') + "\U0001F4CC\U0001F4CC", std::string(31, 'z') + "\U0001F4CC\u2026"},
  };
  for (const auto& cut : cuts) EXPECT_EQ(cut_pin_label(cut.in), cut.out) << cut.in;
}

TEST_F(Pins, LabelsComeFromTheOutlineOfEitherSideElseTheStem) {
  start_here();
  using Entry = marl_core::records::OutlineEntry;
  struct Row {
    const char* name;
    int outline_side;  // -1: no outline
    std::int64_t outline_file;
    std::int32_t page;
    std::string label;
  };
  const std::vector<Entry> outline = {{"Intro", 2, 0}, {"Ratings", 5, 0}, {"Limits", 5, 1}};
  const Row rows[] = {
      {"inside a section that starts earlier", 0, 7, 4, "Intro"},
      {"two entries on one page: the later", 0, 7, 6, "Limits"},
      {"before the first entry", 0, 7, 1, "datasheet"},
      {"the outline of the right side", 1, 7, 2, "Intro"},
      {"an outline of another file", 0, 8, 4, "datasheet"},
      {"no outline", -1, 7, 4, "datasheet"},
  };
  for (const auto& row : rows) {
    h().viewer->with([](ViewerState& v) {
      for (auto& side : v.sides) side.outline.reset();
    });
    if (row.outline_side >= 0) set_outline(row.outline_side, row.outline_file, outline);
    EXPECT_EQ(pin_label(h(), page(7, row.page, "datasheet.pdf")), row.label) << row.name;
  }
  set_outline(0, 7, {{std::string(40, 'L'), 1, 0}});
  EXPECT_EQ(pin_label(h(), page(7, 1)), std::string(32, 'L') + "\u2026");
}

TEST_F(Pins, PinningTogglesAndStopsAtEight) {
  start_here();
  for (int i = 1; i <= 8; ++i) {
    open_page_in_viewer(h(), *api_, 0, page(i, i));
    emit api_->pin_viewer_page(0);
    // Announced once pins.json holds the pin.
    EXPECT_TRUE(run_until(
        [&] { return api_->toast_text().toStdString() == "Pinned f" + std::to_string(i); }));
  }
  ASSERT_EQ(api_->pin_rows()->rows().size(), 8u);
  EXPECT_TRUE(api_->left_side()->pinned());
  EXPECT_EQ(api_->pin_rows()->rows().back().open_side, 0);
  ASSERT_TRUE(saved_file_matches());

  // A ninth page is refused, the same toast twice is still noticed.
  open_page_in_viewer(h(), *api_, 0, page(9, 1));
  const int serial = api_->toast_serial();
  emit api_->pin_viewer_page(0);
  emit api_->pin_viewer_page(0);
  EXPECT_EQ(api_->toast_text(),
            QStringLiteral("Up to 8 pages can be pinned \u2014 unpin one first"));
  EXPECT_EQ(api_->toast_serial(), serial + 2);
  EXPECT_EQ(pinned().size(), 8u);

  // One of the eight still unpins, without a "Pinned" toast.
  open_page_in_viewer(h(), *api_, 0, page(3, 3));
  emit api_->pin_viewer_page(0);
  EXPECT_EQ(api_->toast_serial(), serial + 2);
  EXPECT_EQ(pinned().size(), 7u);
  EXPECT_FALSE(api_->left_side()->pinned());
  EXPECT_EQ(labels(), (std::vector<std::string>{"f1", "f2", "f4", "f5", "f6", "f7", "f8"}));
  EXPECT_TRUE(saved_file_matches());

  // A side that shows nothing pins nothing; bad rows unpin nothing.
  emit api_->pin_viewer_page(1);
  emit api_->unpin_page(-1);
  emit api_->unpin_page(7);
  EXPECT_EQ(pinned().size(), 7u);
  emit api_->unpin_page(1);
  EXPECT_EQ(labels(), (std::vector<std::string>{"f1", "f4", "f5", "f6", "f7", "f8"}));
  EXPECT_TRUE(saved_file_matches());
}

// pins.json cannot be written: every failed save is shown, nothing claims
// the pin, and the window shows the pins that are saved (the strip's rows
// and the side's pin button), for a pin as for an unpin.
TEST_F(Pins, AFailedSaveSaysSoAndTheWindowShowsThePinsThatAreSaved) {
  start_here();
  ASSERT_TRUE(appdata::save_pins(home_.dirs(), appdata::PinnedPages{}));
  std::optional<marl_testing::ReadOnlyFile> locked;
  locked.emplace(appdata::pins_path(home_.dirs()));
  ASSERT_TRUE(locked->ok());
  QStringList toasts;
  QObject::connect(api_.get(), &ui::AppWindowApi::toast_serial_changed,
                   [&] { toasts << api_->toast_text(); });
  const auto shows = [&](std::size_t pins) {
    return run_until([&] {
      return pinned().size() == pins && labels().size() == pins &&
             api_->side(0)->pinned() == (pins > 0);
    });
  };

  open_page_in_viewer(h(), *api_, 0, page(1, 1));
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    emit api_->pin_viewer_page(0);
    ASSERT_TRUE(run_until([&] { return toasts.size() == attempt; }));
    EXPECT_TRUE(toasts.back().startsWith("Could not save pins: ")) << toasts.back().toStdString();
    EXPECT_TRUE(shows(0)) << "the pin that was not saved is not shown";
  }
  EXPECT_TRUE(appdata::load_pins(home_.dirs()).pins.empty());

  // Writable again: the next pin is saved, then announced.
  locked.reset();
  emit api_->pin_viewer_page(0);
  ASSERT_TRUE(run_until([&] { return toasts.size() == 3; }));
  EXPECT_EQ(toasts[2], QStringLiteral("Pinned f1"));
  EXPECT_EQ(appdata::load_pins(home_.dirs()).pins.size(), 1u);
  EXPECT_TRUE(shows(1));
  for (const QString& toast : toasts.mid(0, 2))
    EXPECT_FALSE(toast.startsWith("Pinned")) << toast.toStdString();

  // An unpin that cannot be saved: the saved pin is shown again.
  locked.emplace(appdata::pins_path(home_.dirs()));
  ASSERT_TRUE(locked->ok());
  emit api_->pin_viewer_page(0);
  ASSERT_TRUE(run_until([&] { return toasts.size() == 4; }));
  EXPECT_TRUE(toasts[3].startsWith("Could not save pins: ")) << toasts[3].toStdString();
  EXPECT_TRUE(shows(1)) << "the pin pins.json still holds is shown";
  EXPECT_EQ(pinned(), (std::vector<std::pair<std::int64_t, std::uint32_t>>{{1, 1}}));
  EXPECT_EQ(labels(), std::vector<std::string>{"f1"});
}

TEST_F(Pins, SavesEndWithTheNewestList) {
  start_here();
  {
    // Both saves queue behind a save still running; whichever runs last
    // writes the list as it is then.
    std::lock_guard running(*h().pins_save_lock);
    pin_page(h(), *api_, page(1, 1));
    pin_page(h(), *api_, page(2, 2));
    unpin_page(h(), *api_, 0);
  }
  ASSERT_TRUE(saved_file_matches());
  const appdata::PinnedPages on_disk = appdata::load_pins(home_.dirs());
  ASSERT_EQ(on_disk.pins.size(), 1u);
  EXPECT_EQ(on_disk.pins[0].label, "f2");
}

// A pin unpinned before its save ran is not announced: the file written
// does not hold it.
TEST_F(Pins, PinnedIsSaidOnlyWhenTheSavedFileHoldsThePin) {
  start_here();
  QStringList toasts;
  QObject::connect(api_.get(), &ui::AppWindowApi::toast_serial_changed,
                   [&] { toasts << api_->toast_text(); });
  {
    std::lock_guard running(*h().pins_save_lock);
    pin_page(h(), *api_, page(1, 1));
    unpin_page(h(), *api_, 0);
  }
  // Saves run in turn and their toasts arrive in order: once the last pin's
  // toast is here, the first pin's would have come before it.
  pin_page(h(), *api_, page(2, 2));
  ASSERT_TRUE(run_until([&] { return !toasts.empty(); }));
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Pinned f2")});
  EXPECT_TRUE(saved_file_matches());
}

// A name with a right-to-left override: the chip, its tooltip's path and
// the toast hold it isolated, so it reads as typed and ends where it stands.
TEST_F(Pins, AReversingNameIsShownIsolatedInTheChipAndTheToast) {
  start_here();
  QStringList toasts;
  QObject::connect(api_.get(), &ui::AppWindowApi::toast_serial_changed,
                   [&] { toasts << api_->toast_text(); });
  pin_page(h(), *api_, page(3, 1, "invoice-\u202Egnp.pdf"));
  ASSERT_TRUE(run_until([&] { return !toasts.empty(); }));
  EXPECT_EQ(toasts, QStringList{QString::fromUtf8("Pinned \u2068invoice-\u202E\u202Cgnp\u2069")});
  ASSERT_EQ(api_->pin_rows()->rows().size(), 1u);
  const ui::PinEntry row = api_->pin_rows()->rows()[0];
  EXPECT_EQ(row.label.toStdString(), "\u2068invoice-\u202E\u202Cgnp\u2069");
  EXPECT_EQ(row.path.toStdString(), "\u2068/home/u/invoice-\u202E\u202Cgnp.pdf\u2069");
  // What is kept is the name itself.
  EXPECT_TRUE(saved_file_matches());
  EXPECT_EQ(appdata::load_pins(home_.dirs()).pins.at(0).label, "invoice-\u202Egnp");
}

// After a new or rebuilt index every pin waits for its file with id -1;
// such pins are told apart by their paths: as shown on a side, as pinned
// again, and once one of them has found its file's id.
TEST_F(Pins, PinsThatWaitForTheirFilesAreToldApartByPath) {
  const fs::path elsewhere = home_.path() / "elsewhere";  // in no folder the scans index
  const fs::path a = elsewhere / "alpha.pdf";
  const fs::path b = elsewhere / "beta.pdf";
  fs::create_directories(elsewhere);
  marl_testing::DocSpec doc;
  doc.pages = {marl_testing::text_page({"Waiting pin"})};
  for (const fs::path& path : {a, b}) marl_testing::write_pdf(path, doc);
  appdata::PinnedPages stored;
  stored.pins = {{a, 1, "alpha"}, {b, 1, "beta"}};
  ASSERT_TRUE(appdata::save_pins(home_.dirs(), stored));
  start_here();
  ASSERT_EQ(pinned(), (std::vector<std::pair<std::int64_t, std::uint32_t>>{{-1, 1}, {-1, 1}}));

  const auto open_sides = [&] {
    std::vector<int> out;
    for (const auto& row : api_->pin_rows()->rows()) out.push_back(row.open_side);
    return out;
  };
  emit api_->open_pinned_page(0, 0);
  EXPECT_EQ(open_sides(), (std::vector<int>{0, -1})) << "only alpha is shown";
  EXPECT_TRUE(api_->left_side()->pinned());
  const auto page_counter = [&] {
    return h().viewer->with([](const ViewerState& v) { return v.sides[0].page_counter; });
  };
  const auto before = page_counter();
  emit api_->open_pinned_page(1, 0);
  EXPECT_EQ(open_sides(), (std::vector<int>{-1, 0})) << "beta replaces alpha";
  EXPECT_GT(page_counter(), before) << "another file's page, though both have id -1";

  // P on alpha unpins alpha, not beta.
  emit api_->open_pinned_page(0, 0);
  emit api_->pin_viewer_page(0);
  EXPECT_EQ(labels(), std::vector<std::string>{"beta"});
  EXPECT_FALSE(api_->left_side()->pinned());
  emit api_->pin_viewer_page(0);
  ASSERT_EQ(labels(), (std::vector<std::string>{"beta", "alpha"}));
  EXPECT_TRUE(saved_file_matches());

  // A scan finds alpha's file; the side still shows the page it opened
  // with id -1, and P on it unpins alpha rather than pinning it twice.
  h().pins->with([](std::vector<PinRecord>& pins) { pins[1].file_id = 77; });
  refresh_pins_model(h(), *api_);
  EXPECT_EQ(open_sides(), (std::vector<int>{-1, 0}));
  EXPECT_TRUE(api_->left_side()->pinned());
  emit api_->pin_viewer_page(0);
  EXPECT_EQ(labels(), std::vector<std::string>{"beta"});
}

// After a reset of the index no side keeps an id of the old one (that id
// names another file in the new index); a side whose file waits for an id
// takes its file's new id once a scan has indexed it, pin or no pin.
TEST_F(Pins, AfterAResetTheSidesWaitForTheirFilesNewIds) {
  ASSERT_EQ(home_.index_library(), 3);
  start_here();
  // Every reference the side keeps: the open page, the shown page, the
  // outline and its request.
  const auto refer_to = [&](const ViewerPageRequest& shown) {
    open_page_in_viewer(h(), *api_, 0, shown);
    h().viewer->with([&](ViewerState& v) {
      v.sides[0].shown_page = page_ref_of(shown);
      v.sides[0].outline = OutlineCache{file_ref_of(shown), {{"Minutes", 1, 0}}};
      v.sides[0].outline_request = file_ref_of(shown);
    });
  };
  const auto ids = [&] {
    return h().viewer->with([](const ViewerState& v) {
      const ViewerSideState& s = v.sides[0];
      return std::vector<std::int64_t>{s.open_request->file_id, s.shown_page->file.id,
                                       s.outline->file.id, s.outline_request->id};
    });
  };

  // A file the index does not hold (so that no scan of the running
  // controller can give it an id meanwhile).
  ViewerPageRequest elsewhere = page(5, 1);
  refer_to(elsewhere);
  ASSERT_EQ(api_->left_side()->file_id(), 5);
  // What a reset of the index (forget_old_index) does to the sides.
  forget_viewer_file_ids(h());
  EXPECT_EQ(ids(), std::vector<std::int64_t>(4, -1));
  EXPECT_TRUE(run_until([&] { return api_->left_side()->file_id() == -1; }));
  EXPECT_EQ(take_viewer_side_page(h(), 0)->path, elsewhere.path) << "the side keeps its path";
  give_viewer_file_id(h(), home_.library() / "sensor-notes.pdf", 3);
  EXPECT_EQ(ids(), std::vector<std::int64_t>(4, -1)) << "another file's id";

  // A side whose file the index holds takes its id once a scan ends, though
  // no pin waits.
  ViewerPageRequest meeting = page(-1, 1);
  meeting.path = home_.library() / "meeting.pdf";
  refer_to(meeting);
  resolve_waiting_files_after_scan(h());
  ASSERT_TRUE(run_until([&] { return ids()[0] >= 0; })) << "no pin waits, the side does";
  const std::int64_t id = ids()[0];
  EXPECT_EQ(ids(), std::vector<std::int64_t>(4, id));
  EXPECT_TRUE(run_until([&] { return api_->left_side()->file_id() == static_cast<int>(id); }));
}

TEST_F(Pins, PinFromMenuFindsTheFileInTheHitsThenTheSides) {
  start_here();
  // The window holds the low 32 bits of a file id; the index's ids are 64
  // bits wide, and a pin keeps the whole id.
  const std::int64_t wide = std::int64_t{5} << 32;
  marl_core::query::SearchHit hit;
  hit.file_id = 11;
  hit.path.path = "/docs/hit.pdf";
  hit.file_name = "hit.pdf";
  marl_core::query::SearchHit wide_hit = hit;
  wide_hit.file_id = wide + 21;
  wide_hit.path.path = "/docs/wide.pdf";
  wide_hit.file_name = "wide.pdf";
  h().search->with([&](SearchState& s) { s.hits = {hit, wide_hit}; });
  open_page_in_viewer(h(), *api_, 0, page(12, 1, "left.pdf"));
  api_->write_compare_mode(true);
  open_page_in_viewer(h(), *api_, 1, page(wide + 13, 1, "right.pdf"));

  struct Row {
    const char* name;
    int file_id;  // as the window passes it
    int page;
    const char* path;  // nullptr: nothing pinned
    std::int64_t pinned_id;
  };
  const Row rows[] = {
      {"among the hits", 11, 4, "/docs/hit.pdf", 11},
      {"a wide id among the hits", 21, 5, "/docs/wide.pdf", wide + 21},
      {"open on the left", 12, 2, "/home/u/left.pdf", 12},
      {"a wide id open on the right", 13, 3, "/home/u/right.pdf", wide + 13},
      {"beyond the page count, unchanged", 12, 900, "/home/u/left.pdf", 12},
      {"nowhere", 14, 1, nullptr, 0},
  };
  for (const auto& row : rows) {
    const std::size_t before = pinned().size();
    const int serial = api_->toast_serial();
    emit api_->pin_from_menu(row.file_id, row.page);
    if (!row.path) {
      EXPECT_EQ(pinned().size(), before) << row.name;
      EXPECT_EQ(api_->toast_serial(), serial) << row.name;
      continue;
    }
    ASSERT_EQ(pinned().size(), before + 1) << row.name;
    const PinRecord last = h().pins->with([](const auto& pins) { return pins.back(); });
    EXPECT_EQ(last.path, fs::path(row.path)) << row.name;
    EXPECT_EQ(last.file_id, row.pinned_id) << row.name;
    EXPECT_EQ(last.page, static_cast<std::uint32_t>(row.page)) << row.name;
  }
}

TEST_F(Pins, CompareModeOnPicksThePageForTheRightSide) {
  start_here();
  struct Row {
    const char* name;
    std::vector<ViewerPageRequest> pins;
    std::optional<ViewerPageRequest> left;
    std::optional<std::pair<std::int64_t, std::int32_t>> right;  // none: nothing changes
  };
  const Row rows[] = {
      {"pins A, B and A on the left", {page(1, 1), page(2, 5)}, page(1, 1), std::pair{2, 5}},
      {"only A, and A on the left", {page(1, 1)}, page(1, 1), std::pair{1, 1}},
      {"no pins, a page on the left", {}, page(3, 4), std::pair{3, 4}},
      {"pins and nothing on the left", {page(2, 5)}, std::nullopt, std::pair{2, 5}},
      {"no pins, nothing on the left", {}, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    set_compare_mode(h(), *api_, false);
    while (!pinned().empty()) unpin_page(h(), *api_, 0);
    for (const auto& p : row.pins) pin_page(h(), *api_, p);
    if (row.left) {
      open_page_in_viewer(h(), *api_, 0, *row.left);
    } else {
      h().viewer->with([](ViewerState& v) { v.sides[0].open_request.reset(); });
    }
    emit api_->set_compare_mode(true);
    EXPECT_EQ(api_->compare_mode(), row.right.has_value()) << row.name;
    if (!row.right) {
      EXPECT_EQ(api_->active_side(), 0) << row.name;
      EXPECT_FALSE(take_viewer_side_page(h(), 1)) << row.name;
      continue;
    }
    EXPECT_EQ(api_->active_side(), 1) << row.name;
    const auto right = take_viewer_side_page(h(), 1);
    ASSERT_TRUE(right) << row.name;
    EXPECT_EQ(std::pair(right->file_id, right->page), *row.right) << row.name;
    EXPECT_EQ(api_->right_side()->file_id(), row.right->first) << row.name;
  }
}

TEST_F(Pins, CompareModeOffEmptiesTheRightSide) {
  start_here();
  pin_page(h(), *api_, page(1, 1));
  pin_page(h(), *api_, page(2, 2));
  open_page_in_viewer(h(), *api_, 0, page(1, 1));
  emit api_->set_compare_mode(true);
  ui::ViewerSideRecord zoomed = api_->right_side()->record();
  zoomed.zoom = 2.5f;
  zoomed.fit = false;
  api_->right_side()->assign(zoomed);
  EXPECT_EQ(api_->pin_rows()->rows()[1].open_side, 1);
  const std::uint64_t counter = h().side_requests->current(1);

  emit api_->set_compare_mode(false);
  EXPECT_FALSE(api_->compare_mode());
  EXPECT_EQ(api_->active_side(), 0);
  // A render still running for the right side now belongs to an older
  // request and is dropped when it finishes.
  EXPECT_GT(h().side_requests->current(1), counter);
  EXPECT_FALSE(take_viewer_side_page(h(), 1));
  const ui::ViewerSideRecord right = api_->right_side()->record();
  EXPECT_FALSE(right.open);
  EXPECT_EQ(right.file_id, -1);
  EXPECT_EQ(right.zoom, 1.0f);
  EXPECT_TRUE(right.fit);
  EXPECT_EQ(right.page, 1);
  EXPECT_TRUE(api_->right_side()->page_image().isEmpty());
  EXPECT_EQ(api_->pin_rows()->rows()[1].open_side, -1);

  // Unpinning the last pin in compare mode ends it and empties the strip.
  emit api_->set_compare_mode(true);
  ASSERT_TRUE(api_->compare_mode());
  emit api_->unpin_page(0);
  EXPECT_TRUE(api_->compare_mode());
  emit api_->unpin_page(0);
  EXPECT_FALSE(api_->compare_mode());
  EXPECT_TRUE(api_->pin_rows()->rows().empty());
}

TEST_F(Pins, OpeningAPinChoosesItsSide) {
  start_here();
  const fs::path a = home_.library() / "sensor-notes.pdf";
  pin_page(h(), *api_, [&] {
    ViewerPageRequest r = page(41, 1, "sensor-notes.pdf");
    r.path = a;
    return r;
  }());
  pin_page(h(), *api_, page(42, 2));

  // Bad indexes: nothing.
  for (int index : {-1, 2}) emit api_->open_pinned_page(index, 1);
  EXPECT_FALSE(api_->compare_mode());
  EXPECT_FALSE(take_viewer_side_page(h(), 0));

  // Side 1 in single mode turns compare on and opens on the right.
  emit api_->open_pinned_page(0, 1);
  EXPECT_TRUE(api_->compare_mode());
  EXPECT_EQ(api_->active_side(), 1);
  EXPECT_EQ(api_->right_side()->file_id(), 41);
  EXPECT_EQ(api_->pin_rows()->rows()[0].open_side, 1);
  ASSERT_FALSE(api_->history_rows()->rows().empty());
  EXPECT_EQ(api_->history_rows()->rows()[0].name, QStringLiteral("sensor-notes.pdf"));

  // Side 0 makes the left side active and leaves compare mode on.
  emit api_->open_pinned_page(1, 0);
  EXPECT_TRUE(api_->compare_mode());
  EXPECT_EQ(api_->active_side(), 0);
  EXPECT_EQ(api_->left_side()->file_id(), 42);
  EXPECT_EQ(api_->left_side()->page(), 2);
  EXPECT_EQ(api_->pin_rows()->rows()[1].open_side, 0);
  EXPECT_EQ(api_->history_rows()->rows()[0].name, QStringLiteral("f42.pdf"));
}

TEST_F(Pins, PinsComeBackAfterARestart) {
  ASSERT_EQ(home_.index_library(), 3);
  start_here();
  // The index's own ids, as a search would give them.
  emit api_->open_library_file(QString::fromStdString((home_.library() / "meeting.pdf").string()));
  ASSERT_TRUE(run_until([&] { return take_viewer_side_page(h(), 0).has_value(); }));
  emit api_->pin_viewer_page(0);
  emit api_->open_library_file(
      QString::fromStdString((home_.library() / "power-supply.pdf").string()));
  ASSERT_TRUE(run_until([&] {
    auto shown = take_viewer_side_page(h(), 0);
    return shown && shown->file_name == "power-supply.pdf";
  }));
  emit api_->pin_viewer_page(0);
  ASSERT_EQ(labels(), (std::vector<std::string>{"meeting", "power-supply"}));
  ASSERT_TRUE(saved_file_matches());

  controller_.reset();
  api_ = std::make_unique<ui::AppWindowApi>();
  start_here();
  EXPECT_EQ(labels(), (std::vector<std::string>{"meeting", "power-supply"}));
  EXPECT_EQ(api_->pin_rows()->rows()[0].path.toStdString(),
            (home_.library() / "meeting.pdf").string());
}

TEST_F(Pins, TheStarFollowsTheFileOnEverySide) {
  start_here();
  const ViewerPageRequest shown = page(5, 1);
  open_page_in_viewer(h(), *api_, 0, shown);
  api_->write_compare_mode(true);
  open_page_in_viewer(h(), *api_, 1, page(5, 3));

  // A side that shows nothing does nothing.
  h().viewer->with([](ViewerState& v) { v.sides[1].open_request.reset(); });
  emit api_->favourite_viewer_file(1);
  EXPECT_TRUE(api_->favourite_rows()->rows().empty());
  open_page_in_viewer(h(), *api_, 1, page(5, 3));

  emit api_->favourite_viewer_file(0);
  ASSERT_EQ(api_->favourite_rows()->rows().size(), 1u);
  EXPECT_TRUE(api_->left_side()->favourite());
  EXPECT_TRUE(api_->right_side()->favourite());
  emit api_->toggle_favourite_path(api_->favourite_rows()->rows()[0].path);
  EXPECT_TRUE(api_->favourite_rows()->rows().empty());
  EXPECT_FALSE(api_->left_side()->favourite());
  EXPECT_FALSE(api_->right_side()->favourite());
}

}  // namespace
}  // namespace marlpdf::controller::stage
