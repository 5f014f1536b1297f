#pragma once

// Pieces of the embedding pass that tests and the search code reach directly.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "embed/catalogue.h"

namespace marl_core::indexer {

inline constexpr std::int64_t kLanguageBatchFiles = 500;
inline constexpr std::int64_t kEmbedBatchPages = 32;
inline constexpr double kMultilingualShare = 0.05;
inline constexpr double kStayMultilingualShare = 0.02;

// The profile for `english_files` English and `other_files` non-English
// files, given the profile of the vectors already stored: a smaller share of
// non-English files keeps multilingual vectors than it takes to make them.
embed::EmbeddingProfile choose_embedding_profile(std::int64_t english_files,
                                                 std::int64_t other_files,
                                                 embed::EmbeddingProfile stored);

// One vector component as a signed byte: times 127, rounded half away from
// zero, clamped to [-127, 127].
std::int8_t quantize_component(float value);
std::vector<std::uint8_t> quantize_vector(std::span<const float> vector);

class Indexer;

// The profile search by meaning uses now (None until one is ready).
embed::EmbeddingProfile chosen_embedding_profile(Indexer& indexer);

// "Retry download": forgets the failed download and a held embedder, asks
// the embedding pass to run again and wakes the indexer.
void reset_embedding_profile(Indexer& indexer);

enum class EmbedderCheck : std::uint8_t {
  Refetch,  // a file was not as downloaded: it is gone, and the pass fetches it again
  Held,     // the files are as downloaded: the embedder is held (EmbedderHold)
};

// The worker answered an Embed request for `profile` with an error
// (`message`): it could not load or run the model. Unless the embedder is
// held already with its files as they are, each of the profile's embedder
// files is checked against the digest it was installed with. A file that no
// longer matches is removed (WARN), and the pass, woken, downloads it again.
// When every file matches (or has no digest to be checked against) the
// embedder is held: the first failure of a run is logged at WARN and sent
// as ModelLoadFailed, the others at DEBUG. Any thread; reads the files whole.
EmbedderCheck note_embedder_failure(Indexer& indexer, embed::EmbeddingProfile profile,
                                    std::string_view message);

// Whether searches leave meaning out for `profile`: its embedder is held
// with its files as they are now.
bool embedder_held(Indexer& indexer, embed::EmbeddingProfile profile);

}  // namespace marl_core::indexer
