#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"

namespace platform::foundation {

// The programs find their modules and resources beside themselves, as installed:
// <prefix>/bin/<program>, <prefix>/lib/metronome-widgets/<module>,
// <prefix>/share/metronome-widgets/resources. The build tree lays its modules and a link to the
// resources out the same way around its program folders (host/, app/, tests/, bench/), so one
// relative lookup serves both and no absolute path is compiled into a program.

// The folder above the running program's own folder, links resolved; absent when the program's
// path cannot be read.
[[nodiscard]] std::optional<std::filesystem::path> installPrefix();

// What `variable` names when it is set and not empty, else `relative` under the install prefix.
// Fails when neither is known.
Result<std::filesystem::path> installedPath(const char* variable, const std::filesystem::path& relative);

// Loads the module `file` names (in the modules' folder, or what `variable` names) and finds its
// entry point `entry`; fails when the module is not there, does not load or has no such entry.
// `what` names the module in the failure. The module stays loaded for the life of the process.
Result<void*> installedModuleEntry(const char* variable, const std::filesystem::path& file, const char* entry,
                                   const std::string& what);

// The folders of the loadable modules and of the resources under the prefix, as the build
// installs them.
std::filesystem::path installedModuleFolder();
std::filesystem::path installedResourceFolder();

} // namespace platform::foundation
