/*
 * Wraps an OpenSSL digest context that is set up at construction, fed in pieces by update and
 * closed by finish_hex; how the bytes are split into updates does not change the result. The git
 * variant differs from the plain one only in what it feeds before the object is handed out.
 */
#include "embed/file_digest.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace marl_core::embed {

StreamDigest::StreamDigest(const EVP_MD* md) : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(ctx_.get(), md, nullptr);
}

StreamDigest StreamDigest::sha256() { return StreamDigest(EVP_sha256()); }

StreamDigest StreamDigest::git_blob_sha1(std::uint64_t size) {
  StreamDigest d(EVP_sha1());
  const std::string header = fmt::format("blob {}", size);
  // The terminating NUL belongs to the header.
  d.update(std::as_bytes(std::span(header.c_str(), header.size() + 1)));
  return d;
}

void StreamDigest::update(std::span<const std::byte> bytes) {
  EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size());
}

std::string StreamDigest::finish_hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_.get(), digest.data(), &len);
  std::string out;
  out.reserve(2 * len);
  // Two digits per byte, so 10 becomes "0a" and a SHA-256 comes to 64 characters.
  for (unsigned int i = 0; i < len; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

bool is_lower_hex(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace marl_core::embed
