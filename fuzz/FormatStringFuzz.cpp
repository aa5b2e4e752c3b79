// The string formatter with hostile formats: it agrees with a second reading of its rules
// written here, and never reads past the arguments it is given.
//
// Input: a byte choosing how many arguments (0...4), each argument (a length byte and its bytes),
// then the format.

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/StringTables.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The rules as the formatter documents them: "%%"; "%" with an optional "N$" position
// (1...999), then "@", or "d", "i", "u" after up to two "l". Anything else, or an argument
// that is not there, fails the whole format.
std::optional<std::string> expected(std::string_view format, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t sequential = 0;
    while (!format.empty()) {
        const auto percent = format.find('%');
        out += format.substr(0, percent);
        if (percent == std::string_view::npos) break;
        format.remove_prefix(percent + 1);
        if (format.starts_with('%')) {
            out += '%';
            format.remove_prefix(1);
            continue;
        }
        std::size_t digits = 0;
        while (digits < format.size() && isDigit(format[digits])) ++digits;
        std::size_t index;
        if (digits > 0 && digits < format.size() && format[digits] == '$') {
            if (digits > 3) return std::nullopt;
            index = static_cast<std::size_t>(std::stoi(std::string(format.substr(0, digits))));
            if (index == 0) return std::nullopt;
            index -= 1;
            format.remove_prefix(digits + 1);
        } else {
            index = sequential++;
        }
        std::string_view spec = format.substr(0, format.find_first_not_of('l'));
        if (spec.size() > 2) spec = spec.substr(0, 2);
        format.remove_prefix(spec.size());
        if (format.empty()) return std::nullopt;
        const char conversion = format.front();
        format.remove_prefix(1);
        const bool integer = conversion == 'd' || conversion == 'i' || conversion == 'u';
        if (!(conversion == '@' && spec.empty()) && !integer) return std::nullopt;
        if (index >= arguments.size()) return std::nullopt;
        out += arguments[index];
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    std::vector<std::string> arguments(in.pick(5));
    for (auto& argument : arguments) argument = in.string(12);
    const std::string format = in.rest();

    const auto formatted = platform::foundation::formatString(format, arguments);
    FUZZ_CHECK(formatted == expected(format, arguments));
    // A format without placeholders is its own text.
    if (format.find('%') == std::string::npos) FUZZ_CHECK(formatted == format);
    return 0;
}
