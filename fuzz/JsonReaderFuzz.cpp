// The platform's JSON reader against nlohmann's parser: both accept or both refuse a text, and an
// accepted text reads as the same value. Where the reader's rules differ on purpose, nlohmann is
// made to follow them here:
// - a repeated member keeps its first value (nlohmann keeps the last): its parse callback drops
//   a name its object already has;
// - nesting deeper than 512 levels is refused (nlohmann has no limit): the callback records the
//   deepest container, and such a text must fail;
// - a NUL byte is never valid JSON (raw, it is a control character, or no token at all), but
//   nlohmann takes it for the end of the input: a text holding one must fail;
// - an integer literal below -2^63 whose double rounds to -2^63 reads one step further out, so
//   that it still fails as an integer.
// What the reader accepts is then decoded and written again, which must read back the same.

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Json.h"

namespace {

using platform::json::Json;

constexpr int maxDepth = 512;
const double minInt64 = -9223372036854775808.0;

bool isInteger(const Json& v) {
    return v.is_number_integer(); // signed or unsigned
}

bool isNegative(const Json& v) {
    return !v.is_number_unsigned() && v.get<std::int64_t>() < 0;
}

// Two integers, each signed or unsigned, are the same number.
bool sameInteger(const Json& a, const Json& b) {
    if (isNegative(a) != isNegative(b)) return false;
    if (isNegative(a)) return a.get<std::int64_t>() == b.get<std::int64_t>();
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
}

bool sameDouble(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// `read` (the reader's) is `expected` (nlohmann's, first members kept).
bool same(const Json& read, const Json& expected) {
    if (expected.is_number_float()) {
        if (!read.is_number_float()) return false;
        const double r = read.get<double>(), e = expected.get<double>();
        if (sameDouble(r, e)) return true;
        // The one integer literal kept out of the 64-bit range by a step.
        return e == minInt64 && r == std::nextafter(minInt64, -INFINITY);
    }
    if (isInteger(expected)) return isInteger(read) && sameInteger(read, expected);
    if (expected.type() != read.type()) return false;
    if (expected.is_object()) {
        if (expected.size() != read.size()) return false;
        auto r = read.items().begin();
        for (const auto& [key, value] : expected.items()) {
            if (r.key() != key || !same(r.value(), value)) return false;
            ++r;
        }
        return true;
    }
    if (expected.is_array()) {
        if (expected.size() != read.size()) return false;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (!same(read[i], expected[i])) return false;
        }
        return true;
    }
    return expected == read; // strings, booleans, null
}

// Every scalar decoded as each type the decoder knows, and the coding path of each value: a
// decode may fail, never misbehave.
void decodeAll(const platform::json::Decoder& decoder, int budget, int& used) {
    if (++used > budget) return;
    const Json v = decoder.toJson();
    try {
        const auto i = decoder.int64();
        FUZZ_CHECK(v.is_number());
        if (v.is_number_float()) FUZZ_CHECK(static_cast<double>(i) == v.get<double>());
    } catch (const platform::json::DecodingError& e) {
        FUZZ_CHECK(std::strlen(e.what()) > 0);
    }
    try {
        const double d = decoder.number();
        FUZZ_CHECK(std::isfinite(d));
    } catch (const platform::json::DecodingError&) {
        FUZZ_CHECK(!v.is_number());
    }
    try {
        decoder.uuid();
        decoder.date();
    } catch (const platform::json::DecodingError&) {
    }
    (void)platform::json::describe(v);
    if (v.is_object()) {
        for (const auto& [key, member] : decoder.members()) {
            if (!member.toJson().is_null()) FUZZ_CHECK(decoder.member(key).toJson() == member.toJson());
            decodeAll(member, budget, used);
        }
    } else if (v.is_array()) {
        for (const auto& element : decoder.elements()) decodeAll(element, budget, used);
    } else if (used < 8) {
        (void)decoder.codingPath();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text(data, size);
    if (text.find('\0') != std::string_view::npos) {
        try {
            platform::json::parse(text);
            FUZZ_CHECK(false);
        } catch (const platform::json::DecodingError&) {
        }
        return 0;
    }

    std::vector<std::unordered_set<std::string>> names;
    int deepest = 0;
    const Json::parser_callback_t firstMemberWins = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            // `depth` containers enclose this one.
            deepest = std::max(deepest, depth + 1);
            if (event == Json::parse_event_t::object_start) {
                names.resize(static_cast<std::size_t>(depth) + 1);
                names[static_cast<std::size_t>(depth)].clear();
            }
            return true;
        case Json::parse_event_t::key:
            // A member name comes one level below its object.
            return names[static_cast<std::size_t>(depth) - 1].insert(parsed.get<std::string>()).second;
        default: return true;
        }
    };
    const Json expected = Json::parse(text.begin(), text.end(), firstMemberWins, /*allow_exceptions=*/false);
    const bool valid = !expected.is_discarded();

    std::optional<Json> read;
    try {
        read = platform::json::parse(text);
    } catch (const platform::json::DecodingError& e) {
        FUZZ_CHECK(std::strlen(e.what()) > 0);
    }

    if (!valid || deepest > maxDepth) {
        FUZZ_CHECK(!read);
        return 0;
    }
    FUZZ_CHECK(read);
    FUZZ_CHECK(same(*read, expected));

    // The bytes overload reads the same.
    FUZZ_CHECK(platform::json::parse(std::span<const std::uint8_t>(data, size)) == *read);

    // Written and read again, the value is unchanged.
    const std::string written = platform::json::serialize(*read);
    FUZZ_CHECK(same(platform::json::parse(written), *read));

    int used = 0;
    decodeAll(platform::json::Decoder(*read), 256, used);
    return 0;
}
