#pragma once

// The search a desktop start was asked to run: "-q TEXT", "--query TEXT",
// "--query=TEXT" or "--query-clipboard", the last one given winning.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marlpdf::controller {

// Reads the clipboard's text for "--query-clipboard"; none when that fails.
using ClipboardTextSource = std::function<std::optional<std::string>()>;

// Walks `args` after the program path: "-q" or "--query" takes the next
// argument unexamined (none when it is the last); "--query=" takes the rest
// of its argument; "--query-clipboard" takes the clipboard's text (the
// source is called only then). Every other argument is ignored. The query is
// then normalised; an empty result is none. Arguments are bytes: one that is
// not valid UTF-8 reads with U+FFFD in place of each bad byte, so the text
// handed to a running instance is always valid.
std::optional<std::string> parse_query_options(std::span<const std::string> args,
                                               const ClipboardTextSource& clipboard_text);

// White-space runs (Unicode White_Space) become one space, the ends lose
// theirs, and the text is cut to 200 characters by `cut_query`.
std::string normalise_query(std::string_view text);
inline constexpr std::size_t kMaxQueryChars = 200;

// `text` when it has at most `max_chars` characters (scalar values); else its
// first `max_chars` characters, less the word the cut falls inside (a query
// of one word longer than that keeps its first `max_chars` characters), and
// less the white space at the cut: marl_core::text::first_chars_at_word, the
// one cut of a text to a length, which the search field and the selection's
// search call as well, so a search never looks for the piece of a word.
std::string cut_query(std::string_view text, std::size_t max_chars);

}  // namespace marlpdf::controller
