#include "query/rank_constants.h"

#include <fmt/format.h>

namespace marl_core::query {

std::string sql_number(double value) {
  // The shortest text that reads back as the same double; an integral value
  // keeps a decimal point, so that it reads as a real.
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

}  // namespace marl_core::query
