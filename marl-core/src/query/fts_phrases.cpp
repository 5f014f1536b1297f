/*
 * Parses a full-text expression by recursive descent into a tree of nodes plus a list of phrase
 * keys, then works out from the tree which phrases count for a page. Each precedence level calls
 * the next tighter one, and all of them advance the shared cursor i_. The column mask goes down as
 * an argument, narrowed by each filter, until phrase() writes it into a key. A step that fails
 * returns nullopt through all its callers, so no partial tree comes out.
 */
#include "query/fts_phrases.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace marl_core::query {
namespace {

// The columns of pages_fts, in order.
constexpr std::array<std::string_view, 6> kColumns = {"body", "context", "chrome",
                                                      "file_name", "tags", "figure"};
// Wider than the six known columns, so "no filter" stays distinct from a filter naming all six:
// the keys start with 255 and 63. Intersecting it with a set gives that set unchanged.
constexpr std::uint32_t kAllColumns = 0xff;

// Also decides where a keyword ends, so ORx is not read as OR.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::optional<FtsExpression> run() {
    auto root = or_expression(kAllColumns);
    if (!root) return std::nullopt;
    skip_space();
    // Text left over means the grammar stopped early, as with "a" ("b"), where nothing joins the
    // group to the phrase.
    if (i_ != s_.size()) return std::nullopt;
    // Moves the keys out, so a Parser is good for one run.
    return FtsExpression{std::move(keys_), std::move(*root)};
  }

 private:
  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  // Peeks without consuming the character, so callers advance i_ themselves. Leading space is
  // skipped even when the answer is false.
  bool at(char c) {
    skip_space();
    return i_ < s_.size() && s_[i_] == c;
  }
  // Consumes the word only on a full match; otherwise the cursor stays at the word for the next
  // test. Matching is case-sensitive.
  bool keyword(std::string_view word) {
    skip_space();
    if (s_.substr(i_, word.size()) != word) return false;
    const std::size_t end = i_ + word.size();
    if (end < s_.size() && is_name_char(s_[end])) return false;
    i_ = end;
    return true;
  }

  static FtsNode join(FtsNode::Op op, FtsNode left, FtsNode right) {
    // Flattens chains: a OR b OR c becomes one Or with three children. Not is left nested, since
    // counted_phrases relies on exactly two children, kept and excluded: a NOT b NOT c is
    // Not(Not(a, b), c).
    if (left.op == op && op != FtsNode::Op::Not) {
      left.children.push_back(std::move(right));
      return left;
    }
    FtsNode node;
    node.op = op;
    node.children.push_back(std::move(left));
    node.children.push_back(std::move(right));
    return node;
  }

  // The index's precedence, loosest first: OR, AND, NOT, then phrases side
  // by side (an implicit AND of phrases and NEAR groups only).
  using Level = std::optional<FtsNode> (Parser::*)(std::uint32_t);
  std::optional<FtsNode> binary(std::uint32_t columns, FtsNode::Op op, std::string_view word,
                                Level operand) {
    auto left = (this->*operand)(columns);
    // Groups to the left. Once the operator has been read, a missing right operand fails the whole
    // expression.
    while (left && keyword(word)) {
      auto right = (this->*operand)(columns);
      if (!right) return std::nullopt;
      left = join(op, std::move(*left), std::move(*right));
    }
    return left;
  }
  std::optional<FtsNode> or_expression(std::uint32_t columns) {
    return binary(columns, FtsNode::Op::Or, "OR", &Parser::and_expression);
  }
  std::optional<FtsNode> and_expression(std::uint32_t columns) {
    return binary(columns, FtsNode::Op::And, "AND", &Parser::not_expression);
  }
  std::optional<FtsNode> not_expression(std::uint32_t columns) {
    return binary(columns, FtsNode::Op::Not, "NOT", &Parser::primary);
  }
  // A parenthesized expression, with or without a column filter, or a run
  // of phrases and NEAR groups side by side.
  std::optional<FtsNode> primary(std::uint32_t columns) {
    skip_space();
    // What follows a filter is known only after reading it. Before a parenthesis it covers the
    // group; otherwise the cursor goes back here and near_set reads the filter again as its own.
    const std::size_t start = i_;
    if (at('{')) {
      const auto set = column_set();
      if (!set || !at(':')) return std::nullopt;
      ++i_;
      if (at('(')) return group(columns & *set);
      i_ = start;  // a filter on one phrase or NEAR group
    } else if (at('(')) {
      return group(columns);
    }
    auto left = near_set(columns);
    while (left && starts_near_set()) {
      auto right = near_set(columns);
      if (!right) return std::nullopt;
      left = join(FtsNode::Op::And, std::move(*left), std::move(*right));
    }
    return left;
  }
  // The caller must already have seen the opening parenthesis, which is stepped over unchecked.
  std::optional<FtsNode> group(std::uint32_t columns) {
    ++i_;  // '('
    auto inner = or_expression(columns);
    if (!inner || !at(')')) return std::nullopt;
    ++i_;
    return inner;
  }
  // Looks ahead without consuming NEAR, which keyword() would do. An opening parenthesis does not
  // continue a run, so it is left for the callers to refuse.
  bool starts_near_set() {
    skip_space();
    if (at('"') || at('{')) return true;
    return s_.substr(i_, 4) == "NEAR" && (i_ + 4 == s_.size() || !is_name_char(s_[i_ + 4]));
  }

  // A phrase or NEAR group, with an optional column filter of its own.
  std::optional<FtsNode> near_set(std::uint32_t columns) {
    if (at('{')) {
      const auto set = column_set();
      if (!set || !at(':')) return std::nullopt;
      ++i_;
      // The parameter is a copy, so the narrowing ends with this phrase or group and its
      // neighbours keep the outer mask.
      columns &= *set;
    }
    if (at('"')) return phrase(columns);
    if (!keyword("NEAR") || !at('(')) return std::nullopt;
    ++i_;
    FtsNode near;
    near.op = FtsNode::Op::Near;
    while (at('"')) {
      auto p = phrase(columns);
      if (!p) return std::nullopt;
      near.children.push_back(std::move(*p));
    }
    if (near.children.empty()) return std::nullopt;
    // The distance must have at least one digit, but its value is dropped: neither the keys nor
    // counted_phrases use it.
    if (at(',')) {
      ++i_;
      skip_space();
      const std::size_t digits = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == digits) return std::nullopt;
    }
    if (!at(')')) return std::nullopt;
    ++i_;
    return near;
  }

  // Sets bit c for the column at position c, so {context chrome} gives 2 | 4 = 6. An empty set or
  // an unknown name gives nullopt, and repeating a name changes nothing.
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

  std::optional<FtsNode> phrase(std::uint32_t columns) {
    ++i_;  // opening quote
    std::string text;
    while (true) {
      if (i_ >= s_.size()) return std::nullopt;
      // A doubled quote stands for one quote inside the phrase; a single one closes it. Running
      // out of text first is a failure.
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
    // The star must touch the closing quote. After a space it is not taken here and ends up as
    // text the parser refuses.
    const bool prefix = i_ < s_.size() && s_[i_] == '*';
    if (prefix) ++i_;
    if (text.empty()) return std::nullopt;
    // The mask holds only digits, so the first * or = ends it and the phrase may contain those
    // characters itself. A prefix search for volt in body gives 1*volt.
    std::string key = std::to_string(columns);
    key.push_back(prefix ? '*' : '=');
    key += text;
    FtsNode node;
    // Taken before the push, so the number is the index of this phrase's own key.
    node.phrase = keys_.size();
    keys_.push_back(std::move(key));
    return node;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<std::string> keys_;
};

}  // namespace

std::optional<FtsExpression> parse_fts_expression(std::string_view match) {
  return Parser(match).run();
}

std::optional<std::vector<std::string>> fts_phrase_keys(std::string_view match) {
  auto parsed = parse_fts_expression(match);
  if (!parsed) return std::nullopt;
  return std::move(parsed->keys);
}

bool is_disjunction(const FtsNode& node) {
  if (node.op == FtsNode::Op::Phrase) return true;
  if (node.op != FtsNode::Op::Or) return false;
  // Recursion is needed because join flattens only on the left: a OR (b OR c) keeps an Or inside
  // an Or.
  return std::all_of(node.children.begin(), node.children.end(),
                     [](const FtsNode& c) { return is_disjunction(c); });
}

std::uint64_t counted_phrases(const FtsNode& node, std::uint64_t held) {
  switch (node.op) {
    case FtsNode::Op::Phrase:
      // The mask has 64 bits, so a later phrase counts as not held; shifting by 64 or more would
      // be undefined.
      return node.phrase < 64 ? held & (std::uint64_t{1} << node.phrase) : 0;
    case FtsNode::Op::And: {
      std::uint64_t out = 0;
      for (const auto& c : node.children) {
        const std::uint64_t counted = counted_phrases(c, held);
        // One child without a match cancels the bits already gathered from its siblings.
        if (counted == 0) return 0;
        out |= counted;
      }
      return out;
    }
    case FtsNode::Op::Or: {
      std::uint64_t out = 0;
      for (const auto& c : node.children) out |= counted_phrases(c, held);
      return out;
    }
    case FtsNode::Op::Not:
      // The excluded side only decides and adds no bits. For a NOT b, held 0b01 gives 0b01 and
      // held 0b11 gives 0.
      return counted_phrases(node.children.back(), held) != 0 ? 0
                                                               : counted_phrases(node.children.front(), held);
    case FtsNode::Op::Near:
      return 0;  // depends on where the phrases stand
  }
  return 0;
}

}  // namespace marl_core::query
