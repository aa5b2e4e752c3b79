#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// An absolute URL, kept as its text.
class URL {
public:
    explicit URL(std::string absoluteString) : text_(std::move(absoluteString)) {}
    const std::string& absoluteString() const { return text_; }
    bool operator==(const URL&) const = default;

private:
    std::string text_;
};

struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;
};

// Builds a URL from its parts, percent-encoding each part where URL syntax requires it.
struct URLComponents {
    std::string scheme;
    std::optional<std::string> host;
    std::string path;
    std::vector<URLQueryItem> queryItems;

    // Absent when the parts cannot make a URL: a scheme that is empty or not
    // ALPHA *(ALPHA / DIGIT / "+" / "-" / "."), or a path that does not start with "/" after a host.
    [[nodiscard]] std::optional<URL> url() const;
};

// Percent-encodes everything but the unreserved characters and those a query may hold
// literally; "&", "=", "+" and "#" are always encoded, so a value never splits its item.
std::string percentEncodedQueryComponent(std::string_view text);

} // namespace platform::foundation
