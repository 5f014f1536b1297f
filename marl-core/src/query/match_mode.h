#pragma once

#include <cstdint>

namespace marl_core::query {

// How the words of a query combine.
enum class MatchMode : std::uint8_t {
  AllWords = 0,             // every group must match; prefix star from 2 characters
  ExactWords = 1,           // every group must match; no prefix star
  AnyWord = 2,              // one group suffices; prefix star from 3 characters
  VocabularyExpansion = 3,  // plain words widened to indexed terms; no prefix star
};

}  // namespace marl_core::query
