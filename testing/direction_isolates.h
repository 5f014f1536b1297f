#pragma once

// What a text looks like once each of its direction controls ends where it
// stands: the marks that isolate the text and end a control's reach, and the
// row of a table of such texts.

#include <string>

namespace marl_testing {

// First strong isolate, pop directional isolate, pop directional formatting.
inline const std::string kFsi = "\u2068";
inline const std::string kPdi = "\u2069";
inline const std::string kPop = "\u202C";

// One case: its name, the text given and the text shown.
struct ShownTextCase {
  const char* name;
  std::string in;
  std::string out;
};

}  // namespace marl_testing
