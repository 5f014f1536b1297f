#include "db/extracted_file.h"

#include <optional>
#include <unordered_map>

#include "cards/cards.h"
#include "db/cjk_segment.h"
#include "db/file_rows.h"
#include "db/language.h"
#include "db/schema.h"
#include "text/english_words.h"

namespace marl_core::db {
namespace {

struct CarriedPage {
  std::string source;  // "ocr" or "native"
  std::string body;    // as stored (segmented)
  std::optional<std::vector<std::uint8_t>> blob;
};

std::string join_lines(std::span<const std::string> keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += keys[i];
  }
  return out;
}

}  // namespace

std::string append_ocr_words(std::string_view text, std::span<const records::OcrWordBox> words) {
  std::string out(text);
  for (const records::OcrWordBox& w : words) {
    out.push_back('\n');
    out += w.text;
  }
  return out;
}

DbResult<std::int64_t> store_extracted_file(Connection& conn, const paths::PathRecord& record,
                                            std::int64_t mtime, std::int64_t size,
                                            std::vector<records::ExtractedPage> pages,
                                            std::span<const records::OutlineEntry> outline,
                                            std::int32_t priority) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  const std::string file_name = path_file_name_column(record.path);
  const std::string display_path = path_display_column(record.path);
  const std::vector<std::uint8_t> path_raw = path_to_raw_blob(record.path);

  // 1. OCR work of an earlier row of the same, unchanged file.
  std::unordered_map<std::uint32_t, CarriedPage> carried;
  bool stale = false;
  {
    auto old = conn.prepare_cached(
        "SELECT id, ocr_version FROM files\n"
        "WHERE path_key = ?1 AND mtime_secs = ?2 AND size_bytes = ?3");
    if (!old) return std::unexpected(old.error());
    if (auto b = old->bind_all(record.key, mtime, size); !b) return std::unexpected(b.error());
    auto has = old->step();
    if (!has) return std::unexpected(has.error());
    if (*has) {
      auto old_id = old->int64(0);
      if (!old_id) return std::unexpected(old_id.error());
      auto old_version = old->int64(1);
      if (!old_version) return std::unexpected(old_version.error());
      stale = *old_version < kOcrVersion;
      old->reset();
      auto rows = conn.prepare_cached(
          "SELECT m.page_num, m.source, f.body, m.ocr_boxes_blob FROM pages_meta m\n"
          "JOIN pages_fts f ON f.rowid = m.rowid\n"
          "WHERE m.file_id = ?1 AND (m.source = 'ocr' OR m.ocr_boxes_blob IS NOT NULL)");
      if (!rows) return std::unexpected(rows.error());
      if (auto b = rows->bind_all(*old_id); !b) return std::unexpected(b.error());
      for (;;) {
        auto row = rows->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        auto page_num = rows->int64(0);
        if (!page_num) return std::unexpected(page_num.error());
        auto source = rows->text(1);
        if (!source) return std::unexpected(source.error());
        auto body = rows->text(2);
        if (!body) return std::unexpected(body.error());
        auto blob = rows->opt_blob(3);
        if (!blob) return std::unexpected(blob.error());
        carried[static_cast<std::uint32_t>(*page_num)] =
            CarriedPage{std::move(*source), std::move(*body), std::move(*blob)};
      }
    }
  }
  // An OCR-read page is carried only while it still needs OCR; a native page
  // with picture words only while it still does not.
  if (!carried.empty()) {
    std::unordered_map<std::uint32_t, bool> needs;
    for (const auto& p : pages) needs.emplace(p.page_num, p.needs_ocr);
    std::erase_if(carried, [&](const auto& entry) {
      auto it = needs.find(entry.first);
      return it == needs.end() || it->second != (entry.second.source == "ocr");
    });
  }

  // 2. Cards of the new extraction.
  std::vector<cards::DocumentPage> doc_pages;
  doc_pages.reserve(pages.size());
  for (auto& p : pages) doc_pages.emplace_back(p.page_num, std::move(p.text));
  cards::DocumentCards doc = cards::build_page_contexts(doc_pages, outline);

  // 3. Pages waiting for OCR, status, chrome keys, language vote.
  std::int64_t scanned = 0;
  for (const auto& p : pages) {
    if (!p.needs_ocr) continue;
    if (stale || carried.empty() || !carried.contains(p.page_num)) ++scanned;
  }
  const char* status = scanned > 0 ? "partial_ocr" : "indexed";
  const std::string chrome_keys = join_lines(doc.chrome_keys);
  std::string sample;
  for (const auto& dp : doc_pages) {
    if (!append_language_sample(sample, dp.second)) break;
  }
  const int english = text::language_flag(text::count_english_words(sample));

  // 4. The file row, updated in place so that its id survives.
  auto upsert = conn.execute_cached(
      "INSERT INTO files(path_key, display_path, path_raw, file_name, mtime_secs, size_bytes, "
      "page_count, scanned_pages, status, error_msg, fail_count, extract_version, chrome_keys, "
      "title, ocr_version)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, NULL, 0, ?10, ?11, ?12, ?13)\n"
      "ON CONFLICT(path_key) DO UPDATE SET\n"
      "display_path = excluded.display_path,\n"
      "path_raw = excluded.path_raw,\n"
      "file_name = excluded.file_name,\n"
      "mtime_secs = excluded.mtime_secs,\n"
      "size_bytes = excluded.size_bytes,\n"
      "page_count = excluded.page_count,\n"
      "scanned_pages = excluded.scanned_pages,\n"
      "status = excluded.status,\n"
      "error_msg = NULL,\n"
      "fail_count = 0,\n"
      "extract_version = excluded.extract_version,\n"
      "chrome_keys = excluded.chrome_keys,\n"
      "title = excluded.title,\n"
      "ocr_version = excluded.ocr_version",
      record.key, display_path, Blob{path_raw}, file_name, mtime, size,
      static_cast<std::int32_t>(pages.size()), scanned, status, kExtractVersion, chrome_keys,
      doc.title, kOcrVersion);
  if (!upsert) return std::unexpected(upsert.error());

  std::int64_t id = 0;
  {
    auto stmt = conn.prepare_cached("SELECT id FROM files WHERE path_key = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(record.key); !b) return std::unexpected(b.error());
    auto v = single_int64(*stmt);
    if (!v) return std::unexpected(v.error());
    id = *v;
  }
  if (auto r = conn.execute_cached("UPDATE files SET english = ?1 WHERE id = ?2", english, id); !r) {
    return std::unexpected(r.error());
  }

  // 5. The old page rows go; full-text rows first, their selection reads
  // pages_meta. Embeddings and vectors go with pages_meta by cascade.
  static constexpr const char* kDeletes[] = {
      "DELETE FROM pages_fts WHERE rowid IN (SELECT rowid FROM pages_meta WHERE file_id = ?1)",
      "DELETE FROM pages_meta WHERE file_id = ?1",
      "DELETE FROM ocr_queue WHERE file_id = ?1",
      "DELETE FROM figures WHERE file_id = ?1",
      "DELETE FROM acronyms WHERE file_id = ?1",
  };
  for (const char* sql : kDeletes) {
    if (auto r = conn.execute_cached(sql, id); !r) return std::unexpected(r.error());
  }

  // 6. Acronyms defined in the document.
  {
    std::vector<std::string> bodies;
    bodies.reserve(doc.cards.size());
    for (const auto& card : doc.cards) bodies.push_back(card.body);
    const auto pairs = cards::extract_acronyms(bodies);
    if (!pairs.empty()) {
      auto ins = conn.prepare_cached(
          "INSERT OR IGNORE INTO acronyms(file_id, short, long) VALUES (?1, ?2, ?3)");
      if (!ins) return std::unexpected(ins.error());
      for (const auto& pair : pairs) {
        if (auto b = ins->bind_all(id, pair.short_form, pair.long_form); !b) {
          return std::unexpected(b.error());
        }
        if (auto r = ins->run(); !r) return std::unexpected(r.error());
      }
    }
  }

  // 7. The pages.
  auto fts = conn.prepare_cached(
      "INSERT INTO pages_fts(body, context, chrome, file_name, tags, figure) "
      "VALUES (?1, ?2, ?3, ?4, ?5, '')");
  if (!fts) return std::unexpected(fts.error());
  auto meta = conn.prepare_cached(
      "INSERT INTO pages_meta(rowid, file_id, page_num, source, ocr_boxes_blob, kind)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!meta) return std::unexpected(meta.error());
  auto queue = conn.prepare_cached(
      "INSERT INTO ocr_queue(file_id, page_num, priority, size_bytes) VALUES (?1, ?2, ?3, ?4)");
  if (!queue) return std::unexpected(queue.error());
  const MaybeOwnedText segmented_name = segment_cjk_for_fts(file_name);

  for (std::size_t i = 0; i < pages.size(); ++i) {
    const records::ExtractedPage& page = pages[i];
    cards::PageCard card_storage;
    const cards::PageCard* card = &doc.cards[i];
    std::string_view source = "native";
    std::optional<std::vector<std::uint8_t>> blob;
    if (auto it = carried.find(page.page_num); it != carried.end()) {
      CarriedPage entry = std::move(it->second);
      carried.erase(it);
      std::string text;
      if (entry.source == "native") {
        std::vector<records::OcrWordBox> words;
        if (entry.blob) {
          if (auto decoded = records::read_word_box_list(*entry.blob)) words = std::move(*decoded);
        }
        text = append_ocr_words(doc_pages[i].second, words);
      } else {
        text = strip_cjk_separators(entry.body).str();
      }
      card_storage =
          cards::build_page_card(text, doc.chrome_keys, doc.cards[i].context, doc.cards[i].chrome);
      card = &card_storage;
      source = entry.source == "ocr" ? "ocr" : "native";
      blob = std::move(entry.blob);
    }
    const MaybeOwnedText body = segment_cjk_for_fts(card->body);
    const MaybeOwnedText context = segment_cjk_for_fts(card->context);
    const MaybeOwnedText chrome = segment_cjk_for_fts(card->chrome);
    if (auto b = fts->bind_all(body.view(), context.view(), chrome.view(), segmented_name.view(),
                               card->tags);
        !b) {
      return std::unexpected(b.error());
    }
    if (auto r = fts->run(); !r) return std::unexpected(r.error());
    const std::int64_t rowid = conn.last_insert_rowid();
    std::optional<Blob> blob_param;
    if (blob) blob_param = Blob{*blob};
    if (auto b = meta->bind_all(rowid, id, page.page_num, source, blob_param,
                                static_cast<std::int64_t>(card->kind));
        !b) {
      return std::unexpected(b.error());
    }
    if (auto r = meta->run(); !r) return std::unexpected(r.error());
    if (page.needs_ocr && (source == "native" || stale)) {
      if (auto b = queue->bind_all(id, page.page_num, priority, size); !b) {
        return std::unexpected(b.error());
      }
      if (auto r = queue->run(); !r) return std::unexpected(r.error());
    }
  }

  if (auto c = tx->commit(); !c) return std::unexpected(c.error());
  return id;
}

}  // namespace marl_core::db
