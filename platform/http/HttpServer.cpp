/*
 * Looks up request fields and creates the server through an entry point found in a separately
 * installed module.
 */
#include "platform/http/HttpServer.h"

#include "platform/foundation/InstalledFiles.h"

namespace platform::http {

std::optional<std::string> Request::parameter(const std::string& name) const {
    const auto it = parameters.find(name);
    return it == parameters.end() ? std::nullopt : std::optional(it->second);
}

// The lookup is exact, so "Host" finds nothing among the lower-case keys; a header present but
// empty gives an empty string, not an absent one.
std::optional<std::string> Request::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::nullopt : std::optional(it->second);
}

foundation::Result<std::unique_ptr<Server>> loadServer() {
    using Create = Server* (*)();
    const auto entry = foundation::installedModuleEntry("WIDGET_HTTP_MODULE", PLATFORM_HTTP_MODULE,
                                                        "platformCreateHttpServer", "the HTTP server");
    if (!entry) return foundation::Failure{entry.error()};
    // The cast is unchecked: Create must match the module's exported signature.
    return std::unique_ptr<Server>(reinterpret_cast<Create>(entry.value())());
}

} // namespace platform::http
