// One command, one set of bytes: every widget in every family and Dynamic Type category drawn in
// one process (twice, so that warm caches are part of it) and each in a process of its own gives
// byte-identical frame trees and PNGs.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "host/core/HostEnvironment.h"
#include "host/core/WidgetHost.h"
#include "host/fronts/FrontEnvironment.h"
#include "host/render/WidgetRendering.h"
#include "platform/cli/CommandLine.h"
#include "platform/foundation/Json.h"
#include "tests/Process.h"
#include "tests/TempDir.h"

namespace {

// Given to the store's publishing, to the drawings in this process and to the separate ones, so
// the clock cannot make them differ.
constexpr const char* now = "2026-01-01T09:30:00Z";

// Binary mode keeps every byte as it is. A file that cannot be opened gives an empty string.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The parameter is the widget's kind, so each kind is a test of its own.
class Determinism : public ::testing::TestWithParam<std::string> {};

// The first drawing in this process is the reference: the second round and the separate processes
// are both compared with its tree and its PNG.
TEST_P(Determinism, OneCommandDrawsOnePicture) {
    TempDir dir;
    const std::string store = dir.path().string();
    // Onboarded, with presets: every control and card is drawn.
    ASSERT_EQ(runProcess({APP_BINARY, "--store", store, "onboarding", "done"}).exitCode, 0);
    ASSERT_EQ(runProcess({APP_BINARY, "--store", store, "publish", "--sample-presets", "--now", now}).exitCode, 0);

    platform::cli::GlobalOptions global(metronome::appGroupLocation());
    global.store = store;
    global.now = now;
    const auto environment = host::environmentOf(global);
    // Shared by all the drawings below, so the second round meets whatever the first left in it.
    const auto resources = std::make_shared<const host::DrawingResources>();
    const auto* widget = host::findWidget(GetParam());
    ASSERT_NE(widget, nullptr);

    // One picture to draw, the stem of its file names, and the tree from the first round, filled
    // in there.
    struct Variant {
        host::RenderOptions options;
        std::string name;
        std::string tree;
    };
    std::vector<Variant> variants;
    // Every supported family is combined with every Dynamic Type category.
    for (const auto family : widget->configuration.supportedFamilies) {
        for (const auto& [category, categoryName] : platform::ui::dynamicTypeSizeNames) {
            host::RenderOptions o;
            o.kind = GetParam();
            o.family = family;
            o.dynamicType = category;
            o.locale = "en";
            o.scale = 2;
            variants.push_back(
                {o, std::string(platform::widgetkit::name(family)) + "-" + std::string(categoryName), ""});
        }
    }
    // Round 0 goes through all the variants before round 1 begins, so each second drawing also
    // follows those of the other variants and not only its own first.
    for (int round = 0; round < 2; ++round) {
        for (auto& v : variants) {
            const host::RenderedWidget drawn(v.options, environment->services(), resources);
            const std::string tree = platform::json::serialize(drawn.treeJson());
            // The round is part of the name, so the reference "-0.png" is still there for both
            // comparisons.
            const auto png = dir / (v.name + "-" + std::to_string(round) + ".png");
            drawn.write(png);
            if (round == 0) {
                v.tree = tree;
            } else {
                EXPECT_EQ(tree, v.tree) << v.name << ": the second drawing in one process";
                EXPECT_EQ(contents(png), contents(dir / (v.name + "-0.png"))) << v.name;
            }
        }
    }
    for (const auto& v : variants) {
        const auto png = dir / (v.name + "-process.png");
        // These arguments repeat the RenderOptions above, with locale "en" and scale 2; a change
        // to one has to be made in the other too.
        const auto result =
            runProcess({WIDGETS_BINARY, "--store", store, "--now", now, "--locale", "en", "render", v.options.kind,
                        "--family", std::string(platform::widgetkit::name(v.options.family)), "--dynamic-type",
                        std::string(platform::ui::dynamicTypeSizeNames.name(v.options.dynamicType)), "--scale", "2",
                        "--out", png.string(), "--tree"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The command ends the printed tree with a line feed that serialize() does not add.
        EXPECT_EQ(result.out, v.tree + "\n") << v.name << ": drawn in a process of its own";
        EXPECT_EQ(contents(png), contents(dir / (v.name + "-0.png"))) << v.name;
    }
}

// The kinds are listed by hand, so a new widget is covered only once it is added here.
INSTANTIATE_TEST_SUITE_P(EveryWidget, Determinism,
                         ::testing::Values("MetronomeControlWidget", "MetronomePresetsWidget",
                                           "MetronomePracticeWidget", "MetronomeLockScreenWidget"));

} // namespace
