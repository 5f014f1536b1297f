/*
 * Pins down how caption lines are recognised and rewritten, and which sentences count as citing a
 * caption. Both tests run a table through one function and compare the complete result, so order,
 * limits and the rewritten spacing are all checked. A row with an empty list marks text that must
 * be passed over.
 */
#include "cards/captions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marl_core::cards {
namespace {

TEST(FindCaptionLines, ReadsLabelSeparatorAndBody) {
  struct Case {
    std::string page;
    std::vector<std::string> captions;
  };
  // The output is rebuilt rather than copied: "Figure 12 - Timing" loses the space before its
  // dash, and in "Figure 3.: Dot" the dot is taken as separator, which leaves the colon to open
  // the body. In the last row 20 + 98 characters make 118, so the cut at 120 lands inside "phase"
  // and drops that word whole.
  const std::vector<Case> cases = {
      {"Figure 3: Block diagram ..................... 12", {}},
      {"Figure 3: Block diagram \xE2\x80\xA6 12", {}},
      {"Figure 12 - Timing", {"Figure 12- Timing"}},
      {"Fig.7: Output stage", {"Fig.7: Output stage"}},
      {"Figure7: Output stage", {}},
      {"Table3: Limits", {}},
      {"Fig 7: Output stage", {}},
      {"FIGURE A.2 \xE2\x80\x94 Pin map", {"FIGURE A.2\xE2\x80\x94 Pin map"}},
      {"Figure a2: Pin map", {}},
      {"Table 4", {}},
      {"Table 4:", {}},
      {"Table 4: ab", {}},
      {"Table 4 x: body text", {}},
      {"12 Figure 3: Results", {"Figure 3: Results"}},
      {"\xE3\x80\x80 7\xC2\xA0" "Figure 3: Results", {"Figure 3: Results"}},
      {"12 34", {}},
      {"\xFF" " Figure 3: Results", {}},
      {"**Figure 5. Gain versus load**", {"Figure 5. Gain versus load"}},
      {"Intro **Table 2 \xE2\x80\x93 Pin list** more **Fig. 9. Timing data** end",
       {"Table 2\xE2\x80\x93 Pin list", "Fig. 9. Timing data"}},
      {"Table 2-1. Absolute limits\r\nTable 2-1. Absolute limits", {"Table 2-1. Absolute limits"}},
      {"Figure 3.: Dot then colon", {"Figure 3. : Dot then colon"}},
      {"Figure 10.4.1: Nested number", {"Figure 10.4.1: Nested number"}},
      {"table 1: lower-case label", {"table 1: lower-case label"}},
      {"Figure 1: One\nFigure 2: Two\nFigure 3: Three\nFigure 4: Four\nFigure 5: Five",
       {"Figure 1: One", "Figure 2: Two", "Figure 3: Three"}},
      // Cut at 120 characters before the word the cut falls in.
      {"Figure 1: " + std::string(200, 'w'), {"Figure 1:"}},
      {"Figure 1: loop gain " + std::string(98, 'w') + " phase",
       {"Figure 1: loop gain " + std::string(98, 'w')}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_caption_lines(c.page), c.captions) << c.page;
}

TEST(FindFigureMentions, FindsCitingSentences) {
  struct Case {
    const char* name;
    std::string caption;
    std::vector<std::string> pages;
    std::vector<std::string> mentions;
  };
  // A label counts only with no letter or digit before it and no digit after it, so "Subfigure 3"
  // and "Figure 31" do not cite figure 3, but "figure 3a" does. In the duplicates row the repeated
  // sentence takes one place, "Use table 2 here" takes the second, and the search ends before
  // "Table 2 again".
  const std::vector<Case> cases = {
      {"no label", "Results of the survey", {"See figure 1 here."}, {}},
      {"plain references",
       "Figure 3: Gain",
       {"As shown in figure 3 the gain rises. Figure 31 shows more. Subfigure 3 is different.",
        "See Figure 3!"},
       {"As shown in figure 3 the gain rises", "See Figure 3"}},
      {"own caption sentence skipped", "Figure 3: Gain", {"Figure 3: Gain\nLater figure 3a helps"},
       {"Later figure 3a helps"}},
      {"only two, duplicates once",
       "Table 2: Limits",
       {"Table 2 lists them. Table 2 lists them. Use table 2 here. Table 2 again."},
       {"Table 2 lists them", "Use table 2 here"}},
      {"table patterns do not match figures", "Table 2: Limits", {"See figure 2 now."}, {}},
      {"abbreviated and dotted references are whole sentences",
       "Fig. 3.2: Noise",
       {"Noise is shown in Fig. 3.2 below. Also fig 3.2 here."},
       {"Noise is shown in Fig. 3.2 below", "Also fig 3.2 here"}},
      {"long sentence cut before the word the cut falls in", "Figure 1: X",
       {"figure 1 shows " + std::string(300, 'z')}, {"figure 1 shows"}},
      {"no number", "Figure: something", {"figure 1 is here"}, {}},
  };
  // Mentions keep the case of the page although matching is done on lower-cased text, and they
  // come without the closing full stop or exclamation mark.
  for (const auto& c : cases) EXPECT_EQ(find_figure_mentions(c.caption, c.pages), c.mentions) << c.name;
}

}  // namespace
}  // namespace marl_core::cards
