/*
 * Cleans, counts and cuts page text, and finds and removes the header and footer lines that repeat
 * across a document's pages. detect_running_chrome reduces the edge lines of each page to keys,
 * counts the pages that hold each key and returns the frequent ones sorted. strip_running_chrome
 * then takes one page at a time and looks its edge lines up in that list. Both sides pick, trim,
 * filter and normalize lines in the same way, so a change to one of these steps must reach both or
 * keys stop matching.
 */
#include "text/page_text.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "text/unicode.h"

namespace marl_core::text {

std::string strip_markup(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kOpening = {"<b>", "<i>", "<u>", "<sup>",
                                                               "<sub>"};
  std::string kept;
  kept.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) {
      kept.append(text.substr(pos));
      break;
    }
    kept.append(text.substr(pos, lt - pos));
    const std::size_t gt = text.find('>', lt + 1);
    // With no '>' left, no later '<' can close either, so the whole rest is copied and the scan
    // ends.
    if (gt == std::string_view::npos) {
      kept.append(text.substr(lt));
      break;
    }
    const std::string_view span = text.substr(lt, gt - lt + 1);
    const bool closing = lt + 1 < text.size() && text[lt + 1] == '/';
    if (closing || std::find(kOpening.begin(), kOpening.end(), span) != kOpening.end()) {
      pos = gt + 1;
    } else {
      // Only the '<' is kept and the scan resumes right after it, not after the '>', because a
      // known tag may begin inside the rejected span: "<a <b>x" gives "<a x".
      kept.push_back('<');
      pos = lt + 1;
    }
  }
  std::erase(kept, '*');
  return kept;
}

namespace {

// count_word_chars, which stops once the count passes `stop_above`.
std::size_t count_word_chars_upto(std::string_view text, std::size_t stop_above) {
  // One pass: per word, its byte length, whether it is all ASCII digits and
  // its number of word characters.
  std::size_t total = 0;
  std::size_t word_bytes = 0;
  std::size_t word_chars = 0;
  bool all_digits = true;
  auto end_word = [&] {
    // For a word of ASCII digits, bytes equal characters, so the byte length serves as the digit
    // count. "12" adds nothing, "1234" adds 4, and "3.14" adds 3 because the dot clears
    // all_digits.
    if (word_bytes > 0 && !(word_bytes <= 3 && all_digits)) total += word_chars;
    word_bytes = 0;
    word_chars = 0;
    all_digits = true;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 1;
    const char32_t ch = decode_at(text, pos, len);
    pos += len;
    if (is_white_space(ch)) {
      end_word();
      // The total only grows, so the answer to "more than stop_above?" is already settled. The
      // value returned here may be short of the full count and is good only for that comparison.
      if (total > stop_above) return total;
      continue;
    }
    word_bytes += len;
    if (!is_ascii_digit(ch)) all_digits = false;
    if (is_word_char(ch)) ++word_chars;
  }
  // The last word has no white space after it to close it.
  end_word();
  return total;
}

}  // namespace

std::size_t count_word_chars(std::string_view text) {
  // No total can exceed the largest size_t, so the early stop never triggers and the count is
  // complete.
  return count_word_chars_upto(text, static_cast<std::size_t>(-1));
}

bool word_chars_at_most(std::string_view text, std::size_t limit) {
  return count_word_chars_upto(text, limit) <= limit;
}

std::size_t count_letters(std::string_view text) {
  std::size_t n = 0;
  // decode_at sets len to the bytes it read, and the loop step uses it afterwards to move to the
  // next character.
  for (std::size_t pos = 0, len = 1; pos < text.size(); pos += len)
    if (is_letter(decode_at(text, pos, len))) ++n;
  return n;
}

std::string join_lines(std::string_view first, std::span<const std::string> rest) {
  std::string out(first);
  for (const std::string& line : rest) {
    out.push_back('\n');
    out.append(line);
  }
  return out;
}

std::string_view first_chars_at_word(std::string_view text, std::size_t n) {
  const auto chars = decode_chars(text);
  // Past this return there are more than n characters, so chars[keep] below is a valid index.
  if (chars.size() <= n) return text;
  std::size_t keep = n;
  // A cut inside a word leaves another word (the "a" of "alpha"): the word
  // goes whole, unless it is the only one.
  if (keep > 0 && !is_white_space(chars[keep].ch) && !is_white_space(chars[keep - 1].ch)) {
    // i moves back to the start of the cut word, then before moves back over the gap in front of
    // it. For "the regulator" and n = 9, i is 4 and before is 3, leaving "the". If before reaches
    // 0 there is no earlier word, and keep stays at n.
    std::size_t i = keep;
    while (i > 0 && !is_white_space(chars[i - 1].ch)) --i;
    std::size_t before = i;
    while (before > 0 && is_white_space(chars[before - 1].ch)) --before;
    if (before > 0) keep = before;
  }
  while (keep > 0 && is_white_space(chars[keep - 1].ch)) --keep;
  // keep counts characters while substr takes bytes, so it is converted first. The result is a
  // view into text and lives no longer than the text's buffer.
  return text.substr(0, char_offset(chars, keep, text.size()));
}

std::string truncate_chars_trimmed(std::string_view text, std::size_t n) {
  return std::string(trim(first_chars_at_word(text, n)));
}

std::vector<std::size_t> edge_line_indices(std::span<const std::string_view> lines) {
  // The first two non-blank lines from the top, the last two from the
  // bottom: only the lines up to those are read.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t first[2] = {kNone, kNone};
  for (std::size_t i = 0, found = 0; i < lines.size() && found < 2; ++i)
    if (!is_blank(lines[i])) first[found++] = i;
  std::size_t last[2] = {kNone, kNone};
  // i stays one above the index it tests, because an unsigned index could not go below 0 to end
  // the loop.
  for (std::size_t i = lines.size(), found = 0; i > 0 && found < 2; --i)
    if (!is_blank(lines[i - 1])) last[found++] = i - 1;
  std::vector<std::size_t> out;
  auto add = [&](std::size_t i) {
    // On short pages the two scans meet the same lines. For "a", "", "b" they find 0, 2 and 2, 0,
    // and the result is 0, 2.
    if (i != kNone && std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
  };
  add(first[0]);
  add(first[1]);
  add(last[0]);
  add(last[1]);
  return out;
}

std::string normalize_chrome_line(std::string_view line) {
  std::string key;
  key.reserve(line.size());
  for (std::size_t pos = 0, len = 1; pos < line.size(); pos += len) {
    const char32_t ch = decode_at(line, pos, len);
    if (is_white_space(ch)) continue;
    if (ch == U'#' || ch == U'*' || ch == U'>' || ch == U'_' || ch == U'|') continue;
    if (is_ascii_digit(ch)) {
      // A '#' in the text is dropped above, so one at the end of the key always comes from digits.
      // Dropped characters do not end a run: "12 34" becomes "#", while "2.1" becomes "#.#".
      if (key.empty() || key.back() != '#') key.push_back('#');
      continue;
    }
    if (ch < 0x80) {
      key.push_back(ascii_lower(static_cast<char>(ch)));
    } else if (ch > 0xBF) {
      append_lower(key, ch);
    } else {
      append_utf8(key, ch);
    }
  }
  return key;
}

namespace {

// The keys of a page's edge lines with enough letters to be a running line,
// each once.
std::vector<std::string> edge_keys(std::string_view page) {
  const std::vector<std::string_view> lines = split_lines(page);
  std::vector<std::string> keys;
  for (std::size_t i : edge_line_indices(lines)) {
    const std::string_view line = trim(lines[i]);
    // Letters are counted in the line, not in its key. "Page 3" has four and passes; "Rev 2" has
    // three and is skipped.
    if (count_letters(line) < 4) continue;
    std::string key = normalize_chrome_line(line);
    // A key repeated within one page is kept once, so the caller's counts are numbers of pages,
    // not of lines.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace

std::vector<std::string> detect_running_chrome(std::span<const std::string_view> pages) {
  if (pages.size() <= 3) return {};
  std::unordered_map<std::string, std::size_t> counts;
  for (std::string_view page : pages)
    for (std::string& key : edge_keys(page)) ++counts[std::move(key)];
  // Adding 9 before dividing by 10 rounds up in integers: 10 pages give 39 / 10 = 3, 11 pages give
  // 42 / 10 = 4.
  const std::size_t threshold = std::max<std::size_t>(3, (3 * pages.size() + 9) / 10);
  std::vector<std::string> out;
  for (auto& [key, count] : counts)
    if (count >= threshold) out.push_back(key);
  // The map yields keys in no fixed order; sorting makes the result repeatable and allows the
  // binary search in strip_running_chrome.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> detect_running_chrome(std::span<const std::string> pages) {
  std::vector<std::string_view> views(pages.begin(), pages.end());
  return detect_running_chrome(std::span<const std::string_view>(views));
}

BodyAndChrome strip_running_chrome(std::string_view text, std::span<const std::string> keys) {
  if (keys.empty()) return {std::string(text), {}};
  const std::vector<std::string_view> lines = split_lines(text);
  // Edges are fixed before anything is removed, so taking out a header does not turn the line
  // below it into a new edge line.
  const std::vector<std::size_t> edges = edge_line_indices(lines);
  std::string body;
  std::string chrome;
  bool first_body = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool is_chrome = false;
    if (std::find(edges.begin(), edges.end(), i) != edges.end()) {
      const std::string_view line = trim(lines[i]);
      if (count_letters(line) >= 4 &&
          std::binary_search(keys.begin(), keys.end(), normalize_chrome_line(line))) {
        // A chrome line has at least four letters and is never empty, so a non-empty chrome means
        // an earlier line needs a separator.
        if (!chrome.empty()) chrome.push_back('\n');
        chrome.append(line);
        is_chrome = true;
      }
    }
    if (!is_chrome) {
      if (!first_body) body.push_back('\n');
      body.append(lines[i]);
      first_body = false;
    }
  }
  return {std::string(trim(body)), std::move(chrome)};
}

}  // namespace marl_core::text
