#pragma once

// Libraries of our own that sit beside the executable and are opened only
// when a process first needs them. Each holds code whose dependencies cost
// milliseconds to load and bind (libcurl and its TLS, LDAP and Kerberos
// stack; OpenCV; qpdf and GnuTLS), so that a process which never calls it -
// the window at its start, a worker that only extracts text - does not load
// them when it starts.

#include <expected>
#include <string>
#include <string_view>

namespace marl_core::platform {

// The address of `symbol` in the library `file_name` in the folder of the
// binary that holds this code: the executable (/proc/self/exe), or the GUI
// library beside it. The library is opened on the first
// call, by its absolute path only (nothing on the system's library path can
// stand in for it), with its symbols kept local, and stays loaded until the
// process ends. Any thread may call it. Failure: "cannot load {path}: {why}"
// or "{path} has no {symbol}".
std::expected<void*, std::string> on_demand_symbol(std::string_view file_name, const char* symbol);

// The table of functions that such a library's entry `entry` (a function
// taking nothing and returning `const Table*`) gives.
template <class Table>
std::expected<const Table*, std::string> on_demand_table(std::string_view file_name,
                                                         const char* entry) {
  auto address = on_demand_symbol(file_name, entry);
  if (!address) return std::unexpected(address.error());
  return reinterpret_cast<const Table* (*)()>(*address)();
}

}  // namespace marl_core::platform
