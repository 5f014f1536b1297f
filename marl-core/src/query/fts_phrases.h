#pragma once

// The phrases of a full-text expression as the index numbers them (in order
// of appearance), each with the columns it is searched in: the key under
// which a phrase's page count can be kept, since the count depends on
// nothing else. Also the expression's shape over those phrases, so that
// whether a page matches can be decided from which phrases it holds.
//
// Only the expression forms this program writes are read: quoted phrases
// with an optional prefix star, AND, OR, NOT, parentheses, NEAR groups and
// column filters in braces (nested filters intersect). Anything else gives
// nothing, and the caller asks the index as usual.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marl_core::query {

struct FtsNode {
  enum class Op { Phrase, And, Or, Not, Near };
  Op op = Op::Phrase;
  std::size_t phrase = 0;          // Phrase: its number in the expression
  std::vector<FtsNode> children;   // And, Or: two or more; Not: kept, excluded; Near: phrases
};

struct FtsExpression {
  std::vector<std::string> keys;  // per phrase, in the index's numbering
  FtsNode root;
};

// Keys only: "<column bits><* or =><phrase text>" (bits: body 1, context 2,
// chrome 4, file_name 8, tags 16, figure 32; 255 for no filter).
std::optional<std::vector<std::string>> fts_phrase_keys(std::string_view match);

std::optional<FtsExpression> parse_fts_expression(std::string_view match);

// Whether the expression only joins phrases with OR: then a page matches
// exactly when it holds one of them.
bool is_disjunction(const FtsNode& node);

// For a page holding the phrases marked in `held` (bit i: phrase i): the
// phrases the index counts for it (its bm25 sums those), none when the page
// does not match. A phrase counts when every group around it matches the
// page: in "(a AND b) OR c", a page with a and c but not b counts c only.
// A NEAR group never matches here: that depends on where the phrases stand.
std::uint64_t counted_phrases(const FtsNode& node, std::uint64_t held);

}  // namespace marl_core::query
