#pragma once

// The messages between the application and its worker processes: the nine
// requests, the ten replies, their codecs and the frames that carry them.
//
// A frame is a 4-byte little-endian body length followed by the body; the
// body is one encoded request (towards the worker) or reply (back). Both ends
// are the same executable, so the body has no field names or versions: every
// field is written and read in the order of the structs below, and a kind's
// tag is its position in the variant.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "embed/embedding_profile.h"
#include "records/records.h"
#include "records/wire.h"

namespace marl_core::worker {

// The model set of an Embed or Rerank request: English or Multilingual,
// which travel as the tags 0 and 1 (None is refused by the decoder).
using embed::EmbeddingProfile;

// The records the messages carry, named here as the protocol's own.
using records::Bytes;
using records::DecodeError;
using records::DecodeErrorKind;
using records::ExtractedPage;
using records::FigureBox;
using records::FigurePageRequest;
using records::NormRect;
using records::OcrPageOutput;
using records::OcrWordBox;
using records::OutlineEntry;
using records::PageFigures;
using records::PageRegions;
using records::PdfInfo;

namespace request {

struct Extract {
  std::filesystem::path path;
  friend bool operator==(const Extract&, const Extract&) = default;
};

struct Ocr {
  std::filesystem::path path;
  std::vector<std::uint32_t> pages;  // 1-based
  float dpi = 0;
  std::vector<records::NormRect> regions;  // empty: the whole page
  friend bool operator==(const Ocr&, const Ocr&) = default;
};

struct Render {
  std::filesystem::path path;
  std::uint32_t page = 0;
  float dpi = 0;
  float max_side_px = 0;
  std::vector<std::string> terms;
  bool match_case = false;
  friend bool operator==(const Render&, const Render&) = default;
};

// The terms of one Render are what the user typed into the search box; their
// total length in bytes is capped so that a pasted text of any size cannot
// make the worker mark a page against it.
inline constexpr std::size_t kMaxRenderTermsBytes = 4096;

// "Search terms too long to mark on the page ({} bytes; at most 4096)" when
// the terms together are longer than kMaxRenderTermsBytes; nothing otherwise.
std::optional<std::string> render_terms_error(const std::vector<std::string>& terms);

struct ReadInfo {
  std::vector<std::filesystem::path> paths;
  friend bool operator==(const ReadInfo&, const ReadInfo&) = default;
};

struct Embed {
  EmbeddingProfile profile = EmbeddingProfile::English;
  std::filesystem::path model_dir;
  std::vector<std::string> texts;
  bool is_query = false;
  friend bool operator==(const Embed&, const Embed&) = default;
};

struct Rerank {
  EmbeddingProfile profile = EmbeddingProfile::English;
  std::filesystem::path model_dir;
  std::string query;
  std::vector<std::string> passages;
  friend bool operator==(const Rerank&, const Rerank&) = default;
};

struct Outline {
  std::filesystem::path path;
  friend bool operator==(const Outline&, const Outline&) = default;
};

struct Words {
  std::filesystem::path path;
  std::uint32_t page = 0;
  friend bool operator==(const Words&, const Words&) = default;
};

struct Figures {
  std::filesystem::path path;
  std::vector<records::FigurePageRequest> pages;
  friend bool operator==(const Figures&, const Figures&) = default;
};

}  // namespace request

// The variant index is the wire tag.
using WorkerRequest = std::variant<request::Extract, request::Ocr, request::Render, request::ReadInfo,
                                   request::Embed, request::Rerank, request::Outline, request::Words,
                                   request::Figures>;

namespace response {

struct Extracted {
  std::uint32_t page_count = 0;
  std::vector<records::ExtractedPage> pages;
  bool encrypted = false;
  records::PdfInfo info;
  std::vector<records::OutlineEntry> outline;
  std::vector<records::PageRegions> ocr_regions;
  // SHA-256 of the file's bytes as read for this reply, lowercase hex; empty
  // when the file could not be read through.
  std::string content_sha256;
  friend bool operator==(const Extracted&, const Extracted&) = default;
};

struct Info {
  std::vector<records::PdfInfo> infos;  // one per requested path, same order
  friend bool operator==(const Info&, const Info&) = default;
};

struct Embedded {
  std::vector<std::vector<float>> vectors;  // one per text, same order
  friend bool operator==(const Embedded&, const Embedded&) = default;
};

struct Reranked {
  std::vector<float> scores;  // one per passage, same order
  friend bool operator==(const Reranked&, const Reranked&) = default;
};

struct OcrDone {
  std::vector<records::OcrPageOutput> pages;
  friend bool operator==(const OcrDone&, const OcrDone&) = default;
};

struct Figures {
  std::vector<records::PageFigures> pages;
  friend bool operator==(const Figures&, const Figures&) = default;
};

struct Outline {
  std::vector<records::OutlineEntry> entries;
  friend bool operator==(const Outline&, const Outline&) = default;
};

struct Words {
  std::vector<records::OcrWordBox> words;
  friend bool operator==(const Words&, const Words&) = default;
};

struct Rendered {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float page_width_pts = 0;
  float page_height_pts = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, row after row
  std::vector<records::NormRect> native_boxes;
  std::uint32_t page_count = 0;
  friend bool operator==(const Rendered&, const Rendered&) = default;
};

// A failed request. `transient`: the same request may succeed later (a file
// that cannot be opened, a model that cannot be loaded); clear when it would
// fail the same way again. `encrypted`: the file is password-protected.
struct Error {
  std::string message;
  bool encrypted = false;
  bool transient = false;
  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace response

// The variant index is the wire tag.
using WorkerResponse = std::variant<response::Extracted, response::Info, response::Embedded,
                                    response::Reranked, response::OcrDone, response::Figures,
                                    response::Outline, response::Words, response::Rendered,
                                    response::Error>;

// Convenience for handlers: an Error reply.
inline WorkerResponse error_response(std::string message, bool transient, bool encrypted = false) {
  return response::Error{std::move(message), encrypted, transient};
}

// --- Codecs (pure, any thread) ---------------------------------------------
// Decoding reads one complete value and ignores bytes after it; it never
// reserves more memory ahead than the body's remaining bytes could fill.
records::Bytes encode_worker_request(const WorkerRequest& req);
records::Decoded<WorkerRequest> decode_worker_request(std::span<const std::uint8_t> body);
records::Bytes encode_worker_response(const WorkerResponse& resp);
records::Decoded<WorkerResponse> decode_worker_response(std::span<const std::uint8_t> body);

// --- Frames -----------------------------------------------------------------
// A body may hold at most this many bytes (1 GiB), in both directions.
inline constexpr std::uint64_t kWorkerFrameLimit = std::uint64_t{1} << 30;

enum class FrameErrorKind {
  EndOfStream,  // the stream ended before the frame was complete
  Io,           // any other read or write error
  TooLarge,     // the length is above kWorkerFrameLimit
};

struct FrameError {
  FrameErrorKind kind;
  std::string message;
};

// "worker frame of {} bytes exceeds {}"
std::string frame_limit_message(std::uint64_t length);

// Tests the limit, then writes the 4-byte length and the body to `fd` (all
// of it, retrying short writes and EINTR). Nothing is written when the body
// is over the limit.
std::expected<void, FrameError> write_worker_frame(int fd, std::span<const std::uint8_t> body);

// Reads exactly 4 bytes, tests the limit (reading nothing more when it is
// exceeded), then reads exactly that many body bytes.
std::expected<records::Bytes, FrameError> read_worker_frame(int fd);
// The same into `body`, for a caller that keeps one buffer from frame to
// frame: its old contents go, the capacity it already has is filled at once
// (that memory is mapped already), and beyond it the buffer grows with the
// bytes that actually arrive. After an error `body` holds no whole frame.
std::expected<void, FrameError> read_worker_frame_into(int fd, records::Bytes& body);

// The command label of a request kind ("extract", "ocr", "render",
// "read-info", "embed", "rerank", "outline", "words", "figures").
const char* request_label(const WorkerRequest& req);

}  // namespace marl_core::worker
