#pragma once

// A real local account made for one test with useradd, with a group of its
// own as Debian and Ubuntu make it (a user-private group of the same name),
// and removed with that group when the test ends. Code runs as the account
// in a child process (its groups, its uid, a umask of the test's choosing),
// so what the program does for an ordinary user is tried on real folders
// and the real account database. Needs root and useradd; callers skip
// without them:
//
//   auto user = marl_testing::TestAccount::make();
//   if (!user) GTEST_SKIP() << user.error();
//   auto failed = user->run(002, [&]() -> std::optional<std::string> { ... });
//   EXPECT_EQ(failed, std::nullopt);

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marl_testing {

class TestAccount {
 public:
  // A new account "mt{pid}x{n}" with a group of its own; `extra` are more
  // useradd arguments (say {"-G", other.name()} to make it a member of
  // another account's group, or {"-N", "-g", other.name()} for that group
  // as its primary one).
  static std::expected<std::unique_ptr<TestAccount>, std::string> make(
      const std::vector<std::string>& extra = {}) {
    if (::geteuid() != 0) return std::unexpected("a test account needs root");
    const char* useradd = "/usr/sbin/useradd";
    if (::access(useradd, X_OK) != 0) return std::unexpected("no useradd on this system");
    static std::atomic<int> counter{0};
    const std::string name =
        "mt" + std::to_string(::getpid()) + "x" + std::to_string(counter.fetch_add(1));
    std::vector<std::string> args = {useradd, "-M", "-s", "/usr/sbin/nologin"};
    bool own_group = true;
    for (const auto& a : extra) {
      if (a == "-N") own_group = false;
      args.push_back(a);
    }
    if (own_group) args.push_back("-U");
    args.push_back(name);
    if (run_program(args) != 0) return std::unexpected("useradd failed for " + name);
    auto account = std::unique_ptr<TestAccount>(new TestAccount(name, own_group));
    struct passwd* pw = ::getpwnam(name.c_str());
    if (pw == nullptr) return std::unexpected("the new account " + name + " cannot be looked up");
    account->uid_ = pw->pw_uid;
    account->gid_ = pw->pw_gid;
    return account;
  }

  ~TestAccount() {
    run_program({"/usr/sbin/userdel", name_});
    if (own_group_) run_program({"/usr/sbin/groupdel", group_name_});
  }
  TestAccount(const TestAccount&) = delete;
  TestAccount& operator=(const TestAccount&) = delete;

  // Removes the group's entry while the account keeps it as its primary
  // group: a gid with no name, as a container run as uid:gid has.
  bool drop_group_entry() {
    if (!own_group_ || run_program({"/usr/sbin/groupdel", "-f", group_name_}) != 0) return false;
    own_group_ = false;
    return true;
  }

  // Gives the account's own group a name unlike the account's ("{name}g"):
  // a group that holds only this account, as a directory's shared group
  // whose members it does not list would.
  bool rename_group() {
    const std::string renamed = name_ + "g";
    if (!own_group_ || run_program({"/usr/sbin/groupmod", "-n", renamed, group_name_}) != 0)
      return false;
    group_name_ = renamed;
    return true;
  }

  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  // Runs `act` as this account with `mask` as its umask, in a child that
  // does only that. None when it returned none; else what it said went
  // wrong (or how the child ended).
  std::optional<std::string> run(mode_t mask,
                                 const std::function<std::optional<std::string>()>& act) const {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      std::optional<std::string> failed;
      if (::initgroups(name_.c_str(), gid_) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0) {
        failed = "cannot become " + name_;
      } else {
        ::umask(mask);
        failed = act();
      }
      if (failed) (void)!::write(fds[1], failed->data(), failed->size());
      ::_exit(failed ? 1 : 0);
    }
    ::close(fds[1]);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return "the child could not be run";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    return said.empty() ? "the child ended with status " + std::to_string(status) : said;
  }

 private:
  TestAccount(std::string name, bool own_group)
      : name_(std::move(name)), group_name_(name_), own_group_(own_group) {}

  static int run_program(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string name_;
  std::string group_name_;
  bool own_group_ = true;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

}  // namespace marl_testing
