/*
 * Saves each variable's earlier value before changing it and writes it back on destruction; one
 * that was not set is stored as nullopt and unset again.
 */
#include "testing/scoped_env.h"

#include <cstdlib>

namespace marl_testing {

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
}

void ScopedEnv::remember(const std::string& name) {
  // Only the first change saves, so later ones cannot overwrite the original value.
  if (saved_.count(name)) return;
  const char* v = std::getenv(name.c_str());
  saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

}  // namespace marl_testing
