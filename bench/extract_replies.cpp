// What the worker's Extract request answers for every PDF below a folder,
// written as one line per file: its name and the SHA-256 of the encoded
// reply (every page's text, OCR marks, regions, facts, outline, digest).
// Two builds that print the same lines read the folder alike, byte for byte;
// with a second argument the encoded replies are also written into that
// folder, one file each, for finding where two builds differ.
//
//   build/bench/extract_replies FOLDER [OUT_DIR]
//
// libpdfium.so comes from MARLPDF_RESOURCE_DIR, or the build tree.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "embed/file_digest.h"
#include "pdf_folder.h"
#include "worker/extract.h"
#include "worker/protocol.h"
#include "worker/worker_state.h"

namespace fs = std::filesystem;
using namespace marl_core;

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER [OUT_DIR]\n", argv[0]);
    return 2;
  }
  const std::vector<fs::path> files = marl_bench::pdfs_below(argv[1]);
  worker::WorkerState state;
  for (const fs::path& file : files) {
    const records::Bytes reply =
        worker::encode_worker_response(worker::handle_extract_request(state, file));
    auto digest = embed::StreamDigest::sha256();
    digest.update(std::as_bytes(std::span(reply)));
    const fs::path name = fs::relative(file, argv[1]);
    std::printf("%s %s\n", digest.finish_hex().c_str(), name.c_str());
    if (argc == 3) {
      std::ofstream out(fs::path(argv[2]) / (name.filename().string() + ".reply"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(reply.data()), static_cast<std::streamsize>(reply.size()));
    }
  }
  return 0;
}
