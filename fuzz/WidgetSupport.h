#pragma once

// The extension as the fuzz targets run it: an in-memory app-group suite, a fixed clock, a UTC
// calendar, recording centers, the product's string tables, and widget views laid out with the
// fake text measurer.

#include <map>
#include <mutex>

#include "MetronomeWidgets/SharedState/Services.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/StringTables.h"
#include "platform/ui/Layout.h"

namespace fuzz {

// A suite in memory: the store's behaviour without a database file per input.
class MemoryDefaults final : public platform::store::UserDefaults {
public:
    std::optional<platform::store::Value> object(std::string_view key) override {
        std::lock_guard lock(mutex_);
        const auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    bool set(std::string_view key, const platform::store::Value& value) override {
        std::lock_guard lock(mutex_);
        values_.insert_or_assign(std::string(key), value);
        return true;
    }
    bool remove(std::string_view key) override {
        std::lock_guard lock(mutex_);
        if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
        return true;
    }
    bool transaction(const std::function<void(Transaction&)>& body) override {
        std::lock_guard lock(mutex_);
        struct Writes final : Transaction {
            std::map<std::string, platform::store::Value, std::less<>> values;
            std::optional<platform::store::Value> object(std::string_view key) override {
                const auto it = values.find(key);
                if (it == values.end()) return std::nullopt;
                return it->second;
            }
            void set(std::string_view key, const platform::store::Value& value) override {
                values.insert_or_assign(std::string(key), value);
            }
            void remove(std::string_view key) override {
                if (const auto it = values.find(key); it != values.end()) values.erase(it);
            }
        } writes;
        writes.values = values_;
        body(writes);
        values_ = std::move(writes.values);
        return true;
    }
    std::vector<std::pair<std::string, platform::store::Value>> dictionaryRepresentation() override {
        std::lock_guard lock(mutex_);
        return {values_.begin(), values_.end()};
    }
    void clear() {
        std::lock_guard lock(mutex_);
        values_.clear();
    }

private:
    std::mutex mutex_;
    std::map<std::string, platform::store::Value, std::less<>> values_;
};

// 2026-01-01T00:00:00Z.
inline constexpr double fixedNow = 788918400;

// The services of one process, made once; each input starts from an empty suite.
struct World {
    platform::foundation::FixedClock clock{platform::foundation::Date(fixedNow)};
    MemoryDefaults suite;
    platform::notify::RecordingNotifyCenter notifyCenter;
    platform::widgetkit::RecordingWidgetCenter widgetCenter;
    platform::intents::MainActor mainActor;
    platform::foundation::FixedCalendarSource calendars{*platform::foundation::Calendar::make("UTC", "en_US")};
    metronome::Services services{clock, suite, notifyCenter, widgetCenter, mainActor, calendars};
    platform::foundation::StringTables strings{RESOURCES_DIR "/Strings"};
    platform::ui::FakeTextMeasurer measurer;
    platform::ui::LayoutServices layoutServices{
        measurer,
        [this](const platform::foundation::LocalizedStringResource& key, const platform::ui::Environment& env) {
            return strings.text(key, env.locale);
        },
        [](const platform::ui::node::Image& image, const platform::ui::Environment& env) {
            const double size = platform::ui::resolve(env.font, env.dynamicTypeSize).size;
            return image.systemSymbol ? platform::ui::Size{size, size} : platform::ui::Size{100, 100};
        }};

    static World& shared() {
        static World world;
        world.suite.clear();
        return world;
    }

    platform::ui::Environment environment(platform::widgetkit::WidgetFamily family, const std::string& locale) const {
        platform::ui::Environment env;
        env.family = family;
        env.locale = locale;
        env.now = clock.now();
        env.strings = &strings;
        return env;
    }
};

// Every frame of a laid-out tree is finite, and no size is negative.
inline void checkFinite(const platform::ui::FrameNode& node) {
    const auto& f = node.frame;
    FUZZ_CHECK(std::isfinite(f.origin.x) && std::isfinite(f.origin.y));
    FUZZ_CHECK(std::isfinite(f.size.width) && std::isfinite(f.size.height));
    FUZZ_CHECK(f.size.width >= 0 && f.size.height >= 0);
    FUZZ_CHECK(node.textLayout.length <= node.text.size() || !node.isText());
    for (const auto& child : node.children) checkFinite(child);
}

// The size the host gives a family's widget.
inline platform::ui::Size familySize(platform::widgetkit::WidgetFamily family) {
    using platform::widgetkit::WidgetFamily;
    switch (family) {
    case WidgetFamily::systemSmall: return {158, 158};
    case WidgetFamily::systemMedium: return {338, 158};
    case WidgetFamily::systemLarge: return {338, 354};
    case WidgetFamily::accessoryCircular: return {72, 72};
    case WidgetFamily::accessoryRectangular: return {160, 72};
    }
    return {};
}

// Lays a widget's view out at its family's size, as the host does, and checks every frame.
inline platform::ui::FrameNode layoutWidget(World& world, const platform::ui::View& view,
                                            const platform::ui::Environment& env) {
    const platform::ui::Size size = familySize(env.family);
    auto tree = platform::ui::layout(view.frame(size.width, size.height), platform::ui::ProposedSize::exactly(size),
                                     env, world.layoutServices);
    checkFinite(tree);
    return tree;
}

} // namespace fuzz
