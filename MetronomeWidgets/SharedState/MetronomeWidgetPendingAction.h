#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/EnumTable.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/UUID.h"

namespace metronome {

// A request the extension leaves in the app group for the app to carry out.
class MetronomeWidgetPendingAction {
public:
    enum class Case { practice, playPreset, applyPreset, openPresets };

    static MetronomeWidgetPendingAction practice() { return {Case::practice, std::nullopt}; }
    static MetronomeWidgetPendingAction playPreset(platform::foundation::UUID id) { return {Case::playPreset, id}; }
    static MetronomeWidgetPendingAction applyPreset(platform::foundation::UUID id) { return {Case::applyPreset, id}; }
    static MetronomeWidgetPendingAction openPresets() { return {Case::openPresets, std::nullopt}; }

    Case kind() const { return case_; }
    // The preset of `playPreset` and `applyPreset`.
    const std::optional<platform::foundation::UUID>& presetID() const { return presetID_; }

    bool operator==(const MetronomeWidgetPendingAction&) const = default;

    // Needed by the decoder, which fills a default value in.
    MetronomeWidgetPendingAction() = default;

private:
    MetronomeWidgetPendingAction(Case c, std::optional<platform::foundation::UUID> id) : case_(c), presetID_(id) {}

    Case case_ = Case::practice;
    std::optional<platform::foundation::UUID> presetID_;
};

inline constexpr platform::foundation::EnumTable pendingActionCaseNames{std::array{
    std::pair{MetronomeWidgetPendingAction::Case::practice, std::string_view("practice")},
    std::pair{MetronomeWidgetPendingAction::Case::playPreset, std::string_view("playPreset")},
    std::pair{MetronomeWidgetPendingAction::Case::applyPreset, std::string_view("applyPreset")},
    std::pair{MetronomeWidgetPendingAction::Case::openPresets, std::string_view("openPresets")},
}};

// {"practice":{}}, {"playPreset":{"_0":"<UUID>"}}: one member named after the case.
void to_json(platform::json::Json& json, const MetronomeWidgetPendingAction& action);
// Only members named after a case count; exactly one must remain, else the decode fails with
// "Invalid number of keys found, expected one.".
void from_json(const platform::json::Decoder& decoder, MetronomeWidgetPendingAction& action);

} // namespace metronome
