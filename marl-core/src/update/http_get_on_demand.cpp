// http_get in the executable: forwarded to libmarlpdf_http_get.so, opened
// at the first request, so that libcurl and the TLS, LDAP and Kerberos
// libraries it links are loaded by a process that downloads, not by every
// start of the window.

#include "platform/on_demand_library.h"
#include "update/http_get_library.h"

namespace marl_core::update {

std::expected<void, HttpFailure> http_get(std::string_view url, const HttpOptions& options,
                                          const BodySink& sink) {
  static const auto library =
      platform::on_demand_table<HttpGetLibrary>(kHttpGetLibraryFile, kHttpGetLibraryEntry);
  if (!library) return std::unexpected(HttpFailure{HttpFailureKind::Other, library.error()});
  return (*library)->http_get(url, options, sink);
}

}  // namespace marl_core::update
