#pragma once

// The extension as the fuzz targets run it: an in-memory app-group suite, a fixed clock, a UTC
// calendar, recording centers, the product's string tables, and widget views laid out with the
// fake text measurer.

#include "MetronomeWidgets/SharedState/Services.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/StringTables.h"
#include "platform/store/MemoryUserDefaults.h"
#include "platform/ui/Layout.h"
#include "platform/widgetkit/WidgetFamily.h"

namespace fuzz {

// 2026-01-01T00:00:00Z.
inline constexpr double fixedNow = 788918400;

// The services of one process, made once; each input starts from an empty suite.
struct World {
    platform::foundation::FixedClock clock{platform::foundation::Date(fixedNow)};
    platform::store::MemoryUserDefaults suite;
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
