// Stores Extract replies written by extract_replies (one ".reply" file each)
// into an index as the indexer stores them: the analysis, the earlier OCR
// read, the rows and one transaction per file. Without the worker, so that
// the indexer's own share of a text pass can be profiled alone:
//
//   build/bench/extract_replies FOLDER REPLIES
//   valgrind --tool=callgrind build/bench/store_replies REPLIES index.db
//
// The files are stored in the order of their reply names, each under the
// path "/replies/NAME".

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>
#include <vector>

#include "content/extracted_file.h"
#include "db/index_db.h"
#include "indexer/extraction.h"
#include "paths/path_key.h"
#include "worker/protocol.h"

namespace fs = std::filesystem;
using namespace marl_core;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s REPLIES DB\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> replies;
  for (const auto& entry : fs::directory_iterator(argv[1]))
    if (entry.path().extension() == ".reply") replies.push_back(entry.path());
  std::sort(replies.begin(), replies.end());
  auto db = db::open_index_db(argv[2]);
  if (!db) {
    std::fprintf(stderr, "%s\n", db.error().message.c_str());
    return 1;
  }
  std::size_t pages = 0;
  for (const fs::path& file : replies) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto decoded = worker::decode_worker_response(bytes);
    if (!decoded) continue;
    auto* extracted = std::get_if<worker::response::Extracted>(&*decoded);
    if (!extracted || extracted->encrypted) continue;
    pages += extracted->pages.size();
    indexer::FoundFile found;
    found.record = paths::make_path_key("/replies/" + file.stem().string());
    found.mtime_secs = 1;
    found.size_bytes = bytes.size();
    auto analysis = content::analyse_extraction(std::move(extracted->pages), extracted->outline);
    auto id = indexer::store_extraction(db->connection, found, std::move(analysis), *extracted);
    if (!id) {
      std::fprintf(stderr, "%s\n", id.error().message.c_str());
      return 1;
    }
  }
  std::printf("files=%zu pages=%zu\n", replies.size(), pages);
  return 0;
}
