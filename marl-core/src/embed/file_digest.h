#pragma once

// Digests computed while a model file streams in, so the file is never read
// a second time: its SHA-256, and the id the model hub's git gives a small
// file (SHA-1 over "blob <size>\0" followed by the content).

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace marl_core::embed {

class StreamDigest {
 public:
  static StreamDigest sha256();
  // Fed the git header for a file of `size` bytes; the content follows.
  static StreamDigest git_blob_sha1(std::uint64_t size);

  void update(std::span<const std::byte> bytes);
  // Lowercase hexadecimal; the digest can take no more bytes afterwards.
  std::string finish_hex();

 private:
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  explicit StreamDigest(const EVP_MD* md);
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

// True when `text` is `length` lowercase hexadecimal characters.
bool is_lower_hex(std::string_view text, std::size_t length);

}  // namespace marl_core::embed
