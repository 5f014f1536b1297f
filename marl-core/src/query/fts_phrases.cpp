#include "query/fts_phrases.h"

#include <array>
#include <cstdint>
#include <string>

namespace marl_core::query {
namespace {

// The columns of pages_fts, in order.
constexpr std::array<std::string_view, 6> kColumns = {"body", "context", "chrome",
                                                      "file_name", "tags", "figure"};
constexpr std::uint32_t kAllColumns = 0xff;

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::optional<std::vector<std::string>> run() {
    if (!expression(kAllColumns)) return std::nullopt;
    skip_space();
    if (i_ != s_.size()) return std::nullopt;
    return std::move(keys_);
  }

 private:
  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool at(char c) {
    skip_space();
    return i_ < s_.size() && s_[i_] == c;
  }
  bool keyword(std::string_view word) {
    skip_space();
    if (s_.substr(i_, word.size()) != word) return false;
    const std::size_t end = i_ + word.size();
    if (end < s_.size() && is_name_char(s_[end])) return false;
    i_ = end;
    return true;
  }

  // term (operator term)*, where two terms side by side also join.
  bool expression(std::uint32_t columns) {
    if (!term(columns)) return false;
    while (true) {
      skip_space();
      if (i_ == s_.size() || s_[i_] == ')') return true;
      if (!keyword("AND") && !keyword("OR")) keyword("NOT");
      if (!term(columns)) return false;
    }
  }

  bool term(std::uint32_t columns) {
    if (at('{')) {
      const auto set = column_set();
      if (!set || !at(':')) return false;
      ++i_;
      columns &= *set;
    }
    if (at('(')) {
      ++i_;
      if (!expression(columns) || !at(')')) return false;
      ++i_;
      return true;
    }
    if (at('"')) return phrase(columns);
    if (keyword("NEAR")) {
      if (!at('(')) return false;
      ++i_;
      bool any = false;
      while (at('"')) {
        if (!phrase(columns)) return false;
        any = true;
      }
      if (!any) return false;
      if (at(',')) {
        ++i_;
        skip_space();
        const std::size_t digits = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        if (i_ == digits) return false;
      }
      if (!at(')')) return false;
      ++i_;
      return true;
    }
    return false;
  }

  std::optional<std::uint32_t> column_set() {
    ++i_;  // '{'
    std::uint32_t set = 0;
    while (true) {
      skip_space();
      if (i_ < s_.size() && s_[i_] == '}') {
        ++i_;
        return set == 0 ? std::nullopt : std::optional(set);
      }
      const std::size_t start = i_;
      while (i_ < s_.size() && is_name_char(s_[i_])) ++i_;
      const std::string_view name = s_.substr(start, i_ - start);
      if (name.empty()) return std::nullopt;
      bool known = false;
      for (std::size_t c = 0; c < kColumns.size(); ++c) {
        if (kColumns[c] == name) {
          set |= std::uint32_t{1} << c;
          known = true;
        }
      }
      if (!known) return std::nullopt;
    }
  }

  bool phrase(std::uint32_t columns) {
    ++i_;  // opening quote
    std::string text;
    while (true) {
      if (i_ >= s_.size()) return false;
      if (s_[i_] == '"') {
        if (i_ + 1 < s_.size() && s_[i_ + 1] == '"') {
          text.push_back('"');
          i_ += 2;
          continue;
        }
        ++i_;
        break;
      }
      text.push_back(s_[i_++]);
    }
    const bool prefix = i_ < s_.size() && s_[i_] == '*';
    if (prefix) ++i_;
    if (text.empty()) return false;
    std::string key = std::to_string(columns);
    key.push_back(prefix ? '*' : '=');
    key += text;
    keys_.push_back(std::move(key));
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<std::string> keys_;
};

}  // namespace

std::optional<std::vector<std::string>> fts_phrase_keys(std::string_view match) {
  return Parser(match).run();
}

}  // namespace marl_core::query
