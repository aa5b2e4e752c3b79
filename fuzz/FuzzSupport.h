#pragma once

// What every fuzz target shares: a failed check, and reading values off the input.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A broken promise: say which, and stop so that the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace fuzz {

// The bytes of the input as text.
inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Takes values off the front of the input; zeros once it is used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

    std::uint8_t byte() { return p_ == end_ ? 0 : *p_++; }
    bool boolean() { return (byte() & 1) != 0; }
    std::uint16_t u16() {
        const std::uint8_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }
    // One of `count` choices.
    std::size_t pick(std::size_t count) { return count == 0 ? 0 : byte() % count; }
    bool empty() const { return p_ == end_; }
    // Up to `limit` bytes of what is left, as text.
    std::string string(std::size_t limit) {
        // The length's byte is taken first: what is left is counted after it.
        const std::size_t wanted = byte() % (limit + 1);
        const std::size_t length = std::min<std::size_t>(wanted, static_cast<std::size_t>(end_ - p_));
        std::string out(reinterpret_cast<const char*>(p_), length);
        p_ += length;
        return out;
    }
    // Exactly `count` bytes, zeros past the end.
    std::string take(std::size_t count) {
        std::string out(count, '\0');
        for (auto& c : out) c = static_cast<char>(byte());
        return out;
    }
    std::string rest() {
        std::string out(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(end_ - p_));
        p_ = end_;
        return out;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

} // namespace fuzz
