/*
 * Turns worker requests and replies into byte bodies and back, and moves those bodies over a file
 * descriptor as length-prefixed frames. Encoding writes the variant index as a tag and then the
 * fields of the active alternative; decoding reads the tag, picks a case and reads the same fields
 * in the same order. Since nothing in a body names its fields, a writer lambda and its reader case
 * have to change together. The frame functions see only bytes, so a sender encodes before it
 * writes a frame and a receiver reads a whole frame before it decodes. Failures are returned as
 * values, a decode error for a bad body and a FrameError for a failed transfer.
 */
#include "worker/protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <fmt/format.h>

#include "mem/large_buffers.h"
#include "runtime/sum_types.h"

namespace marl_core::worker {

using records::decode_error;
using records::Decoded;
using records::read_extracted_page;
using records::read_figure_page_request;
using records::read_norm_rect;
using records::read_ocr_page_output;
using records::read_outline_entry;
using records::read_page_figures;
using records::read_page_regions;
using records::read_pdf_info;
using records::read_sequence;
using records::read_word_box;
using records::WireReader;
using records::WireWriter;
using records::write_extracted_page;
using records::write_figure_page_request;
using records::write_norm_rect;
using records::write_ocr_page_output;
using records::write_outline_entry;
using records::write_page_figures;
using records::write_page_regions;
using records::write_pdf_info;
using records::write_sequence;
using records::write_word_box;
using runtime::Overloaded;

namespace {

// --- small sequences ------------------------------------------------------

void write_u32_list(WireWriter& w, const std::vector<std::uint32_t>& v) {
  // The count goes first because no end marker follows the elements: {3, 7} is written as the
  // varints 2, 3, 7.
  w.varint(v.size());
  for (std::uint32_t x : v) w.varint(x);
}

void write_string_list(WireWriter& w, const std::vector<std::string>& v) {
  w.varint(v.size());
  for (const std::string& s : v) w.string(s);
}

// Also used for the inner lists of an Embedded reply, where each vector carries its own count.
void write_f32_list(WireWriter& w, const std::vector<float>& v) {
  w.varint(v.size());
  for (float f : v) w.f32(f);
}

// The enumerator's numeric value is the tag, so renumbering EmbeddingProfile changes what
// read_profile accepts and returns.
void write_profile(WireWriter& w, EmbeddingProfile p) { w.varint(static_cast<std::uint32_t>(p)); }

Decoded<std::vector<std::uint32_t>> read_u32_list(WireReader& r) {
  return read_sequence<std::uint32_t>(r, [](WireReader& rr) { return rr.u32(); });
}

Decoded<std::vector<std::string>> read_string_list(WireReader& r) {
  return read_sequence<std::string>(r, [](WireReader& rr) { return rr.string(); });
}

// Reads what the ReadInfo lambda in write_request_fields writes by hand, a count and then the
// paths.
Decoded<std::vector<std::filesystem::path>> read_path_list(WireReader& r) {
  return read_sequence<std::filesystem::path>(r, [](WireReader& rr) { return rr.path(); });
}

Decoded<std::vector<float>> read_f32_list(WireReader& r) {
  return read_sequence<float>(r, [](WireReader& rr) { return rr.f32(); });
}

// English or Multilingual; None is no model set and never travels.
Decoded<EmbeddingProfile> read_profile(WireReader& r) {
  MARL_TRY(tag, r.u32());
  // The range test must come before the cast, which would accept any number. The tag is unsigned,
  // so one upper bound is enough: 1 passes and 2 is a Tag error.
  if (*tag > static_cast<std::uint32_t>(EmbeddingProfile::Multilingual)) {
    return std::unexpected(decode_error(DecodeErrorKind::Tag));
  }
  return static_cast<EmbeddingProfile>(*tag);
}

// A sequence of raw bytes: the count, then the bytes themselves.
Decoded<std::vector<std::uint8_t>> read_byte_list(WireReader& r) {
  MARL_TRY(n, r.count());
  // Tested before anything is taken from the body: a count of 5000 with 100 bytes left ends here.
  // A count that passes is no larger than the bytes left, so the cast below keeps its value.
  if (*n > r.remaining()) return std::unexpected(decode_error(DecodeErrorKind::EndOfBody));
  MARL_TRY(bytes, r.raw(static_cast<std::size_t>(*n)));
  return mem::copy_large(bytes->data(), bytes->size());
}

// --- requests -------------------------------------------------------------

void write_request_fields(WireWriter& w, const WorkerRequest& req) {
  // There is no catch-all lambda, so a new request kind does not compile until it has a writer
  // here. The switch in read_request has a default and gives no such help; its case must be added
  // by hand. The tag is not written here but by encode_worker_request.
  std::visit(Overloaded{
                 [&](const request::Extract& r) { w.path(r.path); },
                 [&](const request::Ocr& r) {
                   w.path(r.path);
                   write_u32_list(w, r.pages);
                   w.f32(r.dpi);
                   write_sequence(w, r.regions, write_norm_rect);
                 },
                 [&](const request::Render& r) {
                   w.path(r.path);
                   w.varint(r.page);
                   w.f32(r.dpi);
                   w.f32(r.max_side_px);
                   write_string_list(w, r.terms);
                   w.boolean(r.match_case);
                 },
                 [&](const request::ReadInfo& r) {
                   w.varint(r.paths.size());
                   for (const auto& p : r.paths) w.path(p);
                 },
                 [&](const request::Embed& r) {
                   write_profile(w, r.profile);
                   w.path(r.model_dir);
                   write_string_list(w, r.texts);
                   w.boolean(r.is_query);
                 },
                 [&](const request::Rerank& r) {
                   write_profile(w, r.profile);
                   w.path(r.model_dir);
                   w.string(r.query);
                   write_string_list(w, r.passages);
                 },
                 [&](const request::Outline& r) { w.path(r.path); },
                 [&](const request::Words& r) {
                   w.path(r.path);
                   w.varint(r.page);
                 },
                 [&](const request::Figures& r) {
                   w.path(r.path);
                   write_sequence(w, r.pages, write_figure_page_request);
                 },
             },
             req);
}

// The case numbers are positions in WorkerRequest. Reordering the variant shifts the tags that are
// written, so the cases must be renumbered with it, or a body is read with another kind's field
// list.
Decoded<WorkerRequest> read_request(WireReader& r) {
  MARL_TRY(tag, r.u32());
  switch (*tag) {
    case 0: {
      MARL_TRY(path, r.path());
      return request::Extract{std::move(*path)};
    }
    case 1: {
      request::Ocr out;
      // Each read consumes bytes from the body, so the fields are read one statement at a time in
      // the order the Ocr lambda wrote them: path, pages, dpi, regions.
      MARL_TRY(path, r.path());
      out.path = std::move(*path);
      MARL_TRY(pages, read_u32_list(r));
      out.pages = std::move(*pages);
      MARL_TRY(dpi, r.f32());
      out.dpi = *dpi;
      MARL_TRY(regions, read_sequence<NormRect>(r, read_norm_rect));
      out.regions = std::move(*regions);
      return out;
    }
    case 2: {
      request::Render out;
      MARL_TRY(path, r.path());
      out.path = std::move(*path);
      MARL_TRY(page, r.u32());
      out.page = *page;
      // dpi and max_side_px are both f32, so swapping their reads would still decode without an
      // error and only exchange the values.
      MARL_TRY(dpi, r.f32());
      out.dpi = *dpi;
      MARL_TRY(max_side, r.f32());
      out.max_side_px = *max_side;
      MARL_TRY(terms, read_string_list(r));
      out.terms = std::move(*terms);
      MARL_TRY(match_case, r.boolean());
      out.match_case = *match_case;
      return out;
    }
    case 3: {
      MARL_TRY(paths, read_path_list(r));
      return request::ReadInfo{std::move(*paths)};
    }
    case 4: {
      request::Embed out;
      MARL_TRY(profile, read_profile(r));
      out.profile = *profile;
      MARL_TRY(dir, r.path());
      out.model_dir = std::move(*dir);
      MARL_TRY(texts, read_string_list(r));
      out.texts = std::move(*texts);
      MARL_TRY(is_query, r.boolean());
      out.is_query = *is_query;
      return out;
    }
    case 5: {
      request::Rerank out;
      MARL_TRY(profile, read_profile(r));
      out.profile = *profile;
      MARL_TRY(dir, r.path());
      out.model_dir = std::move(*dir);
      MARL_TRY(query, r.string());
      out.query = std::move(*query);
      MARL_TRY(passages, read_string_list(r));
      out.passages = std::move(*passages);
      return out;
    }
    case 6: {
      MARL_TRY(path, r.path());
      return request::Outline{std::move(*path)};
    }
    case 7: {
      MARL_TRY(path, r.path());
      MARL_TRY(page, r.u32());
      return request::Words{std::move(*path), *page};
    }
    case 8: {
      MARL_TRY(path, r.path());
      MARL_TRY(pages, read_sequence<FigurePageRequest>(r, read_figure_page_request));
      return request::Figures{std::move(*path), std::move(*pages)};
    }
    default:
      // Nine kinds give tags 0 to 8; a body that starts with 9 is refused before any field is
      // read.
      return std::unexpected(decode_error(DecodeErrorKind::Tag));
  }
}

// --- replies --------------------------------------------------------------

void write_response_fields(WireWriter& w, const WorkerResponse& resp) {
  // As with requests, each reply kind needs its own lambda for this to compile, while the matching
  // case in read_response has to be kept in step by hand.
  std::visit(Overloaded{
                 [&](const response::Extracted& r) {
                   w.varint(r.page_count);
                   write_sequence(w, r.pages, write_extracted_page);
                   w.boolean(r.encrypted);
                   write_pdf_info(w, r.info);
                   write_sequence(w, r.outline, write_outline_entry);
                   write_sequence(w, r.ocr_regions, write_page_regions);
                   w.string(r.content_sha256);
                 },
                 [&](const response::Info& r) { write_sequence(w, r.infos, write_pdf_info); },
                 [&](const response::Embedded& r) {
                   // A nested list: two vectors of three floats go out as 2, then 3 and three
                   // floats, then 3 and three floats.
                   w.varint(r.vectors.size());
                   for (const auto& v : r.vectors) write_f32_list(w, v);
                 },
                 [&](const response::Reranked& r) { write_f32_list(w, r.scores); },
                 [&](const response::OcrDone& r) { write_sequence(w, r.pages, write_ocr_page_output); },
                 [&](const response::Figures& r) { write_sequence(w, r.pages, write_page_figures); },
                 [&](const response::Outline& r) { write_sequence(w, r.entries, write_outline_entry); },
                 [&](const response::Words& r) { write_sequence(w, r.words, write_word_box); },
                 [&](const response::Rendered& r) {
                   w.varint(r.width);
                   w.varint(r.height);
                   w.f32(r.page_width_pts);
                   w.f32(r.page_height_pts);
                   // The count is taken from the pixel buffer itself, and read_byte_list expects
                   // it right before the raw bytes. An image 2 pixels wide and 3 high has 24
                   // bytes, so 24 precedes them.
                   w.varint(r.rgba.size());
                   w.raw(r.rgba);
                   write_sequence(w, r.native_boxes, write_norm_rect);
                   w.varint(r.page_count);
                 },
                 [&](const response::Error& r) {
                   w.string(r.message);
                   w.boolean(r.encrypted);
                   w.boolean(r.transient);
                 },
             },
             resp);
}

// Replies are numbered separately from requests: Figures is 8 as a request but 5 as a reply. A
// body therefore has to go to the decoder for its direction, since the tag alone does not tell
// which it is.
Decoded<WorkerResponse> read_response(WireReader& r) {
  MARL_TRY(tag, r.u32());
  switch (*tag) {
    case 0: {
      response::Extracted out;
      MARL_TRY(page_count, r.u32());
      out.page_count = *page_count;
      MARL_TRY(pages, read_sequence<ExtractedPage>(r, read_extracted_page));
      out.pages = std::move(*pages);
      MARL_TRY(encrypted, r.boolean());
      out.encrypted = *encrypted;
      MARL_TRY(info, read_pdf_info(r));
      out.info = std::move(*info);
      MARL_TRY(outline, read_sequence<OutlineEntry>(r, read_outline_entry));
      out.outline = std::move(*outline);
      MARL_TRY(regions, read_sequence<PageRegions>(r, read_page_regions));
      out.ocr_regions = std::move(*regions);
      MARL_TRY(digest, r.string());
      out.content_sha256 = std::move(*digest);
      return out;
    }
    case 1: {
      MARL_TRY(infos, read_sequence<PdfInfo>(r, read_pdf_info));
      return response::Info{std::move(*infos)};
    }
    case 2: {
      // read_f32_list serves as the element reader, so each inner vector is read with its own
      // count.
      MARL_TRY(vectors, read_sequence<std::vector<float>>(r, read_f32_list));
      return response::Embedded{std::move(*vectors)};
    }
    case 3: {
      MARL_TRY(scores, read_f32_list(r));
      return response::Reranked{std::move(*scores)};
    }
    case 4: {
      MARL_TRY(pages, read_sequence<OcrPageOutput>(r, read_ocr_page_output));
      return response::OcrDone{std::move(*pages)};
    }
    case 5: {
      MARL_TRY(pages, read_sequence<PageFigures>(r, read_page_figures));
      return response::Figures{std::move(*pages)};
    }
    case 6: {
      MARL_TRY(entries, read_sequence<OutlineEntry>(r, read_outline_entry));
      return response::Outline{std::move(*entries)};
    }
    case 7: {
      MARL_TRY(words, read_sequence<OcrWordBox>(r, read_word_box));
      return response::Words{std::move(*words)};
    }
    case 8: {
      response::Rendered out;
      MARL_TRY(width, r.u32());
      out.width = *width;
      MARL_TRY(height, r.u32());
      out.height = *height;
      MARL_TRY(pw, r.f32());
      out.page_width_pts = *pw;
      MARL_TRY(ph, r.f32());
      out.page_height_pts = *ph;
      MARL_TRY(rgba, read_byte_list(r));
      out.rgba = std::move(*rgba);
      MARL_TRY(boxes, read_sequence<NormRect>(r, read_norm_rect));
      out.native_boxes = std::move(*boxes);
      MARL_TRY(page_count, r.u32());
      out.page_count = *page_count;
      return out;
    }
    case 9: {
      response::Error out;
      MARL_TRY(message, r.string());
      out.message = std::move(*message);
      // encrypted travels before transient, as in the struct, although error_response takes them
      // the other way round. Both are booleans, so a swap would go unnoticed by the decoder.
      MARL_TRY(encrypted, r.boolean());
      out.encrypted = *encrypted;
      MARL_TRY(transient, r.boolean());
      out.transient = *transient;
      return out;
    }
    default:
      return std::unexpected(decode_error(DecodeErrorKind::Tag));
  }
}

// --- frame I/O ------------------------------------------------------------

std::string errno_text(int err) { return std::strerror(err); }

// Loops because write may accept fewer bytes than offered: if it takes 4 of 10, data moves on by 4
// and 6 remain. With n at 0 it succeeds without a system call. After an error, part of the data
// may already be in the stream.
std::expected<void, FrameError> write_all(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, data, n);
    if (k < 0) {
      // An interrupted call that returns -1 has transferred nothing, so the same range is simply
      // tried again. Other errors, including EAGAIN on a non-blocking descriptor, end the call as
      // Io.
      if (errno == EINTR) continue;
      return std::unexpected(FrameError{FrameErrorKind::Io, errno_text(errno)});
    }
    data += k;
    n -= static_cast<std::size_t>(k);
  }
  return {};
}

// Reads exactly n bytes; a stream that ends first is EndOfStream.
std::expected<void, FrameError> read_exact(int fd, std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::read(fd, data, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FrameError{FrameErrorKind::Io, errno_text(errno)});
    }
    // n is above 0 here, so a result of 0 means end of file and not an empty request. Without this
    // test the loop would never finish on a closed stream.
    if (k == 0) return std::unexpected(FrameError{FrameErrorKind::EndOfStream, "unexpected end of file"});
    data += k;
    n -= static_cast<std::size_t>(k);
  }
  return {};
}

}  // namespace

Bytes encode_worker_request(const WorkerRequest& req) {
  Bytes out;
  WireWriter w(out);
  // The index precedes the fields because read_request chooses its case from it; a Render request
  // starts with 2.
  w.varint(req.index());
  write_request_fields(w, req);
  return out;
}

Decoded<WorkerRequest> decode_worker_request(std::span<const std::uint8_t> body) {
  WireReader r(body);
  return read_request(r);
}

Bytes encode_worker_response(const WorkerResponse& resp) {
  Bytes out;
  // Pixels usually dominate a Rendered body, so reserving up front avoids repeated growth and
  // copying: 1000 by 1000 pixels reserve 4000064 bytes. This is only a capacity hint; a long
  // native_boxes list may take the body past it.
  if (const auto* rendered = std::get_if<response::Rendered>(&resp)) out.reserve(rendered->rgba.size() + 64);
  WireWriter w(out);
  w.varint(resp.index());
  write_response_fields(w, resp);
  return out;
}

Decoded<WorkerResponse> decode_worker_response(std::span<const std::uint8_t> body) {
  WireReader r(body);
  return read_response(r);
}

// Adds up bytes, not characters, over all terms together. Two terms of 2048 bytes reach exactly
// 4096 and pass; one more byte produces the message.
std::optional<std::string> request::render_terms_error(const std::vector<std::string>& terms) {
  std::size_t total = 0;
  for (const auto& t : terms) total += t.size();
  if (total <= request::kMaxRenderTermsBytes) return std::nullopt;
  return fmt::format("Search terms too long to mark on the page ({} bytes; at most {})", total,
                     request::kMaxRenderTermsBytes);
}

// Takes 64 bits because write_worker_frame reports the size of a refused body, which may not fit
// in 32.
std::string frame_limit_message(std::uint64_t length) {
  return fmt::format("worker frame of {} bytes exceeds {}", length, kWorkerFrameLimit);
}

std::expected<void, FrameError> write_worker_frame(int fd, std::span<const std::uint8_t> body) {
  if (body.size() > kWorkerFrameLimit)
    return std::unexpected(FrameError{FrameErrorKind::TooLarge, frame_limit_message(body.size())});
  // The limit test above has to come first: it keeps the size at or below 2^30, so narrowing to 32
  // bits loses nothing.
  const auto len = static_cast<std::uint32_t>(body.size());
  // Small frames go out in one write so a reply is never split in two
  // system calls; large bodies are not copied.
  constexpr std::size_t kCoalesce = 64 * 1024;
  // The threshold applies to the body alone, so a body of exactly 65536 bytes still takes this
  // branch and fills the whole 65540-byte stack buffer.
  if (body.size() <= kCoalesce) {
    std::uint8_t buf[4 + kCoalesce];
    // Shifting out one byte at a time fixes the order whatever the host's own: 300 becomes 2C 01
    // 00 00 in hex.
    for (int i = 0; i < 4; ++i) buf[i] = static_cast<std::uint8_t>(len >> (8 * i));
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!body.empty()) std::memcpy(buf + 4, body.data(), body.size());
    return write_all(fd, buf, 4 + body.size());
  }
  std::uint8_t head[4];
  for (int i = 0; i < 4; ++i) head[i] = static_cast<std::uint8_t>(len >> (8 * i));
  // The length and the body are separate writes here, so two threads writing to one descriptor
  // must take turns or their frames can interleave. If the body write fails, the length has
  // already been sent.
  if (auto r = write_all(fd, head, 4); !r) return r;
  return write_all(fd, body.data(), body.size());
}

std::expected<Bytes, FrameError> read_worker_frame(int fd) {
  Bytes body;
  if (auto r = read_worker_frame_into(fd, body); !r) return std::unexpected(r.error());
  return body;
}

std::expected<void, FrameError> read_worker_frame_into(int fd, Bytes& body) {
  // clear keeps the capacity, which the target computation below relies on to fill a reused buffer
  // in one step.
  body.clear();
  std::uint8_t head[4];
  // A stream that closes between frames and one that breaks off inside the length both give
  // EndOfStream.
  if (auto r = read_exact(fd, head, 4); !r) return std::unexpected(r.error());
  // Each byte is widened before its shift; a plain uint8_t would become a signed int, and a high
  // byte of 0x80 or more shifted by 24 would reach the sign bit.
  const std::uint32_t len = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                            static_cast<std::uint32_t>(head[2]) << 16 |
                            static_cast<std::uint32_t>(head[3]) << 24;
  // The refused body is left unread, so the descriptor no longer stands at the start of a frame
  // and a further read would take body bytes for a length.
  if (len > kWorkerFrameLimit)
    return std::unexpected(FrameError{FrameErrorKind::TooLarge, frame_limit_message(len)});
  // The buffer grows with the bytes that actually arrive, so a length that
  // promises more than the peer sends never costs the whole announced size
  // (beyond what the buffer already held).
  constexpr std::size_t kFirstChunk = std::size_t{1} << 20;
  std::size_t filled = 0;
  // A length of 0 skips the loop and yields an empty body as a success.
  while (filled < len) {
    // With an empty new buffer and 5 MiB announced, the targets are typically 1, 2, 4 and 5 MiB; a
    // buffer that already has 8 MiB of capacity goes to 5 MiB at once. The target always exceeds
    // filled, so each round makes progress.
    const std::size_t target =
        std::min<std::size_t>(len, std::max({kFirstChunk, filled * 2, body.capacity()}));
    mem::resize_large(body, target);
    // data() is fetched anew each round because the resize may have moved the buffer.
    if (auto r = read_exact(fd, body.data() + filled, target - filled); !r) {
      // Drops the partly filled contents so that they cannot be taken for a body; the capacity
      // stays for the next frame.
      body.clear();
      return std::unexpected(r.error());
    }
    filled = target;
  }
  return {};
}

// Returns a string literal, so the pointer stays valid for the whole run and the caller does not
// free it.
const char* request_label(const WorkerRequest& req) {
  static constexpr const char* kLabels[] = {"extract", "ocr",     "render", "read-info", "embed",
                                            "rerank",  "outline", "words",  "figures"};
  // Catches a missing or surplus label but not a wrong order: swapping two alternatives of
  // WorkerRequest still compiles and exchanges their labels.
  static_assert(std::size(kLabels) == std::variant_size_v<WorkerRequest>);
  return kLabels[req.index()];
}

}  // namespace marl_core::worker
