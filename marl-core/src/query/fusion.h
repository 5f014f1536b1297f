#pragma once

// The pure steps of smart search: reciprocal-rank fusion of ranked lists,
// the rule that cuts the weak tail, the weak and literal flags, and the
// ordering that merges neighbouring pages of one section.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "query/search_types.h"

namespace marl_core::query {

// A page's identity for fusion: (file id, page number).
using FusionKey = std::pair<std::int64_t, std::int32_t>;

struct FusionKeyHash {
  std::size_t operator()(const FusionKey& k) const noexcept {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(k.first) * 0x9E3779B97F4A7C15ull ^
                                      static_cast<std::uint32_t>(k.second));
  }
};
using FusionKeySet = std::unordered_set<FusionKey, FusionKeyHash>;

inline FusionKey fusion_key(const SearchHit& hit) { return {hit.file_id, hit.page_num}; }

struct RankedList {
  const std::vector<SearchHit>* hits = nullptr;
  float weight = 1.0f;
};

// Ranks at or beyond this give no score (the hit still takes part).
inline constexpr std::size_t kFusionScoredRanks = 50;
inline constexpr float kFusionRankOffset = 60.0f;
// Hits below this share of the top score are cut unless always kept.
inline constexpr float kFusionKeepShare = 0.35f;

// The contribution of rank r (from 0) in a list of weight w.
float fusion_contribution(std::size_t rank, float weight);

// One hit per page; each page's score is the sum of its contributions; the
// first list that found a page supplies its other fields (a missing
// chunk_range is taken from a later list). Pages in order of first meeting.
std::vector<SearchHit> fuse_ranked_lists(std::span<const RankedList> lists);

bool keep_fused_hit(const SearchHit& hit, float threshold, const FusionKeySet& always_keep_first,
                    const FusionKeySet& always_keep_second);

// 0.3 for the multilingual model, 1.0 for every other.
float semantic_model_weight(std::string_view model);

bool contains_string(const std::vector<std::string>& list, std::string_view text);

struct FlagInputs {
  const FusionKeySet* literal_keys = nullptr;   // found by the all-words or expansion list
  const FusionKeySet* meaning_keys = nullptr;   // found by meaning
  const FusionKeySet* relation_keys = nullptr;  // found by the relation list
  bool meaning_ran = false;
  std::optional<std::string> rarest_term;
};

// Sets `literal` and `weak` on each hit.
void set_fusion_flags(std::vector<SearchHit>& hits, const FlagInputs& in);

// Non-weak first, literal first for short queries, contents and references
// pages last; then merges hits of adjacent pages under one heading.
void order_and_merge_hits(std::vector<SearchHit>& hits, bool short_query);

// The words found among the missing terms of every hit.
std::vector<std::string> terms_missing_from_all_hits(const std::vector<std::string>& words,
                                                     const std::vector<SearchHit>& hits);

// A deep copy of the request with these expansions and this mode.
SearchRequest clone_request_with_mode(const SearchRequest& request,
                                      const std::vector<AcronymExpansion>& expansions,
                                      MatchMode mode);

// Fewer than four term groups (without expansions or dismissed keys).
bool is_short_query(std::string_view query);

}  // namespace marl_core::query
