/*
 * Drives model downloads end to end against a local HTTPS hub and checks what lands on disk, which
 * requests the hub saw and what subscribers heard. A test registers fixtures, which writes their
 * bodies into the hub's folder; it may then spoil the server, the hub's lists or the settings;
 * `run()` turns the fixtures into catalogue rows and downloads them through a fresh
 * `DownloadState`. Most of this happens on the test's thread, so results can be read as soon as
 * the start returns. Faults come as parameter tables that name a fixture by its index, which is
 * also its place in the download order.
 */
#include "embed/model_download.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "embed/download_state.h"
#include "embed/recorded_digests.h"
#include "paths/path_key.h"
#include "testing/embed_models.h"
#include "testing/https_server.h"
#include "testing/model_hub.h"
#include "testing/temp_dir.h"

namespace marl_core::embed {
namespace {

namespace fs = std::filesystem;
using marl_testing::ModelHubFiles;
using marl_testing::sha256_hex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Fills a body with a pattern that repeats every 251 bytes. As 251 is prime, blocks of a
// power-of-two size do not line up with the pattern, so a block written at the wrong offset
// changes the digest. Different seeds give different bodies of the same size.
std::string content_of(std::size_t size, char seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    s[i] = static_cast<char>(seed + static_cast<char>(i % 251));
  return s;
}

// Runs each download on the calling thread: a start returns after it.
void run_here(std::function<void()> job) { job(); }

// A hub on 127.0.0.1 serving three files of "org/repo" at "rev1", and a
// download state whose downloads run on the test's thread. What the state
// reports is kept as the indexer forwards it; each Ready counts as the
// indexer's wake-up.
class DownloadTest : public ::testing::Test {
 protected:
  // One file as the hub serves it and as the catalogue describes it. `size` stands apart from
  // `body` so that a test can make the two disagree; an empty `sha` means that the catalogue row
  // has no digest.
  struct Fixture {
    std::string file_name, repo_path, body, sha;
    std::uint64_t size;
  };

  // Points the download at the test server and its certificate. The stall limit of one second
  // keeps the stalled-body case short.
  DownloadTest() : server_(hub_.path()) {
    settings_.models_dir = models_.path() / "models";
    settings_.hub_base = server_.origin();
    settings_.http.ca_file = server_.ca_file().string();
    settings_.http.stall_timeout = std::chrono::seconds(1);
  }

  // Rows that carry their digest in the catalogue, bodies served without a
  // file list.
  void add_with_digests() {
    add("model.onnx", "onnx/model_quantized.onnx", content_of(300000, 'a'), true);
    add("model_quantized.onnx_data", "onnx/model_quantized.onnx_data", content_of(2500000, 'b'),
        true);
    add("tokenizer.json", "tokenizer.json", content_of(5000, 'c'), true);
  }

  // Rows without a digest, checked against the hub's file lists: two large
  // files in "onnx/", one small file at the top.
  void add_listed() {
    add("model.onnx", "onnx/model.onnx", content_of(300000, 'a'), false);
    add("model.onnx_data", "onnx/model.onnx_data", content_of(1500000, 'b'), false);
    add("tokenizer.json", "tokenizer.json", content_of(5000, 'c'), false);
    for (std::size_t i = 0; i < fixtures_.size(); ++i) {
      // The first two files are listed as large files, whose digest stands under `lfs`; the
      // tokenizer is listed as a small one, checked by its plain `oid`.
      files_.add("org/repo", "rev1", fixtures_[i].repo_path, fixtures_[i].body, i < 2);
    }
  }

  // Registers a file and writes its body where the server looks for it. Call it before
  // `make_rows()`: rows are built from the fixtures as they stand at that moment.
  void add(std::string name, std::string path, std::string body, bool digest_in_catalogue) {
    Fixture f{std::move(name), std::move(path), std::move(body), "", 0};
    if (digest_in_catalogue) f.sha = sha256_hex(f.body);
    // Read from `f.body`, since the parameter `body` has been moved from by now.
    f.size = f.body.size();
    // The leading slash is cut off because joining a path with an absolute one drops the left
    // side, and the file would then land outside the hub's folder.
    marl_testing::write_file_bytes(hub_.path() / url_path(f.repo_path).substr(1), f.body);
    fixtures_.push_back(std::move(f));
  }

  static std::string url_path(const std::string& repo_path) {
    return ModelHubFiles::file_path("org/repo", "rev1", repo_path);
  }
  std::string url_path(std::size_t i) const { return url_path(fixtures_[i].repo_path); }

  // Rebuilds the rows from the fixtures, so changes a test made to `settings_.files` before this
  // call are lost. A row's digest is a view into its fixture, so `fixtures_` must stay unchanged
  // until the download is over. With no fixtures the list stays empty, which selects the
  // catalogue's own rows.
  void make_rows() {
    settings_.files.clear();
    for (const auto& f : fixtures_) {
      settings_.files.push_back({f.file_name, "org/repo", "rev1", f.repo_path, f.sha, f.size});
    }
  }

  void run() {
    make_rows();
    run_task();
  }

  // One download of the English profile with the current settings.
  void run_task() {
    events_.clear();
    // A new state for each run carries no failure mark over from the run before, so a second
    // `run()` in one test is not answered with `FailedBefore`.
    state_ = std::make_unique<DownloadState>(settings_, run_here);
    // The subscription ends with this function. That is late enough, because `run_here` finishes
    // the download before the start below returns.
    auto watch = state_->subscribe([this](const DownloadStatus& s) {
      std::lock_guard lock(mutex_);
      if (auto e = download_event(s)) events_.push_back(*e);
      if (s.phase == DownloadPhase::Ready) ++wakes_;
    });
    // `Started` says only that the job was handed over; a download that fails gives the same
    // outcome, and its failure is read from the events.
    EXPECT_EQ(state_->start_model_download(EmbeddingProfile::English), StartOutcome::Started);
  }

  fs::path dir() const {
    return model_dir_for_profile(EmbeddingProfile::English, settings_.models_dir);
  }

  std::vector<std::string> names_in_dir() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception, which the cases failing before any file is installed can rely on. The names are
    // sorted afterwards because directory order is unspecified.
    for (const auto& e : fs::directory_iterator(dir(), ec))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // What a download that failed on file `file` leaves in the folder: the
  // files before it and the record of their digests, no temporary file.
  std::vector<std::string> installed_before(std::size_t file) const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < file; ++i) names.push_back(fixtures_[i].file_name);
    // The record appears with the first installed file, also when the digest came from the
    // catalogue. `installed_before(1)` is thus "digests.json" and "model.onnx", while
    // `installed_before(0)` is empty.
    if (file > 0) names.push_back("digests.json");
    std::sort(names.begin(), names.end());
    return names;
  }

  // Looks at the last event only and gives an empty string when that is no failure, or when
  // nothing was reported.
  std::string failure() const {
    if (events_.empty()) return "";
    const auto* f = std::get_if<ModelDownloadFailed>(&events_.back());
    return f ? f->message : "";
  }

  // Sums catalogue sizes, not body sizes. For the rows with digests this is 300000 + 2500000 +
  // 5000 = 2805000.
  std::uint64_t total() const {
    std::uint64_t t = 0;
    for (const auto& f : fixtures_) t += f.size;
    return t;
  }

  // Requests made since the last call.
  std::vector<std::string> new_requests() {
    // The server's list keeps growing over the test, so `seen_requests_` marks where the previous
    // call stopped. Calling this and dropping the result skips the requests of a setup run.
    auto all = server_.requests();
    std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(seen_requests_),
                                 all.end());
    seen_requests_ = all.size();
    return out;
  }

  // The order of these members matters: `hub_` has to exist before `server_` and `files_` take its
  // path, and it is destroyed after them.
  marl_testing::TempDir hub_;
  marl_testing::TempDir models_;
  marl_testing::HttpsServer server_;
  ModelHubFiles files_{hub_.path()};
  std::vector<Fixture> fixtures_;
  DownloadSettings settings_;
  std::unique_ptr<DownloadState> state_;
  // Guards what the subscribers write. It is needed where a download runs on the state's own
  // thread; with `run_here` everything happens on one thread, and the tests read `events_` without
  // it.
  std::mutex mutex_;
  std::vector<DownloadEvent> events_;
  // Not reset by `run_task()`, so it counts the Ready reports of every run in a test.
  int wakes_ = 0;
  std::size_t seen_requests_ = 0;
};

TEST_F(DownloadTest, FetchesEveryFileChecksAndRenamesIt) {
  add_with_digests();
  fs::create_directories(dir());
  // Two leftovers with temporary names. The exact listing further down has neither, so a download
  // also has to clear these out of its folder.
  marl_testing::write_text_file(dir() / ".tmpOLD001", "left over");
  marl_testing::write_text_file(dir() / ".tmpOLD002", "left over");
  run();
  ASSERT_EQ(failure(), "");
  for (const auto& f : fixtures_)
    EXPECT_EQ(marl_testing::read_file_bytes(dir() / f.file_name), f.body) << f.file_name;
  EXPECT_THAT(names_in_dir(), ElementsAre("digests.json", "model.onnx", "model_quantized.onnx_data",
                                          "tokenizer.json"));
  // Progress at most once per MiB, then the total twice and ready.
  std::vector<std::uint64_t> done;
  for (const auto& e : events_) {
    if (const auto* p = std::get_if<ModelDownloadProgress>(&e)) {
      EXPECT_EQ(p->total_bytes, total());
      done.push_back(p->done_bytes);
    }
  }
  // 2805000 bytes have room for two reports at least 1 MiB apart, and the closing total makes
  // three entries.
  ASSERT_GE(done.size(), 3U);
  // The step to the final total is left out, as it may be shorter: from 2097152 to 2805000 it is
  // only 707848 bytes. Writing `i + 2 < size` instead of subtracting from the unsigned size avoids
  // wrapping below zero.
  for (std::size_t i = 0; i + 2 < done.size(); ++i) EXPECT_GE(done[i + 1] - done[i], 1048576U);
  EXPECT_EQ(done.back(), total());
  EXPECT_TRUE(std::holds_alternative<ModelReady>(events_.back()));
  EXPECT_EQ(wakes_, 1);
  EXPECT_FALSE(state_->running());
  EXPECT_EQ(state_->failed_profile(), EmbeddingProfile::None);
  EXPECT_EQ(state_->status(), (DownloadStatus{DownloadPhase::Ready, EmbeddingProfile::English,
                                              total(), total(), ""}));
}

TEST_F(DownloadTest, PresentFilesAreSkippedAndCounted) {
  add_with_digests();
  // A present file of the wrong size is left as it is; its catalogue size
  // counts as done, so the first chunk of the next file is reported.
  fixtures_[0].size = 2 * 1048576;  // the catalogue's size, not the body's
  fs::create_directories(dir());
  marl_testing::write_text_file(dir() / "model.onnx", "x");
  run();
  EXPECT_EQ(marl_testing::read_file_bytes(dir() / "model.onnx"), "x");
  const auto requests = server_.requests();
  EXPECT_EQ(std::find(requests.begin(), requests.end(), url_path(0)), requests.end());
  // One request for each of the two absent files. No file list is asked for, because these rows
  // carry their digests.
  EXPECT_EQ(requests.size(), 2U);
  ASSERT_FALSE(events_.empty());
  const auto* first = std::get_if<ModelDownloadProgress>(&events_.front());
  ASSERT_NE(first, nullptr);
  // The skipped file alone puts the count at 2097152, past the 1 MiB step, so the first chunk is
  // reported at once. The count must lie above 2 MiB, as bytes have come in, and below 3 MiB, as
  // that first report does not wait for another full step.
  EXPECT_GT(first->done_bytes, 2U * 1048576U);
  EXPECT_LT(first->done_bytes, 2U * 1048576U + 1048576U);
}

TEST_F(DownloadTest, AllPresentSendsNoRequest) {
  for (const auto& row : all_model_files(EmbeddingProfile::English)) {
    fs::create_directories(dir());
    // One byte is enough: presence alone decides whether a file is fetched, not its size or
    // digest.
    marl_testing::write_text_file(dir() / row.file_name, "1");
  }
  // An empty list makes the download use the catalogue's rows, the same ones whose names were just
  // written.
  settings_.files.clear();
  run_task();
  EXPECT_TRUE(server_.requests().empty());
  ASSERT_EQ(events_.size(), 2U);
  // The total is the sum of the catalogue's sizes for this profile, not of the one-byte files on
  // disk, so this number has to follow any change to those rows.
  EXPECT_EQ(std::get<ModelDownloadProgress>(events_[0]),
            (ModelDownloadProgress{44863644, 44863644}));
  EXPECT_TRUE(std::holds_alternative<ModelReady>(events_[1]));
  EXPECT_EQ(wakes_, 1);
}

// A fault in serving one file, or a wrong digest in its row, with the start and a part of the
// message expected for it.
struct FaultCase {
  const char* name;
  std::size_t file;  // index of the faulty file
  marl_testing::HttpsFault fault;
  bool wrong_digest;
  std::string message_start;
  // May be empty, which matches any message; the start alone is then checked.
  std::string message_part;
  // Lets GoogleTest print the case's name where it would otherwise dump the bytes of the struct.
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class DownloadFaults : public DownloadTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DownloadFaults, LeaveNoPartialFileAndMarkTheProfile) {
  const auto& c = GetParam();
  add_with_digests();
  server_.set_fault(url_path(c.file), c.fault);
  // The rows are built here and passed to `run_task()` directly, because `run()` would rebuild
  // them and undo the digest set below.
  make_rows();
  // The row holds a view: the wrong digest must outlive the download.
  static const std::string kWrongDigest(64, '0');
  if (c.wrong_digest) settings_.files[c.file].sha256 = kWrongDigest;
  run_task();
  const std::string message = failure();
  EXPECT_THAT(message, StartsWith(c.message_start));
  EXPECT_THAT(message, HasSubstr(c.message_part));
  // Earlier files stay; the faulty one and later ones are absent; no
  // temporary file remains.
  EXPECT_EQ(names_in_dir(), installed_before(c.file));
  EXPECT_EQ(state_->failed_profile(), EmbeddingProfile::English);
  EXPECT_FALSE(state_->running());
  EXPECT_EQ(state_->status().phase, DownloadPhase::Failed);
  EXPECT_EQ(state_->status().message, message);
  EXPECT_EQ(wakes_, 0);
}

// The index picks the file: 0 is the model, 1 its data, 2 the tokenizer. In "digest_mismatch" the
// server behaves and only the row is wrong. "longer_without_length" announces no length, so the
// excess shows only by counting the bytes received. "stalled_body" ends through the fixture's
// one-second stall limit. The message starts also hold the rule that a failure of one file begins
// with that file's name.
INSTANTIATE_TEST_SUITE_P(
    Download, DownloadFaults,
    ::testing::Values(
        FaultCase{"not_found", 1, {.status = 404}, false, "model_quantized.onnx_data: ", "404"},
        FaultCase{"digest_mismatch", 0, {}, true, "model.onnx: checksum mismatch", ""},
        FaultCase{
            "too_many_redirects", 2, {.redirect_hops = 11}, false, "tokenizer.json: ", "redirect"},
        FaultCase{
            "redirect_to_http", 2, {.redirect_to_http = true}, false, "tokenizer.json: ", "https"},
        FaultCase{
            "cut_short", 1, {.truncate_at = 1500000}, false, "model_quantized.onnx_data: ", ""},
        FaultCase{"longer_than_catalogue",
                  1,
                  {.extra_bytes = 10},
                  false,
                  "model_quantized.onnx_data: ",
                  "larger than the expected 2500000 bytes"},
        FaultCase{"longer_without_length",
                  2,
                  {.overrun_bytes = 100, .omit_length = true},
                  false,
                  "tokenizer.json: ",
                  "larger than the expected"},
        FaultCase{"stalled_body", 0, {.stall_after = 1000}, false, "model.onnx: ", "timeout"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, RedirectChainsAreFollowed) {
  add_with_digests();
  // Three hops are within the limit; the fault table has the other side, where eleven are refused.
  server_.set_fault(url_path(0), {.redirect_hops = 3});
  run();
  EXPECT_EQ(failure(), "");
  EXPECT_EQ(marl_testing::read_file_bytes(dir() / "model.onnx"), fixtures_[0].body);
}

TEST_F(DownloadTest, AFolderThatCannotBeMadeFailsTheDownload) {
  add_with_digests();
  // A regular file at the place of the models folder makes creating the profile's folder below it
  // fail. The failure concerns no single file, so its message begins with the folder.
  marl_testing::write_text_file(settings_.models_dir, "a file where the folder should be");
  run();
  EXPECT_THAT(failure(), StartsWith(paths::path_display_text(dir()) + ": "));
}

// The folder a failure names reads as it was typed: an override in its name
// ends where it stands, inside one isolate, so "Download failed: …" keeps
// the words of the message in their order.
TEST_F(DownloadTest, AFailureNamesItsFolderIsolated) {
  add_with_digests();
  settings_.models_dir = models_.path() / "mod\u202Eels";
  fs::create_directories(settings_.models_dir);
  // Set with `chmod` because the mode of a newly created folder is narrowed by the process's
  // umask. Write permission for others is what makes the download refuse this folder.
  ASSERT_EQ(::chmod(settings_.models_dir.c_str(), 0777), 0);
  run();
  const std::string fsi = "\u2068", pdi = "\u2069", pdf = "\u202C";
  // The expected text closes the override (U+202E) with U+202C right behind it, so it has nothing
  // left to reverse, and "els" follows in normal order. The whole name stands between U+2068 and
  // U+2069.
  const std::string folder = models_.path().native() + "/mod\u202E" + pdf + "els";
  // The message starts with the profile's folder, which lies below the models folder, hence the
  // slash; the quoted name in the next check is the models folder itself.
  EXPECT_THAT(failure(), StartsWith(fsi + folder + "/"));
  EXPECT_THAT(failure(), HasSubstr("\"" + fsi + folder + pdi + "\" can be changed by other users"));
  EXPECT_THAT(failure(), Not(HasSubstr("\u202Eels"))) << "the override reaches past the name";
}

TEST_F(DownloadTest, OneDownloadAtATimeJoinedByItsProfileAndAFailedProfileWaitsForRetry) {
  add_with_digests();
  server_.set_fault(url_path(0), {.status = 500});
  make_rows();
  // One file is enough here and makes each job a single request.
  settings_.files.resize(1);
  std::vector<std::function<void()>> held;  // jobs handed to the pool, run when the test says
  DownloadState state(settings_,
                      [&](std::function<void()> job) { held.push_back(std::move(job)); });
  std::vector<DownloadStatus> seen_by_pass, seen_by_page;
  auto pass = state.subscribe([&](const DownloadStatus& s) { seen_by_pass.push_back(s); });
  auto page = state.subscribe([&](const DownloadStatus& s) { seen_by_page.push_back(s); });

  EXPECT_EQ(state.status().phase, DownloadPhase::Idle);
  EXPECT_EQ(state.start_model_download(EmbeddingProfile::English), StartOutcome::Started);
  EXPECT_TRUE(state.running());
  // The status is already Running with the full total, 300000 bytes, although the job has only
  // been queued.
  EXPECT_EQ(state.status(), (DownloadStatus{DownloadPhase::Running, EmbeddingProfile::English, 0,
                                            fixtures_[0].size, ""}));
  // While it runs: the same profile joins it, the other profile waits.
  EXPECT_EQ(state.start_model_download(EmbeddingProfile::English), StartOutcome::Joined);
  EXPECT_EQ(state.start_model_download(EmbeddingProfile::Multilingual), StartOutcome::Busy);
  // Neither the joined start nor the busy one handed over a job of its own.
  ASSERT_EQ(held.size(), 1U);
  // Runs the job on another thread, as a pool would. The join orders its writes before the reads
  // below, so the two vectors need no lock.
  std::thread(held[0]).join();
  // Exactly one request: a status of 500 is not tried again within the download.
  EXPECT_EQ(server_.requests(), std::vector<std::string>{url_path(0)});
  EXPECT_FALSE(state.running());
  ASSERT_EQ(seen_by_pass.size(), 1U);
  EXPECT_EQ(seen_by_pass.back().phase, DownloadPhase::Failed);
  EXPECT_THAT(seen_by_pass.back().message, StartsWith("model.onnx: http status: 500"));
  EXPECT_EQ(seen_by_page, seen_by_pass);

  // The failed profile is not tried again; the other one is.
  EXPECT_EQ(state.start_model_download(EmbeddingProfile::English), StartOutcome::FailedBefore);
  // The rows in the settings serve either profile, so this download asks for the same faulty file
  // and fails as well.
  EXPECT_EQ(state.start_model_download(EmbeddingProfile::Multilingual), StartOutcome::Started);
  ASSERT_EQ(held.size(), 2U);
  held[1]();
  // There is one mark, not one per profile: the new failure replaces the English one, which is why
  // English may start again on the next line.
  EXPECT_EQ(state.failed_profile(), EmbeddingProfile::Multilingual);
  EXPECT_EQ(state.start_model_download(EmbeddingProfile::English), StartOutcome::Started);
  held[2]();
  // "Retry download" clears the mark; the failure stays shown until then.
  state.clear_failure();
  EXPECT_EQ(state.status().phase, DownloadPhase::Failed);
  server_.clear_faults();
  // Ends this subscription while the other goes on, so the two lists differ from here.
  page.reset();
  EXPECT_EQ(state.start_model_download(EmbeddingProfile::English), StartOutcome::Started);
  held[3]();
  EXPECT_EQ(state.status().phase, DownloadPhase::Ready);
  EXPECT_EQ(seen_by_pass.back().phase, DownloadPhase::Ready);
  EXPECT_EQ(seen_by_page.back().phase, DownloadPhase::Failed);  // dropped before the retry
  // A wait of zero succeeds only if the state is idle already.
  EXPECT_TRUE(state.wait_until_idle(std::chrono::milliseconds(0)));
}

// A download whose thread cannot be started fails like any other: its
// subscribers hear of it, so the window shows the failure and its retry.
TEST_F(DownloadTest, ADownloadThatCannotStartIsReportedAsFailed) {
  // No fixtures were added, so the rows stay empty and the catalogue's apply. Nothing is fetched,
  // as the job is never run.
  make_rows();
  // Stands in for a pool that cannot make a thread. The exception must not leave
  // `start_model_download`; it becomes a failure that subscribers hear before the call returns.
  DownloadState state(settings_, [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "no thread");
  });
  std::vector<DownloadStatus> seen;
  auto sub = state.subscribe([&](const DownloadStatus& s) { seen.push_back(s); });
  EXPECT_EQ(state.start_model_download(EmbeddingProfile::English), StartOutcome::Started);
  EXPECT_FALSE(state.running());
  EXPECT_EQ(state.failed_profile(), EmbeddingProfile::English);
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0].phase, DownloadPhase::Failed);
  EXPECT_THAT(seen[0].message, StartsWith("cannot start the download: no thread"));
  const auto event = download_event(seen[0]);
  ASSERT_TRUE(event.has_value());
  ASSERT_TRUE(std::holds_alternative<ModelDownloadFailed>(*event));
  EXPECT_EQ(std::get<ModelDownloadFailed>(*event).message, seen[0].message);
  // This failure sets the mark as a failed transfer does, so the profile waits for a retry.
  EXPECT_EQ(state.start_model_download(EmbeddingProfile::English), StartOutcome::FailedBefore);
}

// On the state's own thread: a state dropped while its download waits for a
// reply stops that download and waits for its end, as the window's quit
// does. A download thread that went on would meet the process's exit inside
// the network library, which the exit tears down under it.
TEST_F(DownloadTest, DroppingTheStateStopsItsDownloadAndWaitsForIt) {
  add_with_digests();
  make_rows();
  // With the fixture's one-second limit the download could end by itself, and the test would not
  // show that dropping the state is what stops it.
  settings_.http.stall_timeout = std::chrono::milliseconds(0);  // the reply never comes
  server_.set_fault(url_path(0), {.stall_before_head = true});
  // Given no runner, the state uses its own thread, so the subscriber below is called from there
  // and has to lock.
  auto state = std::make_unique<DownloadState>(settings_);
  std::vector<DownloadStatus> heard;
  auto watch = state->subscribe([&](const DownloadStatus& s) {
    std::lock_guard lock(mutex_);
    heard.push_back(s);
  });
  ASSERT_EQ(state->start_model_download(EmbeddingProfile::English), StartOutcome::Started);
  const auto asked = [&] {
    const auto requests = server_.requests();
    return std::find(requests.begin(), requests.end(), url_path(0)) != requests.end();
  };
  // Waits until the request has reached the server, so that the state is dropped in the middle of
  // an exchange. The deadline turns a download that does not get that far into a failure instead
  // of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!asked() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(asked()) << "the download did not ask for its first file";

  // Has to return only after the download thread has ended. `watch` is still held at this point,
  // so the last report can reach `heard`.
  state.reset();
  std::lock_guard lock(mutex_);
  ASSERT_FALSE(heard.empty()) << "the download still runs after its state has gone";
  EXPECT_EQ(heard.back().phase, DownloadPhase::Failed);
  EXPECT_THAT(heard.back().message, HasSubstr("stopped"));
  EXPECT_FALSE(fs::exists(dir() / fixtures_[0].file_name));
}

TEST_F(DownloadTest, ListedFilesAreCheckedAgainstTheHubAndRecorded) {
  add_listed();
  run();
  ASSERT_EQ(failure(), "");
  for (const auto& f : fixtures_)
    EXPECT_EQ(marl_testing::read_file_bytes(dir() / f.file_name), f.body) << f.file_name;
  // One list per folder, asked before the folder's first file.
  EXPECT_THAT(new_requests(),
              ElementsAre("/api/models/org/repo/tree/rev1/onnx", url_path(0), url_path(1),
                          "/api/models/org/repo/tree/rev1", url_path(2)));
  const auto record = nlohmann::json::parse(marl_testing::read_file_bytes(dir() / "digests.json"));
  for (const auto& f : fixtures_) {
    // The tokenizer is recorded by its SHA-256 too, although the hub lists only a 40-digit id for
    // it, so the record has one form for large and small files.
    EXPECT_EQ(record["files"][f.file_name]["sha256"], sha256_hex(f.body)) << f.file_name;
    EXPECT_EQ(record["files"][f.file_name]["revision"], "rev1");
  }
}

// A fault in what the hub lists or serves for rows without a digest. Here `message` is the whole
// text, compared for equality.
struct HubFault {
  const char* name;
  std::size_t file;  // index of the file that fails
  // Called after the fixtures are registered and before `run()`. It may change the hub's address
  // in the settings, but not `files`, which `run()` builds anew.
  std::function<void(ModelHubFiles&, marl_testing::HttpsServer&, DownloadSettings&)> spoil;
  std::string message;
  friend void PrintTo(const HubFault& c, std::ostream* os) { *os << c.name; }
};

class HubFaults : public DownloadTest, public ::testing::WithParamInterface<HubFault> {};

TEST_P(HubFaults, FailTheFileWithItsMessageAndInstallNothing) {
  const auto& c = GetParam();
  add_listed();
  c.spoil(files_, server_, settings_);
  run();
  EXPECT_EQ(failure(), c.message);
  EXPECT_EQ(names_in_dir(), installed_before(c.file));
  EXPECT_EQ(state_->failed_profile(), EmbeddingProfile::English);
  EXPECT_EQ(wakes_, 0);
}

const std::string kModel = "onnx/model.onnx";
const std::string kData = "onnx/model.onnx_data";
const std::string kTokenizer = "tokenizer.json";

// The index also tells what stays behind. The "onnx/" list covers files 0 and 1 and the top-level
// list covers file 2, so a fault in the top-level list leaves the first two files installed.
INSTANTIATE_TEST_SUITE_P(
    Download, HubFaults,
    ::testing::Values(
        HubFault{"wrong_lfs_oid", 0,
                 [](auto& hub, auto&, auto&) {
                   // Edits made through `entry` reach the served list only with `write_lists()`.
                   hub.entry("org/repo", "rev1", kModel)["lfs"]["oid"] = std::string(64, '0');
                   hub.write_lists();
                 },
                 "model.onnx: checksum mismatch"},
        HubFault{"listed_size_differs", 1,
                 [](auto& hub, auto&, auto&) {
                   auto& e = hub.entry("org/repo", "rev1", kData);
                   // Both listed sizes are raised to 1500001 and agree with each other, so only
                   // the comparison with the catalogue's 1500000 can refuse the file.
                   e["size"] = 1500001;
                   e["lfs"]["size"] = 1500001;
                   hub.write_lists();
                 },
                 "model.onnx_data: the model hub lists 1500001 bytes for onnx/model.onnx_data, "
                 "expected 1500000"},
        HubFault{
            "large_file_size_differs", 0,
            [](auto& hub, auto&, auto&) {
              // The plain size stays at 300000; the size under `lfs` has to match as well.
              hub.entry("org/repo", "rev1", kModel)["lfs"]["size"] = 299999;
              hub.write_lists();
            },
            "model.onnx: the model hub lists 299999 bytes for onnx/model.onnx, expected 300000"},
        HubFault{"right_size_other_bytes", 1,
                 [](auto& hub, auto&, auto&) {
                   // The size is right and the list keeps the old digest, so the hash is the only
                   // thing that can tell these bytes apart.
                   hub.replace_bytes("org/repo", "rev1", kData, content_of(1500000, 'z'));
                 },
                 "model.onnx_data: checksum mismatch"},
        HubFault{"small_file_one_wrong_byte", 2,
                 [](auto& hub, auto&, auto&) {
                   std::string body = content_of(5000, 'c');
                   // Flips the lowest bit of one byte. 4321 % 251 is 54, so the byte is 'c' + 54 =
                   // 153 and becomes 152; the length stays at 5000.
                   body[4321] ^= 1;
                   hub.replace_bytes("org/repo", "rev1", kTokenizer, body);
                 },
                 "tokenizer.json: checksum mismatch"},
        HubFault{"small_file_wrong_id", 2,
                 [](auto& hub, auto&, auto&) {
                   // Well formed and of the right length, so it is refused because it does not
                   // match the bytes, not because of its shape.
                   hub.entry("org/repo", "rev1", kTokenizer)["oid"] = std::string(40, 'a');
                   hub.write_lists();
                 },
                 "tokenizer.json: checksum mismatch"},
        HubFault{"list_not_json", 0,
                 [](auto& hub, auto&, auto&) {
                   hub.write_raw_list("org/repo", "rev1", kModel, "<html>busy</html>");
                 },
                 "model.onnx: the model hub's file list is not JSON"},
        HubFault{"list_not_a_list", 0,
                 [](auto& hub, auto&, auto&) {
                   hub.write_raw_list("org/repo", "rev1", kModel, R"({"path": "onnx/model.onnx"})");
                 },
                 "model.onnx: the model hub's file list is not a list of files"},
        HubFault{"list_lacks_the_path", 2,
                 [](auto& hub, auto&, auto&) {
                   // A valid list whose one entry has the tokenizer's size but another path: the
                   // file is looked up by its path.
                   hub.write_raw_list("org/repo", "rev1", kTokenizer,
                                      R"([{"type": "file", "path": "config.json", "size": 5000,)"
                                      R"( "oid": ")" +
                                          std::string(40, '1') + R"("}])");
                 },
                 "tokenizer.json: the model hub does not list tokenizer.json"},
        HubFault{"large_file_without_digest", 0,
                 [](auto& hub, auto&, auto&) {
                   hub.entry("org/repo", "rev1", kModel)["lfs"].erase("oid");
                   hub.write_lists();
                 },
                 "model.onnx: the model hub lists no usable large-file digest for onnx/model.onnx"},
        HubFault{"list_missing", 0,
                 [](auto&, auto& server, auto&) {
                   // Only the list fails; the file itself would still be served. Without a digest
                   // to check against, it must not be installed.
                   server.set_fault("/api/models/org/repo/tree/rev1/onnx", {.status = 404});
                 },
                 "model.onnx: could not read the model hub's file list: http status: 404"},
        HubFault{"list_over_http", 0,
                 [](auto&, auto& server, auto& settings) {
                   // The address is refused for its scheme, whatever answers on that port.
                   settings.hub_base = fmt::format("http://127.0.0.1:{}", server.port());
                 },
                 "model.onnx: could not read the model hub's file list: the address is not https"},
        HubFault{"list_redirected_to_http", 2,
                 [](auto&, auto& server, auto&) {
                   server.set_fault("/api/models/org/repo/tree/rev1", {.redirect_to_http = true});
                 },
                 "tokenizer.json: could not read the model hub's file list: redirect to an "
                 "address that is not https"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, ARepairIsCheckedAgainstTheRecordWithoutTheList) {
  add_listed();
  run();
  ASSERT_EQ(failure(), "");
  // Drops the requests of the first download, so that the checks below see only those of the
  // repairs.
  new_requests();

  // The file is lost: it comes back from the hub, checked by the record.
  fs::remove(dir() / "model.onnx");
  // The other two files are present and skipped, and the record of the first run supplies the
  // digest, which is why no list is requested.
  run();
  ASSERT_EQ(failure(), "");
  EXPECT_EQ(marl_testing::read_file_bytes(dir() / "model.onnx"), fixtures_[0].body);
  EXPECT_THAT(new_requests(), ElementsAre(url_path(0)));

  // The hub now serves other bytes and a list that vouches for them: the
  // record still refuses them.
  fs::remove(dir() / "model.onnx");
  const std::string other = content_of(300000, 'q');
  files_.replace_bytes("org/repo", "rev1", kModel, other);
  // The list is brought into line with the new bytes, so the hub agrees with itself and the
  // recorded digest is the only thing left to object.
  files_.entry("org/repo", "rev1", kModel)["lfs"]["oid"] = sha256_hex(other);
  files_.write_lists();
  run();
  EXPECT_EQ(failure(), "model.onnx: checksum mismatch");
  EXPECT_FALSE(fs::exists(dir() / "model.onnx"));
  EXPECT_THAT(new_requests(), ElementsAre(url_path(0)));
}

// The head's limit counts from the start of the exchange, so a slow hub
// gets every stage's time before the head: resolution, connecting and
// sending (15 s each) and the head itself (30 s), as the updater allows too.
TEST(DownloadSettings, TheHeadMayTakeEveryStageBeforeIt) {
  const update::HttpOptions models = DownloadSettings::default_http_options();
  const update::HttpOptions updates{};
  // Resolution and connecting share one limit of 30 s. The head's limit adds sending and the head
  // itself: 15 + 15 + 15 + 30 = 75 s.
  EXPECT_EQ(models.connect_timeout, std::chrono::seconds(15 + 15));
  EXPECT_EQ(models.head_timeout, std::chrono::seconds(15 + 15 + 15 + 30));
  EXPECT_EQ(models.head_timeout, updates.head_timeout);
  EXPECT_EQ(models.body_timeout, std::chrono::seconds(1800));
}

// A recorded digest replaces a look at the hub's list, so it may be used only if name, repository,
// revision, path and size all match the row.
TEST(RecordedDigests, CountOnlyForTheSameFileAtTheSameRevision) {
  marl_testing::TempDir dir;
  const ModelFile row{"model.onnx", "org/repo", "rev1", "onnx/model.onnx", "", 300};
  const std::string digest = std::string(63, 'a') + "b";
  ASSERT_TRUE(record_sha256(dir.path(), row, digest));
  // A second file goes into the same record; reading the first one afterwards shows that adding an
  // entry keeps those already there.
  ASSERT_TRUE(record_sha256(dir.path(), {"tokenizer.json", "org/repo", "rev1", "t.json", "", 5},
                            std::string(64, 'c')));
  EXPECT_EQ(recorded_sha256(dir.path(), row), digest);
  // Each row differs from the recorded one in a single field, so every field is shown to count by
  // itself; the size, for one, is 301 instead of 300.
  const struct {
    const char* name;
    ModelFile row;
  } others[] = {
      {"other revision", {"model.onnx", "org/repo", "rev2", "onnx/model.onnx", "", 300}},
      {"other repository", {"model.onnx", "org/other", "rev1", "onnx/model.onnx", "", 300}},
      {"other path", {"model.onnx", "org/repo", "rev1", "onnx/model_q.onnx", "", 300}},
      {"other size", {"model.onnx", "org/repo", "rev1", "onnx/model.onnx", "", 301}},
      {"other name", {"reranker.onnx", "org/repo", "rev1", "onnx/model.onnx", "", 300}},
  };
  for (const auto& o : others)
    EXPECT_EQ(recorded_sha256(dir.path(), o.row), std::nullopt) << o.name;
  // A record cut off in the middle of its JSON counts as no record and does not throw.
  marl_testing::write_file_bytes(dir.path() / "digests.json", "{\"files\": {\"model.onnx\": ");
  EXPECT_EQ(recorded_sha256(dir.path(), row), std::nullopt);
}

}  // namespace
}  // namespace marl_core::embed
