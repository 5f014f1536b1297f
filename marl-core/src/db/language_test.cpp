/*
 * Checks the language vote on files whose stored page text is set exactly. Each test prepares
 * waiting files, runs one or more passes and reads the flags back, covering how the words are
 * weighed, which files are picked and what a failing pass leaves behind.
 */
#include "db/language.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/db_test_support.h"
#include "db/failed_files.h"

namespace marl_core::db {
namespace {

using testing::IndexFixture;
using testing::must;

class LanguageTest : public IndexFixture {
 protected:
  // A file whose stored pages hold exactly `bodies`, waiting for its vote.
  std::int64_t file_with_bodies(const std::string& path, const std::vector<std::string>& bodies) {
    // The file is added with one dummy page per body, and the real text is then written straight
    // into the full-text table, so it is stored byte for byte as given. Clearing `english`
    // afterwards makes the file wait for a vote.
    std::vector<std::string> placeholders(bodies.size(), "placeholder");
    const auto id = add_file(path, placeholders);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      must(conn().execute("UPDATE pages_fts SET body = ?1 WHERE rowid = ?2", bodies[i],
                          page_rowid(id, static_cast<std::uint32_t>(i + 1))));
    }
    must(conn().execute("UPDATE files SET english = NULL WHERE id = ?1", id));
    return id;
  }
  // Nothing means the flag is still NULL, that is, not voted; a vote of "too little text" comes
  // back as -1.
  std::optional<std::int64_t> vote_of(std::int64_t id) {
    auto stmt = must(conn().prepare("SELECT english FROM files WHERE id = ?1"));
    must(stmt.bind_all(id));
    EXPECT_TRUE(must(stmt.step()));
    return must(stmt.opt_int64(0));
  }
};

TEST_F(LanguageTest, VotesFollowTheCountsOfTheStoredText) {
  const std::string z = "\xE2\x80\x8B";
  std::string long_other;
  while (long_other.size() < 20000) long_other += "x ";  // no votes at all
  // 2400 CJK characters as the index stores them, a separator between each
  // two: 7200 bytes of text, 14397 with the separators. Counted without
  // them, the 3000 English words of the next page fit the 20000-byte sample
  // and outvote them; counted with them, fewer than 1500 would.
  std::string segmented;
  for (int i = 0; i < 2400; ++i) segmented += (i == 0 ? "" : z) + "日";
  std::string english;
  // This page is 12000 bytes, and 7200 + 12000 = 19200 fits the sample. With separators counted,
  // 20000 - 14397 = 5603 bytes would be left, room for about 1400 words.
  for (int i = 0; i < 3000; ++i) english += "the ";
  struct Case {
    std::string name;
    std::vector<std::string> bodies;
    std::optional<std::int64_t> vote;
  };
  // The tie has five words on each side and goes to English. In the page that fills the sample,
  // the filler alone takes 20000 bytes, so neither the English words after it nor the second page
  // count.
  const std::vector<Case> cases = {
      {"no text", {"", ""}, -1},
      {"tie of ten", {"the and with this from", "de la el les des"}, 1},
      {"mostly other", {"the de la el les des und der ist mit"}, 0},
      {"first page fills the sample",
       {long_other + "the the the", "the and with this from were have will your which"},
       -1},
      {"CJK counted without its separators", {segmented, english}, 1},
  };
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < cases.size(); ++i) ids.push_back(file_with_bodies("/l" + std::to_string(i) + ".pdf", cases[i].bodies));
  EXPECT_EQ(must(detect_file_languages(conn(), 500)), static_cast<std::int64_t>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(vote_of(ids[i]), cases[i].vote) << cases[i].name;
  EXPECT_EQ(must(detect_file_languages(conn(), 500)), 0);  // nothing waits any more
  // The tie and the CJK file are the two English ones, "mostly other" is the one that is not, and
  // the two files at -1 are in neither count.
  EXPECT_EQ(must(count_language_flags(conn())), (std::pair<std::int64_t, std::int64_t>{2, 1}));
}

TEST_F(LanguageTest, FailedFilesAreNeverVotedAndTheLimitHolds) {
  const auto failed = file_with_bodies("/err.pdf", {"the and with this from were have will your which"});
  // The text would win an English vote, so only the failed status keeps this file out.
  must(record_failed_file(conn(), paths::make_path_key("/err.pdf"), 1, 1, "bad", false, false));
  for (int i = 0; i < 5; ++i) file_with_bodies("/ok" + std::to_string(i) + ".pdf", {"text"});
  // Five files wait and each pass takes at most three: 3, then 2, then 0.
  EXPECT_EQ(must(detect_file_languages(conn(), 3)), 3);
  EXPECT_EQ(must(detect_file_languages(conn(), 3)), 2);
  EXPECT_EQ(must(detect_file_languages(conn(), 3)), 0);
  EXPECT_EQ(vote_of(failed), std::nullopt);
  EXPECT_EQ(must(count_language_flags(conn())), (std::pair<std::int64_t, std::int64_t>{0, 0}));
}

TEST_F(LanguageTest, AFailedPassKeepsNoVote) {
  file_with_bodies("/a.pdf", {"text"});
  file_with_bodies("/b.pdf", {"text"});
  exec("CREATE TRIGGER no_b BEFORE UPDATE OF english ON files WHEN OLD.path_key = '/b.pdf' "
       "BEGIN SELECT RAISE(ABORT, 'forced'); END;");
  // The trigger aborts the vote of /b.pdf. If /a.pdf was voted before it in the same pass, that
  // vote must be undone too, and no transaction may stay open.
  ASSERT_FALSE(detect_file_languages(conn(), 10));
  EXPECT_TRUE(conn().is_autocommit());
  EXPECT_EQ(int_value("SELECT COUNT(*) FROM files WHERE english IS NOT NULL"), 0);
}

}  // namespace
}  // namespace marl_core::db
