#pragma once
// The texts of YAML scalars as the input writes them, where yaml-cpp 0.7 reads them otherwise.

#include <cstddef>
#include <string>
#include <string_view>

namespace ov::yaml {

// yaml-cpp gives the double-quoted escapes \N and \_ as the single bytes 0x85 and 0xA0 instead of
// the UTF-8 of U+0085 and U+00A0. Writes each such byte that stands outside a UTF-8 sequence as
// that character: in a scalar read from valid UTF-8 no other byte can.
void mend_escapes(std::string& text);

// yaml-cpp loses line breaks at the end of a folded block scalar (">"): with keep chomping one
// when empty lines follow its last line, and every chomping turns a last line of spaces at the end
// of the input into a space. Gives `value`, yaml-cpp's text of the scalar whose node starts at
// byte `at` of `source` (at its tag or anchor when it has one), the end the scalar's lines and
// chomping give. Other scalars, and a value whose start or end does not match its lines, are left
// as they are.
void mend_folded_tail(std::string& value, std::string_view source, std::size_t at);

}  // namespace ov::yaml
