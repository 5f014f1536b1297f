/*
 * Builds the list of tips afresh on each call, as pairs of an action key and a sentence. The
 * shortcut's modifier is the one input and is joined into a single sentence; the rest are
 * literals, so two calls with different modifiers differ in one row. Views that update by row
 * index can then keep all the other rows as they are.
 */
#include "ui/api/tips.h"

namespace marlpdf::ui {

// The modifier is inserted as given, without a check or a translation: "Cmd" yields "Press Cmd+F
// to search only the open PDF", and an empty string would leave "Press +F".
std::vector<Tip> build_tips(const QString& modifier) {
  // Position matters here, since the tests address tips by index: scope is row 3 and area is row
  // 7, counted from 0. A key does not identify a tip, because "none" occurs several times. Adding,
  // moving or rewording a tip means changing the expected list in the tests as well.
  return {
      {QStringLiteral("range"), QStringLiteral("Type 3.3..5V or < 50mA to find values in a range")},
      {QStringLiteral("phrase"), QStringLiteral("Put words in quotes to find an exact phrase")},
      {QStringLiteral("exclude"),
       QStringLiteral("Put a minus before a word to leave it out: -automotive")},
      {QStringLiteral("scope"),
       QStringLiteral("Press ") + modifier + QStringLiteral("+F to search only the open PDF")},
      {QStringLiteral("refine"),
       QStringLiteral("The filter button builds value ranges and scopes for you")},
      {QStringLiteral("none"),
       QStringLiteral("10uF also finds 10 \u00b5F, and 4.7kohm finds 4.7 k\u03a9")},
      {QStringLiteral("none"),
       QStringLiteral(
           "Drag across a page to select an area, then copy its text, a table or an image")},
      // Spells "Ctrl": the pan modifier is fixed, unlike the lookup shortcut.
      {QStringLiteral("area"),
       QStringLiteral("Zoomed in? Drag from text to select, from blank space to pan; "
                      "Shift+drag always selects, Ctrl+drag always pans")},
      {QStringLiteral("pin"),
       QStringLiteral("Press P to pin a page, like a pinout, and compare side by side")},
      {QStringLiteral("toc"),
       QStringLiteral("Click the page title to jump through a manual's contents")},
      {QStringLiteral("none"), QStringLiteral("Right-click a result or a page for more actions")},
      {QStringLiteral("none"),
       QStringLiteral("Search by meaning also finds pages that say the same thing in other words")},
      {QStringLiteral("none"),
       QStringLiteral(
           "Add graph, table or figure to find them by what they show: temperature graph")},
      {QStringLiteral("none"),
       QStringLiteral("Try X vs Y or effect of X on Y to find pages that relate the two")},
      {QStringLiteral("none"),
       QStringLiteral(
           "The chips under the search show how it was read; remove one to search without it")},
      {QStringLiteral("settings"),
       QStringLiteral(
           "Reading research papers? Pick Research articles in Settings to rank whole papers")},
      {QStringLiteral("none"),
       QStringLiteral(
           "Turn on Exact to search only the words as typed, with no meaning or close spellings")},
  };
}

}  // namespace marlpdf::ui
