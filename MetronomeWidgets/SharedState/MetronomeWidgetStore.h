#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "MetronomeWidgets/SharedState/MetronomeWidgetPendingAction.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetSnapshot.h"
#include "platform/store/UserDefaults.h"

namespace metronome {

// The keys of the app-group suite.
namespace StoreKeys {
inline constexpr std::string_view snapshot = "metronome.widget.snapshot";
inline constexpr std::string_view pendingAction = "metronome.widget.pendingAction";
inline constexpr std::string_view pendingActionSubplace = "metronome.widget.pendingActionSubplace";
inline constexpr std::string_view bpmSubplace = "metronome.widget.bpmSubplace";
inline constexpr std::string_view practiceStats = "metronome.widget.practiceStats";
inline constexpr std::string_view practiceLiveStartedAt = "metronome.widget.practiceLiveStartedAt";
inline constexpr std::string_view practiceLiveHeartbeatAt = "metronome.widget.practiceLiveHeartbeatAt";
inline constexpr std::string_view onboardingCompleted = "metronome.widget.onboardingCompleted";
} // namespace StoreKeys

// Practice seconds by day key ("2025-06-02").
using PracticeStats = std::map<std::string, std::int64_t, std::less<>>;

// The extension's reads and writes of the app-group suite. Nothing is cached: every call goes
// to the suite, and what cannot be read is absent (never repaired or removed).
class MetronomeWidgetStore {
public:
    explicit MetronomeWidgetStore(platform::store::UserDefaults& suite) : suite_(suite) {}

    // The stored snapshot; absent when missing, not data, or not decodable.
    [[nodiscard]] std::optional<MetronomeWidgetSnapshot> readSnapshot() const;
    // The same, keeping only its first `keptPresets` presets: every preset is still decoded (one
    // that does not decode leaves no snapshot, as it does whole), but thousands cost the memory of
    // a few.
    [[nodiscard]] std::optional<MetronomeWidgetSnapshot> readSnapshot(std::size_t keptPresets) const;
    // Stores the snapshot's JSON; a snapshot that cannot be encoded writes nothing. Whether the
    // suite took it.
    [[nodiscard]] bool writeSnapshot(const MetronomeWidgetSnapshot& snapshot) const;
    // Seconds by day key; empty unless the stored data is a JSON object of integers.
    PracticeStats readPracticeStats() const;
    // A number stored under `key`, read as Unix seconds; absent for anything that is not a
    // finite number (strings, dates and data included).
    [[nodiscard]] std::optional<Date> readTimeStamp(std::string_view key) const;
    bool readOnboardingFlag() const;
    // A non-empty subplace is stored; an absent or empty one removes the key. Whether the suite
    // took it.
    [[nodiscard]] bool recordTempoSubplace(const std::optional<std::string>& subplace) const;
    // Stores the action and then its subplace (an absent or empty subplace removes the key, so
    // no stale subplace stays beside a new action); no action clears both keys. Both keys change
    // in one transaction, so the app never sees a new action beside an old subplace. Whether the
    // suite took it (else neither key changed).
    [[nodiscard]] bool recordPendingAction(const std::optional<MetronomeWidgetPendingAction>& action,
                                           const std::optional<std::string>& subplace) const;

    // Encoding and decoding as the store holds them (UTF-8 JSON bytes).
    // Absent when it cannot be encoded or decoded.
    [[nodiscard]] static std::optional<platform::store::Data> encodeSnapshot(const MetronomeWidgetSnapshot& snapshot);
    [[nodiscard]] static std::optional<MetronomeWidgetSnapshot> decodeSnapshot(const platform::store::Data& data);
    [[nodiscard]] static std::optional<MetronomeWidgetSnapshot> decodeSnapshot(std::span<const std::uint8_t> data,
                                                                               std::size_t keptPresets);
    // Absent unless the data is a JSON object whose values are all integers.
    [[nodiscard]] static std::optional<PracticeStats> decodePracticeStats(const platform::store::Data& data);
    // The statistics as one JSON object, days in order; linear in their size.
    static platform::store::Data encodePracticeStats(const PracticeStats& stats);
    // A stored time stamp as the widgets read it: Unix seconds, a real or an integer, finite.
    [[nodiscard]] static std::optional<Date> timeStampOf(const std::optional<platform::store::Value>& value);

private:
    platform::store::UserDefaults& suite_;
};

} // namespace metronome
