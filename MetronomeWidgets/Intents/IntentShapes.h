#pragma once

#include <string>
#include <utility>

#include "MetronomeWidgets/Intents/MetronomeWidgetIntent.h"

namespace metronome {

// An intent without parameters.
template <class Derived>
class PlainIntent : public MetronomeWidgetIntent {
public:
    PlainIntent() = default;
    explicit PlainIntent(const ParameterValues&) {}
    const IntentMetadata& metadata() const override { return Derived::staticMetadata(); }
    ParameterValues parameters() const override { return {}; }
};

// An intent whose one parameter is the subplace of the widget that placed it.
template <class Derived>
class SubplaceIntent : public MetronomeWidgetIntent {
public:
    std::string subplace;

    SubplaceIntent() = default;
    explicit SubplaceIntent(std::string subplaceText) : subplace(std::move(subplaceText)) {}
    explicit SubplaceIntent(const ParameterValues& values)
        : subplace(platform::intents::stringParameter(values, "subplace")) {}

    const IntentMetadata& metadata() const override { return Derived::staticMetadata(); }
    ParameterValues parameters() const override { return {{"subplace", subplace}}; }
};

// An intent about one preset: its id as text, and the subplace.
template <class Derived>
class PresetIntent : public MetronomeWidgetIntent {
public:
    std::string presetID;
    std::string subplace;

    PresetIntent() = default;
    // The views' constructor: the id is kept in its upper-case text form.
    PresetIntent(const platform::foundation::UUID& preset, std::string subplaceText)
        : presetID(preset.uuidString()), subplace(std::move(subplaceText)) {}
    explicit PresetIntent(const ParameterValues& values)
        : presetID(platform::intents::stringParameter(values, "presetID")),
          subplace(platform::intents::stringParameter(values, "subplace")) {}

    const IntentMetadata& metadata() const override { return Derived::staticMetadata(); }
    ParameterValues parameters() const override { return {{"presetID", presetID}, {"subplace", subplace}}; }
};

} // namespace metronome
