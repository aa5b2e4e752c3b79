/*
 * Converts 16-byte identifiers to text and back, makes random ones and hashes them. Parsing runs
 * on two constant tables, one giving a character's digit value, the other where each byte's digit
 * pair starts, so its loop steps over the hyphens. Writing places hyphens by byte index, which
 * must agree with those positions.
 */
#include "platform/foundation/UUID.h"

#include <random>

namespace platform::foundation {
namespace {

// Each byte's value as a hexadecimal digit; 0xFF for a byte that is none.
constexpr std::array<std::uint8_t, 256> hexValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (unsigned c = 0; c < 256; ++c) {
        values[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                    : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                    : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                           : std::uint8_t{0xFF};
    }
    return values;
}();

// Where each byte's two digits begin in the text.
constexpr std::array<std::uint8_t, 16> digitPairs = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

} // namespace

std::optional<UUID> UUID::parse(std::string_view text) {
    // The length is tested first, so the four fixed positions are in range; a hyphen anywhere else
    // counts as a non-digit below.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return std::nullopt;
    }
    // By table, without a branch a digit: every stored preset's id is read here.
    Bytes bytes{};
    // Valid digits OR to at most 0x0F, while a single 0xFF leaves 0xFF, so one test after the loop
    // covers all 32 digits.
    unsigned invalid = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Without the cast, a byte from 0x80 up would be a negative index where char is signed.
        const unsigned high = hexValues[static_cast<unsigned char>(text[digitPairs[i]])];
        const unsigned low = hexValues[static_cast<unsigned char>(text[digitPairs[i] + 1])];
        invalid |= high | low;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (invalid > 0x0F) return std::nullopt;
    return UUID(bytes);
}

UUID UUID::random() {
    static thread_local std::random_device device;
    Bytes bytes;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = device();
        for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40); // version 4
    // The low six bits stay random: 0xFF becomes 0xBF, so the digit after the third hyphen is 8,
    // 9, A or B.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0x0F]);
    }
    return text;
}

} // namespace platform::foundation

std::size_t std::hash<platform::foundation::UUID>::operator()(const platform::foundation::UUID& uuid) const noexcept {
    // FNV-1a over the 16 bytes.
    std::uint64_t h = 1469598103934665603ULL;
    for (const auto byte : uuid.bytes()) {
        h ^= byte;
        h *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(h);
}
