// The page's board in the test's own process: what it answers a picture request with.

#include <gtest/gtest.h>

#include "MetronomeWidgets/SharedState/Services.h"
#include "host/core/HostEnvironment.h"
#include "host/core/HostSession.h"
#include "host/fronts/FrontEnvironment.h"
#include "host/fronts/serve/LivePage.h"
#include "platform/cli/CommandLine.h"
#include "tests/Process.h"
#include "tests/TempDir.h"

namespace {

using platform::foundation::Date;
using platform::widgetkit::WidgetFamily;

const Date pageStart = *Date::parse("2026-12-14T09:00:00Z");

// A page over a session of its own store, with the medium control widget placed.
class PageOfOneWidget {
public:
    PageOfOneWidget() {
        platform::cli::GlobalOptions global(metronome::appGroupLocation());
        global.store = dir_.path().string();
        global.timeZone = "UTC";
        global.locale = "en_US";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"onboarding", "done"},
              std::vector<std::string>{"publish", "--bpm", "120", "--stopped"}}) {
            std::vector<std::string> command{APP_BINARY, "--store", dir_.path().string()};
            command.insert(command.end(), args.begin(), args.end());
            EXPECT_EQ(runProcess(command).exitCode, 0);
        }
        auto clock = host::SessionClock::makeVirtual(pageStart);
        clock_ = clock.get();
        environment_ = host::environmentOf(global, std::move(clock));
        session_ = std::make_unique<host::HostSession>(environment_->services(), environment_->widgetCenter(), *clock_,
                                                       host::HostSession::Settings{}, [](const host::SessionEvent&) {});
        session_->place(*host::findWidget("MetronomeControlWidget"), WidgetFamily::systemMedium);
        session_->start();
        page = std::make_unique<host::LivePage>(*session_, versions_);
    }

    std::unique_ptr<host::LivePage> page;

private:
    TempDir dir_;
    host::SessionClock* clock_ = nullptr;
    std::unique_ptr<host::HostEnvironment> environment_;
    std::unique_ptr<host::HostSession> session_;
    host::PageVersions versions_;
};

// A picture asked for again is the one drawn before, encoded once: every answer that sends it
// shares its one buffer, so that a thousand clients slow to read it hold one copy between them.
TEST(LivePage, APictureAskedForAgainIsOneBufferSharedByItsAnswers) {
    PageOfOneWidget p;
    const auto asked = host::LivePage::pictureQueryOf({{"kind", "MetronomeControlWidget"}, {"family", "systemMedium"}});
    const auto first = p.page->picture(asked);
    ASSERT_TRUE(first.png);
    EXPECT_EQ(first.png->substr(1, 3), "PNG");
    EXPECT_FALSE(first.animation);
    for (int i = 0; i < 3; ++i) {
        const auto again = p.page->picture(asked);
        EXPECT_EQ(again.serial, first.serial);
        EXPECT_EQ(again.png.get(), first.png.get());
    }
}

} // namespace
