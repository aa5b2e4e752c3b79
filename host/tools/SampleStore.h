#pragma once

#include <filesystem>

#include "platform/foundation/Date.h"

namespace host {

// A store of the sample state in a folder of its own, for the time a command draws from it: the
// sample snapshot playing with its presets, onboarding done, a week of practice and a run going on.
class SampleStore {
public:
    // Throws platform::foundation::Error (failed) when the folder cannot be made or the sample
    // state cannot be written in it.
    explicit SampleStore(platform::foundation::Date now);
    ~SampleStore();
    SampleStore(const SampleStore&) = delete;
    SampleStore& operator=(const SampleStore&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path directory_;
};

} // namespace host
