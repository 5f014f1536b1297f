#include "indexer/pass_embed.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "embed/download_state.h"
#include "indexer/pass_test_support.h"
#include "testing/embed_models.h"
#include "testing/https_server.h"
#include "testing/model_hub.h"

namespace marl_core::indexer {
namespace {

using embed::EmbeddingProfile;
using testing::add_file;
using testing::IndexerHarness;
using testing::install_profile;
using testing::LogCapture;
using testing::Reply;
using testing::ScriptedServices;
using testing::vectors_for;

TEST(QuantizeComponent, RoundsHalfAwayFromZeroAndClamps) {
  struct Case {
    float value;
    int expect;
  };
  for (const auto& c : {Case{0.5F, 64}, Case{-0.5F, -64}, Case{-1.2F, -127}, Case{1.0F, 127},
                        Case{3.0F, 127}, Case{0.0F, 0}, Case{-1.0F, -127}, Case{0.1F, 13}}) {
    EXPECT_EQ(quantize_component(c.value), c.expect) << c.value;
  }
}

TEST(ChooseEmbeddingProfile, ShareOfNonEnglishFilesWithAMarginToStay) {
  struct Case {
    std::int64_t english, other;
    EmbeddingProfile stored, expect;
  };
  const Case cases[] = {
      {96, 4, EmbeddingProfile::English, EmbeddingProfile::English},
      {96, 4, EmbeddingProfile::None, EmbeddingProfile::English},
      {96, 4, EmbeddingProfile::Multilingual, EmbeddingProfile::Multilingual},
      {95, 5, EmbeddingProfile::English, EmbeddingProfile::Multilingual},
      {95, 5, EmbeddingProfile::Multilingual, EmbeddingProfile::Multilingual},
      {98, 2, EmbeddingProfile::Multilingual, EmbeddingProfile::Multilingual},
      {99, 1, EmbeddingProfile::Multilingual, EmbeddingProfile::English},
      {0, 0, EmbeddingProfile::None, EmbeddingProfile::English},
      {0, 0, EmbeddingProfile::Multilingual, EmbeddingProfile::Multilingual},
      {0, 3, EmbeddingProfile::None, EmbeddingProfile::Multilingual},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_embedding_profile(c.english, c.other, c.stored), c.expect)
        << c.english << "/" << c.other << " stored " << static_cast<int>(c.stored);
  }
}

// A page text of its own: repeated lines would be taken for page chrome.
std::string page_text(int i) {
  const char a = static_cast<char>('a' + i % 26), b = static_cast<char>('a' + i / 26);
  return fmt::format("apple{0}{1} berry{0}{1} cherry{0}{1} damson{0}{1} elder{0}{1}", a, b);
}

std::string words(int n, const std::string& word = "word") {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + word + std::to_string(i);
  return s;
}

class EmbeddingPassTest : public ::testing::Test {
 protected:
  void SetUp() override { install_profile(h.ix->models_dir, EmbeddingProfile::English); }
  IndexerHarness h{false};
  ScriptedServices scripted;
};

TEST_F(EmbeddingPassTest, EmbedsEveryWindowWithTheHeadingAndStoresBytes) {
  add_file(h, "/docs/Datasheet.pdf", {words(300), "Supply voltage 3.3 V", "two words"});
  scripted.answer = [](const worker::WorkerRequest& r) { return vectors_for(r); };
  auto services = scripted.make();
  EXPECT_TRUE(embedding_pass(*h.ix, services));
  ASSERT_EQ(scripted.requests.size(), 1u);
  const auto& e = std::get<worker::request::Embed>(scripted.requests[0]);
  EXPECT_FALSE(e.is_query);
  EXPECT_EQ(e.profile, worker::EmbeddingProfile::English);
  EXPECT_EQ(e.model_dir, embed::model_dir_for_profile(EmbeddingProfile::English, h.ix->models_dir));
  // 300 words: windows at 0 and 128 and 256; the short page: one; two words: none.
  ASSERT_EQ(e.texts.size(), 4u);
  EXPECT_EQ(e.texts[3], "Datasheet.pdf\nSupply voltage 3.3 V");
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM page_embeddings WHERE model = 'mdbr-leaf-ir-q8'"), 3);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM chunk_vectors"), 4);
  EXPECT_EQ(h.int_value("SELECT MIN(length(vec)) FROM chunk_vectors"), 384);
  EXPECT_EQ(h.int_value("SELECT hex(substr(vec, 1, 1)) = '40' FROM chunk_vectors LIMIT 1"), 1);
  EXPECT_EQ(h.ix->profile_in_use(), EmbeddingProfile::English);
  const auto events = h.drain();
  EXPECT_EQ(testing::events_of<event::ModelReady>(events).size(), 1u);
  // Nothing left: the next pass reports the progress and no work, and the
  // one after it is not wanted any more.
  EXPECT_FALSE(embedding_pass(*h.ix, services));
  EXPECT_EQ(testing::events_of<event::EmbeddingProgress>(h.drain()),
            (std::vector<event::EmbeddingProgress>{{3, 3}}));
  EXPECT_FALSE(h.ix->embeddings_wanted());
  EXPECT_FALSE(embedding_pass(*h.ix, services));
  EXPECT_EQ(scripted.requests.size(), 1u);
}

// The pass lets go of the writer while the worker embeds. A re-extraction
// meanwhile deletes the file's pages and inserts new ones under the same
// rowids; the old text's vectors must not land on them, and the new pages
// are embedded at their own turn.
TEST_F(EmbeddingPassTest, VectorsThatComeAfterAReExtractionLeaveTheNewPagesWaiting) {
  add_file(h, "/docs/a.pdf", {words(40, "old"), words(40, "former")});
  const auto rowids = h.strings("SELECT rowid FROM pages_meta ORDER BY rowid");
  scripted.answer = [&](const worker::WorkerRequest& r) {
    if (scripted.requests.size() == 1)
      add_file(h, "/docs/a.pdf", {words(40, "new"), words(40, "fresh")}, {}, 2000);
    return vectors_for(r);
  };
  auto services = scripted.make();
  embedding_pass(*h.ix, services);
  ASSERT_EQ(h.strings("SELECT rowid FROM pages_meta ORDER BY rowid"), rowids)
      << "the new pages took the old rowids";
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM page_embeddings"), 0);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM chunk_vectors"), 0);

  h.ix->set_embeddings_wanted(true);
  EXPECT_TRUE(embedding_pass(*h.ix, services));
  ASSERT_EQ(scripted.requests.size(), 2u);
  const auto& texts = std::get<worker::request::Embed>(scripted.requests[1]).texts;
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("new0"), std::string::npos);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM page_embeddings"), 2);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM chunk_vectors"), 2);
}

TEST_F(EmbeddingPassTest, CjkCharactersAreWordsAndChunksCarryNoSeparators) {
  std::string cjk;
  for (int i = 0; i < 170; ++i) cjk += (i % 2) ? "字" : "漢";
  add_file(h, "/docs/cjk.pdf", {cjk});
  install_profile(h.ix->models_dir, EmbeddingProfile::Multilingual);  // a non-English index
  scripted.answer = [](const worker::WorkerRequest& r) { return vectors_for(r); };
  auto services = scripted.make();
  EXPECT_TRUE(embedding_pass(*h.ix, services));
  ASSERT_EQ(scripted.requests.size(), 1u);
  const auto& texts = std::get<worker::request::Embed>(scripted.requests[0]).texts;
  ASSERT_EQ(texts.size(), 2u);  // 170 words: windows at 0 and 128
  for (const auto& t : texts) EXPECT_EQ(t.find("\xE2\x80\x8B"), std::string::npos);
  EXPECT_EQ(texts[0], "cjk.pdf\n" + cjk.substr(0, 160 * 3));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM chunk_vectors"), 2);
  // Spans point into the stored body, separators included.
  EXPECT_EQ(h.int_value("SELECT start_byte FROM chunk_vectors ORDER BY id DESC LIMIT 1"), 128 * 6);
}

TEST_F(EmbeddingPassTest, PagesTooShortForAChunkAreMarkedWithoutARequest) {
  add_file(h, "/docs/a.pdf", {"one", "two words", ""});
  auto services = scripted.make();
  EXPECT_TRUE(embedding_pass(*h.ix, services));
  EXPECT_TRUE(scripted.requests.empty());
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM page_embeddings"), 3);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM chunk_vectors"), 0);
}

TEST_F(EmbeddingPassTest, AFailedBatchRestoresTheCursorAndStoresNothing) {
  struct Case {
    const char* name;
    std::function<Reply(const worker::WorkerRequest&)> answer;
    const char* log;
  };
  const Case cases[] = {
      {"WrongCount", [](const worker::WorkerRequest& r) { return vectors_for(r, 0.5F, 1); },
       "embedding failed: unexpected worker response"},
      {"ErrorReply",
       [](const worker::WorkerRequest&) { return testing::error_reply("no runtime", true); },
       "embedding failed: no runtime"},
      {"Crash", [](const worker::WorkerRequest&) { return testing::crash("worker timed out"); },
       "embedding failed: worker timed out"},
      {"OtherReply",
       [](const worker::WorkerRequest&) -> Reply {
         return worker::WorkerResponse{worker::response::Words{}};
       },
       "embedding failed: unexpected worker response"},
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 11; ++i) texts.push_back(page_text(i));
  add_file(h, "/docs/a.pdf", texts);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.ix->embedder_hold.clear();  // each case from a worker that was never refused
    h.ix->set_embedding_cursor(7);
    h.ix->set_embeddings_wanted(true);
    scripted.answer = c.answer;
    auto services = scripted.make();
    LogCapture log;
    EXPECT_FALSE(embedding_pass(*h.ix, services));
    EXPECT_EQ(log.count_containing(c.log), 1u) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(h.ix->embedding_cursor(), 7u);
    EXPECT_TRUE(h.ix->embeddings_wanted());
    EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM page_embeddings"), 0);
  }
}

TEST_F(EmbeddingPassTest, TheWalkStartsAgainBelowTheCursor) {
  add_file(h, "/docs/a.pdf", {page_text(0), page_text(1)});
  h.ix->set_embedding_cursor(5000);
  scripted.answer = [](const worker::WorkerRequest& r) { return vectors_for(r); };
  auto services = scripted.make();
  EXPECT_TRUE(embedding_pass(*h.ix, services));
  EXPECT_EQ(static_cast<std::int64_t>(h.ix->embedding_cursor()),
            h.int_value("SELECT MAX(rowid) FROM pages_meta"));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM page_embeddings"), 2);
}

TEST_F(EmbeddingPassTest, BatchesHoldThirtyTwoPages) {
  std::vector<std::string> texts;
  for (int i = 0; i < 70; ++i) texts.push_back(page_text(i));
  add_file(h, "/docs/a.pdf", texts);
  scripted.answer = [](const worker::WorkerRequest& r) { return vectors_for(r); };
  auto services = scripted.make();
  std::vector<std::size_t> sizes;
  while (embedding_pass(*h.ix, services)) {
    ASSERT_FALSE(scripted.requests.empty());
    sizes.push_back(std::get<worker::request::Embed>(scripted.requests.back()).texts.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{32, 32, 6}));
}

TEST_F(EmbeddingPassTest, MissingModelsStartADownloadAndChangeNothing) {
  std::filesystem::remove_all(h.ix->models_dir);
  add_file(h, "/docs/a.pdf", {words(5)});
  auto services = scripted.make();
  EXPECT_FALSE(embedding_pass(*h.ix, services));
  EXPECT_EQ(scripted.downloads, std::vector<EmbeddingProfile>{EmbeddingProfile::English});
  EXPECT_TRUE(scripted.requests.empty());
  EXPECT_EQ(h.ix->profile_in_use(), EmbeddingProfile::None);
  // Embedder present, reranker missing: the download starts and embedding goes on.
  install_profile(h.ix->models_dir, EmbeddingProfile::English, false);
  scripted.answer = [](const worker::WorkerRequest& r) { return vectors_for(r); };
  EXPECT_TRUE(embedding_pass(*h.ix, services));
  EXPECT_EQ(scripted.downloads.size(), 2u);
}

// Downloads of `rows` from the test hub `server` into `models`.
embed::DownloadSettings hub_downloads(const marl_testing::HttpsServer& server,
                                      const std::vector<embed::ModelFile>& rows,
                                      const std::filesystem::path& models) {
  embed::DownloadSettings settings;
  settings.models_dir = models;
  settings.hub_base = server.origin();
  settings.http.ca_file = server.ca_file().string();
  settings.files = rows;
  return settings;
}

// The embedding pass and the settings page share one download: the page's
// start joins the one the pass began, the hub sees one set of requests, the
// indexer forwards exactly what the page sees, and a success wakes the
// indexer while a failure is not tried again.
TEST(EmbeddingPassDownloads, ThePassAndThePageShareOneDownload) {
  const std::vector<std::string> paths = {"onnx/model.onnx", "onnx/model.onnx_data",
                                          "tokenizer.json"};
  const std::vector<std::string> bodies = {std::string(1500000, 'm'), std::string(1200000, 'd'),
                                           std::string(5000, 't')};
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the top folder's list is damaged" : "all is well");
    marl_testing::TempDir hub_root;
    marl_testing::HttpsServer server(hub_root.path());
    marl_testing::ModelHubFiles hub(hub_root.path());
    // The English embedder's file names, small files.
    std::vector<embed::ModelFile> rows;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      hub.add("org/repo", "rev1", paths[i], bodies[i], i < 2);
      rows.push_back({embed::embedder_files(EmbeddingProfile::English)[i].file_name, "org/repo",
                      "rev1", paths[i], "", bodies[i].size()});
    }
    if (fails) hub.write_raw_list("org/repo", "rev1", "tokenizer.json", "not json");
    std::vector<std::function<void()>> held;  // the pool's jobs, run when the test says
    IndexerHarness h(false, [&](const std::filesystem::path& models) {
      return std::make_shared<embed::DownloadState>(
          hub_downloads(server, rows, models),
          [&](std::function<void()> job) { held.push_back(std::move(job)); });
    });
    add_file(h, "/docs/a.pdf", {words(5)});
    ScriptedServices scripted;
    auto services = scripted.make();
    services.start_model_download = default_pass_services(*h.ix).start_model_download;
    std::vector<embed::DownloadEvent> page_saw;
    auto page = h.ix->downloads->subscribe(
        [&](const embed::DownloadStatus& s) { page_saw.push_back(*embed::download_event(s)); });

    EXPECT_FALSE(embedding_pass(*h.ix, services));
    EXPECT_EQ(h.ix->downloads->start_model_download(EmbeddingProfile::English),
              embed::StartOutcome::Joined);
    ASSERT_EQ(held.size(), 1u);
    std::thread(held[0]).join();

    std::vector<embed::DownloadEvent> forwarded;
    for (const auto& e : h.drain()) {
      if (const auto* p = std::get_if<event::ModelDownloadProgress>(&e)) forwarded.emplace_back(*p);
      if (const auto* r = std::get_if<event::ModelReady>(&e)) forwarded.emplace_back(*r);
      if (const auto* f = std::get_if<event::ModelDownloadFailed>(&e)) forwarded.emplace_back(*f);
    }
    EXPECT_EQ(forwarded, page_saw);
    ASSERT_GE(page_saw.size(), 3u);  // progress at about 1 and 2 MiB, then the end
    EXPECT_EQ(std::get<embed::ModelDownloadProgress>(page_saw[0]).total_bytes, 2705000u);
    std::vector<std::string> expected_requests = {
        "/api/models/org/repo/tree/rev1/onnx", "/org/repo/resolve/rev1/onnx/model.onnx",
        "/org/repo/resolve/rev1/onnx/model.onnx_data", "/api/models/org/repo/tree/rev1"};
    if (fails) {
      EXPECT_EQ(std::get<embed::ModelDownloadFailed>(page_saw.back()).message,
                "tokenizer.json: the model hub's file list is not JSON");
      EXPECT_FALSE(h.ix->wake_pending());
      // Not tried again until "Retry download".
      EXPECT_FALSE(embedding_pass(*h.ix, services));
      EXPECT_EQ(held.size(), 1u);
      reset_embedding_profile(*h.ix);
      EXPECT_FALSE(embedding_pass(*h.ix, services));
      EXPECT_EQ(held.size(), 2u);
    } else {
      EXPECT_TRUE(std::holds_alternative<embed::ModelReady>(page_saw.back()));
      EXPECT_TRUE(h.ix->wake_pending());
      EXPECT_TRUE(embed::embedding_model_files(EmbeddingProfile::English, h.ix->models_dir));
      expected_requests.push_back("/org/repo/resolve/rev1/tokenizer.json");
    }
    EXPECT_EQ(server.requests(), expected_requests);
  }
}

TEST_F(EmbeddingPassTest, VectorsOfTheOtherProfileAreCleared) {
  install_profile(h.ix->models_dir, EmbeddingProfile::Multilingual);
  // Six French files and 94 English ones: 6% chooses multilingual.
  for (int i = 0; i < 100; ++i) {
    const bool fr = i < 6;
    add_file(
        h, "/docs/f" + std::to_string(i) + ".pdf",
        {fr ? "le chat et la maison de la ville est une des plus belles de la région et du pays"
            : "the cat and the dog of the house is one of the best in the town and for you"});
  }
  scripted.answer = [](const worker::WorkerRequest& r) { return vectors_for(r); };
  // Start from English vectors of every page.
  testing::exec(h,
                "INSERT INTO page_embeddings(page_rowid, model) SELECT rowid, 'mdbr-leaf-ir-q8' "
                "FROM pages_meta");
  auto services = scripted.make();
  EXPECT_TRUE(embedding_pass(*h.ix, services));
  EXPECT_EQ(h.ix->profile_in_use(), EmbeddingProfile::Multilingual);
  EXPECT_EQ(std::get<worker::request::Embed>(scripted.requests.at(0)).profile,
            worker::EmbeddingProfile::Multilingual);
  EXPECT_EQ(
      h.int_value(
          "SELECT COUNT(*) FROM page_embeddings WHERE model <> 'granite-97m-multilingual-r2-q8'"),
      0);
}

TEST_F(EmbeddingPassTest, RetryingADownloadForgetsTheFailureAndWakesTheIndexer) {
  // A Multilingual download that could not make its folder.
  marl_testing::TempDir models;
  marl_testing::write_file_bytes(models.path() / "file", "");
  embed::DownloadSettings settings;
  settings.models_dir = models.path() / "file";
  h.ix->downloads =
      std::make_shared<embed::DownloadState>(settings, [](std::function<void()> job) { job(); });
  h.ix->downloads->start_model_download(EmbeddingProfile::Multilingual);
  ASSERT_EQ(h.ix->downloads->failed_profile(), EmbeddingProfile::Multilingual);
  h.ix->set_embeddings_wanted(false);
  EXPECT_FALSE(h.ix->wake_pending());
  reset_embedding_profile(*h.ix);
  EXPECT_EQ(h.ix->downloads->failed_profile(), EmbeddingProfile::None);
  EXPECT_TRUE(h.ix->embeddings_wanted());
  EXPECT_TRUE(h.ix->wake_pending());
  EXPECT_EQ(chosen_embedding_profile(*h.ix), EmbeddingProfile::None);
  add_file(h, "/docs/a.pdf", {page_text(0)});
  scripted.answer = [](const worker::WorkerRequest& r) { return vectors_for(r); };
  auto services = scripted.make();
  EXPECT_TRUE(embedding_pass(*h.ix, services));
  EXPECT_EQ(chosen_embedding_profile(*h.ix), EmbeddingProfile::English);
}

// The download's rows of a profile the test hub serves; the rows view the
// paths.
struct ServedProfile {
  std::vector<std::string> paths;
  std::vector<embed::ModelFile> rows;
};

// A hub that serves every English file under its catalogue name: a real
// embedder (the generated test model), a tokenizer that fits it and small
// stand-ins for the rest; `model` in place of the embedder when given.
std::unique_ptr<ServedProfile> serve_english_profile(marl_testing::ModelHubFiles& hub,
                                                     const std::filesystem::path& scratch,
                                                     const std::optional<std::string>& model = {}) {
  auto served = std::make_unique<ServedProfile>();
  auto& [paths, rows] = *served;
  const auto files = embed::all_model_files(EmbeddingProfile::English);
  paths.reserve(files.size());
  for (const auto& file : files) {
    std::string bytes = "stand-in for " + std::string(file.file_name);
    if (file.file_name == "model.onnx") {
      if (model) {
        bytes = *model;
      } else {
        marl_testing::write_embed_test_model("sentence", scratch / "model.onnx", 384);
        std::ifstream in(scratch / "model.onnx", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
      }
    } else if (file.file_name == "tokenizer.json") {
      bytes = marl_testing::wordpiece_tokenizer_json();
    }
    paths.push_back("files/" + std::string(file.file_name));
    hub.add("org/repo", "rev1", paths.back(), bytes, true);
    rows.push_back({file.file_name, "org/repo", "rev1", paths.back(), "", bytes.size()});
  }
  return served;
}

// An indexer with the real workers whose downloads come from `server`,
// run at once on the caller's thread.
IndexerHarness harness_on(const marl_testing::HttpsServer& server,
                          const std::vector<embed::ModelFile>& rows) {
  return IndexerHarness(true, [&](const std::filesystem::path& models) {
    return std::make_shared<embed::DownloadState>(hub_downloads(server, rows, models),
                                                  [](std::function<void()> job) { job(); });
  });
}

// The pass's services on the real background worker, counting the
// requests sent.
PassServices counted_services(Indexer& ix, int& sent) {
  PassServices services = default_pass_services(ix);
  services.send_background = [send = services.send_background,
                              &sent](const worker::WorkerRequest& req) {
    ++sent;
    return send(req);
  };
  return services;
}

// An indexer with the real workers, a file of two pages to embed, and the
// English profile on a test hub (`model` in place of its embedder when
// given); the pass's services count the requests they send.
class ModelsFromAHub {
 public:
  explicit ModelsFromAHub(const std::optional<std::string>& model = {})
      : served_(serve_english_profile(hub_, hub_root_.path(), model)),
        h_(harness_on(server_, served_->rows)) {
    add_file(h_, "/docs/a.pdf", {page_text(0), page_text(1)});
    services_ = counted_services(*h_.ix, sent_);
  }
  struct Parts {
    IndexerHarness& h;
    PassServices& services;
    int& sent;
  };
  Parts parts() { return {h_, services_, sent_}; }
  std::filesystem::path model() const {
    return embed::model_dir_for_profile(EmbeddingProfile::English, h_.ix->models_dir) /
           "model.onnx";
  }
  const marl_testing::HttpsServer& server() const { return server_; }

 private:
  marl_testing::TempDir hub_root_;
  marl_testing::HttpsServer server_{hub_root_.path()};
  marl_testing::ModelHubFiles hub_{hub_root_.path()};
  std::unique_ptr<ServedProfile> served_;
  IndexerHarness h_;
  PassServices services_;
  int sent_ = 0;
};

void truncate_to_half(const std::filesystem::path& file) {
  std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
}

// The downloaded embedder damaged on disk (cut to half its size): the
// worker cannot load it, the file no longer has the digest it was
// downloaded with, so it is fetched again and the pages are embedded.
TEST(EmbeddingPassModels, ADamagedModelFileIsDownloadedAgain) {
  ModelsFromAHub with;
  auto [h, services, sent] = with.parts();
  const auto model = with.model();

  EXPECT_FALSE(embedding_pass(*h.ix, services)) << "the models are fetched first";
  ASSERT_TRUE(embed::embedding_model_files(EmbeddingProfile::English, h.ix->models_dir));
  ASSERT_TRUE(embedding_pass(*h.ix, services));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM page_embeddings"), 2);

  truncate_to_half(model);
  // A worker keeps the model it loaded: the next start's worker meets the
  // damage.
  worker::recycle_background_worker(*h.workers);
  add_file(h, "/docs/b.pdf", {page_text(2)});
  h.ix->set_embeddings_wanted(true);
  LogCapture log;
  EXPECT_FALSE(embedding_pass(*h.ix, services));
  EXPECT_EQ(log.count_containing("embedding failed: "), 1u) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(log.count_containing("model.onnx is not as it was downloaded ("), 1u)
      << ::testing::PrintToString(log.lines());
  EXPECT_FALSE(std::filesystem::exists(model)) << "the damaged file is gone";
  EXPECT_FALSE(embedder_held(*h.ix, EmbeddingProfile::English));
  EXPECT_TRUE(h.ix->wake_pending());

  EXPECT_FALSE(embedding_pass(*h.ix, services)) << "fetched again";
  EXPECT_EQ(std::ranges::count(with.server().requests(), "/org/repo/resolve/rev1/files/model.onnx"),
            2);
  EXPECT_TRUE(embedding_pass(*h.ix, services));
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM page_embeddings"), 3);
  EXPECT_TRUE(testing::events_of<event::ModelLoadFailed>(h.drain()).empty());
}

// The hub's own file cannot be loaded (it has the digest it was listed
// with): search by meaning reports the failure once and holds it. The pass
// sends nothing more until its wait has run out, and a failure after that
// is not reported again; "Retry download" and a change of the files try at
// once.
TEST(EmbeddingPassModels, AModelThatCannotBeLoadedAsDownloadedIsReportedAndHeld) {
  ModelsFromAHub with(std::string(4096, '\x7f'));
  auto [h, services, sent] = with.parts();
  const auto model = with.model();
  EXPECT_FALSE(embedding_pass(*h.ix, services));
  (void)h.drain();

  LogCapture log;
  EXPECT_FALSE(embedding_pass(*h.ix, services));
  EXPECT_EQ(sent, 1);
  EXPECT_TRUE(std::filesystem::exists(model)) << "a file as downloaded stays";
  EXPECT_TRUE(embedder_held(*h.ix, EmbeddingProfile::English));
  auto failed = testing::events_of<event::ModelLoadFailed>(h.drain());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_FALSE(failed[0].message.empty());
  EXPECT_EQ(log.count_containing("the model mdbr-leaf-ir-q8 cannot be loaded: "), 1u)
      << ::testing::PrintToString(log.lines());

  for (int pass = 0; pass < 20; ++pass) EXPECT_FALSE(embedding_pass(*h.ix, services));
  EXPECT_EQ(sent, 1) << "held: nothing is sent";

  h.clock->advance(kStoragePauseFirst);
  EXPECT_FALSE(embedding_pass(*h.ix, services));
  EXPECT_EQ(sent, 2) << "the wait ran out";
  EXPECT_TRUE(embedder_held(*h.ix, EmbeddingProfile::English));
  EXPECT_TRUE(testing::events_of<event::ModelLoadFailed>(h.drain()).empty()) << "told once";
  EXPECT_FALSE(embedding_pass(*h.ix, services));
  EXPECT_EQ(sent, 2);

  reset_embedding_profile(*h.ix);
  EXPECT_FALSE(embedder_held(*h.ix, EmbeddingProfile::English));
  EXPECT_FALSE(embedding_pass(*h.ix, services));
  EXPECT_EQ(sent, 3) << "Retry download tries at once";
  EXPECT_EQ(testing::events_of<event::ModelLoadFailed>(h.drain()).size(), 1u);

  // The user puts a working model in its place.
  marl_testing::write_embed_test_model("sentence", model, 384);
  EXPECT_FALSE(embedder_held(*h.ix, EmbeddingProfile::English)) << "the files changed";
  EXPECT_TRUE(embedding_pass(*h.ix, services));
  EXPECT_EQ(sent, 4);
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM page_embeddings"), 2);
  EXPECT_EQ(testing::events_of<event::ModelReady>(h.drain()).size(), 1u)
      << "search by meaning uses it again";
}

TEST_F(EmbeddingPassTest, SwitchedOffOrNotWantedDoesNothing) {
  add_file(h, "/docs/a.pdf", {words(5)});
  auto services = scripted.make();
  h.settings->update([&](appdata::AppSettings& s) { s.semantic_enabled = false; });
  EXPECT_FALSE(embedding_pass(*h.ix, services));
  h.settings->update([&](appdata::AppSettings& s) { s.semantic_enabled = true; });
  h.ix->set_embeddings_wanted(false);
  EXPECT_FALSE(embedding_pass(*h.ix, services));
  EXPECT_TRUE(scripted.requests.empty());
  EXPECT_EQ(h.int_value("SELECT COUNT(*) FROM page_embeddings"), 0);
}

}  // namespace
}  // namespace marl_core::indexer
