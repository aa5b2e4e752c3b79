#pragma once

#include <map>
#include <string>

#include "host/core/PageBoard.h"
#include "host/render/DrawRequest.h"
#include "platform/foundation/JsonFwd.h"

namespace host {

// The page's requests, decoded once from what it sends, each looked at on a device of the page
// (the default one unless named). Each throws platform::foundation::Error naming the field at
// fault.

// A picture's query parameters: a widget in a family, or the Live Activity in a presentation with
// "activity" naming which; the view's "device", "mode", "appearance", "dynamicType", "tint",
// "locale", "redacted" and "at"; and what the page has of it, "v" (the version it knows of),
// "from" (the serial of the picture it shows) and "reduceMotion".
PictureQuery pictureQueryOf(const std::map<std::string, std::string>& parameters);

// A tap's body: {"kind", "family" or "presentation" and "activity", "at": [x, y]} with the view's
// fields, but for its moment: a tap acts now.
DrawRequest tapRequestOf(const platform::json::Json& body);

} // namespace host
