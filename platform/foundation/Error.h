#pragma once

#include <stdexcept>
#include <string>

namespace platform::foundation {

// The error the core speaks: what went wrong, and with which value. A front words it its own way
// (the command line as "--scale: must be 0.25...8", the page and the JSON lines as
// {"error": "must be 0.25...8", "field": "scale"}), so the core never says how a value was given.
// Failures the extension is told to take softly (a store that does not read) are no errors: they
// read as absent.
class Error : public std::runtime_error {
public:
    enum class Kind {
        // A value given to the core is not one it takes: the caller's to mend.
        invalidValue,
        // What was asked for is not there: a widget not placed, no Live Activity kept.
        notFound,
        // The work could not be done: a file not written, the renderer not loaded.
        failed,
    };

    // `field` names the value as the core knows it, in lowerCamelCase ("scale", "dynamicType"); empty
    // when no one value is at fault. `message` says what is wrong without naming it.
    Error(Kind kind, std::string field, std::string message)
        : std::runtime_error(field.empty() ? message : field + ": " + message), kind_(kind), field_(std::move(field)),
          message_(std::move(message)) {}

    static Error invalid(std::string field, std::string message) {
        return {Kind::invalidValue, std::move(field), std::move(message)};
    }
    static Error notFound(std::string message) { return {Kind::notFound, {}, std::move(message)}; }
    static Error failed(std::string message) { return {Kind::failed, {}, std::move(message)}; }

    Kind kind() const { return kind_; }
    const std::string& field() const { return field_; }
    const std::string& message() const { return message_; }

private:
    Kind kind_;
    std::string field_;
    std::string message_;
};

} // namespace platform::foundation
