#include "embed/model_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "indexer/path_key.h"
#include "testing/embed_models.h"
#include "testing/https_server.h"
#include "testing/temp_dir.h"

namespace marl_core::embed {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < len; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

std::string content_of(std::size_t size, char seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i % 251));
  return s;
}

// A hub on 127.0.0.1 serving three English embedder files and their
// catalogue rows (file names as the real catalogue, small bodies).
class DownloadTest : public ::testing::Test {
 protected:
  struct Fixture {
    std::string file_name, repo_path, body, sha;
    std::uint64_t size;
  };

  DownloadTest() : server_(hub_.path()) {
    add("model.onnx", "onnx/model_quantized.onnx", content_of(300000, 'a'));
    add("model_quantized.onnx_data", "onnx/model_quantized.onnx_data", content_of(2500000, 'b'));
    add("tokenizer.json", "tokenizer.json", content_of(5000, 'c'));
    settings_.models_dir = models_.path() / "models";
    settings_.hub_base = server_.origin();
    settings_.http.ca_file = server_.ca_file().string();
    settings_.http.stall_timeout = std::chrono::seconds(1);
    shared_->wake = [this] { ++wakes_; };
  }

  void add(std::string name, std::string path, std::string body) {
    Fixture f{std::move(name), std::move(path), std::move(body), "", 0};
    f.sha = sha256_hex(f.body);
    f.size = f.body.size();
    const auto on_disk = hub_.path() / "org" / "repo" / "resolve" / "rev1" / f.repo_path;
    fs::create_directories(on_disk.parent_path());
    marl_testing::write_text_file(on_disk, f.body);
    fixtures_.push_back(std::move(f));
  }

  std::string url_path(std::size_t i) const { return "/org/repo/resolve/rev1/" + fixtures_[i].repo_path; }

  void make_rows() {
    settings_.files.clear();
    for (const auto& f : fixtures_) settings_.files.push_back({f.file_name, "org/repo", "rev1", f.repo_path, f.sha, f.size});
  }

  void run() {
    make_rows();
    shared_->download_running = true;
    download_model_files_task(shared_, EmbeddingProfile::English, settings_, sink());
  }

  DownloadEventSink sink() {
    return [this](DownloadEvent e) {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(e));
    };
  }

  fs::path dir() const { return model_dir_for_profile(EmbeddingProfile::English, settings_.models_dir); }

  std::vector<std::string> names_in_dir() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir(), ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string failure() const {
    if (events_.empty()) return "";
    const auto* f = std::get_if<ModelDownloadFailed>(&events_.back());
    return f ? f->message : "";
  }

  std::uint64_t total() const {
    std::uint64_t t = 0;
    for (const auto& f : fixtures_) t += f.size;
    return t;
  }

  marl_testing::TempDir hub_;
  marl_testing::TempDir models_;
  marl_testing::HttpsServer server_;
  std::vector<Fixture> fixtures_;
  DownloadSettings settings_;
  std::shared_ptr<DownloadShared> shared_ = std::make_shared<DownloadShared>();
  std::mutex mutex_;
  std::vector<DownloadEvent> events_;
  int wakes_ = 0;
};

TEST_F(DownloadTest, FetchesEveryFileChecksAndRenamesIt) {
  fs::create_directories(dir());
  marl_testing::write_text_file(dir() / ".tmpOLD001", "left over");
  marl_testing::write_text_file(dir() / ".tmpOLD002", "left over");
  run();
  ASSERT_EQ(failure(), "");
  for (const auto& f : fixtures_) EXPECT_EQ(marl_testing::read_file_bytes(dir() / f.file_name), f.body) << f.file_name;
  EXPECT_THAT(names_in_dir(), ElementsAre("model.onnx", "model_quantized.onnx_data", "tokenizer.json"));
  // Progress at most once per MiB, then the total twice and ready.
  std::vector<std::uint64_t> done;
  for (const auto& e : events_) {
    if (const auto* p = std::get_if<ModelDownloadProgress>(&e)) {
      EXPECT_EQ(p->total_bytes, total());
      done.push_back(p->done_bytes);
    }
  }
  ASSERT_GE(done.size(), 3U);
  for (std::size_t i = 0; i + 2 < done.size(); ++i) EXPECT_GE(done[i + 1] - done[i], 1048576U);
  EXPECT_EQ(done.back(), total());
  EXPECT_TRUE(std::holds_alternative<ModelReady>(events_.back()));
  EXPECT_EQ(wakes_, 1);
  EXPECT_FALSE(shared_->download_running);
  EXPECT_EQ(shared_->failed_download_profile, EmbeddingProfile::None);
}

TEST_F(DownloadTest, PresentFilesAreSkippedAndCounted) {
  // A present file of the wrong size is left as it is; its catalogue size
  // counts as done, so the first chunk of the next file is reported.
  fixtures_[0].size = 2 * 1048576;  // the catalogue's size, not the body's
  fs::create_directories(dir());
  marl_testing::write_text_file(dir() / "model.onnx", "x");
  run();
  EXPECT_EQ(marl_testing::read_file_bytes(dir() / "model.onnx"), "x");
  const auto requests = server_.requests();
  EXPECT_EQ(std::find(requests.begin(), requests.end(), url_path(0)), requests.end());
  EXPECT_EQ(requests.size(), 2U);
  ASSERT_FALSE(events_.empty());
  const auto* first = std::get_if<ModelDownloadProgress>(&events_.front());
  ASSERT_NE(first, nullptr);
  EXPECT_GT(first->done_bytes, 2U * 1048576U);
  EXPECT_LT(first->done_bytes, 2U * 1048576U + 1048576U);
}

TEST_F(DownloadTest, AllPresentSendsNoRequest) {
  for (const auto& row : all_model_files(EmbeddingProfile::English)) {
    fs::create_directories(dir());
    marl_testing::write_text_file(dir() / row.file_name, "1");
  }
  settings_.files.clear();
  shared_->download_running = true;
  download_model_files_task(shared_, EmbeddingProfile::English, settings_, sink());
  EXPECT_TRUE(server_.requests().empty());
  ASSERT_EQ(events_.size(), 2U);
  EXPECT_EQ(std::get<ModelDownloadProgress>(events_[0]), (ModelDownloadProgress{44863644, 44863644}));
  EXPECT_TRUE(std::holds_alternative<ModelReady>(events_[1]));
  EXPECT_EQ(wakes_, 1);
}

struct FaultCase {
  const char* name;
  std::size_t file;  // index of the faulty file
  marl_testing::HttpsFault fault;
  bool wrong_digest;
  std::string message_start;
  std::string message_part;
};

class DownloadFaults : public DownloadTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DownloadFaults, LeaveNoPartialFileAndMarkTheProfile) {
  const auto& c = GetParam();
  server_.set_fault(url_path(c.file), c.fault);
  make_rows();
  // The row holds a view: the wrong digest must outlive the download.
  static const std::string kWrongDigest(64, '0');
  if (c.wrong_digest) settings_.files[c.file].sha256 = kWrongDigest;
  shared_->download_running = true;
  download_model_files_task(shared_, EmbeddingProfile::English, settings_, sink());
  const std::string message = failure();
  EXPECT_THAT(message, StartsWith(c.message_start));
  EXPECT_THAT(message, HasSubstr(c.message_part));
  // Earlier files stay; the faulty one and later ones are absent; no
  // temporary file remains.
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < c.file; ++i) expected.push_back(fixtures_[i].file_name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in_dir(), expected);
  EXPECT_EQ(shared_->failed_download_profile, EmbeddingProfile::English);
  EXPECT_FALSE(shared_->download_running);
  EXPECT_EQ(wakes_, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Download, DownloadFaults,
    ::testing::Values(
        FaultCase{"not_found", 1, {.status = 404}, false, "model_quantized.onnx_data: ", "404"},
        FaultCase{"digest_mismatch", 0, {}, true, "model.onnx: checksum mismatch", ""},
        FaultCase{"too_many_redirects", 2, {.redirect_hops = 11}, false, "tokenizer.json: ", "redirect"},
        FaultCase{"redirect_to_http", 2, {.redirect_to_http = true}, false, "tokenizer.json: ", "https"},
        FaultCase{"cut_short", 1, {.truncate_at = 1500000}, false, "model_quantized.onnx_data: ", ""},
        FaultCase{"longer_than_catalogue", 1, {.extra_bytes = 10}, false, "model_quantized.onnx_data: ",
                  "larger than the expected 2500000 bytes"},
        FaultCase{"longer_without_length", 2, {.overrun_bytes = 100, .omit_length = true}, false, "tokenizer.json: ",
                  "larger than the expected"},
        FaultCase{"stalled_body", 0, {.stall_after = 1000}, false, "model.onnx: ", "timeout"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, RedirectChainsAreFollowed) {
  server_.set_fault(url_path(0), {.redirect_hops = 3});
  run();
  EXPECT_EQ(failure(), "");
  EXPECT_EQ(marl_testing::read_file_bytes(dir() / "model.onnx"), fixtures_[0].body);
}

TEST_F(DownloadTest, AFolderThatCannotBeMadeFailsTheDownload) {
  marl_testing::write_text_file(settings_.models_dir, "a file where the folder should be");
  run();
  EXPECT_THAT(failure(), StartsWith(indexer::path_display_text(dir()) + ": "));
}

TEST_F(DownloadTest, StartRunsOneTaskAndSkipsAFailedProfile) {
  make_rows();
  std::vector<std::jthread> threads;
  int spawned = 0;
  BlockingSpawn spawn = [&](std::function<void()> job) {
    ++spawned;
    threads.emplace_back(std::move(job));
  };
  // A task is running: nothing starts.
  shared_->download_running = true;
  EXPECT_FALSE(start_model_download(shared_, EmbeddingProfile::Multilingual, settings_, sink(), spawn));
  shared_->download_running = false;
  // A failed English download: English is not tried again, Multilingual is.
  shared_->failed_download_profile = EmbeddingProfile::English;
  EXPECT_FALSE(start_model_download(shared_, EmbeddingProfile::English, settings_, sink(), spawn));
  EXPECT_EQ(spawned, 0);
  server_.set_fault(url_path(0), {.status = 500});
  settings_.files.resize(1);
  EXPECT_TRUE(start_model_download(shared_, EmbeddingProfile::Multilingual, settings_, sink(), spawn));
  EXPECT_EQ(spawned, 1);
  threads.clear();  // joins
  EXPECT_FALSE(shared_->download_running);
  EXPECT_EQ(shared_->failed_download_profile, EmbeddingProfile::Multilingual);
}

}  // namespace
}  // namespace marl_core::embed
