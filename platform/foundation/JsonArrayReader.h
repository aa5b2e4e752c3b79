#pragma once

// The fast reader of long JSON arrays: simdjson, in a module of its own
// (platform/foundation/module/), which the JSON reader loads the first time a large text comes
// (platform::json::parseHandingOut); a process that reads only small values never maps it.
//
// It reads the elements of an array a window of the text at a time, so that the memory it needs
// stays that of a window however long the array is: a window ends after an element that ends
// with '}' or ']', and is read as an array of its own, which simdjson checks whole. Being one
// array, the window can hold only whole elements: a window cut inside a string leaves that string
// open, one cut inside an element leaves a bracket open, and either fails. So every window that
// reads starts where an element starts, as the first one does.
//
// It never decides that a text is not JSON. Where simdjson refuses a window (a text that is not
// JSON, but also what simdjson reads otherwise than the platform's reader: integers beyond
// 64 bits, nesting at its limit, an unlucky cut), it stops before it, and the caller's reader goes
// on from there and says what the text is. What it hands out, simdjson read as that reader would:
// the same numbers of the same kinds, the same strings (well-formed UTF-8, paired surrogate
// escapes); a repeated member is handed out as the text has it, and its first value is the one
// that counts.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/JsonNode.h"

namespace platform::json {

class JsonArrayReader {
public:
    virtual ~JsonArrayReader() = default;

    // How far a read came: the elements in the first `read` bytes of the text were handed out,
    // and text[read] is the array's closing bracket when `ended`, else where the caller reads on
    // (after a comma, or where the first element that was not handed out begins).
    struct Progress {
        std::size_t read = 0;
        bool ended = false;
    };

    // Hands each element of the array whose first element begins at text[0] (after the '[' and
    // any whitespace) to `element`, whole and in order, reading `window` bytes at a time (more
    // for an element longer than that). The array sits at the second level of the document (a
    // member of the root object), which counts towards the nesting limit.
    virtual Progress read(std::string_view text, std::size_t window,
                          const std::function<void(const JsonNode&)>& element) = 0;
};

// A new fast reader from the module, which is loaded the first time. Throws foundation::Error
// (failed), saying why, when the module does not load ($WIDGET_JSON_MODULE names another file to
// load).
[[nodiscard]] std::unique_ptr<JsonArrayReader> loadJsonArrayReader();

} // namespace platform::json

// The module's entry point: a new reader, owned by the caller.
extern "C" platform::json::JsonArrayReader* platformCreateJsonArrayReader();
