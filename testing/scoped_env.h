#pragma once

#include <map>
#include <optional>
#include <string>

namespace marl_testing {

// Sets or unsets environment variables for one test and puts the previous
// values back when it goes away. Tests run on one thread, so changing the
// process environment is safe here.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace marl_testing
