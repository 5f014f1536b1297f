// The commands that the trust rule's refusals tell the user to run, pasted
// into a real shell: whatever the folder is called, the command names that
// folder and nothing in its name is run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "appdata/trusted_path.h"
#include "testing/temp_dir.h"

namespace marl_core::appdata {
namespace {

namespace fs = std::filesystem;

// The words a shell makes of `words` (the tail of a command), one a line,
// read by /bin/sh in the empty folder `scratch`.
std::vector<std::string> shell_words(const fs::path& scratch, const std::string& words) {
  const std::string command = "cd '" + scratch.string() + "' && printf '%s\\n' " + words;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"popen failed"};
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  if (::pclose(pipe) != 0) return {"the shell failed: " + out};
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(out.substr(at, nl - at));
  return lines;
}

// The command's words after `verb` in `message`, up to `end` (or its end).
std::string after(const std::string& message, const std::string& verb, const std::string& end) {
  const std::size_t at = message.find(verb);
  if (at == std::string::npos) return "'" + verb + " is not in the message'";
  const std::size_t from = at + verb.size();
  const std::size_t to = end.empty() ? message.size() : message.rfind(end);
  return message.substr(from, to == std::string::npos || to < from ? std::string::npos : to - from);
}

TEST(CommandHint, TheCommandARefusalGivesNamesExactlyTheFolderAndRunsNothingInItsName) {
  const struct {
    const char* what;
    std::string name;
  } rows[] = {
      {"a command substitution", "$(touch x)"},
      {"backticks", "a`touch x`b"},
      {"a single quote", "it's"},
      {"quotes at both ends", "'q'"},
      {"a space", "two words"},
      {"a double quote", "say \"hi\""},
      {"a backslash", "back\\slash"},
      {"a variable and a glob", "$HOME *"},
      {"a right-to-left override", "invoice-\u202Egnp.pdf"},
      {"an isolate and a byte that is not text", "a\u2066b\xFF"},
      {"a plain name", "Documents"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    marl_testing::TempDir tmp;
    const fs::path scratch = tmp / "scratch";
    const fs::path folder = tmp / row.name;
    fs::create_directory(scratch);
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);

    const std::vector<std::string> just_it{folder.native()};
    EXPECT_EQ(shell_words(scratch, after(folder_refusal(folder, st).message, "chmod o-w ", "")),
              just_it);
    EXPECT_EQ(shell_words(scratch, after(another_users_link("the folder", folder).message,
                                         "remove the link: rm ", ")")),
              just_it);
    EXPECT_EQ(shell_words(scratch, after(another_users_file(folder).message, "remove it: rm ",
                                         "; the program then makes its own")),
              just_it);
    // A folder left to root in the user's home (a run with sudo).
    struct stat roots = st;
    roots.st_uid = 0;
    const char* home = std::getenv("HOME");
    const std::string saved_home = home != nullptr ? home : "";
    ::setenv("HOME", tmp.path().c_str(), 1);
    const std::string give_back = folder_not_users(folder, roots).message;
    if (home != nullptr)
      ::setenv("HOME", saved_home.c_str(), 1);
    else
      ::unsetenv("HOME");
    const std::vector<std::string> words = shell_words(scratch, after(give_back, "chown -R ", ""));
    ASSERT_EQ(words.size(), 2u) << give_back;
    EXPECT_EQ(words[1], folder.native());
    EXPECT_TRUE(words[0].ends_with(":")) << words[0];

    EXPECT_TRUE(fs::is_empty(scratch)) << "a name's text was run";
    EXPECT_FALSE(fs::exists(tmp / "x"));
  }
}

}  // namespace
}  // namespace marl_core::appdata
