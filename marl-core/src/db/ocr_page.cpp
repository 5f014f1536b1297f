#include "db/ocr_page.h"

#include <optional>
#include <vector>

#include "cards/cards.h"
#include "db/cjk_segment.h"
#include "db/extracted_file.h"
#include "db/ocr_queue.h"
#include "layout/ocr_word_filter.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace marl_core::db {
namespace {

bool has_alphanumeric(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    if (text::is_word_char(text::decode_at(text, i, len))) return true;
    i += len;
  }
  return false;
}

std::vector<std::string> split_keys(std::string_view text) {
  std::vector<std::string> keys;
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', from);
    keys.emplace_back(text.substr(from, nl == std::string_view::npos ? nl : nl - from));
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  return keys;
}

struct ExistingPage {
  std::int64_t rowid = 0;
  std::string body;
  std::string context;
  std::string chrome;
};

}  // namespace

OcrMerge choose_ocr_merge(bool page_exists, bool regions_queued, std::string_view page_text) {
  if (!page_exists) return OcrMerge::Replace;
  if (regions_queued) return OcrMerge::AddMissingWords;
  if (!has_alphanumeric(page_text) || text::looks_garbled(page_text)) return OcrMerge::Replace;
  return OcrMerge::AddMissingWords;
}

DbResult<bool> store_ocr_page(Connection& conn, std::int64_t file_id,
                              const records::OcrPageOutput& page) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());

  std::string file_name;
  std::string chrome_keys_text;
  std::string status;
  {
    auto stmt = conn.prepare_cached("SELECT file_name, chrome_keys, status FROM files WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(file_id); !b) return std::unexpected(b.error());
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return std::unexpected(no_row_error("the file of an OCR result"));
    auto name = stmt->text(0);
    if (!name) return std::unexpected(name.error());
    auto keys = stmt->text(1);
    if (!keys) return std::unexpected(keys.error());
    auto st = stmt->text(2);
    if (!st) return std::unexpected(st.error());
    file_name = std::move(*name);
    chrome_keys_text = std::move(*keys);
    status = std::move(*st);
  }
  const std::vector<std::string> chrome_keys = split_keys(chrome_keys_text);

  std::optional<ExistingPage> existing;
  {
    auto stmt = conn.prepare_cached(
        "SELECT m.rowid, f.body, f.context, f.chrome FROM pages_meta m\n"
        "JOIN pages_fts f ON f.rowid = m.rowid\n"
        "WHERE m.file_id = ?1 AND m.page_num = ?2");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(file_id, page.page_num); !b) return std::unexpected(b.error());
    auto has = stmt->step();
    if (!has) return std::unexpected(has.error());
    if (*has) {
      auto rowid = stmt->int64(0);
      if (!rowid) return std::unexpected(rowid.error());
      existing = ExistingPage{*rowid, std::string(stmt->text_view(1)),
                              std::string(stmt->text_view(2)), std::string(stmt->text_view(3))};
    }
  }

  std::optional<bool> has_regions;  // nothing: the page has no queue row
  {
    auto stmt = conn.prepare_cached(
        "SELECT regions IS NOT NULL FROM ocr_queue WHERE file_id = ?1 AND page_num = ?2");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind_all(file_id, page.page_num); !b) return std::unexpected(b.error());
    auto v = optional_int64(*stmt);
    if (!v) return std::unexpected(v.error());
    if (*v) has_regions = **v != 0;
  }
  // A late result: the file failed, was extracted again or lost the entry
  // meanwhile. Storing it would revive a failed file or undo newer text.
  if (!has_regions || (status != "indexed" && status != "partial_ocr")) return false;

  std::string body;
  std::string context;
  std::string chrome;
  if (existing) {
    body = strip_cjk_separators(existing->body).str();
    context = strip_cjk_separators(existing->context).str();
    chrome = strip_cjk_separators(existing->chrome).str();
  }

  std::string text;
  const char* source;
  records::Bytes blob;
  // Only the body is the page's own text layer: its section heading (context)
  // and running lines (chrome) stay with it either way.
  if (choose_ocr_merge(existing.has_value(), *has_regions, body) == OcrMerge::AddMissingWords) {
    layout::KnownWords known;
    layout::add_known_words(body, known);
    layout::add_known_words(context, known);
    layout::add_known_words(chrome, known);
    std::vector<records::OcrWordBox> kept;
    std::span<const records::OcrWordBox> remaining(page.words);
    while (const records::OcrWordBox* box = layout::long_word_filter_step(remaining, known)) {
      kept.push_back(*box);
    }
    text = append_ocr_words(body, kept);
    source = "native";
    blob = records::encode_word_box_list(kept);
  } else {
    text = page.text;
    source = "ocr";
    blob = records::encode_word_box_list(page.words);
  }

  const cards::PageCard card = cards::build_page_card(text, chrome_keys, context, chrome);
  const MaybeOwnedText body_seg = segment_cjk_for_fts(card.body);
  const MaybeOwnedText context_seg = segment_cjk_for_fts(card.context);
  const MaybeOwnedText chrome_seg = segment_cjk_for_fts(card.chrome);
  const auto kind = static_cast<std::int64_t>(card.kind);

  if (!existing) {
    const MaybeOwnedText name_seg = segment_cjk_for_fts(file_name);
    if (auto r = conn.execute_cached(
            "INSERT INTO pages_fts(body, context, chrome, file_name, tags, figure) "
            "VALUES (?1, ?2, ?3, ?4, ?5, '')",
            body_seg.view(), context_seg.view(), chrome_seg.view(), name_seg.view(), card.tags);
        !r) {
      return std::unexpected(r.error());
    }
    const std::int64_t rowid = conn.last_insert_rowid();
    if (auto r = conn.execute_cached(
            "INSERT INTO pages_meta(rowid, file_id, page_num, source, ocr_boxes_blob, kind)\n"
            "VALUES (?1, ?2, ?3, 'ocr', ?4, ?5)",
            rowid, file_id, page.page_num, Blob{blob}, kind);
        !r) {
      return std::unexpected(r.error());
    }
  } else {
    const std::int64_t rowid = existing->rowid;
    if (auto r = conn.execute_cached("DELETE FROM chunk_vectors WHERE page_rowid = ?1", rowid); !r) {
      return std::unexpected(r.error());
    }
    if (auto r = conn.execute_cached("DELETE FROM page_embeddings WHERE page_rowid = ?1", rowid); !r) {
      return std::unexpected(r.error());
    }
    if (has_alphanumeric(text)) {
      if (auto r = conn.execute_cached(
              "UPDATE pages_fts SET body = ?1, context = ?2, chrome = ?3, tags = ?4 WHERE rowid = ?5",
              body_seg.view(), context_seg.view(), chrome_seg.view(), card.tags, rowid);
          !r) {
        return std::unexpected(r.error());
      }
      if (auto r = conn.execute_cached("UPDATE pages_meta SET kind = ?1 WHERE rowid = ?2", kind, rowid); !r) {
        return std::unexpected(r.error());
      }
    }
    if (auto r = conn.execute_cached(
            "UPDATE pages_meta SET source = ?1, ocr_boxes_blob = ?2 WHERE rowid = ?3", source,
            Blob{blob}, rowid);
        !r) {
      return std::unexpected(r.error());
    }
  }

  if (auto r = conn.execute_cached("DELETE FROM ocr_queue WHERE file_id = ?1 AND page_num = ?2",
                                   file_id, page.page_num);
      !r) {
    return std::unexpected(r.error());
  }
  auto left = count_file_ocr_queue(conn, file_id);
  if (!left) return std::unexpected(left.error());
  if (auto r = conn.execute_cached(
          "UPDATE files SET scanned_pages = ?1, status = ?2, english = NULL WHERE id = ?3", *left,
          *left != 0 ? "partial_ocr" : "indexed", file_id);
      !r) {
    return std::unexpected(r.error());
  }
  if (auto c = tx->commit(); !c) return std::unexpected(c.error());
  return true;
}

}  // namespace marl_core::db
