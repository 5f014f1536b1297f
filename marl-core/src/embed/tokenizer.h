#pragma once

// Reader and encoder of tokenizer.json files, the format transformer models
// publish their tokenizers in. It covers what the sentence embedders and
// rerankers we download use:
//  - normalizers: BertNormalizer, Lowercase, NFC/NFD/NFKC/NFKD, StripAccents,
//    Replace, Prepend, Strip, Precompiled (read as NFKC; the byte map itself
//    is not applied) and Sequence;
//  - pre-tokenizers: BertPreTokenizer, Whitespace, WhitespaceSplit,
//    Metaspace, ByteLevel, Split (literal or Oniguruma pattern), Punctuation,
//    Digits and Sequence;
//  - models: WordPiece, BPE and Unigram;
//  - post-processors: TemplateProcessing, BertProcessing,
//    RobertaProcessing, ByteLevel and Sequence;
//  - added tokens (matched in the raw text before normalisation), padding
//    read from the file, and truncation set by the caller.
// Anything else in a file is refused at load time with a message that names
// it, so a model is never run on ids of a half-understood tokenizer.
//
// A Tokenizer is immutable after its settings are made and may encode from
// several threads at once; batch calls spread texts over the thread pool and
// keep their order.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marl_core::embed {

struct TokenizerError {
  std::string message;
};

struct Encoding {
  std::vector<std::int64_t> ids;
  std::vector<std::int64_t> type_ids;
  std::vector<std::int64_t> attention_mask;  // 1 for tokens, 0 for padding
};

struct Padding {
  std::int64_t pad_id = 0;
  std::int64_t pad_type_id = 0;
  std::string pad_token = "[PAD]";
};

struct TokenizerImpl;

class Tokenizer {
 public:
  static std::expected<Tokenizer, TokenizerError> from_file(const std::filesystem::path& path);
  static std::expected<Tokenizer, TokenizerError> from_json(std::string_view json);

  // At most `max_length` tokens per encoding, special tokens included;
  // longest-first between the two texts of a pair, removing from the end.
  // Refused when the special tokens alone would not fit.
  std::expected<void, TokenizerError> set_truncation(std::size_t max_length);

  // Padding to the longest encoding of a batch, on the right.
  bool has_padding() const { return padding_.has_value(); }
  const std::optional<Padding>& padding() const { return padding_; }
  void set_padding(Padding padding) { padding_ = std::move(padding); }

  std::expected<Encoding, TokenizerError> encode(std::string_view text, bool add_special_tokens) const;
  std::expected<Encoding, TokenizerError> encode_pair(std::string_view first, std::string_view second,
                                                      bool add_special_tokens) const;

  // One encoding per text, in input order, padded to the longest when
  // padding is set.
  std::expected<std::vector<Encoding>, TokenizerError> encode_batch(std::span<const std::string> texts,
                                                                    bool add_special_tokens) const;
  std::expected<std::vector<Encoding>, TokenizerError> encode_pair_batch(
      std::span<const std::pair<std::string, std::string>> pairs, bool add_special_tokens) const;

  std::optional<std::int64_t> token_to_id(std::string_view token) const;
  std::size_t vocab_size() const;

 private:
  explicit Tokenizer(std::shared_ptr<const TokenizerImpl> impl) : impl_(std::move(impl)) {}
  std::expected<Encoding, TokenizerError> encode_one(std::string_view first, const std::string_view* second,
                                                     bool add_special_tokens) const;
  void pad(std::vector<Encoding>& encodings) const;

  std::shared_ptr<const TokenizerImpl> impl_;
  std::optional<std::size_t> max_length_;
  std::optional<Padding> padding_;
};

}  // namespace marl_core::embed
