/*
 * Counts the visible characters of a UTF-8 text in one pass. A decoder yields one code point at a
 * time, and the loop counts it unless it draws nothing or belongs to the character before it.
 * Fixed ranges are tested first, so text below U+0300 never asks for ICU.
 */
#include "platform/foundation/Characters.h"

#include "platform/foundation/ICULibrary.h"

namespace platform::foundation {

namespace {

// The next code point of `text` from `at` (moved past it); U+FFFD for a broken sequence.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return 0xFFFD;
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        // Only the lead byte is skipped, so E2 41 gives U+FFFD and then a plain 'A' instead of
        // swallowing it.
        if ((next & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        code = (code << 6) | (next & 0x3F);
    }
    at += length;
    return code;
}

} // namespace

std::size_t perceivedCharacters(std::string_view utf8) {
    const icu::Library* library = nullptr;
    bool asked = false;
    std::size_t count = 0;
    bool joined = false;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t code = nextCodePoint(utf8, at);
        const bool joiner = code == 0x200D;
        // This also ends a join, so a letter after a joiner and a space is counted.
        if (code == ' ' || code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            joined = false;
            continue;
        }
        bool continues = joined || (code >= 0x0300 && code <= 0x036F) || (code >= 0xFE00 && code <= 0xFE0F) || joiner;
        if (!continues && code >= 0x0300) {
            // The library is asked for at most once per call, and a null answer is kept too.
            if (!asked) {
                library = icu::library();
                asked = true;
            }
            if (library != nullptr) {
                const auto type = library->charType(static_cast<UChar32>(code));
                continues = type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
                            type == U_COMBINING_SPACING_MARK || type == U_FORMAT_CHAR;
            }
        }
        if (!continues) ++count;
        // A joiner joins the next character to this one (an emoji sequence).
        joined = joiner;
    }
    return count;
}

} // namespace platform::foundation
