#pragma once

// Small PDFs written by the tests themselves, with known words at known
// places: text pages, picture pages, invisible text layers, garbled text,
// outlines, document facts, and broken or password-protected variants.
//
// Coordinates are PDF points with the origin at the bottom-left of the page
// and y upward; a text run's y is its baseline. Text uses the standard
// Helvetica fonts (no embedding needed) in the WinAnsi encoding, so runs may
// hold ASCII and Latin-1 letters given as UTF-8.
//
//   marl_testing::DocSpec doc;
//   doc.pages.push_back(marl_testing::text_page({"Hello world", "Second line"}));
//   doc.info["Title"] = "A title";
//   auto path = marl_testing::write_pdf(dir / "a.pdf", doc);

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marl_testing {

struct TextRun {
  double x = 72;
  double y = 720;
  double size = 12;
  std::string text{};  // UTF-8, WinAnsi letters and quotes at most (but see `japanese`)
  bool bold = false;
  int render_mode = 0;  // 3 draws nothing: an invisible text layer
  bool garbled = false; // drawn with a font whose Unicode mapping is junk
  // Drawn with a font whose Unicode mapping turns the small vowels into
  // control characters and keeps every other character: the text extracts
  // as the consonants alone, letters that are sound but wrong.
  bool vowels_garbled = false;
  bool mono = false;    // Courier: every glyph as wide as the next
  // When not empty, the run is these glyphs instead of `text`, drawn with a
  // font whose Unicode mapping reads each glyph as the UTF-8 text given for
  // it: one character of any plane (a CJK ideograph, a mathematical letter,
  // a control character), or several for a ligature such as "fi". Up to 126
  // different glyphs per document; each is drawn as one Latin letter's shape.
  std::vector<std::string> glyphs{};
  // A Japanese font the PDF names without embedding it (Ryumin-Light, as
  // pLaTeX documents name it), through the UniJIS-UCS2-H encoding: `text`
  // may hold any character of the first plane. Without a Japanese font on
  // the system PDFium has no outlines for its glyphs.
  bool japanese = false;
  // When not empty, the run is drawn by one TJ operator instead of `text`:
  // each piece's text (as `text`), then its adjustment in thousandths of the
  // font size (TJ's sign: a positive one moves the next glyph left). TeX
  // draws an accented letter so: the accent, a kern back, the letter.
  std::vector<std::pair<std::string, double>> pieces{};
  // Helvetica through an encoding that holds TeX's accents drawn apart:
  // "\u02D9" (dot accent), "\u02DB" (ogonek) and "\u0142" are glyphs of the
  // font, as dvips writes them for Polish text.
  bool tex_encoding = false;
  // The font set at size 1 and the size given by the text matrix, as
  // Acrobat Distiller and Ghostscript write every run.
  bool size_in_matrix = false;
};

struct ImageBox {
  double x = 0;
  double y = 0;
  double width = 100;   // points on the page
  double height = 100;
  int pixel_width = 64;  // stored image size
  int pixel_height = 64;
  std::uint8_t shade = 96;  // grey level of the picture's stripes
};

struct PageSpec {
  double width = 612;
  double height = 792;
  int rotate = 0;  // 0, 90, 180, 270
  std::vector<TextRun> texts;
  std::vector<ImageBox> images;
  int vector_paths = 0;  // that many short stroked lines, drawn as vector art
};

struct OutlineItem {
  std::string title;
  int page = 1;              // 1-based; outside the document gives a dangling target
  bool as_goto_action = false;  // target through a GoTo action instead of /Dest
  std::vector<OutlineItem> children;
};

struct DocSpec {
  std::vector<PageSpec> pages;
  std::vector<OutlineItem> outline;
  // Document information entries ("Title", "Author", "CreationDate", ...),
  // written as given.
  std::map<std::string, std::string> info;
  // Makes the first top-level bookmark's first child lead back to that
  // bookmark as its own child: a cycle in the bookmark tree.
  bool outline_cycle = false;
};

// The bytes of a PDF built from `desc`.
std::string make_pdf(const DocSpec& desc);

// The bytes of a PDF of one page object per text (a line of Helvetica, or
// nothing for an empty text) whose page tree lists those objects, in order,
// `repeats` times over: a small file of very many pages, as a hostile one.
std::string make_repeated_pages_pdf(const std::vector<std::string>& texts, std::size_t repeats);
// The same with the page tree listing the objects in `order` (indices into
// `texts`, any of them any number of times).
std::string make_listed_pages_pdf(const std::vector<std::string>& texts,
                                  const std::vector<std::size_t>& order);

// Writes make_pdf(desc) to `path` and returns it.
std::filesystem::path write_pdf(const std::filesystem::path& path, const DocSpec& desc);
std::filesystem::path write_bytes(const std::filesystem::path& path, const std::string& bytes);

// --- Ready-made pages ------------------------------------------------------

// Lines of 12-point text from the top of a Letter page, 16 points apart,
// starting at (72, 720).
PageSpec text_page(const std::vector<std::string>& lines, double size = 12);

// A page that is one picture covering it (a scan without text).
PageSpec image_page(int pixel_width = 300, int pixel_height = 400);

// A scan with an invisible text layer over it (render mode 3).
PageSpec invisible_text_page(const std::vector<std::string>& lines);

// A page whose text is drawn with a font that maps every character into the
// private-use area: it extracts as junk.
PageSpec garbled_text_page(const std::vector<std::string>& lines);

// A page whose text is drawn with the font of TextRun::vowels_garbled.
PageSpec vowels_garbled_text_page(const std::vector<std::string>& lines);
// The characters of a UTF-8 text, one glyph each, for TextRun::glyphs.
std::vector<std::string> glyphs_of(const std::string& utf8);

// Letters drawn as TeX draws them with its old font encodings, a bare
// letter and a separate accent glyph over or under it, and accents that
// stand alone. 12-point lines from (72, 720), 14 points apart, that read:
//   "Rainer Schöpf"        the dieresis first, kerned over the "o" (one TJ)
//   "garçon"               the cedilla after the "c", kerned back under it
//   "jeśli"                the acute first, kerned over the "s"
//   "café"                 a combining acute, a run of its own after the
//                          word's, over its "e"
//   "alone ¨ and o¨ beside" accents over no letter
//   "prośba"               the acute a run of its own, drawn between the
//                          runs "pro" and "sba", over the "s"
//   "Für ausländische"     the line's text a run, then its two accents, a
//                          run each, a little lower
//   "überprüfen"           the word in two runs, each followed by the
//                          accent of its "u"
PageSpec accents_apart_page();

// Polish as LaTeX with dvips sets it in Helvetica (the page's lines drawn as
// the CV template of the TeX documentation draws them): "ą" is an "a" with
// an ogonek glyph drawn before it and placed over its right half, "ć" and
// "ś" take an acute drawn as a run of its own, and the dot of "ż" is drawn
// as a run of its own before the rest of a long line. Lines: "(Usunąć
// nagłówek, jeśli nie dotyczy", "Załączniki", "Wyrażam zgodę na
// przetwarzanie …".
PageSpec polish_tex_page();

// The letters of `accents_apart_page` above `count` (at most 23,000) accent
// glyphs that sit over no letter: "´" and "¨" in lines of 100, small, down
// the rest of the page.
PageSpec lone_accents_page(int count);

// Prose as Acrobat Distiller writes it: every run set at font size 1 and
// scaled by its text matrix, letters spaced by TJ adjustments. Five lines
// of `prose_lines`.
PageSpec distilled_prose_page();
extern const std::vector<std::string> kDistilledProse;

// `n` words "word1 word2 ..." spread over lines of 10 words.
std::vector<std::string> numbered_words(int n, int per_line = 10);

// --- Files that are not sound PDFs ------------------------------------------

// `qpdf --encrypt user owner 256` of `source`: needs the user password to open.
std::filesystem::path write_encrypted_pdf(const std::filesystem::path& source,
                                          const std::filesystem::path& target,
                                          const std::string& user_password = "user",
                                          const std::string& owner_password = "owner");

// The first `keep` bytes of `source`.
std::filesystem::path write_truncated_pdf(const std::filesystem::path& source,
                                          const std::filesystem::path& target, std::size_t keep);

// A file with a .pdf name that holds plain text.
std::filesystem::path write_not_a_pdf(const std::filesystem::path& target);

// A one-page PDF whose content stream inflates to `expanded_mib` MiB of
// spaces and then one line of text ("after the spaces"): a decompression
// bomb of about a thousandth of that size on disk. Written without ever
// holding the expanded bytes.
std::filesystem::path write_inflation_bomb_pdf(const std::filesystem::path& target,
                                               std::uint64_t expanded_mib);

}  // namespace marl_testing
