#include "text/line_end_hyphen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace marl_core::text {
namespace {

TEST(JoinedAtLineEnd, JoinsALetterAndALowerCaseLetterOnly) {
  const struct {
    const char* head;
    const char* rest;
    std::optional<std::string> joined;
  } cases[] = {
      {"Math-", "ematics", "Mathematics"},
      {"d\xC3\xA9" "fi-", "nies", "d\xC3\xA9" "finies"},
      {"Math-", "\xC3\xA9" "matiques", "Math\xC3\xA9" "matiques"},  // a lower-case letter beyond ASCII
      {"Math\xC2\xAD", "ematics", "Mathematics"},                    // a soft hyphen
      {"Math\xE2\x80\x90", "ematics", "Mathematics"},                // the hyphen of its own
      {"well-", "Known", std::nullopt},                              // a capital
      {"-", "known", std::nullopt},                                  // a hyphen alone
      {"1-", "2", std::nullopt},                                     // numbers
      {"A-", "4", std::nullopt},
      {"x1-", "y", std::nullopt},                                    // a digit before it
      {"Math", "ematics", std::nullopt},                             // no hyphen
      {"Math--", "ematics", std::nullopt},                           // a dash
      {"Math-", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joined_at_line_end(c.head, c.rest), c.joined) << c.head << " " << c.rest;
  }
}

}  // namespace
}  // namespace marl_core::text
