/*
 * Finds or registers one spdlog logger per name.
 */
#include "runtime/logging.h"

#include <mutex>
#include <string>

namespace marl_core::runtime {

std::shared_ptr<spdlog::logger> logger_for(std::string_view target) {
  static std::mutex mutex;
  // Held across lookup and registration, since two threads that both miss would register one name
  // twice, which spdlog rejects by throwing.
  std::lock_guard lock(mutex);
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  auto base = spdlog::default_logger();
  auto logger = std::make_shared<spdlog::logger>(name, base->sinks().begin(), base->sinks().end());
  logger->set_level(base->level());
  spdlog::register_logger(logger);
  return logger;
}

}  // namespace marl_core::runtime
