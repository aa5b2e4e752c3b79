/*
 * Looks up request fields and obtains the server from a separately loaded module, so callers
 * depend on the abstract interface alone.
 */
#include "platform/http/HttpServer.h"

#include "platform/foundation/InstalledFiles.h"

namespace platform::http {

// Absent means the name was not sent; a parameter sent without text is present and empty.
std::optional<std::string> Request::parameter(const std::string& name) const {
    const auto it = parameters.find(name);
    return it == parameters.end() ? std::nullopt : std::optional(it->second);
}

std::optional<std::string> Request::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::nullopt : std::optional(it->second);
}

std::unique_ptr<Server> loadServer(std::string& error) {
    using Create = Server* (*)();
    const auto create = reinterpret_cast<Create>(foundation::installedModuleEntry(
        "WIDGET_HTTP_MODULE", PLATFORM_HTTP_MODULE, "platformCreateHttpServer", "the HTTP server", error));
    // The caller owns the server, which is destroyed through the virtual destructor.
    return std::unique_ptr<Server>(create != nullptr ? create() : nullptr);
}

} // namespace platform::http
