// The strict JSON reader behind platform::json::parse.
//
// Why our own: the widget timelines decode the app's snapshot on every request, and nlohmann's
// lexer (a byte at a time through a growing token buffer) was most of that time. This reader
// builds the same nlohmann DOM several times faster, and gives the platform decoder's rules
// directly: a repeated member keeps its first value; nesting is limited to 512 levels; strings
// must be well-formed UTF-8 with paired surrogate escapes.
//
// The elements of a long array handed out by parseHandingOut are read by simdjson where the text
// is large (JsonArrayReader.h): as far as it vouches for them, and by this reader from there on.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include "platform/foundation/InstalledFiles.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/JsonArrayReader.h"
#include "platform/foundation/Trace.h"

namespace platform::json {
namespace {

constexpr std::size_t maxDepth = 512;
// Objects up to this size are searched directly for a repeated name; larger ones get a set.
constexpr std::size_t directSearchLimit = 16;

using CreateArrayReader = JsonArrayReader* (*)();

struct ArrayReaderModule {
    CreateArrayReader create = nullptr;
    std::string error;
};

// The fast reader's module, loaded once: without it, the reader of this file reads everything
// (as fast as it ever did).
const ArrayReaderModule& arrayReaderModule() {
    static const ArrayReaderModule module = [] {
        ArrayReaderModule loaded;
        const auto entry = foundation::installedModuleEntry("WIDGET_JSON_MODULE", PLATFORM_JSON_MODULE,
                                                            "platformCreateJsonArrayReader", "the JSON reader");
        if (entry) {
            loaded.create = reinterpret_cast<CreateArrayReader>(entry.value());
        } else {
            loaded.error = entry.error();
            foundation::trace("json: no fast reader", loaded.error);
        }
        return loaded;
    }();
    return module;
}

// A new fast reader; null without its module, and the platform's reader reads on its own.
std::unique_ptr<JsonArrayReader> newArrayReader() {
    const auto& module = arrayReaderModule();
    return std::unique_ptr<JsonArrayReader>(module.create != nullptr ? module.create() : nullptr);
}

// A thread's fast reader, kept for its next large text: its window buffers are made once. One in
// use (an element's decoding that reads another large text) leaves the inner read a new one.
class LentArrayReader {
public:
    LentArrayReader() {
        if (!kept().reader) kept().reader = newArrayReader();
        if (!kept().reader) return;
        if (!kept().lent) {
            kept().lent = true;
            reader_ = kept().reader.get();
            returns_ = true;
        } else {
            own_ = newArrayReader();
            reader_ = own_.get();
        }
    }
    ~LentArrayReader() {
        if (returns_) kept().lent = false;
    }
    LentArrayReader(const LentArrayReader&) = delete;
    LentArrayReader& operator=(const LentArrayReader&) = delete;

    JsonArrayReader* get() const { return reader_; }

private:
    struct Kept {
        std::unique_ptr<JsonArrayReader> reader;
        bool lent = false;
    };
    static Kept& kept() {
        thread_local Kept value;
        return value;
    }

    std::unique_ptr<JsonArrayReader> own_;
    JsonArrayReader* reader_ = nullptr;
    bool returns_ = false;
};

class Reader {
public:
    explicit Reader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}
    // The elements of the root object's first member `name`, when it is an array, go to `element`
    // as they are read instead of into the document; with a `window`, the fast reader reads them
    // first, that many bytes at a time.
    Reader(std::string_view text, std::string_view name, const std::function<void(const Decoder&)>& element,
           std::optional<std::size_t> window)
        : Reader(text) {
        handedOut_ = name;
        element_ = &element;
        window_ = window;
    }

    Json document() {
        // A UTF-8 byte order mark may open the text.
        if (end_ - p_ >= 3 && static_cast<unsigned char>(p_[0]) == 0xEF && static_cast<unsigned char>(p_[1]) == 0xBB &&
            static_cast<unsigned char>(p_[2]) == 0xBF) {
            p_ += 3;
        }
        skipWhitespace();
        Json root = value(0);
        skipWhitespace();
        if (p_ != end_) fail("unexpected text after the JSON value");
        return root;
    }

private:
    const char* begin_;
    const char* p_;
    const char* end_;
    std::optional<std::string_view> handedOut_;
    const std::function<void(const Decoder&)>* element_ = nullptr;
    std::optional<std::size_t> window_;

    // Says where, as an editor counts: lines from 1, and characters (not bytes) from 1 in the line.
    [[noreturn]] void fail(const std::string& why) const {
        std::size_t line = 1, column = 1;
        for (const char* c = begin_; c < p_ && c < end_; ++c) {
            if (*c == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) {
                ++column;
            }
        }
        throw DecodingError({}, "the data is not valid JSON: " + why + " (line " + std::to_string(line) + ", column " +
                                    std::to_string(column) + ")");
    }

    void skipWhitespace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    void expect(char c) {
        if (p_ == end_ || *p_ != c) fail(std::string("expected '") + c + "'");
        ++p_;
    }

    void literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
            fail("unexpected character");
        }
        p_ += word.size();
    }

    Json value(std::size_t depth) {
        if (p_ == end_) fail("unexpected end of data");
        switch (*p_) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': return Json(string());
        case 't': literal("true"); return Json(true);
        case 'f': literal("false"); return Json(false);
        case 'n': literal("null"); return Json(nullptr);
        default: return number();
        }
    }

    Json object(std::size_t depth) {
        if (depth > maxDepth) fail("nested too deeply");
        ++p_; // '{'
        Json result = Json::object();
        // Gathered first, then moved into the object in one go: the object's own vector holds
        // pairs with a const name, which it copies whole (values and all) each time it grows.
        std::vector<std::pair<std::string, Json>> members;
        const auto finish = [&] {
            auto& object = result.get_ref<Json::object_t&>();
            object.reserve(members.size());
            for (auto& [name, item] : members) object.emplace_back(std::move(name), std::move(item));
            return std::move(result);
        };
        std::unique_ptr<std::unordered_set<std::string>> names;
        skipWhitespace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return result;
        }
        for (;;) {
            skipWhitespace();
            if (p_ == end_ || *p_ != '"') fail("expected a member name");
            std::string name = string();
            skipWhitespace();
            expect(':');
            skipWhitespace();
            Json item;
            if (depth == 1 && handedOut_ && name == *handedOut_) {
                handedOut_.reset(); // its first occurrence only: a repeated one is read and dropped
                item = p_ != end_ && *p_ == '[' ? handOutArray(depth + 1) : value(depth);
            } else {
                item = value(depth);
            }
            if (!isRepeated(members, names, name)) members.emplace_back(std::move(name), std::move(item));
            skipWhitespace();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            expect('}');
            return finish();
        }
    }

    // Whether `name` is already a member; the first occurrence wins.
    static bool isRepeated(const std::vector<std::pair<std::string, Json>>& members,
                           std::unique_ptr<std::unordered_set<std::string>>& names, const std::string& name) {
        if (!names) {
            if (members.size() < directSearchLimit) {
                for (const auto& member : members) {
                    if (member.first == name) return true;
                }
                return false;
            }
            names = std::make_unique<std::unordered_set<std::string>>();
            for (const auto& member : members) names->insert(member.first);
        }
        return !names->insert(name).second;
    }

    Json array(std::size_t depth) {
        if (depth > maxDepth) fail("nested too deeply");
        ++p_; // '['
        Json result = Json::array();
        auto& items = result.get_ref<Json::array_t&>();
        skipWhitespace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return result;
        }
        for (;;) {
            skipWhitespace();
            items.push_back(value(depth));
            skipWhitespace();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            expect(']');
            return result;
        }
    }

    // An array whose elements go to element_, each let go once it has had it; an empty array
    // stands for it in the document.
    Json handOutArray(std::size_t depth) {
        if (depth > maxDepth) fail("nested too deeply");
        ++p_; // '['
        skipWhitespace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return Json::array();
        }
        if (window_ && depth == 2 && readFast()) return Json::array();
        // What the fast reader did not read (all of it, without one): from an element's start, or
        // after a comma.
        for (;;) {
            skipWhitespace();
            const Json item = value(depth);
            (*element_)(Decoder(item));
            skipWhitespace();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            expect(']');
            return Json::array();
        }
    }

    // Hands out what the fast reader reads of the array whose first element is at p_, and moves
    // past it; whether that was the whole array.
    bool readFast() {
        const LentArrayReader fast;
        if (fast.get() == nullptr) return false;
        const auto progress = fast.get()->read(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), *window_,
                                               [&](const JsonNode& node) { (*element_)(Decoder(node)); });
        p_ += progress.read;
        if (!progress.ended) return false;
        ++p_; // ']'
        return true;
    }

    unsigned hex4() {
        if (end_ - p_ < 4) fail("a \\u escape is cut short");
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                fail("a \\u escape holds a character that is not hexadecimal");
            }
        }
        return code;
    }

    static void appendUTF8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The length of the well-formed UTF-8 sequence at p_ (lead byte >= 0x80), or 0.
    std::size_t utf8Sequence() const {
        const auto* s = reinterpret_cast<const unsigned char*>(p_);
        const std::size_t available = static_cast<std::size_t>(end_ - p_);
        const unsigned char lead = s[0];
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return 0;
        }
        if (available < length || s[1] < low || s[1] > high) return 0;
        for (std::size_t k = 2; k < length; ++k) {
            if (s[k] < 0x80 || s[k] > 0xBF) return 0;
        }
        return length;
    }

    std::string string() {
        ++p_; // '"'
        std::string out;
        for (;;) {
            // Copy a run of plain ASCII at once.
            const char* run = p_;
            while (p_ != end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++p_;
            }
            out.append(run, p_);
            if (p_ == end_) fail("a string is not closed");
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return out;
            }
            if (c < 0x20) fail("a string holds a control character");
            if (c >= 0x80) {
                const std::size_t length = utf8Sequence();
                if (length == 0) fail("a string is not well-formed UTF-8");
                out.append(p_, length);
                p_ += length;
                continue;
            }
            // An escape.
            ++p_;
            if (p_ == end_) fail("a string is not closed");
            switch (*p_++) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = hex4();
                if (code >= 0xDC00 && code <= 0xDFFF) fail("a lone low surrogate");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') fail("a high surrogate without its pair");
                    p_ += 2;
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) fail("a high surrogate without its pair");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUTF8(out, code);
                break;
            }
            default: fail("an unknown escape");
            }
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    Json number() {
        const char* start = p_;
        if (p_ != end_ && *p_ == '-') ++p_;
        if (p_ == end_ || !isDigit(*p_)) fail("unexpected character");
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) fail("a number without digits after its point");
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !isDigit(*p_)) fail("a number without digits in its exponent");
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }

        if (integral) {
            std::int64_t signedValue = 0;
            if (std::from_chars(start, p_, signedValue).ec == std::errc()) return Json(signedValue);
            std::uint64_t unsignedValue = 0;
            if (*start != '-' && std::from_chars(start, p_, unsignedValue).ec == std::errc()) {
                return Json(unsignedValue);
            }
        }
        double d = 0;
        const auto [end, error] = std::from_chars(start, p_, d);
        if (error == std::errc::result_out_of_range) {
            // Too small to represent reads as zero, as strtod gives; too large is refused.
            d = std::strtod(std::string(start, p_).c_str(), nullptr);
            if (!std::isfinite(d)) fail("a number too large to represent");
        } else if (error != std::errc() || end != p_) {
            fail("a number that does not read");
        }
        // An integer literal reaches here only when it overflows 64 bits, and must then fail as an
        // integer. The one such literal whose double is in range is a negative one just below
        // -2^63 that rounds to -2^63: keep it out of range by one step.
        if (integral && d == -9223372036854775808.0) d = std::nextafter(d, -INFINITY);
        return Json(d);
    }
};

} // namespace

Json parse(std::string_view text) {
    // Stored values and input files are kilobytes: a text far larger is refused unread, so that
    // no planted value makes reading it take seconds and gigabytes.
    if (text.size() > maxTextSize) throw DecodingError("", "the text is larger than 4 MiB");
    return Reader(text).document();
}

Json parseHandingOut(std::string_view text, std::string_view name, const std::function<void(const Decoder&)>& element) {
    return detail::parseHandingOut(text, name, element, {});
}

std::unique_ptr<JsonArrayReader> loadJsonArrayReader() {
    auto reader = newArrayReader();
    if (!reader) {
        const std::string& why = arrayReaderModule().error;
        throw foundation::Error::failed(why.empty() ? "the JSON reader's module made no reader" : why);
    }
    return reader;
}

namespace detail {

Json parseHandingOut(std::string_view text, std::string_view name, const std::function<void(const Decoder&)>& element,
                     const ArrayReading& reading) {
    if (text.size() > maxTextSize) throw DecodingError("", "the text is larger than 4 MiB");
    const bool fast = text.size() >= reading.fastFrom;
    return Reader(text, name, element, fast ? std::optional(reading.window) : std::nullopt).document();
}

} // namespace detail

} // namespace platform::json
