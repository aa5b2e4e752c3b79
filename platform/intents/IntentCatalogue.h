#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/intents/AppIntent.h"

namespace platform::intents {

// The intents an extension offers: each type's metadata and a way to construct it from
// parameter values. `Base` is the extension's common intent type; each registered type T
// provides `static const IntentMetadata& staticMetadata()` and `explicit T(const ParameterValues&)`.
template <class Base>
class IntentCatalogue {
public:
    struct Entry {
        const IntentMetadata* metadata;
        std::unique_ptr<Base> (*make)(const ParameterValues&);
    };

    template <class T>
    void add() {
        entries_.push_back({&T::staticMetadata(), [](const ParameterValues& values) -> std::unique_ptr<Base> {
                                return std::make_unique<T>(values);
                            }});
    }

    const std::vector<Entry>& entries() const { return entries_; }

    [[nodiscard]] const Entry* find(std::string_view typeName) const {
        for (const auto& entry : entries_) {
            if (entry.metadata->typeName == typeName) return &entry;
        }
        return nullptr;
    }

    // Constructs an intent by type name from text parameters; throws IntentError naming what was
    // wrong (unknown type or parameter, or a value of the wrong type).
    std::unique_ptr<Base> make(std::string_view typeName,
                               const std::vector<std::pair<std::string, std::string>>& texts) const {
        const Entry* entry = find(typeName);
        if (entry == nullptr) throw IntentError("unknown intent " + std::string(typeName));
        return entry->make(parseParameters(*entry->metadata, texts));
    }

    // Constructs the intent a control carries, from its typed values; throws IntentError for an
    // unknown type or parameter, or a value of the wrong type.
    std::unique_ptr<Base> make(const IntentAction& action) const {
        const Entry* entry = find(action.type);
        if (entry == nullptr) throw IntentError("unknown intent " + action.type);
        const auto& parameters = entry->metadata->parameters;
        ParameterValues values;
        for (const auto& parameter : parameters) values.emplace_back(parameter.name, parameter.initialValue);
        for (const auto& [name, value] : action.parameters) {
            std::size_t i = 0;
            while (i < parameters.size() && parameters[i].name != name) ++i;
            if (i == parameters.size()) throw IntentError(action.type + " has no parameter " + name);
            const bool integer = std::holds_alternative<std::int64_t>(value);
            if (integer != (parameters[i].type == ParameterType::integer)) {
                throw IntentError(action.type + ": " + name + " has a value of the wrong type");
            }
            values[i].second = value;
        }
        return entry->make(values);
    }

private:
    std::vector<Entry> entries_;
};

} // namespace platform::intents
