// Drawing as the host does it, in one process after warm-up: the medium control widget built,
// laid out with real text and drawn at scale 3 into an image surface (no PNG encoding); other
// widgets drawn as the host draws them; and the PNG encoders.

#include <filesystem>
#include <functional>
#include <random>

#include <benchmark/benchmark.h>

#include "MetronomeWidgets/Control/MetronomeControlWidgetView.h"
#include "MetronomeWidgets/SharedState/MetronomeWidgetStore.h"
#include "bench/Planted.h"
#include "host/core/HostEnvironment.h"
#include "host/fronts/FrontEnvironment.h"
#include "host/render/WidgetRendering.h"
#include "platform/cli/CommandLine.h"
#include "platform/foundation/StringTables.h"
#include "platform/store/SQLiteUserDefaults.h"
#include "platform/ui/AssetCatalog.h"
#include "platform/ui/RenderBackend.h"

namespace {

using namespace metronome;
using namespace platform::ui;

void BM_RenderControlMedium(benchmark::State& state) {
    const auto loaded = loadRenderBackend();
    if (!loaded) {
        state.SkipWithError(loaded.error().c_str());
        return;
    }
    const auto& backend = *loaded;
    std::random_device random;
    const auto dir = std::filesystem::temp_directory_path() / ("metronome-bench-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    {
        platform::foundation::FixedClock clock(Date(788918400));
        platform::store::SQLiteUserDefaults suite(dir / "group.com.brisklet.metronome.sqlite");
        platform::notify::RecordingNotifyCenter notifyCenter;
        platform::widgetkit::RecordingWidgetCenter widgetCenter;
        platform::intents::MainActor mainActor;
        const platform::foundation::FixedCalendarSource calendars(platform::foundation::Calendar::system());
        const Services services{clock, suite, notifyCenter, widgetCenter, mainActor, calendars};
        bench::planted(suite.set(StoreKeys::onboardingCompleted, platform::store::Value(true)));

        const auto resources = host::resourcesDirectory();
        const platform::foundation::StringTables strings(resources / "Strings");
        const AssetCatalog assets(resources / "Assets.xcassets", resources / "Symbols");
        Environment environment;
        environment.family = platform::widgetkit::WidgetFamily::systemMedium;
        const LayoutServices layoutServices = host::hostLayoutServices(*backend, strings, assets);
        const ImageFiles images = [&](const std::string& name, bool symbol) { return assets.image(name, symbol); };
        const MetronomeControlEntry entry{clock.now(), MetronomeWidgetSnapshot::sample(clock)};
        const Size canvas{338, 158};

        for (auto _ : state) {
            const View view = MetronomeControlWidgetView{environment.family, entry}.body(services, environment);
            const FrameNode tree = layout(view, ProposedSize::exactly(canvas), environment, layoutServices);
            auto list = buildDisplayList(
                tree, canvas, [&](const std::string& name, Appearance a) { return assets.color(name, a); },
                environment.renderingMode, environment.appearance);
            list.cornerRadius = 22;
            backend->drawInMemory(list, 3, images);
        }
    }
    std::filesystem::remove_all(dir);
}

// A widget as the host draws it, warm: the timeline asked for, the entry's view built, laid out
// with real text and drawn at scale 3 by `draw` (into memory unless told otherwise). The store is
// planted by `plant`.
void drawHosted(
    benchmark::State& state, const char* kind, const char* family,
    const std::function<void(platform::store::SQLiteUserDefaults&)>& plant,
    const std::function<void(const host::RenderedWidget&, const std::filesystem::path& dir)>& draw =
        [](const host::RenderedWidget& widget, const std::filesystem::path&) { widget.drawInMemory(); }) {
    std::random_device random;
    const auto dir = std::filesystem::temp_directory_path() / ("metronome-bench-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    {
        platform::store::SQLiteUserDefaults suite(dir / "group.com.brisklet.metronome.sqlite");
        bench::planted(suite.set(StoreKeys::onboardingCompleted, platform::store::Value(true)));
        plant(suite);
        platform::cli::GlobalOptions global(appGroupLocation());
        global.store = dir.string();
        global.now = "2026-01-01T09:30:00Z";
        const auto environment = host::environmentOf(global);
        const auto resources = std::make_shared<const host::DrawingResources>();
        host::RenderOptions options;
        options.kind = kind;
        options.family = host::readFamily(family);
        options.locale = "en";
        for (auto _ : state) draw(host::RenderedWidget(options, environment->services(), resources), dir);
    }
    std::filesystem::remove_all(dir);
}

// Presets of the sample with the first one's name replaced.
void plantPresets(platform::store::SQLiteUserDefaults& suite, const std::string& name) {
    platform::foundation::FixedClock clock(Date(788918400));
    MetronomeWidgetSnapshot snapshot = MetronomeWidgetSnapshot::sample(clock);
    snapshot.presets[0].displayName = name;
    bench::planted(MetronomeWidgetStore(suite).writeSnapshot(snapshot));
}

void BM_RenderPracticeMedium(benchmark::State& state) {
    drawHosted(state, "MetronomePracticeWidget", "systemMedium", [](auto&) {});
}

void BM_RenderPresetsShortName(benchmark::State& state) {
    drawHosted(state, "MetronomePresetsWidget", "systemMedium", [](auto& suite) { plantPresets(suite, "Warm-up"); });
}

void BM_RenderPresetsLongName(benchmark::State& state) {
    drawHosted(state, "MetronomePresetsWidget", "systemMedium",
               [](auto& suite) { plantPresets(suite, std::string(10000, 'W')); });
}

// The medium control drawn into memory, and drawn and written as a PNG file and as the page's
// PNG: the differences are the encoders' time for a 1014 × 474 picture.
void BM_DrawControlMediumHosted(benchmark::State& state) {
    drawHosted(state, "MetronomeControlWidget", "systemMedium", [](auto&) {});
}

void BM_PNGFileControlMedium(benchmark::State& state) {
    drawHosted(
        state, "MetronomeControlWidget", "systemMedium", [](auto&) {},
        [](const host::RenderedWidget& widget, const std::filesystem::path& dir) { widget.write(dir / "x.png"); });
}

void BM_PNGPageControlMedium(benchmark::State& state) {
    drawHosted(
        state, "MetronomeControlWidget", "systemMedium", [](auto&) {},
        [](const host::RenderedWidget& widget, const std::filesystem::path&) {
            benchmark::DoNotOptimize(widget.png());
        });
}

// The medium control's change from 120 bpm, stopped, to 121, playing (a tap on + and one on the
// play toggle, as the page sees them): `draw` is given the two entries, laid out warm.
void drawChange(benchmark::State& state,
                const std::function<void(const host::RenderedWidget& from, const host::RenderedWidget& to)>& draw) {
    std::random_device random;
    const auto root = std::filesystem::temp_directory_path() / ("metronome-bench-" + std::to_string(random()));
    const auto plant = [&](const char* name, int bpm, bool playing) {
        auto dir = root / name;
        std::filesystem::create_directories(dir);
        platform::store::SQLiteUserDefaults suite(dir / "group.com.brisklet.metronome.sqlite");
        bench::planted(suite.set(StoreKeys::onboardingCompleted, platform::store::Value(true)));
        platform::foundation::FixedClock clock(Date(788918400));
        MetronomeWidgetSnapshot snapshot = MetronomeWidgetSnapshot::sample(clock);
        snapshot.bpm = bpm;
        snapshot.isPlaying = playing;
        bench::planted(MetronomeWidgetStore(suite).writeSnapshot(snapshot));
        return dir;
    };
    const auto environmentIn = [](const std::filesystem::path& dir) {
        platform::cli::GlobalOptions global(appGroupLocation());
        global.store = dir.string();
        global.now = "2026-01-01T09:30:00Z";
        return host::environmentOf(global);
    };
    {
        const auto before = environmentIn(plant("before", 120, false));
        const auto after = environmentIn(plant("after", 121, true));
        const auto resources = std::make_shared<const host::DrawingResources>();
        host::RenderOptions options;
        options.kind = "MetronomeControlWidget";
        options.family = host::readFamily("systemMedium");
        options.locale = "en";
        const host::RenderedWidget from(options, before->services(), resources);
        const host::RenderedWidget to(options, after->services(), resources);
        for (auto _ : state) draw(from, to);
    }
    std::filesystem::remove_all(root);
}

// A moment of the change (half way), drawn at scale 3 into memory.
void BM_TransitionFrameControlMedium(benchmark::State& state) {
    drawChange(state, [](const host::RenderedWidget& from, const host::RenderedWidget& to) {
        host::RenderedWidget frame = to;
        frame.transitionFrom(from, 0.5, false);
        frame.drawInMemory();
    });
}

// The whole change as the page gets it: 12 frames in one animated PNG.
void BM_TransitionAPNGControlMedium(benchmark::State& state) {
    drawChange(state, [](const host::RenderedWidget& from, const host::RenderedWidget& to) {
        benchmark::DoNotOptimize(host::animatedPNG(to.transitionFramesFrom(from, 12, false), 1, 0));
    });
}

} // namespace

BENCHMARK(BM_RenderControlMedium)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPracticeMedium)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPresetsShortName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderPresetsLongName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawControlMediumHosted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNGFileControlMedium)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNGPageControlMedium)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TransitionFrameControlMedium)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransitionAPNGControlMedium)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
