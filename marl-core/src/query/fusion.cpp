/*
 * Combines several ranked result lists into one list, then flags, orders and merges its hits.
 * Nothing is kept between calls, and two hits count as the same page when fusion_key gives the
 * same file id and page number. Fusion has to come first, because it writes the scores that
 * keep_fused_hit compares with a threshold. The flags have to be set before order_and_merge_hits,
 * since both its sort and its merge read weak.
 */
#include "query/fusion.h"

#include <algorithm>
#include <unordered_map>

#include "query/parsed_search.h"

namespace marl_core::query {

float fusion_contribution(std::size_t rank, float weight) {
  if (rank >= kFusionScoredRanks) return 0.0f;
  // Ranks count from 0, so at weight 1 the first hit gives 1/61 and rank 49, the last one scored,
  // gives 1/110.
  const float denominator = (static_cast<float>(rank) + kFusionRankOffset) + 1.0f;
  return weight / denominator;
}

std::vector<SearchHit> fuse_ranked_lists(std::span<const RankedList> lists) {
  std::vector<SearchHit> fused;
  // Holds indexes into fused, not pointers, because push_back may move the elements.
  std::unordered_map<FusionKey, std::size_t, FusionKeyHash> position;
  for (const RankedList& list : lists) {
    if (list.hits == nullptr) continue;
    for (std::size_t r = 0; r < list.hits->size(); ++r) {
      const SearchHit& hit = (*list.hits)[r];
      const float c = fusion_contribution(r, list.weight);
      // fused.size() is the slot the hit takes if its page is new. For a page already met,
      // try_emplace leaves the old slot in place and the score is added there, even when both hits
      // come from the same list.
      auto [it, inserted] = position.try_emplace(fusion_key(hit), fused.size());
      if (!inserted) {
        SearchHit& into = fused[it->second];
        into.score += c;
        if (!into.chunk_range && hit.chunk_range) into.chunk_range = hit.chunk_range;
        continue;
      }
      fused.push_back(hit);
      // The copied hit brings the score it had in its own list, which must not mix with the fused
      // one.
      fused.back().score = c;
    }
  }
  return fused;
}

bool keep_fused_hit(const SearchHit& hit, float threshold, const FusionKeySet& always_keep_first,
                    const FusionKeySet& always_keep_second) {
  if (hit.score >= threshold) return true;
  const FusionKey key = fusion_key(hit);
  return always_keep_first.contains(key) || always_keep_second.contains(key);
}

float semantic_model_weight(std::string_view model) {
  return model == "granite-97m-multilingual-r2-q8" ? 0.3f : 1.0f;
}

bool contains_string(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

void set_fusion_flags(std::vector<SearchHit>& hits, const FlagInputs& in) {
  const auto has = [](const FusionKeySet* set, const FusionKey& key) {
    return set != nullptr && set->contains(key);
  };
  for (SearchHit& hit : hits) {
    const FusionKey key = fusion_key(hit);
    // A literal hit skips the other rules and so keeps the weak value it came with.
    if (has(in.literal_keys, key)) {
      hit.literal = true;
    } else if (in.meaning_ran) {
      hit.weak = !has(in.meaning_keys, key) && !has(in.relation_keys, key);
    } else if (has(in.relation_keys, key)) {
      hit.weak = false;
    } else if (!in.rarest_term) {
      hit.weak = true;
    } else {
      hit.weak = contains_string(hit.missing_terms, *in.rarest_term);
    }
  }
}

void order_and_merge_hits(std::vector<SearchHit>& hits, bool short_query) {
  const auto late_kind = [](const SearchHit& h) {
    return h.kind == cards::PageKind::Contents || h.kind == cards::PageKind::References;
  };
  // Scores are not compared here: the sort is stable, so hits equal on these keys stay in the
  // order they came in.
  std::stable_sort(hits.begin(), hits.end(), [&](const SearchHit& a, const SearchHit& b) {
    if (a.weak != b.weak) return !a.weak;
    if (short_query && a.literal != b.literal) return a.literal;
    return !late_kind(a) && late_kind(b);
  });

  std::vector<SearchHit> out;
  out.reserve(hits.size());
  for (SearchHit& hit : hits) {
    bool merged = false;
    if (hit.section_is_heading && !out.empty()) {
      const auto p = static_cast<std::uint32_t>(hit.page_num);
      // The hit joins the first card it touches, and cards are not joined to each other
      // afterwards. Pages 4, 6, 5 therefore end as 4-5 and a separate 6.
      for (SearchHit& into : out) {
        if (into.file_id != hit.file_id || into.weak != hit.weak || !into.section_is_heading ||
            into.section != hit.section) {
          continue;
        }
        const auto own = static_cast<std::uint32_t>(into.page_num);
        const auto [first, last] = into.page_range.value_or(std::make_pair(own, own));
        // Adjacent or overlapping, without wrapping at the ends of the range.
        const bool touches = static_cast<std::uint64_t>(p) + 1 >= first &&
                             static_cast<std::uint64_t>(p) <= static_cast<std::uint64_t>(last) + 1;
        if (!touches) continue;
        into.page_range = std::make_pair(std::min(p, first), std::max(p, last));
        // The card misses a word only when no page of its range holds it.
        std::erase_if(into.missing_terms, [&](const std::string& word) {
          return !contains_string(hit.missing_terms, word);
        });
        merged = true;
        break;
      }
    }
    if (!merged) out.push_back(std::move(hit));
  }
  hits = std::move(out);
}

std::vector<std::string> terms_missing_from_all_hits(const std::vector<std::string>& words,
                                                     const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& word : words) {
    // all_of holds for an empty range, so with no hits at all every word is returned.
    const bool everywhere = std::all_of(hits.begin(), hits.end(), [&](const SearchHit& h) {
      return contains_string(h.missing_terms, word);
    });
    if (everywhere) out.push_back(word);
  }
  return out;
}

SearchRequest clone_request_with_mode(const SearchRequest& request,
                                      const std::vector<AcronymExpansion>& expansions,
                                      MatchMode mode) {
  SearchRequest copy = request;
  copy.expansions = expansions;
  copy.mode = mode;
  return copy;
}

bool is_short_query(std::string_view query) {
  return group_parsed_query(parse_query(query), {}, {}).short_query;
}

}  // namespace marl_core::query
