// Tokenizer throughput on English prose, one text at a time on one thread.
//
// The prose is the GPL-3 text shipped with Debian, in paragraphs. The
// WordPiece vocabulary is built from that text the way such vocabularies
// look: its frequent lower-case words whole, everything else through
// letters and "##" pieces. A byte-level BPE tokenizer with merges of the
// frequent letter pairs runs on the same text.

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "embed/tokenizer.h"

namespace {

using marl_core::embed::Tokenizer;

// Measures how fast two tokenizers encode the same text, paragraph by paragraph. The text serves
// twice: split up it is the input, and its word counts decide which whole words each vocabulary
// holds. Both tokenizers are described as JSON and loaded through Tokenizer::from_json, and the
// shared loop then reports bytes per second.
std::string prose() {
  std::ifstream in("/usr/share/common-licenses/GPL-3");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // A missing file reads as empty text. No word of this sentence occurs three times, so both
  // vocabularies then hold no whole words from the counts.
  if (text.empty()) text = "The quick brown fox jumps over the lazy dog. ";
  return text;
}

std::vector<std::string> paragraphs(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\n\n", pos);
    if (end == std::string::npos) end = text.size();
    // Four newlines in a row give an empty piece, which is dropped; after three, the next
    // paragraph keeps one leading newline.
    if (end > pos) out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

std::map<std::string, int> word_counts(const std::string& text) {
  std::map<std::string, int> counts;
  std::string word;
  // The added blank ends a word that runs up to the end of the text, which would otherwise go
  // uncounted.
  for (char c : text + " ") {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else if (!word.empty()) {
      ++counts[word];
      word.clear();
    }
  }
  return counts;
}

Tokenizer wordpiece(const std::string& text) {
  nlohmann::json vocab = nlohmann::json::object();
  int id = 0;
  // The order matters: [CLS] gets id 2 and [SEP] id 3, the numbers the post-processor below
  // repeats.
  for (const char* t : {"[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"}) vocab[t] = id++;
  for (int c = 33; c < 127; ++c) {
    const std::string s(1, static_cast<char>(c));
    if (!vocab.contains(s)) vocab[s] = id++;
    // With the "##" forms, a word outside the vocabulary can still be spelled out: "cat" as "c",
    // "##a", "##t".
    if (std::isalnum(c) && !vocab.contains("##" + s)) vocab["##" + s] = id++;
  }
  for (const auto& [w, n] : word_counts(text)) {
    // Single letters already have an id from the loop above and must keep it.
    if (n >= 3 && !vocab.contains(w)) vocab[w] = id++;
  }
  nlohmann::json j = {
      {"normalizer", {{"type", "BertNormalizer"}, {"lowercase", true}}},
      {"pre_tokenizer", {{"type", "BertPreTokenizer"}}},
      {"post_processor", {{"type", "BertProcessing"}, {"sep", {"[SEP]", 3}}, {"cls", {"[CLS]", 2}}}},
      {"model", {{"type", "WordPiece"}, {"unk_token", "[UNK]"}, {"vocab", vocab}}}};
  return *Tokenizer::from_json(j.dump());
}

Tokenizer byte_bpe(const std::string& text) {
  // Letters and their byte stand-ins, then merges of frequent pairs.
  nlohmann::json vocab = nlohmann::json::object();
  nlohmann::json merges = nlohmann::json::array();
  int id = 0;
  for (const char* t : {"[CLS]", "[SEP]"}) vocab[t] = id++;
  auto byte_char = [](unsigned char b) {
    std::string s;
    const bool printable = (b >= '!' && b <= '~');
    const char32_t cp = printable ? b : (b == ' ' ? 0x120 : (b == '\n' ? 0x10A : 0x100 + b % 32));
    if (cp < 0x80) {
      s.push_back(static_cast<char>(cp));
    } else {
      s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return s;
  };
  for (int b = 0; b < 128; ++b) {
    const auto s = byte_char(static_cast<unsigned char>(b));
    if (!vocab.contains(s)) vocab[s] = id++;
  }
  // Whole frequent words (with and without the leading blank) by pairwise merges.
  for (const auto& [w, n] : word_counts(text)) {
    if (n < 5) continue;
    for (const std::string& start : {std::string(), byte_char(' ')}) {
      std::string acc = start.empty() ? std::string(1, w[0]) : start;
      std::size_t from = start.empty() ? 1 : 0;
      for (std::size_t k = from; k < w.size(); ++k) {
        const std::string next(1, w[k]);
        const std::string joined = acc + next;
        // Words sharing a prefix share its merges: after "the", "then" adds only "the n". List
        // order is merge priority, and the sorted map puts a prefix before its longer words.
        if (!vocab.contains(joined)) {
          vocab[joined] = id++;
          merges.push_back(acc + " " + next);
        }
        acc = joined;
      }
    }
  }
  nlohmann::json j = {
      {"pre_tokenizer", {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"use_regex", true}}},
      {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", merges}}}};
  auto t = Tokenizer::from_json(j.dump());
  if (!t) throw std::runtime_error(t.error().message);
  return *t;
}

void run(benchmark::State& state, const Tokenizer& tokenizer, const std::vector<std::string>& texts) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& t : texts) {
      auto e = tokenizer.encode(t, true);
      benchmark::DoNotOptimize(e);
      // Adds up over all iterations, because SetBytesProcessed expects the total.
      bytes += t.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_WordPieceEnglishProse(benchmark::State& state) {
  // Static, so repeated calls by the library reuse the setup, which stays outside the timed loop.
  static const std::string text = prose();
  static const auto texts = paragraphs(text);
  static const Tokenizer tokenizer = wordpiece(text);
  run(state, tokenizer, texts);
}
BENCHMARK(BM_WordPieceEnglishProse)->Unit(benchmark::kMillisecond);

void BM_ByteLevelBpeEnglishProse(benchmark::State& state) {
  static const std::string text = prose();
  static const auto texts = paragraphs(text);
  static const Tokenizer tokenizer = byte_bpe(text);
  run(state, tokenizer, texts);
}
BENCHMARK(BM_ByteLevelBpeEnglishProse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
