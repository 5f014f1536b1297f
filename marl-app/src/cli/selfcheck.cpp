/*
 * Runs the self-check as one sequence in which each step builds on what earlier ones left: a
 * temporary folder, the services, a generated PDF and the index made from it. A step prints its
 * line when it starts, and the first failure ends the run with a ModeError, whose flag is set by
 * check_failed and clear from error. Database reads go through the writer's `with`. OCR and
 * embedding happen in the main task, which the run starts, polls through the index until the
 * result shows or a deadline passes, and then stops.
 */
#include "cli/selfcheck.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app_services.h"
#include "appdata/settings.h"
#include "cli/common.h"
#include "cli/preview_check.h"
#include "cli/reply_debug.h"
#include "cli/search_probe.h"
#include "cli/synthetic_pdf.h"
#include "db/embeddings.h"
#include "db/file_rows.h"
#include "db/index_db.h"
#include "embed/catalogue.h"
#include "embed/download_state.h"
#include "indexer/full_scan.h"
#include "indexer/indexer.h"
#include "indexer/pass_cycles.h"
#include "query/chips.h"
#include "query/files.h"
#include "query/keyword.h"
#include "query/parse.h"
#include "query/semantic.h"
#include "query/smart.h"
#include "worker/ocr_engine.h"

namespace marlpdf::cli {
namespace {

namespace fs = std::filesystem;
namespace db = marl_core::db;
namespace idx = marl_core::indexer;
namespace query = marl_core::query;
namespace worker = marl_core::worker;
using Clock = std::chrono::steady_clock;

// Upper bounds for the polling loops of steps 5 and 7; both loops leave as soon as their result is
// in the index.
constexpr auto kOcrDeadline = std::chrono::seconds(180);
constexpr auto kEmbedDeadline = std::chrono::seconds(300);

// Flushes after each line so that progress shows while a slow step runs, even when stdout is a
// pipe and would otherwise be buffered in blocks.
void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// For an operation that could not be carried out, such as a failed write or query; the flag stays
// false.
std::unexpected<ModeError> error(std::string message) {
  return std::unexpected(ModeError{std::move(message), false});
}
// For a result that differs from the expected one; the flag is true. The embedding failure of step
// 7 comes through here, and its test expects exit status 101.
std::unexpected<ModeError> check_failed(std::string message) {
  return std::unexpected(ModeError{std::move(message), true});
}

// Both values must be types fmt can print, so callers turn optional pages into text with page_text
// first: a missing page against page 1 reads "left: None" and "right: Some(1)".
template <typename A, typename B>
std::unexpected<ModeError> not_equal(const A& left, const B& right) {
  return check_failed(
      fmt::format("assertion `left == right` failed\n  left: {}\n right: {}", left, right));
}

// The outcome of one checked step.
using Step = std::expected<void, ModeError>;

std::string page_text(const std::optional<std::int32_t>& page) {
  return page ? fmt::format("Some({})", *page) : std::string("None");
}

std::string db_text(const db::DbError& e) { return e.message; }

// Runs the model downloads on threads of their own, joined before the run
// ends (each bounded by the download's own time limits). Downloads start
// only once the run allows them: only the search-by-meaning step does.
class DownloadThreads {
 public:
  // Covers the early returns of run_selfcheck: destroying a std::thread that is still joinable
  // would terminate the program.
  ~DownloadThreads() { join(); }
  void allow() { allowed_.store(true); }
  bool allowed() const { return allowed_.load(); }
  // The spawn for the download state; this object must outlive it.
  marl_core::embed::BlockingSpawn spawn() {
    // Each job gets its own thread, so the caller does not wait for the download. The lock guards
    // the list because a job can be added from a thread other than the one that joins.
    return [this](std::function<void()> job) {
      std::lock_guard lock(mutex_);
      threads_.emplace_back(std::move(job));
    };
  }
  void join() {
    // The list is swapped out under the lock and joined after the lock is released, so a long
    // download does not block the spawn function. A second call finds nothing left to join, which
    // lets step 7 join early and the destructor run again later.
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

 private:
  std::atomic<bool> allowed_{false};
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

std::int64_t whole_ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

std::expected<void, ModeError> run_selfcheck(std::span<const std::string> args) {
  // The whole argument list is searched for an exact match, so the option may stand before or
  // after "--selfcheck".
  const bool semantic = std::find(args.begin(), args.end(), "--semantic") != args.end();

  // Step 0.
  say("=== Running MarlPdf Self-Check ===");
  // Without the OCR models step 5 could only wait out its deadline.
  if (auto missing = worker::missing_ocr_models(worker::ocr_models_dir())) return error(*missing);
  // Declared before the download threads and the services, so it is destroyed after them and the
  // folder outlives everything that works in it.
  auto tmp = CliTempFolder::create();
  if (!tmp) return error(tmp.error());
  const fs::path sample = tmp->path() / "selfcheck_sample.pdf";
  const fs::path db_path = tmp->path() / "selfcheck.db";
  const fs::path models = tmp->path() / "models";

  // Step 1. The download threads come first: they are joined after the
  // services, whose indexer starts the downloads, have gone.
  say("1. Initializing SQLite index and WorkerPool");
  DownloadThreads download_threads;
  AppServicesConfig config;
  config.db_path = db_path;
  config.models_dir = models;
  config.indexer_options.downloads = std::make_shared<marl_core::embed::DownloadState>(
      marl_core::embed::default_download_settings(models), download_threads.spawn());
  // Keeps the default pass services but puts a gate in front of the model download. A request made
  // while allowed() is false is dropped, not queued, so steps 1 to 6b run without fetching a
  // model.
  config.indexer_options.passes =
      idx::make_background_passes([&download_threads](idx::Indexer& ix) {
        auto services = idx::default_pass_services(ix);
        services.start_model_download = [&download_threads, downloads = ix.downloads](
                                            marl_core::embed::EmbeddingProfile profile) {
          if (download_threads.allowed()) downloads->start_model_download(profile);
        };
        return services;
      });
  // The config is moved from here and must not be read afterwards. `started` holds the services,
  // so the references taken below stay valid until the function returns.
  auto started = AppServices::start(std::move(config));
  if (!started) return error(started.error().message);
  AppServices& services = **started;
  idx::IndexDbWriter& writer = services.writer();
  idx::Indexer& indexer = services.indexer();
  worker::WorkerPool& pool = services.workers();

  // Step 2.
  say("2. Creating synthetic 2-page PDF (Page 1: native, Page 2: rasterized image scan)");
  {
    // The text for page 2 is first written to a PDF of its own, "selfcheck_sample.tmp_scan.pdf",
    // and rendered by a worker; the sample then takes the pixels, which leaves OCR something to
    // read.
    fs::path scan_source = sample;
    scan_source.replace_extension("tmp_scan.pdf");
    if (auto w = write_selfcheck_scan_source(scan_source); !w) return error(w.error().message);
    auto scan = cli_render_page(pool, scan_source);
    if (!scan)
      return check_failed(fmt::format("Failed to render temporary scan PDF: {}", scan.error()));
    std::error_code ec;
    // Must happen before step 3 scans this folder, or the source PDF could be indexed as a second
    // file. The error_code form reports a failure without throwing.
    fs::remove(scan_source, ec);
    if (auto w = write_selfcheck_sample(sample, scan->width, scan->height, scan->rgb); !w)
      return error(w.error().message);
  }

  // Step 3.
  say("3. Applying first-run settings, then reconciling");
  marl_core::appdata::AppSettings first_run;
  // The only root is the temporary folder, so the scan is confined to what this run put there.
  first_run.roots = {tmp->path()};
  idx::set_index_roots(indexer, first_run);
  if (auto scanned = idx::plan_and_scan(indexer); !scanned) return error(scanned.error());
  const std::int64_t indexed =
      writer.with([](db::Connection& conn) { return db::count_indexed_files(conn); });
  // Zero files can have two causes. If the indexer reports files it could not store, the message
  // names the database path; otherwise the settings are taken not to have reached it.
  if (indexed == 0) {
    if (auto unstored = idx::unstored_summary(indexer))
      return error(
          fmt::format("The index {} could not be written: {}", db_path.string(), *unstored));
    return check_failed(
        "First-run settings did not reach the indexer: 0 files indexed after set_settings");
  }
  say(fmt::format("   -> {} file(s) indexed after set_settings", indexed));

  // Step 4.
  say("4. Verifying Tier 1 search for 'photonic'");
  // The pattern of the later steps too: the lambda returns a Step, `with` hands it back, and a
  // failure is passed on as the result of the whole run.
  if (auto step = writer.with([&](db::Connection& conn) -> Step {
        auto hits = query::keyword_search_fresh(conn, selfcheck_search_request("photonic"));
        if (!hits) return error(db_text(hits.error()));
        if (hits->empty()) return check_failed("Expected hit for 'photonic' on Page 1");
        if (hits->front().page_num != 1) return not_equal(hits->front().page_num, 1);
        // Page 1 has to be found through the PDF's own text; a hit marked as OCR would mean that
        // the text came by the wrong route.
        if (hits->front().is_ocr) return not_equal(hits->front().is_ocr, false);
        say(fmt::format("   -> Found Page 1 (Native): {}",
                        selfcheck_highlight_for_console(hits->front().snippet)));
        return {};
      });
      !step) {
    return step;
  }

  // Step 4b.
  say("4b. Verifying metadata filters");
  if (auto step = writer.with([&](db::Connection& conn) -> Step {
        // The search word is the same for every row, so only the filter can change the count. The
        // two rows expecting 0 show that a filter excludes files and is not just ignored.
        const struct {
          query::SearchFilters filters;
          std::size_t count;
          const char* message;
        } rows[] = {
            {author_only_filters("selfcheck"), 1, "author filter should match"},
            {author_only_filters("nobody"), 0, "wrong author should not match"},
            {[] {
               query::SearchFilters f;
               f.created_from = 1609459200;  // 2021-01-01 00:00:00 UTC
               return f;
             }(),
             0, "created_after 2021 should exclude a 2020 file"},
        };
        for (const auto& row : rows) {
          auto n = selfcheck_keyword_search(conn, row.filters);
          if (!n) return error(db_text(n.error()));
          if (*n != row.count)
            return check_failed(
                fmt::format("{}: {} hit(s), expected {}", row.message, *n, row.count));
        }
        return {};
      });
      !step) {
    return step;
  }
  say("   -> Metadata filters OK");

  // Step 4c.
  say("4c. Verifying smart search");
  if (auto step = writer.with([&](db::Connection& conn) -> Step {
        const struct {
          const char* text;
          bool fallback;
          const char* page_message;
          const char* fallback_message;
        } rows[] = {
            {"photonc", true, "typo should find Page 1",
             "a typo should come from the close-spelling fallback"},
            {"photonic", false, nullptr, "an exact word must not use the fallback"},
        };
        for (const auto& row : rows) {
          // Called directly because selfcheck_smart_search returns only a page, while these rows
          // also check used_expansion.
          auto outcome = query::smart_search(conn, selfcheck_search_request(row.text), nullptr);
          if (!outcome) return error(db_text(outcome.error()));
          const std::optional<std::int32_t> page =
              outcome->hits.empty() ? std::nullopt
                                    : std::optional<std::int32_t>(outcome->hits.front().page_num);
          // An empty optional is unequal to 1, so no hit and a hit on another page both fail here.
          if (page != 1) {
            if (row.page_message) return check_failed(row.page_message);
            return not_equal(page_text(page), page_text(1));
          }
          if (outcome->used_expansion != row.fallback) return check_failed(row.fallback_message);
        }
        return {};
      });
      !step) {
    return step;
  }
  say("   -> Smart search OK");

  // Step 4d.
  say("4d. Verifying value ranges and units");
  if (auto step = writer.with([&](db::Connection& conn) -> Step {
        const struct {
          const char* text;
          // An empty page means that the query must find nothing: "< 2V" may not hit, although
          // "3.3..5V" must find page 1. A null message selects the left/right form of the failure.
          std::optional<std::int32_t> page;
          const char* message;
        } rows[] = {
            {"3.3..5V", 1, "bare range must hit page 1"},
            {"supply 3.3..5V", 1, nullptr},
            {"supply < 2V", std::nullopt, nullptr},
            {"< 2V", std::nullopt, nullptr},
        };
        for (const auto& row : rows) {
          auto page = selfcheck_smart_search(conn, row.text);
          if (!page) return error(db_text(page.error()));
          // The outer result was checked above, so this compares two optionals. Two empty ones are
          // equal, which is how the "< 2V" rows pass.
          if (*page != row.page) {
            if (row.message) return check_failed(row.message);
            return not_equal(page_text(*page), page_text(row.page));
          }
        }
        // This one goes through the keyword search, so a single value with its unit is checked
        // there and not only in the smart search.
        auto volts = query::keyword_search_fresh(conn, selfcheck_search_request("2.7V"));
        if (!volts) return error(db_text(volts.error()));
        const std::optional<std::int32_t> volts_page =
            volts->empty() ? std::nullopt : std::optional<std::int32_t>(volts->front().page_num);
        if (volts_page != 1) return not_equal(page_text(volts_page), page_text(1));
        const auto chips = query::build_query_chips(query::parse_query("3.3..5V"));
        if (chips.empty()) return not_equal("None", "Some(chip)");
        if (chips.front().label != "Range") return not_equal(chips.front().label, "Range");
        auto section =
            query::smart_search(conn, selfcheck_search_request("supply voltage"), nullptr);
        if (!section) return error(db_text(section.error()));
        // The test for no hits comes first because front() on an empty list is undefined. The same
        // title is expected of the PDF's outline in step 6b.
        if (section->hits.empty() || section->hits.front().section != "Electrical characteristics")
          return check_failed("the hit carries its section");
        return {};
      });
      !step) {
    return step;
  }
  say("   -> Ranges, units and page sections OK");

  // Step 5.
  say("5. Driving OCR over the scanned Page 2");
  // Lives outside the polling block because the checks after it need the hit's page, file id and
  // snippet.
  std::vector<query::SearchHit> ocr_hits;
  {
    services.start_main_task();
    const auto deadline = Clock::now() + kOcrDeadline;
    for (;;) {
      // Each poll holds the connection for one query only; the sleep below is outside `with`, so
      // waiting does not keep it from the main task.
      if (auto step = writer.with([&](db::Connection& conn) -> Step {
            auto hits = query::keyword_search_fresh(conn, selfcheck_search_request("calibration"));
            if (!hits) return error(db_text(hits.error()));
            ocr_hits = std::move(*hits);
            return {};
          });
          !step) {
        return step;
      }
      // The search runs before the clock is read, so a hit found just as the time runs out still
      // counts. Passing the deadline is no error here; it shows as an empty list after the loop.
      if (!ocr_hits.empty() || Clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!services.stop_main_task()) return error("index driver thread panicked");
  }
  if (ocr_hits.empty()) return check_failed("Expected OCR hit for 'calibration' on Page 2");
  if (ocr_hits.front().page_num != 2) return not_equal(ocr_hits.front().page_num, 2);
  if (!ocr_hits.front().is_ocr) return not_equal(ocr_hits.front().is_ocr, true);
  std::size_t box_count = 0;
  if (auto step = writer.with([&](db::Connection& conn) -> Step {
        auto boxes = query::read_page_ocr_boxes(conn, ocr_hits.front().file_id,
                                                static_cast<std::uint32_t>(ocr_hits.front().page_num));
        if (!boxes) return error(db_text(boxes.error()));
        // There are two levels to check: the outer result fails on a database error, while an
        // empty inner value means that no boxes were found for this page.
        if (!*boxes) return check_failed("Expected OCR bounding boxes");
        if ((*boxes)->words.empty()) return check_failed("Expected non-empty OCR word boxes");
        box_count = (*boxes)->words.size();
        return {};
      });
      !step) {
    return step;
  }
  say(fmt::format("   -> Found Page 2 (OCR): {} ({} word box(es))",
                  selfcheck_highlight_for_console(ocr_hits.front().snippet), box_count));

  // Step 6.
  say("6. Verifying preview page count and highlight geometry");
  {
    auto outcome =
        worker::request_page_render(pool, sample, 1, 150.0f, 2200.0f, {"photonic"}, false);
    // The pointer is null both when the call failed and when the reply is of another kind;
    // outcome_debug can print either.
    const auto* r = outcome ? std::get_if<worker::response::Rendered>(&*outcome) : nullptr;
    if (r == nullptr)
      return error(fmt::format("Preview render failed: {}", outcome_debug(outcome)));
    if (r->page_count != 2)
      return check_failed(fmt::format("Preview reported {} pages for a 2-page PDF", r->page_count));
    // The sense is inverted: a value here is the failure message, and an empty result means that
    // the highlights passed.
    if (auto failure = check_preview_highlights(r->width, r->height, r->rgba, r->native_boxes))
      return check_failed(*failure);
    // The byte count follows from the size at four bytes a pixel: the test expects 1275 x 1650,
    // and 1275 * 1650 * 4 = 8415000.
    say(
        fmt::format("   -> Preview {}x{}, {} pages, {} RGBA bytes, {} highlight box(es) inside the "
                    "bitmap and on ink",
                    r->width, r->height, r->page_count, r->rgba.size(), r->native_boxes.size()));
  }

  // Step 6b.
  say("6b. Verifying outline and page words");
  {
    auto outline = worker::request_outline(pool, sample);
    if (!outline) return error(outline.error().message);
    // Exactly one entry is expected. For any other number the message lists all the entries found,
    // or empty brackets when there are none.
    if (outline->size() != 1) {
      std::vector<std::string> shown;
      for (const auto& e : *outline)
        shown.push_back(fmt::format("OutlineEntry {{ title: {}, page: {}, depth: {} }}",
                                    debug_quoted(e.title), e.page, e.depth));
      return check_failed(fmt::format("outline: [{}]", fmt::join(shown, ", ")));
    }
    const auto& entry = outline->front();
    if (entry.title != "Electrical characteristics")
      return not_equal(debug_quoted(entry.title), "\"Electrical characteristics\"");
    if (entry.page != 1) return not_equal(entry.page, 1);
    if (entry.depth != 0) return not_equal(int{entry.depth}, 0);
    auto words = worker::request_page_words(pool, sample, 1);
    if (!words) return error(words.error().message);
    // The whole word must match, including its case: "photonic" with a comma attached would not be
    // found.
    auto it = std::find_if(words->begin(), words->end(),
                           [](const auto& w) { return w.text == "photonic"; });
    if (it == words->end()) return error("page words lack 'photonic'");
    // Both bounds are exclusive, so a top edge of 0.1 passes while 0 and 0.25 fail.
    if (!(it->rect.y0 > 0 && it->rect.y0 < 0.25f))
      return check_failed(fmt::format("photonic at {}", norm_rect_debug(it->rect)));
    say(fmt::format("   -> {} words, {} outline entries", words->size(), outline->size()));
  }

  if (semantic) {
    // Step 7.
    say("7. Downloading the English model, embedding both pages, searching by meaning");
    // Opens the gate set up in step 1. Earlier requests were dropped, so this call starts nothing
    // by itself; the roots are set again and the main task restarted after it.
    download_threads.allow();
    idx::set_index_roots(indexer, first_run);
    std::int64_t embedded = 0, total = 0;
    auto profile = marl_core::embed::EmbeddingProfile::English;
    {
      services.start_main_task();
      const auto deadline = Clock::now() + kEmbedDeadline;
      for (;;) {
        if (auto step = writer.with([&](db::Connection& conn) -> Step {
              auto counts = db::count_embedded_pages(conn);
              if (!counts) return error(db_text(counts.error()));
              std::tie(embedded, total) = *counts;
              return {};
            });
            !step) {
          return step;
        }
        // The test for total > 0 keeps an index that counts no pages, 0 of 0, from looking
        // finished.
        if ((embedded == total && total > 0) || Clock::now() >= deadline) break;
        // A download that failed will not be retried in this run.
        if (indexer.downloads->failed_profile() != marl_core::embed::EmbeddingProfile::None) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
      indexer.request_stop();
      // English stays the choice when the indexer reports no profile. Queries must use the profile
      // that the pages were embedded with, since vectors of different models cannot be compared.
      if (const auto in_use = indexer.profile_in_use();
          in_use != marl_core::embed::EmbeddingProfile::None)
        profile = in_use;
      if (!services.stop_main_task()) return error("index driver thread panicked");
    }
    download_threads.join();
    // Reached after success, a timeout or a failed download alike, so the counts decide. With an
    // unreachable hub the test sees "0 of 2 pages".
    if (!(embedded == total && total > 0))
      return check_failed(fmt::format("Embedding did not finish: {} of {} pages", embedded, total));
    const fs::path model_dir = marl_core::embed::model_dir_for_profile(profile, models);
    // The vector is thrown away; this first request keeps one-off start-up costs out of the times
    // measured below.
    if (auto warm = worker::request_query_embedding(pool, profile, model_dir, "warm up"); !warm)
      return error(warm.error().message);
    // The queries describe each page in other words than the page uses, so ranking it first has to
    // come from meaning.
    const struct {
      const char* text;
      std::int32_t page;
    } rows[] = {{"light detector", 1}, {"heat measurement adjustment", 2}};
    // Overwritten for each row, so the closing line reports the times of the last query, not a
    // sum.
    std::int64_t embed_ms = 0, scan_ms = 0;
    for (const auto& row : rows) {
      auto start = Clock::now();
      auto vector = worker::request_query_embedding(pool, profile, model_dir, row.text);
      embed_ms = whole_ms(Clock::now() - start);
      if (!vector) return error(vector.error().message);
      query::ChunkIndex chunks;
      auto hits = writer.with([&](db::Connection& conn) {
        // The clock is restarted inside `with`, so a wait for the connection is not counted as
        // scan time.
        start = Clock::now();
        auto found = query::semantic_search(conn, chunks, marl_core::embed::model_id(profile),
                                            *vector, row.text, query::SearchFilters{}, 10);
        scan_ms = whole_ms(Clock::now() - start);
        return found;
      });
      if (!hits) return error(db_text(hits.error()));
      if (hits->empty() || hits->front().page_num != row.page) {
        std::vector<std::int32_t> pages;
        for (const auto& h : *hits) pages.push_back(h.page_num);
        return check_failed(fmt::format("'{}' should rank page {} first, got [{}]", row.text,
                                        row.page, fmt::join(pages, ", ")));
      }
    }
    say(fmt::format("   -> Semantic search OK ({} ms query embed, {} ms scan)", embed_ms, scan_ms));
  }

  say("SELFCHECK OK");
  return {};
}

}  // namespace marlpdf::cli
