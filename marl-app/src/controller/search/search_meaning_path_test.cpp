// Which searches go by meaning, run through the controller on a real index
// with the real `marlpdf --worker`: small generated models laid out as the
// multilingual profile's folder (an embedder, a reranker and their
// tokenizers) stand in for the downloaded ones. What a run did is read from
// what it leaves: "Refining…" on the window, the query vector and reranker
// caches, and the cards it published.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <future>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "controller/search/search_input_handlers.h"
#include "controller/search/search_meaning.h"
#include "controller/search/search_run.h"
#include "db/embeddings.h"
#include "embed/catalogue.h"
#include "query/semantic.h"
#include "mem/process_memory.h"
#include "testing/embed_models.h"
#include "testing/log_capture.h"
#include "testing/ocr_resources.h"
#include "testing/search_controller.h"

namespace marlpdf::controller {
namespace {

namespace embed = marl_core::embed;
namespace fs = std::filesystem;
using marl_testing::run_until;

// The multilingual profile needs no reranker head files, so two generated
// models and two tokenizers make it complete.
constexpr embed::EmbeddingProfile kProfile = embed::EmbeddingProfile::Multilingual;

// The words the models know (ids 5 on); "regulator", "notes" and "output"
// share one meaning, "coil" and "ripple" another.
const std::vector<std::string> kWords = {"regulator", "notes", "output", "coil", "ripple"};

class MeaningPath : public marl_testing::SearchController {
 protected:
  void SetUp() override {
    if (marl_testing::ocr_resource_dir().empty()) GTEST_SKIP() << "no ONNX Runtime set up";
    marl_testing::use_ocr_resources();
    index_.add("alpha.pdf", {"Regulator notes for the output stage"});
    index_.add("beta.pdf", {"Regulator notes: coil output 3.3 V"});
    index_.add("gamma.pdf", {"Coil regulator notes"});
    write_profile();
    start([](marl_core::appdata::AppSettings& s) { s.semantic_enabled = true; });
    h_.indexer->set_profile_in_use(kProfile);
    QObject::connect(api_.get(), &ui::AppWindowApi::refining_changed, api_.get(),
                     [this] { refining_.push_back(api_->refining()); });
    start_search_loop([this](std::uint8_t level) {
      run_search(h_, level);
      ++runs_;
    });
  }

  fs::path profile_dir() const {
    return embed::model_dir_for_profile(kProfile, marl_core::appdata::models_dir(home_.dirs()));
  }

  void write_profile() {
    marl_testing::write_meaning_test_profile(profile_dir(), kWords);
    ASSERT_TRUE(
        embed::embedding_model_files(kProfile, marl_core::appdata::models_dir(home_.dirs())));
    ASSERT_TRUE(
        embed::reranker_model_files(kProfile, marl_core::appdata::models_dir(home_.dirs())));
  }

  // Forgets what earlier runs left, so that the next run's traces are its own.
  void forget_runs() {
    h_.query_vector_cache->with([](auto& c) { c.reset(); });
    h_.rerank_cache->with([](auto& c) { c.reset(); });
    h_.landing_cache->with([](auto& c) { c.reset(); });
    refining_.clear();
  }

  // Submits `text` with the options given and waits for that one run and
  // for what it posted to the window.
  void submit_and_wait(const std::string& text, bool case_sensitive = false, bool exact = false) {
    h_.search->with([&](SearchState& s) {
      s.case_sensitive = case_sensitive;
      s.exact_words = exact;
    });
    const int before = runs_.load();
    api_->write_query_text(QString::fromStdString(text));
    on_query_edited(h_, api_->query_text());
    on_submit_query(h_, *api_);
    ASSERT_TRUE(run_until([&] { return runs_.load() == before + 1; }));
    marl_testing::drain_events();
  }

  void wait_for_one_more_run(int before) {
    ASSERT_TRUE(run_until([&] { return runs_.load() == before + 1; }));
    marl_testing::drain_events();
  }

  std::optional<std::string> vector_query() {
    return h_.query_vector_cache->with([](const std::optional<QueryEmbeddingCache>& c) {
      return c && !c->vector.empty() ? std::optional(c->query) : std::nullopt;
    });
  }
  std::optional<std::string> reranked_query() {
    return h_.rerank_cache->with([](const std::optional<RerankCache>& c) {
      return c ? std::optional(c->query) : std::nullopt;
    });
  }
  bool refining_was_shown() const { return std::ranges::find(refining_, true) != refining_.end(); }

  // Reranking needs a worker memory budget this machine may lack.
  static bool can_rerank() {
    return reranking_fits_memory(kProfile, marl_core::mem::machine_memory_status());
  }

  std::atomic<int> runs_{0};
  std::vector<bool> refining_;  // the window's "Refining…" after each change
};

TEST_F(MeaningPath, OnlyPlainWordsWithTheModelsPresentGoByMeaning) {
  enum class Setup { Ready, MeaningOff, NoProfile, FileMissing };
  struct Case {
    const char* name;
    std::string query;
    bool case_sensitive, exact;
    Setup setup;
    bool by_meaning;
  };
  const Case cases[] = {
      {"plain words", "regulator notes", false, false, Setup::Ready, true},
      {"one word", "regulator", false, false, Setup::Ready, false},
      {"a phrase", "\"regulator notes\"", false, false, Setup::Ready, false},
      {"an exclusion", "regulator notes -coil", false, false, Setup::Ready, false},
      {"a range", "regulator 3..4V", false, false, Setup::Ready, false},
      {"match case", "Regulator notes", true, false, Setup::Ready, false},
      {"exact words", "regulator notes", false, true, Setup::Ready, false},
      {"meaning off", "regulator notes", false, false, Setup::MeaningOff, false},
      {"no profile in use", "regulator notes", false, false, Setup::NoProfile, false},
      {"a model file missing", "regulator notes", false, false, Setup::FileMissing, false},
      {"plain words again, all restored", "notes regulator", false, false, Setup::Ready, true},
  };
  const fs::path tokenizer = profile_dir() / "tokenizer.json";
  const fs::path aside = profile_dir() / "tokenizer.json.aside";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h_.settings->update([&](auto& s) { s.semantic_enabled = c.setup != Setup::MeaningOff; });
    h_.indexer->set_profile_in_use(c.setup == Setup::NoProfile ? embed::EmbeddingProfile::None
                                                               : kProfile);
    if (c.setup == Setup::FileMissing) fs::rename(tokenizer, aside);
    forget_runs();

    submit_and_wait(c.query, c.case_sensitive, c.exact);

    EXPECT_EQ(refining_was_shown(), c.by_meaning);
    EXPECT_FALSE(api_->refining()) << "the published result ends \"Refining…\"";
    EXPECT_EQ(vector_query(), c.by_meaning ? std::optional(c.query) : std::nullopt);
    if (can_rerank()) {
      EXPECT_EQ(reranked_query(), c.by_meaning ? std::optional(c.query) : std::nullopt);
    }
    EXPECT_TRUE(api_->has_results()) << "the keyword lists answer in every case";
    if (c.setup == Setup::FileMissing) fs::rename(aside, tokenizer);
  }
}

// A search by meaning goes on with the chunk vectors the index holds while a
// refresh reads the new ones on a connection of its own (here held up by the
// test); once the refresh has them, the results are asked for again and
// take them in.
TEST_F(MeaningPath, ASearchDoesNotWaitForTheChunkIndexRefresh) {
  h_.chunk_refresh_running = std::make_shared<std::atomic<bool>>(false);
  const std::string query = "ripple output";  // gamma.pdf holds neither word
  submit_and_wait(query);
  const auto vector = h_.query_vector_cache->with(
      [](const std::optional<QueryEmbeddingCache>& c) { return c ? c->vector : std::vector<float>(); });
  ASSERT_FALSE(vector.empty());
  const auto titles = [&] {
    std::vector<std::string> out;
    for (const auto& row : api_->result_cards()->rows()) out.push_back(row.title.toStdString());
    return out;
  };
  ASSERT_EQ(std::ranges::count(titles(), "gamma.pdf"), 0);

  // gamma.pdf's page gets a chunk as close to the query as can be.
  auto rw = marl_core::db::Connection::open(
      marl_core::appdata::index_db_path(home_.dirs()).string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(rw);
  auto page = rw->prepare(
      "SELECT m.rowid FROM pages_meta m JOIN files f ON f.id = m.file_id "
      "WHERE f.file_name = 'gamma.pdf'");
  ASSERT_TRUE(page);
  const auto rowid = marl_core::db::single_int64(*page);
  ASSERT_TRUE(rowid);
  marl_core::db::PageChunkVectors chunk;
  chunk.page_rowid = *rowid;
  const auto quantised = marl_core::query::quantize_query_vector(vector);
  chunk.chunks.push_back({0, 4, std::vector<std::uint8_t>(quantised.begin(), quantised.end())});
  ASSERT_TRUE(marl_core::db::store_page_embeddings(*rw, embed::model_id(kProfile),
                                                   std::span(&chunk, 1)));

  // The refresh's connection is busy: the search publishes without waiting.
  std::promise<void> release;
  std::promise<void> holding;
  std::thread holder([&] {
    h_.chunk_db->with([&](marl_core::db::Connection&) {
      holding.set_value();
      release.get_future().wait();
    });
  });
  holding.get_future().wait();
  const int before = runs_.load();
  forget_runs();
  submit_and_wait(query + " ");
  EXPECT_EQ(runs_.load(), before + 1) << "published while the refresh waits";
  EXPECT_EQ(std::ranges::count(titles(), "gamma.pdf"), 0) << "the held vectors only";

  release.set_value();
  holder.join();
  EXPECT_TRUE(run_until([&] { return std::ranges::count(titles(), "gamma.pdf") == 1; }))
      << "the refresh brings the new chunk in";
}

// The query vector is asked for once per text and profile: once the worker
// can no longer embed, the same text still searches by meaning from the
// cache, and only a new text shows that a request would fail, which costs
// the meaning list and nothing else.
TEST_F(MeaningPath, OneEmbeddingPerTextAndAFailureKeepsTheKeywordResults) {
  submit_and_wait("regulator notes");
  ASSERT_EQ(vector_query(), "regulator notes");
  ASSERT_TRUE(api_->has_results());

  // The embedder becomes unloadable: a file that is no model, and a fresh
  // worker that has not loaded the old one.
  marl_testing::write_text_file(profile_dir() / "model.onnx", "not a model");
  marl_core::worker::recycle_interactive_worker(*h_.workers);
  marl_testing::LogCapture log("marlpdf::controller");

  refining_.clear();
  submit_and_wait("regulator notes");
  EXPECT_EQ(log.count("warning query embedding failed"), 0) << "no second request";
  EXPECT_TRUE(refining_was_shown()) << "still a search by meaning";
  EXPECT_EQ(vector_query(), "regulator notes");

  refining_.clear();
  submit_and_wait("output notes");
  EXPECT_EQ(log.count("warning query embedding failed, searching without meaning"), 1);
  EXPECT_EQ(vector_query(), "regulator notes") << "a failed request stores nothing";
  EXPECT_FALSE(api_->refining());
  ASSERT_TRUE(api_->has_results()) << "the keyword lists still publish";
  std::vector<std::string> titles;
  for (const auto& card : api_->result_cards()->rows()) titles.push_back(card.title.toStdString());
  std::ranges::sort(titles);
  EXPECT_EQ(titles, (std::vector<std::string>{"alpha.pdf", "beta.pdf"}));
}

// A refresh of the same query (level 0) runs the whole meaning path again,
// reranking included, without showing "Refining…".
TEST_F(MeaningPath, ALevelZeroRunReranksWithoutRefining) {
  if (!can_rerank()) GTEST_SKIP() << "too little free memory for the reranker";
  submit_and_wait("regulator notes");
  ASSERT_EQ(reranked_query(), "regulator notes");
  ASSERT_TRUE(refining_was_shown());

  forget_runs();
  const int before = runs_.load();
  on_show_weaker_matches(h_);
  wait_for_one_more_run(before);
  EXPECT_EQ(reranked_query(), "regulator notes");
  EXPECT_EQ(vector_query(), "regulator notes");
  EXPECT_TRUE(refining_.empty()) << "\"Refining…\" never changed";
  EXPECT_TRUE(api_->has_results());
}

}  // namespace
}  // namespace marlpdf::controller
