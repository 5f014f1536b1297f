#include "cards/captions.h"

#include <algorithm>

#include "text/page_text.h"
#include "text/unicode.h"

namespace marl_core::cards {

namespace {

bool is_digit_byte(char c) { return c >= '0' && c <= '9'; }

// Length in bytes of the label number at `pos`: the longest run of digits,
// '.' and '-' in which every '.' and '-' is followed by a digit ("A.2" reads
// as the letter and ".2"). Zero when there is none.
std::size_t label_number_length(std::string_view s, std::size_t pos) {
  std::size_t end = pos;
  while (end < s.size()) {
    if (is_digit_byte(s[end])) {
      ++end;
    } else if ((s[end] == '.' || s[end] == '-') && end + 1 < s.size() && is_digit_byte(s[end + 1])) {
      end += 2;
    } else {
      break;
    }
  }
  return end - pos;
}

std::size_t skip_white_space(std::string_view s, std::size_t pos) {
  while (pos < s.size()) {
    std::size_t len = 1;
    if (!text::is_white_space(text::decode_at(s, pos, len))) break;
    pos += len;
  }
  return pos;
}

// The byte length of a caption separator at `pos`, or 0.
std::size_t separator_length(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return 0;
  if (s[pos] == ':' || s[pos] == '.' || s[pos] == '-') return 1;
  const std::string_view rest = s.substr(pos);
  if (text::starts_with(rest, "\xE2\x80\x93") || text::starts_with(rest, "\xE2\x80\x94")) return 3;
  return 0;
}

// The caption line that starts at `start` of `line`, or empty.
std::string caption_at(std::string_view line, std::size_t start) {
  std::size_t pos = start;
  while (pos < line.size()) {
    std::size_t len = 1;
    const char32_t ch = text::decode_at(line, pos, len);
    if (!text::is_white_space(ch) && ch != U'*') break;
    pos += len;
  }
  const std::size_t label_start = pos;
  // Most lines start with no label word: "figure", "fig." and "table" start
  // with f or t.
  if (pos >= line.size()) return {};
  if (const char first = text::ascii_lower(line[pos]); first != 'f' && first != 't') return {};
  const std::string head = text::ascii_lower(line.substr(pos, 6));
  std::size_t word_len = 0;
  bool needs_space = true;
  if (text::starts_with(head, "figure")) {
    word_len = 6;
  } else if (text::starts_with(head, "fig.")) {
    word_len = 4;
    needs_space = false;
  } else if (text::starts_with(head, "table")) {
    word_len = 5;
  } else {
    return {};
  }
  pos += word_len;
  const std::size_t after_word = skip_white_space(line, pos);
  if (needs_space && after_word == pos) return {};
  pos = after_word;
  if (pos < line.size() && line[pos] >= 'A' && line[pos] <= 'Z') ++pos;
  const std::size_t number = label_number_length(line, pos);
  if (number == 0) return {};
  pos += number;
  const std::size_t label_end = pos;
  pos = skip_white_space(line, pos);
  const std::size_t sep_len = separator_length(line, pos);
  if (sep_len == 0) return {};
  const std::string_view separator = line.substr(pos, sep_len);
  pos = skip_white_space(line, pos + sep_len);
  std::string_view body = line.substr(pos);
  if (const std::size_t bold = body.find("**"); bold != std::string_view::npos)
    body = body.substr(0, bold);
  body = text::trim(body);
  if (body.empty() || text::contains(body, "....") || text::contains(body, "\xE2\x80\xA6") ||
      text::count_letters(body) < 3)
    return {};
  std::string out(line.substr(label_start, label_end - label_start));
  out.append(separator);
  out.push_back(' ');
  out.append(body);
  return text::truncate_chars_trimmed(out, 120);
}

}  // namespace

std::vector<std::string> find_caption_lines(std::string_view page) {
  std::vector<std::string> found;
  auto try_at = [&](std::string_view line, std::size_t start) {
    std::string caption = caption_at(line, start);
    if (caption.empty()) return;
    if (std::find(found.begin(), found.end(), caption) == found.end())
      found.push_back(std::move(caption));
  };
  for (std::string_view line : text::split_lines(page)) {
    // A caption starts at the line's first character that is neither white
    // space nor a digit, or right after any "**".
    std::size_t first = 0;
    while (first < line.size()) {
      std::size_t len = 1;
      const char32_t ch = text::decode_at(line, first, len);
      if (!text::is_white_space(ch) && !text::is_ascii_digit(ch)) break;
      first += len;
    }
    try_at(line, first);
    for (std::size_t at = line.find("**"); at != std::string_view::npos;
         at = line.find("**", at + 2))
      try_at(line, at + 2);
    if (found.size() >= 3) {
      found.resize(3);
      break;
    }
  }
  return found;
}

namespace {

// Splits a page into sentences. A full stop ends a sentence only when it does
// not sit inside a number ("3.2") and does not close the abbreviation "fig"
// or "figs": those are how documents cite figures, and cutting there would
// lose the very references being looked for.
std::vector<std::string_view> split_sentences(std::string_view page) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  auto ends_abbreviation = [&](std::size_t dot) {
    std::size_t b = dot;
    while (b > start && text::is_ascii_alpha(static_cast<unsigned char>(page[b - 1]))) --b;
    const std::string word = text::ascii_lower(page.substr(b, dot - b));
    return word == "fig" || word == "figs";
  };
  for (std::size_t i = 0; i < page.size(); ++i) {
    const char c = page[i];
    bool cut = c == '!' || c == '?' || c == '\n';
    if (c == '.') {
      const bool in_number = i > 0 && is_digit_byte(page[i - 1]) && i + 1 < page.size() &&
                             is_digit_byte(page[i + 1]);
      cut = !in_number && !ends_abbreviation(i);
    }
    if (cut) {
      out.push_back(page.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(page.substr(start));
  return out;
}

bool counts_at(std::string_view sentence, std::size_t at, std::size_t len) {
  if (at > 0) {
    // The character before the occurrence must not be a letter or digit.
    std::size_t b = at - 1;
    while (b > 0 && (static_cast<unsigned char>(sentence[b]) & 0xC0) == 0x80) --b;
    std::size_t clen = 1;
    const char32_t before = text::decode_at(sentence, b, clen);
    if (text::is_word_char(before)) return false;
  }
  const std::size_t end = at + len;
  return end >= sentence.size() || !is_digit_byte(sentence[end]);
}

}  // namespace

std::vector<std::string> find_figure_mentions(std::string_view caption,
                                              std::span<const std::string> pages) {
  const std::string lowered_caption = text::to_lower(text::trim(caption));
  std::string_view c = lowered_caption;
  bool is_table = false;
  if (text::starts_with(c, "figure")) {
    c.remove_prefix(6);
  } else if (text::starts_with(c, "fig.")) {
    c.remove_prefix(4);
  } else if (text::starts_with(c, "fig")) {
    c.remove_prefix(3);
  } else if (text::starts_with(c, "table")) {
    c.remove_prefix(5);
    is_table = true;
  } else {
    return {};
  }
  c = text::trim_start(c);
  const std::size_t n = label_number_length(c, 0);
  if (n == 0) return {};
  const std::string number(c.substr(0, n));
  std::vector<std::string> patterns;
  if (is_table) {
    patterns = {"table " + number};
  } else {
    patterns = {"figure " + number, "fig. " + number, "fig " + number};
  }

  std::vector<std::string> mentions;
  for (const std::string& page : pages) {
    for (std::string_view raw : split_sentences(page)) {
      const std::string_view sentence = text::trim(raw);
      if (sentence.empty()) continue;
      const std::string lowered = text::to_lower(sentence);
      if (text::contains(lowered, lowered_caption)) continue;
      bool cited = false;
      for (const std::string& pattern : patterns) {
        for (std::size_t at = lowered.find(pattern); at != std::string::npos && !cited;
             at = lowered.find(pattern, at + pattern.size()))
          cited = counts_at(lowered, at, pattern.size());
        if (cited) break;
      }
      if (!cited) continue;
      std::string mention = text::truncate_chars_trimmed(sentence, 240);
      if (std::find(mentions.begin(), mentions.end(), mention) == mentions.end()) {
        mentions.push_back(std::move(mention));
        if (mentions.size() == 2) return mentions;
      }
    }
  }
  return mentions;
}

}  // namespace marl_core::cards
