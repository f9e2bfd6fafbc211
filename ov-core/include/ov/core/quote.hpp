#pragma once
// The quoted form in which every message shows a text that came from the user or a file.

#include <string>
#include <string_view>

namespace ov {

// The text between double quotes: '"' and '\' escaped with a backslash; tab, carriage return,
// line feed and NUL as \t, \r, \n, \0; other control characters, unprintable characters
// (categories Cc, Cf, Cs, Co, Cn, Zl, Zp, and Zs other than U+0020) and combining marks
// (Grapheme_Extend) as \u{hex}; everything else unchanged. Invalid UTF-8 shows as U+FFFD.
std::string quoted(std::string_view text);
// Exact overloads for std::string, so that an unqualified call with a std::string argument
// never picks std::quoted of <iomanip> through argument-dependent lookup.
inline std::string quoted(const std::string& text) { return quoted(std::string_view(text)); }
inline std::string quoted(std::string& text) { return quoted(std::string_view(text)); }

// Appends the quoted form of the text to `out`.
void append_quoted(std::string& out, std::string_view text);

// One character between single quotes, escaped as in the quoted form except that the single
// quote takes a backslash and the double quote does not: 'a', '\'', '"', '\t', '\u{301}'.
std::string quoted_char(char32_t code_point);

// The text as one word of a POSIX shell, for a command a message tells the user to run: as it is
// when no shell gives any of its characters a meaning, else between single quotes (a single
// quote inside as '\'').
std::string shell_word(std::string_view text);

// Whether a line feed in a text written to a terminal stays a line break or is escaped.
enum class LineFeeds { keep, escape };

// A text from a server or a file as it may be shown on a terminal: control characters (C0 but
// tab, DEL, C1) and the bidirectional embeddings, overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069) in the quoted form's escapes (\r, \0, \u{1b}), line feeds as asked,
// invalid UTF-8 as U+FFFD; no quotes, everything else unchanged. Applying it twice changes
// nothing more.
std::string terminal_text(std::string_view text, LineFeeds line_feeds);

}  // namespace ov
