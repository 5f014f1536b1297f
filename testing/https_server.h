#pragma once

// A loopback HTTPS file server for tests (testing/https_server.py run by
// /usr/bin/python3 as a child process). It binds 127.0.0.1 on a free port,
// serves the files below a folder the test fills, and plays faults the test
// scripts per request path. Its certificate is self-signed and made when the
// server starts; clients trust it by taking ca_file() as their CA file.
//
//   marl_testing::TempDir root;
//   marl_testing::HttpsServer server(root.path());
//   server.set_fault("/dl/a.zip", {.truncate_at = 100});
//   fetch(server.url("/dl/a.zip"), server.ca_file());
//
// Construction throws std::runtime_error when the server cannot start. The
// destructor kills the child and reaps it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_dir.h"

namespace marl_testing {

// One scripted fault; set the member that names the fault.
struct HttpsFault {
  std::optional<int> status = std::nullopt;         // reply with this status code
  std::optional<int> redirect_hops = std::nullopt;  // this many redirects, then the file
  std::string location = {};  // when not empty: one redirect to this address
  bool redirect_to_http = false;  // one redirect to the same path over plain http
  std::optional<std::uint64_t> truncate_at = std::nullopt;  // announce all, send this many bytes
  std::optional<std::uint64_t> extra_bytes = std::nullopt;  // append this many bytes (announced)
  std::optional<std::uint64_t> overrun_bytes = std::nullopt;  // send this many past the announced length
  bool omit_length = false;  // no Content-Length; closing the connection ends the body
  std::optional<std::uint64_t> stall_after = std::nullopt;  // send this many bytes, then stall
  bool stall_before_head = false;  // accept the request, then send nothing
};

class HttpsServer {
 public:
  explicit HttpsServer(std::filesystem::path root);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "https://127.0.0.1:PORT", no trailing slash.
  std::string origin() const;
  // origin() + path; `path` starts with "/".
  std::string url(std::string_view path) const;
  const std::filesystem::path& root() const { return root_; }
  // The server's self-signed certificate (PEM), to be used as the CA file.
  std::filesystem::path ca_file() const;

  // Scripts a fault for requests of `path` (without query); replaces any
  // earlier fault of that path. Takes effect with the next request.
  void set_fault(const std::string& path, const HttpsFault& fault);
  void clear_faults();

  // Request targets seen so far, in order ("/latest.json?v=1&p=x").
  std::vector<std::string> requests() const;

 private:
  void write_faults() const;
  void stop();

  std::filesystem::path root_;
  TempDir state_;
  std::map<std::string, HttpsFault> faults_;
  int pid_ = -1;
  int pidfd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace marl_testing
