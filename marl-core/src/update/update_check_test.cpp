/*
 * Serves hand-made manifests from a local HTTPS server and compares what fetch_latest_release
 * makes of them with an expected outcome. One parameterised fixture runs a table of cases covering
 * versions, platform entries, malformed JSON, the size limit, statuses and redirects. Separate
 * tests look at the request text, at hosts that must be refused, at the callback of
 * update_check_thread and at the endpoint built from environment variables. The tests that fetch
 * write latest.json into the folder given to the server and then point an UpdateEndpoint at that
 * server.
 */
#include "update/update_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "update/test_support.h"

namespace marl_core::update {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::write_file;
using Kind = CheckOutcome::Kind;

// Has the length of a SHA-256 digest in hex. No archive is downloaded in these tests, so the
// digits are never compared with anything.
const std::string kSha(64, 'a');

// A manifest of exactly `total` bytes offering `version`, padded inside an
// unknown key so that cutting it anywhere breaks it.
std::string manifest_of_length(size_t total, const std::string& version) {
  std::string head = R"({"pad":")";
  std::string tail = R"(","version":")" + version + R"("})";
  // For 16384 bytes and "0.6.0" the head takes 8 and the tail 20, leaving 16356 of padding.
  // `total` must cover head and tail, or the unsigned subtraction wraps. The version and closing
  // brace come last, so losing even one byte leaves the object open.
  return head + std::string(total - head.size() - tail.size(), 'x') + tail;
}

// One row of the table. `detail` stays empty for NotNewer, because the test body reads it only for
// the other two kinds.
struct CheckCase {
  std::string name;
  std::string manifest;            // served as /latest.json
  marl_testing::HttpsFault fault;  // on /latest.json
  Kind kind;
  std::string detail;  // the offered manifest version (Newer) or part of the failure text
};

// GoogleTest finds this by argument lookup and prints the case name in a failure, where it would
// otherwise dump the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class UpdateCheck : public ::testing::TestWithParam<CheckCase> {
 protected:
  marl_testing::TempDir root_;
  // Must stay below root_, whose path its initialiser uses. Members are destroyed in reverse, so
  // the server also goes before its folder does.
  marl_testing::HttpsServer server_{root_.path()};
};

TEST_P(UpdateCheck, GivesTheOutcome) {
  const auto& c = GetParam();
  write_file(root_ / "latest.json", c.manifest);
  server_.set_fault("/latest.json", c.fault);
  UpdateEndpoint endpoint{server_.origin(), server_.ca_file().string(), {}};

  CheckOutcome outcome = fetch_latest_release("0.5.1", endpoint);

  // Stops the case on a wrong kind, since `detail` means something different for each kind. The
  // failure text is printed to show why a fetch went wrong.
  ASSERT_EQ(outcome.kind, c.kind) << outcome.failure;
  if (c.kind == Kind::Newer) {
    EXPECT_EQ(outcome.latest.version, c.detail);
  }
  // Only a part is compared, so the rows can leave out the column number that ends a parser
  // message.
  if (c.kind == Kind::Failed) {
    EXPECT_THAT(outcome.failure, HasSubstr(c.detail));
  }
}

// The manifest's own version equals the running 0.5.1, so only a version inside the linux-x64
// entry can make the result Newer.
std::string entry(const std::string& fields) {
  return R"({"version":"0.5.1","files":{"linux-x64":{)" + fields + "}}}";
}

// In "entry version wins" the entry's 0.7.0 makes the release newer, yet the expected text is
// "0.5.1", because latest.version keeps the manifest's own value. The limits are tested on both
// sides: 16384 bytes parse while 16385 lose the closing brace, and ten redirects pass while eleven
// fail. The status rows serve a valid newer manifest, so the status alone must cause their
// failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheck,
    ::testing::Values(
        CheckCase{"newer manifest", R"({"version":"0.6.0"})", {}, Kind::Newer, "0.6.0"},
        CheckCase{"same version", R"({"version":"0.5.1"})", {}, Kind::NotNewer, ""},
        CheckCase{"unreadable version", R"({"version":"0.6.x"})", {}, Kind::NotNewer, ""},
        CheckCase{"entry version wins",
                  entry(R"("size":1,"sha256":")" + kSha + R"(","version":"0.7.0")"),
                  {},
                  Kind::Newer,
                  "0.5.1"},
        CheckCase{"entry without version lets the manifest decide",
                  entry(R"("size":1,"sha256":")" + kSha + R"(")"),
                  {},
                  Kind::NotNewer,
                  ""},
        CheckCase{
            "entry for another platform only",
            R"({"version":"0.5.1","files":{"windows-x64":{"size":1,"sha256":"x","version":"9.0"}}})",
            {},
            Kind::NotNewer,
            ""},
        CheckCase{"empty files", R"({"version":"0.6","files":{}})", {}, Kind::Newer, "0.6"},
        CheckCase{"entry without sha256",
                  entry(R"("size":1)"),
                  {},
                  Kind::Failed,
                  "missing field `sha256` at line 1 column"},
        CheckCase{"entry without size",
                  entry(R"("sha256":"x")"),
                  {},
                  Kind::Failed,
                  "missing field `size` at line 1 column"},
        CheckCase{
            "unknown keys",
            R"({"a":{"b":[1,2]},"version":"0.6.0","files":{"linux-x64":{"size":1,"sha256":"x","c":null}}})",
            {},
            Kind::Newer,
            "0.6.0"},
        CheckCase{"version twice",
                  R"({"version":"0.6.0","version":"0.7.0"})",
                  {},
                  Kind::Failed,
                  "duplicate field `version` at line 1 column"},
        CheckCase{
            "white space only", " \n  ", {}, Kind::Failed, "EOF while parsing a value at line 2"},
        CheckCase{"text after the object",
                  R"({"version":"0.6.0"} and more)",
                  {},
                  Kind::Failed,
                  "trailing characters at line 1 column"},
        CheckCase{"not UTF-8",
                  "{\"version\":\"0.6.0\xff\"}",
                  {},
                  Kind::Failed,
                  "stream did not contain valid UTF-8"},
        CheckCase{
            "exactly 16384 bytes", manifest_of_length(16384, "0.6.0"), {}, Kind::Newer, "0.6.0"},
        CheckCase{"16385 bytes are cut",
                  manifest_of_length(16385, "0.6.0"),
                  {},
                  Kind::Failed,
                  "EOF while parsing"},
        CheckCase{"status 404",
                  R"({"version":"0.6.0"})",
                  {.status = 404},
                  Kind::Failed,
                  "http status: 404"},
        CheckCase{"status 500",
                  R"({"version":"0.6.0"})",
                  {.status = 500},
                  Kind::Failed,
                  "http status: 500"},
        CheckCase{
            "ten redirects", R"({"version":"0.6.0"})", {.redirect_hops = 10}, Kind::Newer, "0.6.0"},
        CheckCase{"eleven redirects",
                  R"({"version":"0.6.0"})",
                  {.redirect_hops = 11},
                  Kind::Failed,
                  "too many redirects"},
        CheckCase{"redirect to plain http",
                  R"({"version":"0.6.0"})",
                  {.redirect_to_http = true},
                  Kind::Failed,
                  "redirect to an address that is not https"}));

// The query drops the space and the parentheses, giving "0.5.1beta", while the comparison still
// uses the text as it was passed in.
TEST(UpdateCheckRequest, SendsTheQueryFormButComparesTheWholeText) {
  marl_testing::TempDir root;
  marl_testing::HttpsServer server(root.path());
  write_file(root / "latest.json", R"({"version":"0.6.0"})");
  UpdateEndpoint endpoint{server.origin(), server.ca_file().string(), {}};

  // "0.5.1 (beta)" cannot be read as a version, so nothing counts as newer.
  EXPECT_EQ(fetch_latest_release("0.5.1 (beta)", endpoint).kind, Kind::NotNewer);
  // The same manifest counts as newer for a readable version, which shows that the result above
  // came from the version text.
  EXPECT_EQ(fetch_latest_release("0.5.1", endpoint).kind, Kind::Newer);
  // ElementsAre wants exactly these two requests in this order, so a repeated request would fail
  // the test too.
  EXPECT_THAT(server.requests(), ElementsAre("/latest.json?v=0.5.1beta&p=linux-x64",
                                             "/latest.json?v=0.5.1&p=linux-x64"));
}

// The manifest offers a newer version, so a host accepted by mistake would show up as Newer
// instead of Failed.
TEST(UpdateCheckRequest, RefusesAHostItCannotVerify) {
  marl_testing::TempDir root;
  marl_testing::HttpsServer server(root.path());
  write_file(root / "latest.json", R"({"version":"0.6.0"})");
  struct Case {
    std::string host;
    std::string ca_file;
    std::string failure;
  };
  // The second row passes the right certificate file, which leaves the plain http scheme as the
  // only reason to refuse.
  for (const auto& c : std::vector<Case>{
           // The system's store does not know the test certificate.
           {server.origin(), "", "certificate"},
           {"http://127.0.0.1:" + std::to_string(server.port()), server.ca_file().string(),
            "the address is not https"},
       }) {
    CheckOutcome outcome = fetch_latest_release("0.5.1", UpdateEndpoint{c.host, c.ca_file, {}});
    EXPECT_EQ(outcome.kind, Kind::Failed) << c.host;
    EXPECT_THAT(outcome.failure, HasSubstr(c.failure)) << c.host;
  }
}

TEST(UpdateCheckThread, HandsTheOutcomeOnWithTheFlag) {
  marl_testing::TempDir root;
  marl_testing::HttpsServer server(root.path());
  write_file(root / "latest.json", R"({"version":"9.0.0"})");
  UpdateEndpoint endpoint{server.origin(), server.ca_file().string(), {}};
  for (bool asked : {true, false}) {
    int calls = 0;
    // The call runs on this thread and returns after the callback, so the lambda can capture
    // locals by reference.
    update_check_thread(endpoint, asked, [&](const CheckOutcome& outcome, bool asked_by_user) {
      ++calls;
      EXPECT_EQ(outcome.kind, Kind::Newer);
      EXPECT_EQ(outcome.latest.version, "9.0.0");
      EXPECT_EQ(asked_by_user, asked);
    });
    // The checks inside the lambda prove nothing if it never runs, so the calls are counted as
    // well.
    EXPECT_EQ(calls, 1);
  }
  // With no UI to post to (shutting down) the outcome is dropped quietly.
  update_check_thread(endpoint, false, {});
}

TEST(UpdateEndpointDefaults, HostComesFromTheEnvironmentOrTheMaker) {
  ::unsetenv("MARLPDF_UPDATE_HOST");
  // The environment belongs to the whole process, so the variable is cleared before this check and
  // again at the end of the test.
  EXPECT_EQ(default_update_endpoint().host, default_update_host);
  EXPECT_TRUE(default_update_endpoint().ca_file.empty());
  ::setenv("MARLPDF_UPDATE_HOST", "https://127.0.0.1:1/", 1);
  // The final slash is dropped; paths such as "/latest.json" bring their own.
  EXPECT_EQ(default_update_endpoint().host, "https://127.0.0.1:1");
  ::unsetenv("MARLPDF_UPDATE_HOST");
}

// The certificate variable stays set throughout while the host variable changes, so the two checks
// differ only in whether the host was replaced.
TEST(UpdateEndpointDefaults, OnlyAReplacedHostBringsItsOwnCertificates) {
  ::setenv("MARLPDF_UPDATE_HOST_CA", "/tmp/ca.pem", 1);
  ::unsetenv("MARLPDF_UPDATE_HOST");
  EXPECT_TRUE(default_update_endpoint().ca_file.empty()) << "the maker's host: the system's store";
  ::setenv("MARLPDF_UPDATE_HOST", "https://127.0.0.1:1", 1);
  EXPECT_EQ(default_update_endpoint().ca_file, "/tmp/ca.pem");
  ::unsetenv("MARLPDF_UPDATE_HOST");
  ::unsetenv("MARLPDF_UPDATE_HOST_CA");
}

}  // namespace
}  // namespace marl_core::update
