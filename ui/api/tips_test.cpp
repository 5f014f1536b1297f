/*
 * Pins the tip texts twice: once straight from the builder against a literal list, and once
 * through the window object, where a new modifier has to reach the existing model. The second test
 * counts the model's signals to show that the change is made in place, with no reset and no rows
 * added or removed.
 */
#include "ui/api/tips.h"

#include <gtest/gtest.h>

#include <QModelIndex>
#include <utility>
#include <vector>

#include "testing/qt/printers.h"
#include "ui/api/app_window_api.h"

namespace marlpdf::ui {
namespace {

// The seventeen tips, word for word, with their action keys.
TEST(Tips, AreTheSeventeenTextsInOrderWithTheirKeys) {
  // The literal with the micro sign is split before the "F" because a hex escape takes every hex
  // digit that follows, so "\xb5F" would be read as one escape. Its bytes are UTF-8, hence the
  // explicit fromUtf8.
  const std::vector<std::pair<const char*, QString>> expected = {
      {"range", "Type 3.3..5V or < 50mA to find values in a range"},
      {"phrase", "Put words in quotes to find an exact phrase"},
      {"exclude", "Put a minus before a word to leave it out: -automotive"},
      {"scope", "Press Ctrl+F to search only the open PDF"},
      {"refine", "The filter button builds value ranges and scopes for you"},
      {"none", QString::fromUtf8("10uF also finds 10 \xc2\xb5"
                                 "F, and 4.7kohm finds 4.7 k\xce\xa9")},
      {"none", "Drag across a page to select an area, then copy its text, a table or an image"},
      {"area",
       "Zoomed in? Drag from text to select, from blank space to pan; Shift+drag always selects, "
       "Ctrl+drag always pans"},
      {"pin", "Press P to pin a page, like a pinout, and compare side by side"},
      {"toc", "Click the page title to jump through a manual's contents"},
      {"none", "Right-click a result or a page for more actions"},
      {"none", "Search by meaning also finds pages that say the same thing in other words"},
      {"none", "Add graph, table or figure to find them by what they show: temperature graph"},
      {"none", "Try X vs Y or effect of X on Y to find pages that relate the two"},
      {"none", "The chips under the search show how it was read; remove one to search without it"},
      {"settings",
       "Reading research papers? Pick Research articles in Settings to rank whole papers"},
      {"none",
       "Turn on Exact to search only the words as typed, with no meaning or close spellings"},
  };
  const std::vector<Tip> tips = build_tips(QStringLiteral("Ctrl"));
  // Stops the test on a length mismatch, since the loop below indexes both lists with the same i.
  ASSERT_EQ(tips.size(), expected.size());
  for (std::size_t i = 0; i < tips.size(); ++i) {
    // Adds the row number to a failure message, which the comparisons alone would not show.
    SCOPED_TRACE(i);
    EXPECT_EQ(tips[i].key, QString::fromLatin1(expected[i].first));
    EXPECT_EQ(tips[i].text, expected[i].second);
  }
  // "µ" is the micro sign and "Ω" the ohm letter's Greek capital omega.
  EXPECT_TRUE(tips[5].text.contains(QChar(0x00b5)));
  EXPECT_TRUE(tips[5].text.contains(QChar(0x03a9)));
}

// The api's tips follow the lookup modifier: only the scope tip changes, in
// place, and the pan tip keeps its literal "Ctrl".
TEST(Tips, AnotherModifierChangesTheScopeTipOnly) {
  AppWindowApi api;
  // The tips are already there after construction, before any modifier is written.
  ASSERT_EQ(api.tips()->count(), 17);
  std::vector<int> changed_rows;
  int structure_changes = 0;
  QObject::connect(api.tips(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& top, const QModelIndex& bottom) {
                     // A dataChanged range includes its last row, so one signal may stand for
                     // several rows; each is recorded on its own.
                     for (int row = top.row(); row <= bottom.row(); ++row)
                       changed_rows.push_back(row);
                   });
  // A reset, an insertion or a removal would each make views rebuild or move delegates, so all
  // three feed one counter that must stay at 0.
  QObject::connect(api.tips(), &QAbstractItemModel::modelReset, [&] { ++structure_changes; });
  QObject::connect(api.tips(), &QAbstractItemModel::rowsInserted, [&] { ++structure_changes; });
  QObject::connect(api.tips(), &QAbstractItemModel::rowsRemoved, [&] { ++structure_changes; });

  api.write_quick_lookup_modifier(QStringLiteral("Cmd"));
  // Comparing the whole vector also rules out a second signal for row 3.
  EXPECT_EQ(changed_rows, std::vector<int>{3});
  EXPECT_EQ(structure_changes, 0);
  EXPECT_EQ(api.tips()->rows()[3].text, "Press Cmd+F to search only the open PDF");
  EXPECT_TRUE(api.tips()->rows()[7].text.contains("Ctrl+drag"));
  // The typed rows must match a fresh build for the new modifier, so the records are checked as
  // well as the signals.
  EXPECT_EQ(api.tips()->rows(), build_tips(QStringLiteral("Cmd")));
}

}  // namespace
}  // namespace marlpdf::ui
