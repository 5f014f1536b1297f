// The harness's item lookups: an item the test needs and does not find
// fails the test with the item's name and leaves something safe to read,
// while a lookup for an item that may be absent stays quiet.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>

#include "e2e/gui_run.h"

namespace marlpdf::e2e {
namespace {

struct Tree {
  // host > row > button, with a second, unnamed branch before them.
  Tree() {
    host.setObjectName(QStringLiteral("host"));
    other.setParentItem(&host);
    row.setObjectName(QStringLiteral("row"));
    row.setParentItem(&host);
    button.setObjectName(QStringLiteral("button"));
    button.setParentItem(&row);
  }
  QQuickItem host, other, row, button;
};

TEST(ChildLookup, FindsNamedItemsAndFailsByNameOnMissingOnes) {
  int argc = 1;
  char name[] = "marlpdf";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  Tree tree;

  EXPECT_EQ(child(&tree.host, "button"), &tree.button);
  EXPECT_EQ(child(&tree.host, "host"), &tree.host) << "the host itself counts";
  EXPECT_EQ(find_child(&tree.host, "button"), &tree.button);
  EXPECT_EQ(find_child(&tree.host, "missing"), nullptr);
  EXPECT_EQ(find_child(nullptr, "button"), nullptr);

  QQuickItem* missing = nullptr;
  EXPECT_NONFATAL_FAILURE(missing = child(&tree.host, "missing"),
                          "no item named \"missing\" (under \"host\")");
  ASSERT_NE(missing, nullptr) << "a stand-in to read, not a null to crash on";
  EXPECT_EQ(missing->parentItem(), nullptr);
  EXPECT_EQ(missing->property("text"), QVariant());

  // A chain of lookups under a missing host fails at each step and ends
  // on a stand-in too.
  QQuickItem* pane = nullptr;
  EXPECT_NONFATAL_FAILURE(pane = child(nullptr, "pane"),
                          "no item named \"pane\" (its host is null)");
  QQuickItem* in_pane = nullptr;
  EXPECT_NONFATAL_FAILURE(in_pane = child(pane, "button"),
                          "no item named \"button\" (under \"absent pane\")");
  ASSERT_NE(in_pane, nullptr);
  EXPECT_NE(in_pane, &tree.button);
}

}  // namespace
}  // namespace marlpdf::e2e
