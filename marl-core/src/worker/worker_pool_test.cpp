// The application side of the worker processes, against real child
// processes: the real "marlpdf --worker" and a misbehaving stand-in whose
// behaviour each request chooses (see test_programs/misbehaving_worker.cpp).

#include "worker/worker_pool.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "runtime/logging.h"
#include "testing/log_capture.h"
#include "testing/pdf_fixtures.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace marl_core::worker {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// "/marlpdf" is joined to the macro as adjacent string literals, so MARL_BINARY_DIR must expand to
// a literal and not to an expression.
const fs::path kRealWorker = MARL_BINARY_DIR "/marlpdf";
const fs::path kMisbehaving = MARL_MISBEHAVING_WORKER;
const fs::path kExitAtOnce = MARL_EXIT_AT_ONCE_WORKER;
const fs::path kOwnBuildParent = MARL_OWN_BUILD_PARENT;

// Collects what the worker module logs while it lives.
class LogCapture {
 public:
  // Built from stream_, which the sink keeps writing to; stream_ must therefore stay declared
  // before sink_.
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) {
    // Level name, then message: the tests expect texts such as "warning worker over memory
    // budget", with no time stamp to strip.
    sink_->set_pattern("%l %v");
    logger_ = runtime::logger_for("marl_core::worker");
    saved_level_ = logger_->level();
    // Lowered so that info lines are captured whatever level the logger had; the old level is put
    // back by the destructor.
    logger_->set_level(spdlog::level::debug);
    attached_.emplace("marl_core::worker", sink_);
  }
  ~LogCapture() {
    // Detached first, while stream_ still exists, so that no later log line can be written into a
    // destroyed stream.
    attached_.reset();
    logger_->set_level(saved_level_);
  }
  std::string text() {
    // The stream is read without the sink's lock, so call this only while no other thread is
    // logging.
    logger_->flush();
    return stream_.str();
  }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> logger_;
  spdlog::level::level_enum saved_level_;
  std::optional<marl_testing::AttachedSink> attached_;
};

// A process of ours that died and was not reaped shows state 'Z'.
bool is_zombie_child(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  // No stat file means the process was reaped, or never existed, so it is not a zombie.
  if (!stat) return false;
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may itself hold spaces or ')'. In "42 (a) b) Z 7"
  // only the last ')' marks its end, and two characters further on comes the state.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  int ppid = 0;
  rest >> state >> ppid;
  // The parent is compared as well, so a reused pid that now belongs to somebody else's zombie is
  // not counted.
  return state == 'Z' && ppid == ::getpid();
}

// A Render of "hang" gets 1 second; everything else a deadline that no
// loaded machine reaches.
WorkerPoolOptions one_second_deadlines() {
  WorkerPoolOptions options;
  options.timeout_secs = [](const WorkerRequest& req) {
    const auto* render = std::get_if<request::Render>(&req);
    return render && render->path == "hang" ? 1u : 120u;
  };
  return options;
}

std::shared_ptr<WorkerPool> make_pool(const fs::path& exe, WorkerPoolOptions options = one_second_deadlines()) {
  auto pool = create_worker_pool(exe, std::move(options));
  // An EXPECT, because ASSERT cannot be used in a function that returns a value. The null result
  // lets the ASSERT_TRUE(pool) of each test stop it.
  EXPECT_TRUE(pool.has_value()) << (pool ? "" : pool.error().message);
  return pool ? *pool : nullptr;
}

// --- deadlines ----------------------------------------------------------------

void make_sized_file(const fs::path& p, std::uint64_t size) {
  // resize_file needs an existing file, so an empty one is created and closed first.
  std::ofstream(p).close();
  fs::resize_file(p, size);  // sparse: costs no disk space
}

TEST(WorkerTimeouts, GrowWithTheWork) {
  marl_testing::TempDir tmp;
  constexpr std::uint64_t kMiB = 1u << 20;
  make_sized_file(tmp / "empty.pdf", 0);
  make_sized_file(tmp / "just-under-4mib.pdf", 4194303);
  // The extract rows fit 60 s plus one for each full 4 MiB: 2,264,924,160 / 4,194,304 is 540,
  // which gives 600. The larger file gets 600 too, so that is also the ceiling.
  make_sized_file(tmp / "540x4mib.pdf", 2264924160ull);
  make_sized_file(tmp / "huge.pdf", 3000000000ull);
  for (const char* n : {"a.pdf", "b.pdf", "c.pdf"}) make_sized_file(tmp / n, 10 * kMiB);
  make_sized_file(tmp / "2gib-1.pdf", 2ull << 30);
  make_sized_file(tmp / "2gib-2.pdf", 2ull << 30);
  // The link itself is only a few bytes long. Its row expects 600 s, so the size must be that of
  // the file it points to.
  fs::create_symlink(tmp / "540x4mib.pdf", tmp / "link.pdf");

  // The OCR rows come to 45 s a page and the figure rows to 15 s a page, with an empty page list
  // counted as one page: three OCR pages give 135, none gives 45.
  const struct {
    const char* name;
    WorkerRequest req;
    std::uint32_t secs;
  } rows[] = {
      {"extract, empty file", request::Extract{tmp / "empty.pdf"}, 60},
      {"extract, size unreadable", request::Extract{tmp / "missing.pdf"}, 60},
      {"extract, 4,194,303 bytes", request::Extract{tmp / "just-under-4mib.pdf"}, 60},
      {"extract, 540 x 4 MiB", request::Extract{tmp / "540x4mib.pdf"}, 600},
      {"extract, larger still", request::Extract{tmp / "huge.pdf"}, 600},
      {"extract, through a link", request::Extract{tmp / "link.pdf"}, 600},
      {"read-info, no paths", request::ReadInfo{}, 5},
      {"read-info, three of 10 MiB",
       request::ReadInfo{{tmp / "a.pdf", tmp / "b.pdf", tmp / "c.pdf"}}, 22},
      {"read-info, a missing path counts 0 bytes",
       request::ReadInfo{{tmp / "a.pdf", tmp / "nope.pdf"}}, 12},
      {"read-info, 4 GiB in all", request::ReadInfo{{tmp / "2gib-1.pdf", tmp / "2gib-2.pdf"}}, 600},
      {"ocr, no pages", request::Ocr{}, 45},
      {"ocr, three pages", request::Ocr{"x", {1, 2, 3}, 150, {}}, 135},
      {"figures, no pages", request::Figures{}, 15},
      {"figures, two pages",
       request::Figures{"x", {records::FigurePageRequest{}, records::FigurePageRequest{}}}, 30},
      {"render", request::Render{}, 10},
      {"outline", request::Outline{}, 10},
      {"words", request::Words{}, 10},
      {"embed, a query", request::Embed{EmbeddingProfile::English, "", {}, true}, 30},
      {"embed, passages", request::Embed{EmbeddingProfile::English, "", {}, false}, 120},
      {"rerank", request::Rerank{}, 30},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(worker_request_timeout_secs(row.req), row.secs);
  }
}

// --- memory budget ------------------------------------------------------------

TEST(WorkerMemoryBudget, ScalesWithTheMachine) {
  // The shifts fit in 32 bits, but the constants are 64 bits wide, so that products such as 100 *
  // GiB do not wrap.
  constexpr std::uint64_t MiB = 1u << 20, GiB = 1u << 30;
  // In the first row a third of 3 GiB is 1 GiB, below the 2 GiB cap. With 300 MiB free a third is
  // 100 MiB, so the 256 MiB floor decides. With 8 GiB free a third is about 2.7 GiB and the cap
  // decides, since 15 % of 8 GiB is less than 2 GiB.
  const struct {
    const char* name;
    std::optional<mem::MemoryStatus> status;
    std::uint64_t budget;
  } rows[] = {
      {"8 GiB total, 3 GiB available", mem::MemoryStatus{8 * GiB, 3 * GiB}, 1 * GiB},
      {"memory status unknown", std::nullopt, 512 * MiB},
      {"little free memory: never under 256 MiB", mem::MemoryStatus{4 * GiB, 300 * MiB}, 256 * MiB},
      {"plenty free: 2 GiB on a small machine", mem::MemoryStatus{8 * GiB, 8 * GiB}, 2 * GiB},
      {"plenty free: 15 % of a large machine", mem::MemoryStatus{100 * GiB, 90 * GiB}, 100 * GiB / 100 * 15},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(memory_budget_bytes(row.status), row.budget);
  }
}

TEST(WorkerMemoryBudget, CheckedAtMostEveryFiveSeconds) {
  using namespace std::chrono;
  // Starts well above zero, so that the row one second earlier is still an ordinary time point.
  const steady_clock::time_point t0{seconds(1000)};
  // The rows at 4.999 s and 5 s fix the edge: exactly one interval after the last check is already
  // due.
  const struct {
    const char* name;
    steady_clock::duration since_last;
    bool due;
  } rows[] = {
      {"3 s after the last check", seconds(3), false},
      {"4.999 s after", milliseconds(4999), false},
      {"5 s after", seconds(5), true},
      {"a minute after", minutes(1), true},
      {"clock earlier than the last check", -seconds(1), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(memory_check_due(t0, t0 + row.since_last, seconds(5)), row.due);
  }
}

// --- address-space limit ------------------------------------------------------

TEST(WorkerAddressSpace, HalfTheMachineWithinBoundsOrTheVariable) {
  constexpr std::uint64_t MiB = 1u << 20, GiB = 1u << 30;
  // A null `variable` means it is not set. A plain positive number counts in MiB and is taken as
  // it is, even under the 2 GiB floor: "64" gives 64 MiB. Other text is ignored, so the 12 GiB
  // machine falls back to half of its memory, 6 GiB.
  const struct {
    const char* name;
    std::optional<mem::MemoryStatus> status;
    const char* variable;
    std::uint64_t limit;
  } rows[] = {
      {"24 GiB machine: capped at 8 GiB", mem::MemoryStatus{24 * GiB, 20 * GiB}, nullptr, 8 * GiB},
      {"12 GiB machine: half", mem::MemoryStatus{12 * GiB, 1 * GiB}, nullptr, 6 * GiB},
      {"2 GiB machine: never under 2 GiB", mem::MemoryStatus{2 * GiB, 1 * GiB}, nullptr, 2 * GiB},
      {"memory unknown", std::nullopt, nullptr, 8 * GiB},
      {"the variable wins", mem::MemoryStatus{24 * GiB, 20 * GiB}, "512", 512 * MiB},
      {"the variable below the floor still wins", std::nullopt, "64", 64 * MiB},
      {"empty variable", mem::MemoryStatus{12 * GiB, 1 * GiB}, "", 6 * GiB},
      {"zero", mem::MemoryStatus{12 * GiB, 1 * GiB}, "0", 6 * GiB},
      {"not a number", mem::MemoryStatus{12 * GiB, 1 * GiB}, "lots", 6 * GiB},
      {"trailing junk", mem::MemoryStatus{12 * GiB, 1 * GiB}, "512M", 6 * GiB},
      {"negative", mem::MemoryStatus{12 * GiB, 1 * GiB}, "-5", 6 * GiB},
      {"overflowing", mem::MemoryStatus{12 * GiB, 1 * GiB}, "99999999999999999999", 6 * GiB},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(worker_address_space_limit(row.status, row.variable), row.limit);
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimited = false;  // the sanitizer's shadow memory needs terabytes
#else
constexpr bool kAddressSpaceLimited = true;
#endif

// The soft "Max address space" of a live process, from /proc/<pid>/limits.
std::string address_space_limit_of(pid_t pid) {
  // The result stays text, because the kernel prints "unlimited" where no limit is set. That, or
  // the empty string for a process that is gone, simply fails the comparison with a number.
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Max address space")) {
      // The name holds spaces, so it is cut off by its length; the first field after it is the
      // soft limit, followed by the hard one.
      std::istringstream fields(line.substr(std::string("Max address space").size()));
      std::string soft;
      fields >> soft;
      return soft;
    }
  }
  return "";
}

TEST(WorkerAddressSpace, EveryWorkerIsStartedUnderTheLimit) {
  if (!kAddressSpaceLimited) GTEST_SKIP() << "no limit in a sanitizer build";
  marl_testing::ScopedEnv env;
  // Must be set before the pool is made, as the workers start there, and must stay set for the
  // replacement started further down.
  env.set("MARLPDF_WORKER_MEMORY_LIMIT_MB", "3000");
  auto pool = make_pool(kMisbehaving);
  ASSERT_TRUE(pool);
  // 3000 MiB is 3,145,728,000 bytes, the unit in which /proc reports this limit.
  EXPECT_EQ(address_space_limit_of(pool->interactive->child_pid()), std::to_string(3000ull << 20));
  // A replacement after a crash is limited too.
  ASSERT_FALSE(send_worker_request(*pool->background, request::Outline{"crash"}).has_value());
  // send_worker_request returns only after the respawn attempt, so this pid is that of the
  // replacement.
  EXPECT_EQ(address_space_limit_of(pool->background->child_pid()), std::to_string(3000ull << 20));
}

TEST(WorkerAddressSpace, ADecompressionBombFailsItsRequestAndTheWorkerServesOn) {
  if (!kAddressSpaceLimited) GTEST_SKIP() << "no limit in a sanitizer build";
  marl_testing::TempDir tmp;
  // 1 MiB on disk, 1 GiB of content once inflated; the worker may use 512 MiB.
  const fs::path bomb = marl_testing::write_inflation_bomb_pdf(tmp / "bomb.pdf", 1024);
  marl_testing::DocSpec doc;
  doc.pages.push_back(marl_testing::text_page({"Plain words"}));
  const fs::path plain = marl_testing::write_pdf(tmp / "plain.pdf", doc);
  marl_testing::ScopedEnv env;
  // Half of what the page inflates to, so the content cannot be held in full.
  env.set("MARLPDF_WORKER_MEMORY_LIMIT_MB", "512");
  env.set("MARLPDF_RESOURCE_DIR", MARL_BINARY_DIR);
  // Default options here: extraction keeps the deadline the application gives it, and the memory
  // check stays on.
  auto pool = make_pool(kRealWorker, {});
  ASSERT_TRUE(pool);
  auto reply = send_worker_request(*pool->background, request::Extract{bomb});
  // Both outcomes are accepted, since it depends on which code asks for the memory that crosses
  // the limit. What is not accepted is an Extracted reply, which would mean that the limit had no
  // effect.
  if (reply.has_value()) {
    // Our own code met the limit: an allocation error, not worth a retry.
    auto* err = std::get_if<response::Error>(&*reply);
    ASSERT_NE(err, nullptr) << "the bomb was read in full";
    EXPECT_EQ(err->message, "Worker ran out of memory during extract");
    EXPECT_FALSE(err->transient);
  } else {
    // PDFium met it and ended the worker, which the pool replaced.
    EXPECT_THAT(reply.error().message, StartsWith("Failed to recv from worker (crashed?): "));
  }
  // Holds for both outcomes above: either the same child carries on or its replacement answers,
  // and the caller need not know which.
  auto next = send_worker_request(*pool->background, request::Extract{plain});
  ASSERT_TRUE(next.has_value()) << next.error().message;
  auto* extracted = std::get_if<response::Extracted>(&*next);
  ASSERT_NE(extracted, nullptr);
  EXPECT_THAT(extracted->pages.at(0).text, HasSubstr("Plain words"));
}

TEST(WorkerPoolCalls, RenderWithOverlongTermsIsRefusedWithoutTheWorker) {
  auto pool = make_pool(kMisbehaving);
  ASSERT_TRUE(pool);
  // Taken before the refused call, to be compared after it.
  const pid_t pid = pool->interactive->child_pid();
  // "crash" would end the worker: only a request that reaches it does.
  auto refused = request_page_render(*pool, "crash", 1, 72, 100,
                                     {std::string(4000, 'a'), std::string(97, 'b')}, false);
  ASSERT_TRUE(refused.has_value());
  // The refusal comes as an Error reply inside a successful result, just as if the worker had sent
  // it. 4000 + 97 bytes is one over the limit.
  EXPECT_EQ(*refused, WorkerResponse(response::Error{
                          "Search terms too long to mark on the page (4097 bytes; at most 4096)",
                          false, false}));
  // An unchanged pid shows that "crash" never arrived; the pool would have replaced a worker that
  // died of it.
  EXPECT_EQ(pool->interactive->child_pid(), pid);
  // Exactly 4096 bytes is still allowed, and the request now reaches the worker.
  auto served = request_page_render(*pool, "rendered", 1, 72, 100, {std::string(4096, 'a')}, false);
  ASSERT_TRUE(served.has_value()) << served.error().message;
  EXPECT_TRUE(std::holds_alternative<response::Rendered>(*served));
}

// --- exchanges with real processes -------------------------------------------

TEST(WorkerPoolCalls, RealWorkerAnswersAndStaysUp) {
  auto pool = make_pool(kRealWorker, {});
  ASSERT_TRUE(pool);
  const pid_t pid = pool->background->child_pid();
  // A model folder that does not exist fails inside the worker, which
  // answers with a transient Error and keeps serving.
  for (int i = 0; i < 3; ++i) {
    // Repeated on one slot, so that a worker which ended after its first Error would be noticed.
    auto reply = send_worker_request(*pool->background,
                                     request::Embed{EmbeddingProfile::English, "/nonexistent/models", {"q"}, true});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    auto* err = std::get_if<response::Error>(&*reply);
    ASSERT_NE(err, nullptr);
    EXPECT_TRUE(err->transient);
    EXPECT_FALSE(err->encrypted);
  }
  // An Error reply is a completed exchange, so the pool has no reason to replace the child.
  EXPECT_EQ(pool->background->child_pid(), pid);
}

// The state letter of a process in /proc (R, S, Z, ...); none once it is
// gone, reaped.
std::optional<char> process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // A zombie keeps its stat file, so a missing one means that the process has been reaped.
  if (!std::getline(in, line)) return std::nullopt;
  const auto close = line.rfind(')');
  // The length is checked before indexing, as a line cut short after the name would have no state
  // letter to read.
  if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
  return line[close + 2];
}

// A worker killed from outside (kill -9, the OOM killer) while nothing is
// asked of it is reaped when it ends, not left a zombie until the next
// request finds it gone.
TEST(WorkerPoolCalls, AWorkerKilledBetweenRequestsIsReapedWhenItEnds) {
  auto pool = make_pool(kRealWorker, {});
  ASSERT_TRUE(pool);
  // Both slots are tried, since each has a child of its own to be reaped.
  for (const auto& slot : {pool->interactive, pool->background}) {
    const pid_t pid = slot->child_pid();
    ASSERT_TRUE(process_state(pid).has_value());
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // No request is sent while waiting, so the reaping seen here cannot be the work of a later
    // exchange. The deadline turns a zombie that stays into a failure instead of a hang.
    while (process_state(pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(process_state(pid), std::nullopt) << "pid " << pid << " is still there";
  }
  // The next request finds a new worker.
  auto reply = send_worker_request(
      *pool->background, request::Embed{EmbeddingProfile::English, "/nonexistent/models", {"q"}, true});
  EXPECT_TRUE(reply.has_value()) << reply.error().message;
}

// `prefix` is for errors whose tail comes from the lower layers and may differ; the others must
// match to the last character.
struct FailureRow {
  const char* name;
  WorkerRequest req;
  const char* error;  // the exact text, or its start when `prefix`
  bool prefix;
};

TEST(WorkerPoolCalls, EveryFailedExchangeLeavesAFreshWorker) {
  // Each row uses another request kind, and a path, folder or file name in it selects the
  // misbehaviour. The oversize row announces 4294967295 bytes, the largest value that a 32-bit
  // length can hold.
  const FailureRow rows[] = {
      {"never answers", request::Render{"hang", 1, 72, 100, {}, false}, "Worker did not answer within 1s; killed",
       false},
      {"dies half-way through its reply", request::Outline{"crash"}, "Failed to recv from worker (crashed?): ", true},
      {"exits without answering", request::Rerank{EmbeddingProfile::English, "exit", "q", {}},
       "Failed to recv from worker (crashed?): ", true},
      {"answers garbage", request::ReadInfo{{"garbage"}}, "Failed to recv from worker (crashed?): ", true},
      {"announces a reply over the limit", request::Extract{"oversize"},
       "Failed to recv from worker (crashed?): worker frame of 4294967295 bytes exceeds 1073741824", false},
  };
  auto pool = make_pool(kMisbehaving);
  ASSERT_TRUE(pool);
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    const pid_t before = pool->background->child_pid();
    auto reply = send_worker_request(*pool->background, row.req);
    ASSERT_FALSE(reply.has_value());
    if (row.prefix)
      EXPECT_THAT(reply.error().message, StartsWith(row.error));
    else
      EXPECT_EQ(reply.error().message, row.error);
    // child_pid waits for the slot's lock, and the respawn took place under that lock, so no sleep
    // is needed before comparing.
    const pid_t after = pool->background->child_pid();
    EXPECT_NE(after, before) << "the worker was not replaced";
    // The old child must have been waited for, not merely killed; otherwise each failure would
    // leave a process entry behind.
    EXPECT_FALSE(is_zombie_child(before));
    // The next request runs normally on the fresh worker.
    auto next = send_worker_request(*pool->background, request::Words{"fine", 1});
    ASSERT_TRUE(next.has_value()) << next.error().message;
    EXPECT_EQ(*next, WorkerResponse(response::Words{{records::OcrWordBox{"ok", {0, 0, 1, 1}}}}));
    // The good exchange must not replace the worker again, so the pid is that of the respawn.
    EXPECT_EQ(pool->background->child_pid(), after);
  }
  // The interactive worker was never involved.
  auto other = send_interactive_request(*pool, request::Words{"fine", 1});
  EXPECT_TRUE(other.has_value());
}

// A worker killed from outside between two requests: its pipe is broken.
// That is a failed worker, not a failed request: it is reaped, a new one is
// started, and the request the caller waits for is answered.
TEST(WorkerPoolCalls, AWorkerKilledWhileIdleIsReplacedAndTheRequestAnswered) {
  marl_testing::TempDir tmp;
  marl_testing::DocSpec doc;
  doc.pages.push_back(marl_testing::text_page({"Relay coil"}));
  const fs::path pdf = marl_testing::write_pdf(tmp / "relay.pdf", doc);
  auto pool = make_pool(kRealWorker, {});
  ASSERT_TRUE(pool);
  // Holds the slot by reference: the rows are const, but the slot they name can still be used for
  // requests.
  struct Row {
    const char* name;
    WorkerSlot& slot;
    int signal;
  };
  // The second SIGKILL hits the worker that replaced the first one, so a replacement must be as
  // replaceable as the original.
  const Row rows[] = {
      {"the interactive worker, SIGKILL", *pool->interactive, SIGKILL},
      {"the interactive worker, SIGKILL again", *pool->interactive, SIGKILL},
      {"the interactive worker, SIGTERM", *pool->interactive, SIGTERM},
      {"the background worker, SIGKILL", *pool->background, SIGKILL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new capture for each row, so the log line of an earlier row cannot satisfy this one.
    LogCapture log;
    const pid_t killed = row.slot.child_pid();
    ASSERT_EQ(::kill(killed, row.signal), 0);
    // Gone with all its threads (and so its end of the pipe), and reaped
    // as it ended: no zombie waits for the request.
    for (int i = 0; i < 500 && process_state(killed); ++i) ::usleep(10'000);
    ASSERT_FALSE(process_state(killed)) << "the worker has ended and was reaped";

    auto reply = send_worker_request(row.slot, request::Words{pdf, 1});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    const auto* words = std::get_if<response::Words>(&*reply);
    ASSERT_NE(words, nullptr);
    ASSERT_FALSE(words->words.empty());
    EXPECT_EQ(words->words.front().text, "Relay");
    EXPECT_FALSE(is_zombie_child(killed)) << "the killed worker is reaped";
    EXPECT_NE(row.slot.child_pid(), killed);
    // The warning shows that the answer came by way of the resend, and it ends with the error of
    // the failed write.
    EXPECT_THAT(log.text(), HasSubstr("worker gone before it read a request; starting a new one "
                                      "and sending it again: Failed to send to worker: "));
  }
}

TEST(WorkerPoolCalls, ShorterDeadlineAfterALongerOneStillKills) {
  WorkerPoolOptions options;
  // The 1 s deadline applies only while Render is alternative 2 of WorkerRequest. If the variant
  // is reordered, this number must follow, or the hanging request is given an hour.
  options.timeout_secs = [](const WorkerRequest& req) { return req.index() == 2 ? 1u : 3600u; };
  auto pool = make_pool(kMisbehaving, options);
  ASSERT_TRUE(pool);
  // Runs under the 3600 s deadline first, so that anything left over from it would show in the
  // next exchange.
  ASSERT_TRUE(send_worker_request(*pool->background, request::Words{"fine", 1}).has_value());
  auto reply = send_worker_request(*pool->background, request::Render{"hang", 1, 72, 100, {}, false});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().message, "Worker did not answer within 1s; killed");
}

TEST(WorkerPoolCalls, WorkerThatExitsAtOnceFailsWithoutWaitingForTheDeadline) {
  WorkerPoolOptions options;
  // An hour, so that a pool which waited for the deadline would plainly hang instead of passing
  // slowly.
  options.timeout_secs = [](const WorkerRequest&) { return 3600u; };
  auto pool = make_pool(kExitAtOnce, options);
  ASSERT_TRUE(pool);
  // Each failure starts another child that exits as well, so the later rounds meet a replacement
  // and not the original.
  for (int i = 0; i < 3; ++i) {
    auto reply = send_worker_request(*pool->background, request::Words{"x", 1});
    ASSERT_FALSE(reply.has_value());
    // Depending on when it exited, the request or the reply fails.
    EXPECT_THAT(reply.error().message, ::testing::AnyOf(StartsWith("Failed to recv from worker (crashed?): "),
                                                        StartsWith("Failed to send to worker: ")));
  }
}

TEST(WorkerPoolCalls, RequestOverTheFrameLimitIsNotSent) {
  // Works on a WorkerProcess directly, without slot or lock, which is fine as long as this one
  // thread uses it. The pool's retry and respawn are left out too, so only call_worker is tested.
  auto spawned = spawn_worker_process(kMisbehaving);
  ASSERT_TRUE(spawned.has_value());
  WorkerProcess& worker = **spawned;
  const pid_t pid = worker.child_pid();
  // One byte over 1 GiB, the smallest size that must be refused.
  const std::size_t size = (std::size_t{1} << 30) + 1;
  // Reserves addresses without memory behind them. PROT_NONE makes the bytes unreadable, so the
  // expected message can only appear if the length is checked before the content is touched.
  void* region = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  auto reply = call_worker(worker, std::span<const std::uint8_t>(static_cast<std::uint8_t*>(region), size),
                           std::chrono::seconds(10));
  ::munmap(region, size);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Failed to send to worker: worker frame of 1073741825 bytes exceeds 1073741824");
  // Nothing reached the child, which still answers.
  EXPECT_EQ(worker.child_pid(), pid);
  // A length or a few bytes sent earlier would have put the child's reading out of step, and this
  // request would then fail.
  auto next = call_worker(worker, encode_worker_request(request::Words{"fine", 1}), std::chrono::seconds(10));
  ASSERT_TRUE(next.has_value()) << next.error();
}

TEST(WorkerPoolCalls, FailedRespawnIsRetriedByTheNextFailedExchange) {
  marl_testing::TempDir tmp;
  // A copy, because the test deletes the program and must not remove the one that other tests
  // start.
  const fs::path exe = tmp / "worker-copy";
  fs::copy_file(kMisbehaving, exe);
  fs::permissions(exe, fs::perms::owner_all);
  auto pool = make_pool(exe);
  ASSERT_TRUE(pool);
  fs::remove(exe);  // from now on no worker can be started

  // The error is that of the exchange. The failed respawn behind it is not reported to the caller.
  auto first = send_worker_request(*pool->background, request::Outline{"crash"});
  ASSERT_FALSE(first.has_value());
  EXPECT_THAT(first.error().message, StartsWith("Failed to recv from worker (crashed?): "));
  // The respawn failed; the dead child's pipe fails the next request at once.
  auto second = send_worker_request(*pool->background, request::Words{"fine", 1});
  ASSERT_FALSE(second.has_value());
  EXPECT_THAT(second.error().message, StartsWith("Failed to send to worker: "));

  // Once a worker can be started again, the dead child's broken pipe gets
  // the request a new worker.
  fs::copy_file(kMisbehaving, exe);
  fs::permissions(exe, fs::perms::owner_all);
  // Unsent again, but this time the respawn succeeds and the same call returns the answer of the
  // new worker.
  auto third = send_worker_request(*pool->background, request::Words{"fine", 1});
  EXPECT_TRUE(third.has_value()) << third.error().message;
  // An ordinary exchange, showing that the new worker stays usable after the resend.
  auto fourth = send_worker_request(*pool->background, request::Words{"fine", 1});
  EXPECT_TRUE(fourth.has_value()) << fourth.error().message;
}

// Descriptors of this process that any child inherits (those the test
// runner handed us without close-on-exec), besides 0, 1 and 2.
std::vector<std::string> inheritable_fds() {
  // A worker always has these three, whatever this process has open, so they are listed without
  // looking.
  std::vector<std::string> out{"0", "1", "2"};
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    const std::string name = e.path().filename().string();
    const int fd = std::atoi(name.c_str());
    if (fd <= 2) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    // The descriptor that the directory iterator itself uses shows up in the listing too, but it
    // is close-on-exec and drops out here. Negative flags mean that the number is no longer open.
    if (flags >= 0 && !(flags & FD_CLOEXEC)) out.push_back(name);
  }
  // Sorted as text, so "10" comes before "3". That does no harm, because the worker's list is
  // sorted in the same way.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WorkerPoolCalls, NoDescriptorLeaksIntoAWorker) {
  // Taken before the pool exists. Taken later, a pipe of the pool that lacked close-on-exec would
  // count as expected and the leak would pass.
  const std::vector<std::string> expected = inheritable_fds();
  auto pool = make_pool(kMisbehaving);
  ASSERT_TRUE(pool);
  // Respawn a few times so that earlier pipes existed while later workers
  // were started.
  recycle_background_worker(*pool);
  (void)send_worker_request(*pool->background, request::Outline{"crash"});
  for (WorkerSlot* slot : {pool->interactive.get(), pool->background.get()}) {
    // The worker answers "fds" with one word for each descriptor it has open, the number being the
    // word's text.
    auto reply = send_worker_request(*slot, request::Words{"fds", 1});
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    std::vector<std::string> fds;
    for (const auto& w : std::get<response::Words>(*reply).words) fds.push_back(w.text);
    std::sort(fds.begin(), fds.end());
    EXPECT_EQ(fds, expected);
  }
}

TEST(WorkerPoolCalls, WorkerOverItsMemoryBudgetIsRecycled) {
  // The two budgets lie on either side of the 128 in the request below: 64 MiB must be exceeded
  // and 1024 MiB must not.
  const struct {
    const char* name;
    std::uint64_t budget_mib;
    bool recycled;
  } rows[] = {
      {"under the budget", 1024, false},
      {"over the budget", 64, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LogCapture log;
    WorkerPoolOptions options;
    // With no interval a check is due after each exchange. The default 5 s would pass over a
    // worker this young.
    options.memory_check_interval = std::chrono::seconds(0);
    options.memory_budget_bytes = row.budget_mib << 20;
    auto pool = make_pool(kMisbehaving, options);
    ASSERT_TRUE(pool);
    const pid_t before = pool->background->child_pid();
    auto reply = send_worker_request(*pool->background,
                                     request::Embed{EmbeddingProfile::English, "grow:128", {"a"}, false});
    // The reply arrives in both rows, since recycling happens only after the exchange has
    // succeeded.
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(pool->background->child_pid() != before, row.recycled);
    if (row.recycled) {
      EXPECT_THAT(log.text(), HasSubstr("warning worker over memory budget; recycling rss_mb="));
      EXPECT_THAT(log.text(), HasSubstr(" budget_mb=64"));
      EXPECT_FALSE(is_zombie_child(before));
    } else {
      EXPECT_THAT(log.text(), ::testing::Not(HasSubstr("over memory budget")));
    }
  }
}

TEST(WorkerPoolCalls, FreshWorkerIsNotMeasuredDuringItsFirstSeconds) {
  WorkerPoolOptions options;
  // With one byte as the budget, only the interval can keep the worker alive. The test therefore
  // needs its single request to finish within the default 5 s.
  options.memory_budget_bytes = 1;  // everything is over it
  auto pool = make_pool(kMisbehaving, options);
  ASSERT_TRUE(pool);
  const pid_t before = pool->background->child_pid();
  ASSERT_TRUE(send_worker_request(*pool->background, request::Words{"fine", 1}).has_value());
  EXPECT_EQ(pool->background->child_pid(), before);
}

// Each call is reduced to a string, so that results of different types, and their failures, can be
// compared in one table.
struct ConvenienceRow {
  const char* name;
  std::function<std::string(WorkerPool&)> call;  // "ok: ..." or the error text
  std::string expected;
};

std::string describe(const WorkerResult<std::vector<records::OcrWordBox>>& r) {
  return r ? "ok: " + std::to_string(r->size()) + " words" : r.error().message;
}
std::string describe(const WorkerResult<std::vector<records::OutlineEntry>>& r) {
  return r ? "ok: " + std::to_string(r->size()) + " entries" : r.error().message;
}
std::string describe(const WorkerResult<std::vector<float>>& r) {
  return r ? "ok: " + std::to_string(r->size()) + " floats" : r.error().message;
}

TEST(WorkerPoolCalls, ConvenienceCallsCheckTheReplyKind) {
  const ConvenienceRow rows[] = {
      {"words", [](WorkerPool& p) { return describe(request_page_words(p, "fine", 1)); }, "ok: 1 words"},
      {"words answered by Error", [](WorkerPool& p) { return describe(request_page_words(p, "error", 1)); },
       "boom"},
      {"words answered by Rendered", [](WorkerPool& p) { return describe(request_page_words(p, "rendered", 1)); },
       "unexpected worker response"},
      {"words, transport failure passes through",
       [](WorkerPool& p) { return describe(request_page_words(p, "crash", 1)); },
       "Failed to recv from worker (crashed?): unexpected end of file"},
      {"outline", [](WorkerPool& p) { return describe(request_outline(p, "fine")); }, "ok: 1 entries"},
      {"outline answered by Error", [](WorkerPool& p) { return describe(request_outline(p, "error")); }, "boom"},
      {"outline answered by Rendered", [](WorkerPool& p) { return describe(request_outline(p, "rendered")); },
       "unexpected worker response"},
      {"query embedding",
       [](WorkerPool& p) { return describe(request_query_embedding(p, EmbeddingProfile::English, "fine", "q")); },
       "ok: 2 floats"},
      {"query embedding without vectors",
       [](WorkerPool& p) { return describe(request_query_embedding(p, EmbeddingProfile::English, "empty", "q")); },
       "empty embedding response"},
      {"query embedding answered by Error",
       [](WorkerPool& p) { return describe(request_query_embedding(p, EmbeddingProfile::English, "error", "q")); },
       "boom"},
      {"query embedding answered by Rendered",
       [](WorkerPool& p) {
         return describe(request_query_embedding(p, EmbeddingProfile::Multilingual, "rendered", "q"));
       },
       "unexpected worker response"},
      {"render returns any reply unchanged",
       [](WorkerPool& p) {
         auto r = request_page_render(p, "error", 1, 72, 800, {}, false);
         // The index tells which kind of reply came back; 9 is the place of Error in
         // WorkerResponse. The row thus shows that a render passes an Error on as a value, where
         // the words and outline calls turn it into a failure.
         return r ? "ok: kind " + std::to_string(r->index()) : r.error().message;
       },
       "ok: kind 9"},
      {"render, transport failure passes through",
       [](WorkerPool& p) {
         // "hang" is the one path that one_second_deadlines gives 1 s, so this row costs about a
         // second.
         auto r = request_page_render(p, "hang", 1, 72, 800, {}, false);
         return r ? "ok: kind " + std::to_string(r->index()) : r.error().message;
       },
       "Worker did not answer within 1s; killed"},
  };
  // One pool serves the whole table. The rows after "crash" also depend on the worker having been
  // replaced.
  auto pool = make_pool(kMisbehaving);
  ASSERT_TRUE(pool);
  for (const ConvenienceRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(*pool), row.expected);
  }
}

TEST(WorkerPoolRecycling, InteractiveWorkerOnlyWhenItServedSomething) {
  auto pool = make_pool(kMisbehaving);
  ASSERT_TRUE(pool);
  {
    LogCapture log;
    const pid_t before = pool->interactive->child_pid();
    recycle_interactive_worker(*pool);
    EXPECT_EQ(pool->interactive->child_pid(), before);
    // The early return comes before the info line, so an unused worker leaves the log empty.
    EXPECT_EQ(log.text(), "");
  }
  {
    LogCapture log;
    ASSERT_TRUE(send_interactive_request(*pool, request::Words{"fine", 1}).has_value());
    EXPECT_TRUE(pool->interactive_models_loaded.load());
    // Read without its mutex, which is fine here because no other thread uses this pool.
    const auto used_at = pool->interactive_last_used;
    const pid_t before = pool->interactive->child_pid();
    recycle_interactive_worker(*pool);
    EXPECT_NE(pool->interactive->child_pid(), before);
    EXPECT_FALSE(is_zombie_child(before));
    EXPECT_FALSE(pool->interactive_models_loaded.load());
    // Strictly later, as a whole respawn lies between the two clock readings.
    EXPECT_GT(pool->interactive_last_used, used_at);  // idle time counts from the recycling
    EXPECT_THAT(log.text(), HasSubstr("info interactive worker recycled; its models are unloaded"));
  }
}

TEST(WorkerPoolRecycling, BackgroundWorkerIsReplacedEveryTime) {
  auto pool = make_pool(kMisbehaving);
  ASSERT_TRUE(pool);
  // The background worker has no record of use, so it is replaced even when it served nothing. The
  // second round replaces the replacement.
  for (int i = 0; i < 2; ++i) {
    const pid_t before = pool->background->child_pid();
    recycle_background_worker(*pool);
    EXPECT_NE(pool->background->child_pid(), before);
    EXPECT_FALSE(is_zombie_child(before));
    EXPECT_TRUE(send_worker_request(*pool->background, request::Words{"fine", 1}).has_value());
  }
}

TEST(WorkerPoolRecycling, RecyclingThatCannotSpawnIsLogged) {
  marl_testing::TempDir tmp;
  const fs::path exe = tmp / "worker-copy";
  fs::copy_file(kMisbehaving, exe);
  fs::permissions(exe, fs::perms::owner_all);
  auto pool = make_pool(exe);
  ASSERT_TRUE(pool);
  // Removed only after the pool has started its two workers, so the first spawn to fail is that of
  // the recycling.
  fs::remove(exe);
  LogCapture log;
  // Returns nothing, so the log is the only place where this failure can be seen.
  recycle_background_worker(*pool);
  EXPECT_THAT(log.text(), HasSubstr("warning failed to recycle background worker: "));
}

TEST(WorkerPoolCalls, CallersAreServedOneAtATime) {
  auto pool = make_pool(kMisbehaving);
  ASSERT_TRUE(pool);
  std::vector<std::jthread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    // Four threads make 50 calls each. Request i asks for page i + 1 and the reply must name that
    // page, so a reply handed to the wrong caller shows up unless both were asking for the same
    // page.
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        auto r = send_worker_request(*pool->background, request::Ocr{"fine", {std::uint32_t(i + 1)}, 72, {}});
        if (r && std::get<response::OcrDone>(*r).pages.at(0).page_num == std::uint32_t(i + 1)) ++ok;
      }
    });
  }
  // Destroying a jthread joins it. This must happen before `ok` is read, and also before `ok` goes
  // out of scope, as it is declared after the vector and so destroyed first.
  threads.clear();
  // 4 x 50 calls; a failed call or a wrong page leaves the count short.
  EXPECT_EQ(ok.load(), 200);
}

TEST(WorkerPool, OwnExecutableIsFound) {
  auto exe = current_executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->is_absolute());
  // The name of this test program itself; it must be changed here if the build target is renamed.
  EXPECT_EQ(exe->filename(), "marl_worker_test");
  EXPECT_TRUE(fs::is_regular_file(*exe));
}

// A program replaced on disk while it runs (a package update, a new build)
// keeps starting workers of its own build: the new build's replies are not
// what the running parent reads.
TEST(WorkerPool, AWorkerStartedAfterTheProgramFileWasReplacedIsOfTheRunningBuild) {
  marl_testing::TempDir tmp;
  const fs::path program = tmp / "app" / "marlpdf";
  fs::create_directories(program.parent_path());
  // The running program is a copy inside the temporary folder, so its file can be replaced without
  // touching the build output.
  fs::copy_file(kOwnBuildParent, program);
  auto parent = spawn_piped_child(program, {program.string()}, environment_with("X", "1"));
  ASSERT_TRUE(parent.has_value()) << parent.error().message;
  // Reads one byte at a time, so nothing after the newline is taken from the next answer. If the
  // parent ends early the line comes back short or empty, and the comparison fails instead of
  // hanging.
  auto read_line = [&] {
    std::string line;
    char c;
    while (::read(parent->stdout_read.get(), &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  };
  // Each newline sent asks the parent for one round and brings back one line, so writes and reads
  // must stay paired.
  auto respawn_and_ask = [&] {
    EXPECT_EQ(::write(parent->stdin_write.get(), "\n", 1), 1);
    return read_line();
  };
  ASSERT_EQ(read_line(), "ready");
  // A round before the replacement, to show that the later answers are compared with a setup that
  // works.
  EXPECT_EQ(respawn_and_ask(), "answered");

  // Replaced as installers do: the new file is renamed over the old path.
  const fs::path next = tmp / "app" / "marlpdf.new";
  // The new file is a program that exits at once and so can never answer. An "answered" after the
  // rename can only come from a worker of the old build.
  fs::copy_file(kExitAtOnce, next);
  // The rename puts a new file under the name, while the running program keeps the old one.
  // Writing into the file in place would be refused while it is being executed.
  fs::rename(next, program);
  EXPECT_EQ(respawn_and_ask(), "answered");
  // Asked twice, since each round starts its worker anew after the replacement.
  EXPECT_EQ(respawn_and_ask(), "answered");

  // Must come before the wait: with the input still open the parent would go on waiting for a
  // newline, and both processes would stand still.
  parent->stdin_write.reset();  // the parent ends at the end of its input
  const int status = parent->process.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(WorkerPool, SpawnFailureIsReturned) {
  auto pool = create_worker_pool("/nonexistent/marlpdf");
  ASSERT_FALSE(pool.has_value());
  // The system's error number is kept in `code`, so a caller can tell a missing program from other
  // causes without reading the message.
  EXPECT_EQ(pool.error().code, ENOENT);
}

}  // namespace
}  // namespace marl_core::worker
