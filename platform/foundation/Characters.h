#pragma once

#include <cstddef>
#include <string_view>

namespace platform::foundation {

// How many characters a person sees in a UTF-8 text: code points, less those drawn as part of the
// character before them (combining marks of every script, vowel signs among them; joiners and
// variation selectors) and less what draws nothing (spaces, controls). Its classes of characters
// are ICU's (loaded on first use); without ICU, only the combining diacritical marks
// (U+0300...U+036F) join the character before them.
std::size_t perceivedCharacters(std::string_view utf8);

} // namespace platform::foundation
