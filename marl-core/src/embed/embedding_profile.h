#pragma once

// The model sets of search by meaning. The values are stable: a request to
// the worker carries English and Multilingual as the tags 0 and 1.

#include <cstdint>

namespace marl_core::embed {

enum class EmbeddingProfile : std::uint8_t {
  English = 0,       // "mdbr-leaf-ir-q8"
  Multilingual = 1,  // "granite-97m-multilingual-r2-q8"
  None = 2,          // no model chosen yet; never sent to the worker
};

}  // namespace marl_core::embed
