// The fast array reader on simdjson's DOM parser (see platform/foundation/JsonArrayReader.h).
// The DOM parser, not its On-Demand one: it checks a window whole in one pass, with the kernels
// chosen for this processor at run time, where On-Demand checks only what is visited and runs the
// kernel the compiler targeted. The window's buffers are made once and reused, so a long array
// costs the memory of a window, not of its text.

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <simdjson.h>

#include "platform/foundation/JsonArrayReader.h"

namespace platform::json {
namespace {

// The platform reader refuses nesting deeper than 512 levels. The array read here is the root
// object's member, level 2, and each window is read as an array at level 1: one level less.
constexpr std::size_t windowDepth = 511;
// How many ends a window tries, from its last one back, before it is read again larger: a '}' or
// ']' followed by a comma also occurs inside strings and nested arrays, and such a cut fails.
constexpr int triesPerWindow = 4;

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

class SimdjsonArrayReader final : public JsonArrayReader {
public:
    Progress read(std::string_view text, std::size_t window,
                  const std::function<void(const JsonNode&)>& element) override {
        window = std::max<std::size_t>(window, 1);
        const Progress progress = readElements(text, window, element);
        // A long-lived reader keeps buffers for its usual windows, not for the largest it met.
        if (capacity_ / 4 > window) {
            parser_ = simdjson::dom::parser();
            buffer_.reset();
            capacity_ = 0;
        }
        return progress;
    }

private:
    simdjson::dom::parser parser_;
    std::size_t capacity_ = 0;
    // '[', the window, ']' and the padding simdjson reads past the end.
    std::unique_ptr<char[]> buffer_;
    std::vector<JsonNode> nodes_;

    Progress readElements(std::string_view text, std::size_t window,
                          const std::function<void(const JsonNode&)>& element) {
        std::size_t start = 0;
        for (;;) {
            const auto end = readWindow(text, start, window, element);
            if (!end) return {start, false};
            if (text[*end] == ']') return {*end, true};
            // After the comma: the next element, unless the text says otherwise (which the
            // caller's reader then says).
            start = *end + 1;
            while (start < text.size() && isSpace(text[start])) ++start;
            if (start == text.size() || text[start] == ']') return {start, false};
        }
    }

    // Reads elements from text[start] on, one window at a time; the position of the ',' or ']'
    // after the last one handed out, or absent when none could be read.
    std::optional<std::size_t> readWindow(std::string_view text, std::size_t start, std::size_t window,
                                          const std::function<void(const JsonNode&)>& element) {
        for (;;) {
            const std::size_t limit = text.size() - start <= window ? text.size() : start + window;
            std::size_t before = limit;
            for (int tries = 0; tries < triesPerWindow; ++tries) {
                const auto cut = lastEnd(text, start, before);
                if (!cut) break;
                simdjson::dom::array items;
                if (parse(text.substr(start, *cut - start), items)) {
                    handOut(items, element);
                    return cut;
                }
                before = *cut;
            }
            // No end that reads: the window may end inside a long element (or after a deep one's
            // inner brackets), so it is read again twice as long. Where even the whole of what is
            // left does not read, simdjson will not read what comes next.
            if (limit == text.size()) return std::nullopt;
            window *= 2;
        }
    }

    // The last place in (start, before) where an element may end: a ',' or ']' after a '}' or
    // ']' (and any whitespace).
    static std::optional<std::size_t> lastEnd(std::string_view text, std::size_t start, std::size_t before) {
        for (std::size_t at = before; at > start + 1;) {
            --at;
            if (text[at] != ',' && text[at] != ']') continue;
            std::size_t last = at;
            while (last > start && isSpace(text[last - 1])) --last;
            if (last > start && (text[last - 1] == '}' || text[last - 1] == ']')) return at;
        }
        return std::nullopt;
    }

    // Parses '[' + elements + ']' into `items`; false when simdjson refuses it.
    bool parse(std::string_view elements, simdjson::dom::array& items) {
        const std::size_t length = elements.size() + 2;
        if (length > capacity_) {
            // Grown in steps, so that a few windows of varying length allocate once.
            const std::size_t capacity = std::max(length, capacity_ * 2);
            if (parser_.allocate(capacity, windowDepth) != simdjson::SUCCESS) return false;
            buffer_ = std::make_unique<char[]>(capacity + simdjson::SIMDJSON_PADDING);
            capacity_ = capacity;
        }
        buffer_[0] = '[';
        std::memcpy(buffer_.get() + 1, elements.data(), elements.size());
        buffer_[length - 1] = ']';
        std::memset(buffer_.get() + length, 0, simdjson::SIMDJSON_PADDING);
        return parser_.parse(buffer_.get(), length, false).get_array().get(items) == simdjson::SUCCESS;
    }

    // Each element of the parsed window as its nodes.
    void handOut(simdjson::dom::array items, const std::function<void(const JsonNode&)>& element) {
        for (const simdjson::dom::element item : items) {
            nodes_.clear();
            append(item, {});
            element(nodes_.front());
        }
    }

    // Appends `value`, named `name` in its object, and then what it holds.
    void append(simdjson::dom::element value, std::string_view name) {
        const std::size_t at = nodes_.size();
        fill(nodes_.emplace_back(), value, name);
        std::uint32_t count = 0;
        // A scalar is appended here rather than by a call of its own: most of a record's values are.
        if (nodes_[at].type == JsonNode::Type::array) {
            for (const simdjson::dom::element item : simdjson::dom::array(value)) {
                appendMember(item, {});
                ++count;
            }
        } else if (nodes_[at].type == JsonNode::Type::object) {
            for (const auto [key, item] : simdjson::dom::object(value)) {
                appendMember(item, key);
                ++count;
            }
        } else {
            return;
        }
        nodes_[at].count = count;
        nodes_[at].extent = static_cast<std::uint32_t>(nodes_.size() - at);
    }

    void appendMember(simdjson::dom::element value, std::string_view name) {
        if (value.is_array() || value.is_object()) {
            append(value, name);
        } else {
            fill(nodes_.emplace_back(), value, name);
        }
    }

    // Makes `node` that of `value` alone (a container's count and extent are set once what it
    // holds is in).
    static void fill(JsonNode& node, simdjson::dom::element value, std::string_view name) {
        using simdjson::dom::element_type;
        node.name = name.data();
        node.nameLength = static_cast<std::uint32_t>(name.size());
        switch (value.type()) {
        case element_type::ARRAY: node.type = JsonNode::Type::array; break;
        case element_type::OBJECT: node.type = JsonNode::Type::object; break;
        case element_type::STRING: {
            const std::string_view text = value.get_string().value_unsafe();
            node.type = JsonNode::Type::string;
            node.text = text.data();
            node.count = static_cast<std::uint32_t>(text.size());
            break;
        }
        case element_type::INT64:
            node.type = JsonNode::Type::integer;
            node.integer = value.get_int64().value_unsafe();
            break;
        case element_type::UINT64:
            node.type = JsonNode::Type::unsignedInteger;
            node.unsignedInteger = value.get_uint64().value_unsafe();
            break;
        case element_type::DOUBLE:
            node.type = JsonNode::Type::floating;
            node.floating = value.get_double().value_unsafe();
            break;
        case element_type::BOOL:
            node.type = JsonNode::Type::boolean;
            node.boolean = value.get_bool().value_unsafe();
            break;
        case element_type::NULL_VALUE: node.type = JsonNode::Type::null; break;
        }
    }
};

} // namespace
} // namespace platform::json

extern "C" platform::json::JsonArrayReader* platformCreateJsonArrayReader() {
    return new platform::json::SimdjsonArrayReader();
}
