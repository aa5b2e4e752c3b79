// `render`, `tap`, `accessibility` and `activity`: widgets and the Live Activity drawn, tapped and read out.

#include <cairo.h>

#include "tests/CommandLineFixture.h"
#include "tests/PngPixels.h"

namespace {

// Reads four bytes from `at` on as a big-endian number, the byte order of PNG: 00 00 01 52 gives
// 338. The cast to unsigned char matters where char is signed, because a byte such as 0x9e would
// otherwise be sign-extended and set all the higher bits. The index is not checked, so the caller
// must leave four bytes from `at` on.
std::uint32_t apngNumber(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Writes one PNG chunk: the data's length, the type, the data and a checksum. The length counts
// the data alone, so a thirteen-byte IHDR starts with 00 00 00 0d and an empty IEND with four
// zeros. The type must be four characters long, since nothing here pads or cuts it.
std::string apngChunk(std::string_view type, std::string_view data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xffu);
    out.append(type);
    out.append(data);
    // The CRC-32 that PNG asks for starts from all ones and is inverted at the end. It covers the
    // type and the data but not the length, hence the substr(4) over what has been written so far.
    std::uint32_t crc = 0xffffffffu;
    for (const char byte : std::string_view(out).substr(4)) {
        crc ^= static_cast<unsigned char>(byte);
        // One step per bit without a branch: for a low bit of 1, 0u - 1u is all ones and lets the
        // polynomial through; for 0 the mask is zero and only the shift remains.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xffu);
    return out;
}

// The pictures an animated PNG shows, frame by frame: each frame's part (made a PNG of its own)
// put over the picture the frame before left.
std::vector<std::vector<std::uint32_t>> apngPictures(const std::string& apng) {
    std::vector<std::vector<std::uint32_t>> out;
    std::string header;
    std::vector<std::uint32_t> picture;
    std::uint32_t pictureWidth = 0;
    std::string control;
    std::string data;
    // Closes the frame collected so far. It runs when the next fcTL or the end of the file shows
    // that the frame's data is complete; at the first fcTL, control is still empty and there is
    // nothing to close. It clears control and data but keeps picture, because the next frame is
    // laid over it.
    const auto finish = [&] {
        if (control.empty()) return;
        std::string part(apng.substr(0, 8));
        std::string own = header;
        // An fcTL holds a sequence number and then the frame's width and height at bytes 4 to 11,
        // while an IHDR begins with its width and height. Replacing just those eight bytes keeps
        // the colour format and gives a header that matches the frame's own, often smaller, data.
        own.replace(0, 8, control.substr(4, 8));
        part += apngChunk("IHDR", own) + apngChunk("IDAT", data) + apngChunk("IEND", "");
        int w = 0, h = 0;
        const auto pixels = pngPixels(part, w, h);
        const std::uint32_t x0 = apngNumber(control, 12), y0 = apngNumber(control, 16);
        // Puts the part at its offset. In a picture 338 wide, pixel (2, 1) of a part at (10, 20)
        // goes to index (20 + 1) * 338 + 10 + 2 = 7110. Pixels replace what was there without
        // blending, so this expects frames that are written that way and left standing. If no
        // pixels come back, the picture stays as it was and still counts as a frame.
        for (int y = 0; y < h && !pixels.empty(); ++y) {
            for (int x = 0; x < w; ++x) {
                picture[(y0 + static_cast<std::uint32_t>(y)) * pictureWidth + x0 + static_cast<std::uint32_t>(x)] =
                    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
            }
        }
        out.push_back(picture);
        control.clear();
        data.clear();
    };
    // Starts after the eight-byte signature. A chunk takes at least twelve bytes for its length,
    // type and checksum, so the condition keeps the reads of length and type inside the string.
    // The step at the end adds the same twelve to the data's length.
    for (std::size_t at = 8; at + 12 <= apng.size();) {
        const std::uint32_t length = apngNumber(apng, at);
        const std::string type = apng.substr(at + 4, 4), body = apng.substr(at + 8, length);
        if (type == "IHDR") {
            header = body;
            pictureWidth = apngNumber(body, 0);
            // The width is widened before the multiplication so that the product is not cut to 32
            // bits. The picture begins as zeros, and the first frame is laid over them.
            picture.assign(static_cast<std::size_t>(pictureWidth) * apngNumber(body, 4), 0);
        } else if (type == "fcTL") {
            finish();
            control = body;
        } else if (type == "IDAT") {
            // A frame's data may be spread over several chunks; joined in order they form one
            // compressed stream.
            data += body;
        } else if (type == "fdAT") {
            // An fdAT starts with a four-byte sequence number, which would corrupt the stream if
            // it were joined in.
            data += body.substr(4);
        }
        at += 12 + length;
    }
    // No fcTL follows the last frame, so without this call it would be lost.
    finish();
    return out;
}

} // namespace

// Gives the same playing state with and without --stale, then an extreme state from a file, a
// malformed one and none. In the output, "state" is the input as decoded and "displayed" is what
// is shown after the adjustment: a stale activity appears stopped and without its running start,
// while "state" stays as it was given.
TEST_F(CommandLineTest, ActivityStatesDecodeAndAdjust) {
    // The start counts seconds from the beginning of 2001 in UTC: 788918400 / 86400 is 9131 days,
    // which reaches the first day of 2026, the start that the fresh run reports below.
    const std::string playing =
        R"({"bpm":120,"isPlaying":true,"timeSignatureTop":4,"timeSignatureBottom":4,)"
        R"("accents":["hardDownbeat"],"dailyTotalStart":788918400,"dailyTotalFrozenSeconds":60000})";
    const auto result = widgets({"activity", "state", "--json", playing, "--stale"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json out = Json::parse(result.out);
    EXPECT_EQ(out["state"], Json::parse(playing));
    EXPECT_EQ(out["displayed"]["isPlaying"], false);
    EXPECT_FALSE(out["displayed"].contains("dailyTotalStart"));
    EXPECT_EQ(out["frozenText"], ">16h");
    EXPECT_TRUE(out["spokenText"].is_null());
    // The stopped total is told as an interval from the beginning of 2001. Its 60000 seconds are
    // 16 hours 40 minutes, so it ends at 16:40, and a pauseTime equal to the end holds it there.
    EXPECT_EQ(out["timer"], Json::parse(R"({"start":"2001-01-01T00:00:00.000Z","end":"2001-01-01T16:40:00.000Z",
                                           "pauseTime":"2001-01-01T16:40:00.000Z"})"));
    // Without --stale the same state goes on running: the start comes from dailyTotalStart and
    // there is no pause.
    const Json fresh = Json::parse(widgets({"activity", "state", "--json", playing}).out);
    EXPECT_EQ(fresh["timer"]["start"], "2026-01-01T00:00:00.000Z");
    EXPECT_TRUE(fresh["timer"]["pauseTime"].is_null());

    // The frozen total is the smallest 64-bit integer, whose negation does not fit in 64 bits.
    // Both texts must still come out as fixed, sensible strings.
    std::ofstream(dir / "state.json") << R"({"bpm":1,"isPlaying":false,"timeSignatureTop":3,"timeSignatureBottom":4,)"
                                         R"("accents":[],"dailyTotalFrozenSeconds":-9223372036854775808})";
    const Json extreme = Json::parse(widgets({"activity", "state", "--file", (dir / "state.json").string()}).out);
    EXPECT_EQ(extreme["frozenText"], ">16h");
    EXPECT_EQ(extreme["spokenText"], "00:00");

    // The state lacks isPlaying and has an unknown accent, and the message must name the missing
    // field. The exit code is 1 here, because the option is well formed and only the state inside
    // it is not.
    const auto bad = widgets({"activity", "state", "--json", R"({"bpm":1,"accents":["loud"]})"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("isPlaying"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1);
    // Without a state, the one the system keeps: none yet.
    const auto none = widgets({"activity", "state"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no Live Activity is kept"), std::string::npos) << none.err;
}

// Draws 2 families in 3 modes and 2 appearances, 12 pictures in all, each under a file name of its
// own. Then come the two vector formats and the requests that must be refused. The refusals use
// the same widget, so each differs from a working call in one argument.
TEST_F(CommandLineTest, WidgetsAreDrawnInEveryModeAndFormat) {
    appOK({"publish", "--bpm", "96", "--time-signature", "7/8", "--now", now});
    for (const char* family : {"systemSmall", "systemMedium"}) {
        for (const char* mode : {"fullColor", "accented", "vibrant"}) {
            for (const char* appearance : {"light", "dark"}) {
                const auto file = dir / (std::string(family) + mode + appearance + ".png");
                const auto result = widgets({"render", "MetronomeControlWidget", "--family", family, "--mode", mode,
                                             "--appearance", appearance, "--scale", "1", "--out", file.string()});
                ASSERT_EQ(result.exitCode, 0) << result.err;
                // A PNG of the family's size: 158 high at one pixel per point.
                std::ifstream in(file, std::ios::binary);
                // Twenty-four bytes cover the signature (8), the IHDR's length and type (8), its
                // width (4) and its height (4). The zeros put in first mean that a file that is
                // too short gives a wrong height instead of a read past the end.
                std::string header(24, '\0');
                in.read(header.data(), 24);
                EXPECT_EQ(header.substr(1, 3), "PNG");
                // The height is big-endian in bytes 20 to 23. Its two low bytes are enough for
                // sizes up to 65535: 00 9e gives 158.
                const auto height =
                    (static_cast<unsigned char>(header[22]) << 8) | static_cast<unsigned char>(header[23]);
                EXPECT_EQ(height, 158);
            }
        }
    }
    for (const char* extension : {".svg", ".pdf"}) {
        const auto file = dir / (std::string("widget") + extension);
        ASSERT_EQ(
            widgets({"render", "MetronomeControlWidget", "--family", "systemMedium", "--out", file.string()}).exitCode,
            0);
        // Only a lower bound that an empty document should miss; the vector files are not parsed.
        EXPECT_GT(std::filesystem::file_size(file), 1000u);
    }
    expectUsageError(
        widgets({"render", "MetronomeControlWidget", "--family", "systemLarge", "--out", (dir / "x.png").string()}));
    expectUsageError(
        widgets({"render", "MetronomeControlWidget", "--family", "systemSmall", "--mode", "sepia", "--tree"}));
    expectUsageError(
        widgets({"render", "MetronomeControlWidget", "--family", "systemSmall", "--entry", "5", "--tree"}));
    // Neither --out nor --tree is given, so the command would have nothing to produce.
    expectUsageError(widgets({"render", "MetronomeControlWidget", "--family", "systemSmall"}));
    // An output the renderer cannot write is a bad argument, refused before anything is drawn.
    expectUsageError(
        widgets({"render", "MetronomeControlWidget", "--family", "systemSmall", "--out", (dir / "x.gif").string()}));
}

// Checks the layout through the tree's numbers instead of pixels. The --size option replaces the
// family's usual size with 164 by 164, and the positions expected below hold for that size alone.
TEST_F(CommandLineTest, TheFrameTreeHasTheChromesSizes) {
    const auto result =
        widgets({"render", "MetronomeControlWidget", "--family", "systemSmall", "--size", "164x164", "--tree"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json tree = Json::parse(result.out);
    // Somewhere in the tree: the mark, 26 wide, centred at (133, 31).
    std::function<const Json*(const Json&)> findMark = [&](const Json& node) -> const Json* {
        // The order of the conditions matters: the const [] of the JSON library must not be used
        // with a missing key, so "children" is asked for before it is read. The mark is recognised
        // by its width within an Offset, not by a name.
        if (node.value("kind", "") == "Offset" && node.contains("children") &&
            node["children"][0]["frame"]["w"] == 26) {
            // The pointer reaches into the tree that was passed in, so it is good only while that
            // value lives unchanged. This is why the parsed tree is kept in a local variable.
            return &node["children"][0];
        }
        if (!node.contains("children")) return nullptr;
        for (const auto& child : node["children"]) {
            if (const auto* found = findMark(child)) return found;
        }
        return nullptr;
    };
    const Json* mark = findMark(tree);
    ASSERT_TRUE(mark);
    // The mark keeps equal distances to its corner: 18 points above it, and 164 - 120 - 26 = 18 to
    // its right.
    EXPECT_EQ((*mark)["frame"], Json::parse(R"({"x":120,"y":18,"w":26,"h":26})"));
    // The host's frame of the widget's size, then the accent flag of the whole widget, then its URL.
    EXPECT_EQ(tree["kind"], "Frame");
    EXPECT_EQ(tree["children"][0]["accentable"], true);
    EXPECT_EQ(tree["children"][0]["children"][0]["widgetURL"],
              "metronome://main?subplace=widget_homescreen_simple_play_small");
}

// Goes down step by step: to the node with the transition, within it to the one marked as
// invalidatable, within that to the text. Each search starts from the node found before and not
// from the root, which proves that both marks wrap this very number.
TEST_F(CommandLineTest, TheTempoRollsAndShowsWhenItIsOutOfDate) {
    appOK({"publish", "--bpm", "132", "--now", now});
    const auto result = widgets({"render", "MetronomeControlWidget", "--family", "systemMedium", "--tree"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::function<const Json*(const Json&, const std::string&)> find = [&](const Json& node,
                                                                           const std::string& key) -> const Json* {
        // The node itself is asked before its children, so one node may answer two searches in a
        // row. The first match in depth-first order wins, and nullptr means that the key is
        // nowhere below.
        if (node.contains(key)) return &node;
        if (node.contains("children"))
            for (const auto& child : node["children"])
                if (const auto* found = find(child, key)) return found;
        return nullptr;
    };
    const Json tree = Json::parse(result.out);
    const Json* rolling = find(tree, "contentTransition");
    ASSERT_TRUE(rolling);
    EXPECT_EQ((*rolling)["contentTransition"]["numericText"], 132.0);
    const Json* stale = find(*rolling, "invalidatable");
    ASSERT_TRUE(stale);
    ASSERT_TRUE(find(*stale, "text"));
    EXPECT_EQ((*find(*stale, "text"))["text"], "132");

    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--mode", "accented", "--tint", "#FF8800"}, {"--pending", "--redacted"}}) {
        std::vector<std::string> args{"render", "MetronomeControlWidget", "--family", "systemSmall", "--scale", "1",
                                      "--out",  (dir / "x.png").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(widgets(args).exitCode, 0) << extra[0];
    }
    // A tint is a # and exactly six hexadecimal digits, like the #FF8800 used above. Refused are a
    // colour's name, four digits, a letter that is no digit, and eight digits.
    for (const char* tint : {"orange", "#FF88", "#GG8800", "#FF880000"}) {
        expectUsageError(
            widgets({"render", "MetronomeControlWidget", "--family", "systemSmall", "--tint", tint, "--tree"}));
    }
}

// Taps the same place before and after onboarding: (200, 115) first opens the widget's URL and
// later toggles playback. Taps change the store, so their order counts: the one on plus turns the
// published 120 into the 121 that is read back afterwards.
TEST_F(CommandLineTest, TapsReachControlsOnlyAfterOnboarding) {
    appOK({"publish", "--bpm", "120", "--stopped", "--now", now});
    const auto tap = [&](const char* at) {
        // The lambda returns a value, and a GoogleTest ASSERT returns without one, so the exit
        // code can only be checked with an EXPECT here.
        const auto result =
            widgets({"tap", "MetronomeControlWidget", "--family", "systemMedium", "--at", at, "--now", now});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out);
    };
    const char* const widgetURL = "metronome://main?subplace=widget_homescreen_simple_play_medium";
    EXPECT_EQ(tap("37,115")["action"], "widgetURL");
    EXPECT_EQ(tap("200,115")["action"], "widgetURL");
    // Three points from the top right corner of the 338-point widget lies a link of its own. It
    // works before onboarding too and leads to the same address as the widget.
    EXPECT_EQ(tap("335,3")["action"], "link");
    EXPECT_EQ(tap("335,3")["url"], widgetURL);

    appOK({"onboarding", "done"});
    const Json plus = tap("79,115");
    EXPECT_EQ(plus["action"], "intent");
    EXPECT_EQ(plus["parameters"]["delta"], 1);
    EXPECT_EQ(plus["reloads"], Json::parse(R"(["MetronomeControlWidget","MetronomeLockScreenWidget"])"));
    // The stored value is JSON kept as a string within the JSON that `get` prints, so it takes two
    // parses: the outer one for "value", the inner one for the tempo.
    const Json stored =
        Json::parse(Json::parse(app({"get", "metronome.widget.snapshot"}).out)["value"].get<std::string>());
    EXPECT_EQ(stored["bpm"], 121);
    const Json toggle = tap("200,115");
    EXPECT_EQ(toggle["action"], "toggle");
    // The answer gives the state after the tap: the store was published as stopped, so the toggle
    // is now on.
    EXPECT_EQ(toggle["isOn"], true);
    EXPECT_EQ(toggle["intent"], "TogglePlaybackMetronomeWidgetIntent");
    // A point that meets no control still opens the widget's URL after onboarding.
    EXPECT_EQ(tap("40,40")["url"], widgetURL);
    expectUsageError(widgets({"tap", "MetronomeControlWidget", "--family", "systemMedium", "--at", "here"}));
}

// A card has two targets: its body opens the preset through a URL, and the button at its right
// toggles playback. The same id must appear in both answers, which shows that the button belongs
// to the card it is drawn on. A tap below the cards opens the list of presets and names none of
// them.
TEST_F(CommandLineTest, PresetCardsOpenTheirPresetAndToggleIt) {
    appOK({"publish", "--sample-presets", "--total-presets", "12", "--now", now});
    appOK({"onboarding", "done"});
    const auto tap = [&](const char* at) {
        const auto result =
            widgets({"tap", "MetronomePresetsWidget", "--family", "systemLarge", "--at", at, "--now", now});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out);
    };
    EXPECT_EQ(
        tap("100,150")["url"],
        "metronome://main?subplace=widget_homescreen_preset_play_large&preset=AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1");
    const Json toggle = tap("290,155");
    EXPECT_EQ(toggle["intent"], "TogglePresetPlaybackMetronomeWidgetIntent");
    EXPECT_EQ(toggle["parameters"]["presetID"], "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1");
    EXPECT_EQ(tap("169,342")["url"], "metronome://presets?subplace=widget_homescreen_preset_play_large");
    // The footer counts what is not shown: 12 presets in all and "+9" leave three on cards. The
    // German text shows that the locale reaches this line too.
    const auto more = widgets(
        {"render", "MetronomePresetsWidget", "--family", "systemLarge", "--tree", "--locale", "de", "--now", now});
    EXPECT_NE(more.out.find("+9 weitere Presets"), std::string::npos);
    expectUsageError(widgets({"render", "MetronomePresetsWidget", "--family", "systemSmall", "--tree"}));
}

// Starts from stopped, so isOn can only be true if the answer describes the state after the tap.
// The intent has the same name as that of the control widget's toggle. The family
// accessoryRectangular is refused here although the practice widget takes it, since each widget
// has its own list of families.
TEST_F(CommandLineTest, TheLockScreenGaugeTogglesPlayback) {
    appOK({"publish", "--bpm", "120", "--stopped", "--now", now});
    appOK({"onboarding", "done"});
    const auto result =
        widgets({"tap", "MetronomeLockScreenWidget", "--family", "accessoryCircular", "--at", "36,36", "--now", now});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json tap = Json::parse(result.out);
    EXPECT_EQ(tap["intent"], "TogglePlaybackMetronomeWidgetIntent");
    EXPECT_EQ(tap["isOn"], true);
    EXPECT_EQ(widgets({"render", "MetronomeLockScreenWidget", "--family", "accessoryCircular", "--mode", "vibrant",
                       "--out", (dir / "lock.png").string()})
                  .exitCode,
              0);
    expectUsageError(widgets({"render", "MetronomeLockScreenWidget", "--family", "accessoryRectangular", "--tree"}));
}

TEST_F(CommandLineTest, ThePracticeWeekIsDrawnAndSpoken) {
    // 5400 seconds are the 1 h 30 min spoken below. The day given is also the day of --now in UTC,
    // so it lies in the current week whatever weekday the locale starts with.
    appOK({"stats", "set", "2026-01-01=5400"});
    const auto spoken = widgets({"accessibility", "MetronomePracticeWidget", "--family", "systemMedium", "--now",
                                 "2026-01-01T12:00:00Z", "--time-zone", "UTC", "--locale", "de_DE"});
    ASSERT_EQ(spoken.exitCode, 0) << spoken.err;
    // Compared as a whole: the widget is read out as a single element, and its seven days add none
    // of their own.
    EXPECT_EQ(Json::parse(spoken.out), Json::parse(R"([{"role":"text","label":"1 h 30 min, Diese Woche geübt"}])"));
    for (const char* family : {"systemSmall", "systemMedium", "accessoryRectangular"}) {
        EXPECT_EQ(widgets({"render", "MetronomePracticeWidget", "--family", family, "--scale", "1", "--out",
                           (dir / "practice.png").string()})
                      .exitCode,
                  0)
            << family;
    }
}

// The week's seven cells share the row equally, whatever the weekday names' length: a long name is
// cut in its cell, and the total above stays in the widget.
TEST_F(CommandLineTest, TheWeekSharesItsRow) {
    // The names get long in two ways: by language at the normal text size, and in English by an
    // accessibility size.
    for (const auto& [locale, size] : std::vector<std::pair<const char*, const char*>>{
             {"he_IL", "large"}, {"ar_SA", "large"}, {"fa_IR", "large"}, {"en", "accessibility1"}}) {
        SCOPED_TRACE(std::string(locale) + " " + size);
        const auto drawn = widgets({"render", "MetronomePracticeWidget", "--family", "systemMedium", "--tree", "--now",
                                    now, "--time-zone", "UTC", "--locale", locale, "--dynamic-type", size});
        ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
        const Json tree = Json::parse(drawn.out);
        const Json* row = nullptr;
        // Visits the whole tree and keeps the last HStack with seven children. The pointer it
        // leaves in row reaches into tree, so both are used only within this round of the loop.
        const std::function<void(const Json&)> find = [&](const Json& node) {
            if (node["kind"] == "HStack" && node.contains("children") && node["children"].size() == 7) row = &node;
            if (node.contains("children"))
                for (const auto& child : node["children"]) find(child);
        };
        find(tree);
        ASSERT_NE(row, nullptr);
        // The row may take 302 of the widget's 338 points, which leaves 36 for the sides. The
        // extra hundredth here and below allows for rounding in the layout.
        EXPECT_LE((*row)["frame"]["w"].get<double>(), 302.01);
        const double cell = (*row)["children"][0]["frame"]["w"];
        for (const auto& child : (*row)["children"]) EXPECT_NEAR(child["frame"]["w"].get<double>(), cell, 0.01);
        std::vector<const Json*> all;
        texts(tree, all);
        // Checks both edges of each text and not only those in the row, since a row that is too
        // wide could also push the total above it out of the widget.
        for (const auto* text : all) {
            const auto& frame = (*text)["frame"];
            EXPECT_LE(frame["x"].get<double>() + frame["w"].get<double>(), 338.01) << (*text)["text"];
            EXPECT_GE(frame["x"].get<double>(), -0.01) << (*text)["text"];
        }
    }
}

// The state is passed on the command line, so no kept activity is needed until the last call,
// which leaves it out on purpose. The frozen total of 754 seconds is 12 * 60 + 34, spoken below as
// 12:34.
TEST_F(CommandLineTest, TheLiveActivityIsDrawnTappedAndSpoken) {
    const std::string state = R"({"bpm":128,"isPlaying":true,"timeSignatureTop":7,"timeSignatureBottom":8,)"
                              R"("accents":["beat"],"dailyTotalFrozenSeconds":754})";
    for (const char* presentation : {"lockScreen", "expanded", "compact", "minimal"}) {
        const auto result = widgets({"activity", "render", "--presentation", presentation, "--json", state, "--scale",
                                     "1", "--out", (dir / "activity.png").string()});
        EXPECT_EQ(result.exitCode, 0) << presentation << result.err;
    }
    const auto spoken = widgets({"activity", "accessibility", "--json", state, "--stale", "--locale", "de_DE"});
    ASSERT_EQ(spoken.exitCode, 0) << spoken.err;
    const Json elements = Json::parse(spoken.out);
    EXPECT_EQ(elements[1]["label"], "Heute geübt: 12:34");
    EXPECT_EQ(elements.back()["role"], "button");
    const auto tap = [&](const char* at) {
        const auto result = widgets({"activity", "tap", "--presentation", "compact", "--json", state, "--at", at});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Json::parse(result.out);
    };
    EXPECT_EQ(tap("20,18")["url"], "metronome://live-activity");
    // Two different failures: a presentation that does not exist is a usage error, while correct
    // arguments with no activity to draw end with exit code 1.
    expectUsageError(widgets({"activity", "render", "--presentation", "sideways", "--json", state, "--tree"}));
    EXPECT_EQ(widgets({"activity", "render", "--tree"}).exitCode, 1) << "no activity kept";
}

// Checks the order as well as the words: the tempo is read first and the time signature after it.
// The toggle is looked up by its role, so elements may be added before it without breaking this
// test. Its isOn must be false because the store was published as stopped.
TEST_F(CommandLineTest, TheWidgetIsReadOut) {
    appOK({"onboarding", "done"});
    appOK({"publish", "--bpm", "88", "--stopped", "--now", now});
    const auto result = widgets(
        {"accessibility", "MetronomeControlWidget", "--family", "systemMedium", "--now", now, "--locale", "de_DE"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json spoken = Json::parse(result.out);
    EXPECT_EQ(spoken[0], Json::parse(R"({"role":"text","label":"88"})"));
    EXPECT_EQ(spoken[1]["label"], "Taktart");
    const auto toggle = std::find_if(spoken.begin(), spoken.end(), [](const Json& e) { return e["role"] == "toggle"; });
    ASSERT_NE(toggle, spoken.end());
    EXPECT_EQ((*toggle)["label"], "Üben");
    EXPECT_EQ((*toggle)["isOn"], false);
}

// Appends one list of drawing options to commands other than `render`. For those two calls only
// acceptance is checked, not what the options change.
TEST_F(CommandLineTest, EveryDrawingCommandTakesEveryDrawingOption) {
    appOK({"onboarding", "done"});
    const std::vector<std::string> drawing = {"--tint", "#FF8800", "--redacted", "--pending", "--now", now};
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), drawing.begin(), drawing.end());
        return widgets(args);
    };
    EXPECT_EQ(with({"tap", "MetronomeLockScreenWidget", "--family", "accessoryCircular", "--at", "36,36"}).exitCode, 0);
    EXPECT_EQ(with({"accessibility", "MetronomeControlWidget", "--family", "systemSmall"}).exitCode, 0);
    // The gallery's preview: the practice widget shows its sample week.
    const auto preview = widgets({"render", "MetronomePracticeWidget", "--family", "systemMedium", "--request",
                                  "snapshot", "--preview", "--tree", "--now", now});
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    const auto plain = widgets({"render", "MetronomePracticeWidget", "--family", "systemMedium", "--request",
                                "snapshot", "--tree", "--now", now});
    // No practice time has been stored in this test, so the plain snapshot cannot look like the
    // sample week. Equal trees would mean that --preview was ignored.
    EXPECT_NE(preview.out, plain.out);
    // A picture and its tree at once.
    const auto both = widgets({"render", "MetronomeControlWidget", "--family", "systemSmall", "--out",
                               (dir / "both.png").string(), "--tree", "--now", now});
    ASSERT_EQ(both.exitCode, 0) << both.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "both.png"));
    // With both outputs asked for, the picture goes to its file and standard output must hold the
    // tree alone, or this parse would throw.
    EXPECT_EQ(Json::parse(both.out)["kind"], "Frame");
}

// Relies on what the tree tells of each text: its lines, whether it was cut, its font size and its
// scale. The first two parts look at texts that must fit, the last two at texts that must be cut.
TEST_F(CommandLineTest, TextsAreDrawnAsTheTreeSaysTheyAre) {
    // The practice total's unit stays on its one line, in both languages.
    for (const char* locale : {"en", "de_DE"}) {
        const auto result = widgets({"render", "MetronomePracticeWidget", "--family", "systemMedium", "--tree", "--now",
                                     now, "--locale", locale});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Json tree = Json::parse(result.out);
        std::vector<const Json*> all;
        texts(tree, all);
        for (const auto* text : all) {
            EXPECT_EQ((*text)["lines"].size(), 1u) << (*text)["text"] << " in " << locale;
            EXPECT_EQ((*text)["truncated"], false) << (*text)["text"];
        }
    }
    // The island's live timer keeps its full size where it fits its placeholder.
    const std::string playing = R"({"bpm":120,"isPlaying":true,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                                R"("accents":[],"dailyTotalFrozenSeconds":754,"dailyTotalStart":788918400})";
    // The moment drawn is 12 minutes 34 seconds after the state's start, so the running timer
    // reads 12:34. The frozen total of 754 seconds is the same length of time.
    const auto island = widgets({"activity", "render", "--presentation", "expanded", "--json", playing, "--tree",
                                 "--now", "2026-01-01T00:12:34Z"});
    ASSERT_EQ(island.exitCode, 0) << island.err;
    const Json islandTree = Json::parse(island.out);
    const auto* timer = textNode(islandTree, "12:34");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ((*timer)["font"]["size"], 34);
    // A scale below 1 would mean that the text had been shrunk to fit.
    EXPECT_EQ((*timer)["scale"], 1);

    // The German tagline at the largest text sizes: offered its header's height, it shows the one
    // line that fits, cut, instead of running under the cards.
    for (const char* size : {"xxLarge", "xxxLarge"}) {
        const auto presets = widgets({"render", "MetronomePresetsWidget", "--family", "systemMedium", "--tree", "--now",
                                      now, "--locale", "de", "--dynamic-type", size});
        ASSERT_EQ(presets.exitCode, 0) << presets.err;
        const Json tree = Json::parse(presets.out);
        const auto* tagline = textNode(tree, "Deine Presets, sofort startklar");
        ASSERT_NE(tagline, nullptr) << size;
        EXPECT_EQ((*tagline)["lines"].size(), 1u) << size;
        // The node keeps the whole tagline as its text, which is how it was found. That it was cut
        // shows only in its lines and in this flag.
        EXPECT_EQ((*tagline)["truncated"], true) << size;
    }

    // A preset name of any length is cut before it is set, and drawn on its one line.
    const std::string name(10000, 'W');
    const auto presets = dir / "presets.json";
    std::ofstream(presets) << R"([{"id":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1","displayName":")" << name
                           << R"(","bpm":90,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                           << R"("subdivisionImageName":"Subdivisions/4_1","accents":[1]}])";
    appOK({"publish", "--presets", presets.string(), "--now", now});
    const auto drawn = widgets({"render", "MetronomePresetsWidget", "--family", "systemMedium", "--tree", "--out",
                                (dir / "long.png").string(), "--now", now});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    const Json drawnTree = Json::parse(drawn.out);
    std::vector<const Json*> all;
    texts(drawnTree, all);
    // Looked up by its beginning, because the tree no longer holds all 10000 letters.
    const auto long_ = std::find_if(all.begin(), all.end(),
                                    [](const Json* t) { return (*t)["text"].get<std::string>().starts_with("WWW"); });
    ASSERT_NE(long_, all.end());
    // The name is shortened twice: from 10000 letters to 400 before it is laid out, and then by
    // the width to the one line checked below. A W is a single byte, so the size in bytes is the
    // number of letters.
    EXPECT_EQ((**long_)["text"].get<std::string>().size(), 400u);
    EXPECT_EQ((**long_)["lines"].size(), 1u);
    EXPECT_EQ((**long_)["truncated"], true);
}

// A name with a break of any kind is drawn as the tree says, on its one line cut after the first:
// the picture is the very picture of that line written out.
TEST_F(CommandLineTest, ANameWithLineBreaksIsDrawnAsItsOneLine) {
    const auto draw = [&](const std::string& name, const std::string& file) {
        const auto presets = dir / "presets.json";
        std::ofstream(presets) << R"([{"id":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1","displayName":")" << name
                               << R"(","bpm":90,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                               << R"("subdivisionImageName":"Subdivisions/4_1","accents":[1]}])";
        EXPECT_EQ(app({"publish", "--presets", presets.string(), "--now", now}).exitCode, 0);
        const auto drawn = widgets({"render", "MetronomePresetsWidget", "--family", "systemMedium", "--tree", "--out",
                                    (dir / file).string(), "--now", now});
        EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
        std::ifstream in(dir / file, std::ios::binary);
        return std::pair{Json::parse(drawn.out), std::string(std::istreambuf_iterator<char>(in), {})};
    };
    // The reference is a name that already ends in the ellipsis. It fits without a cut and shows
    // exactly the line to which the broken names below must be reduced.
    const auto [tree, picture] = draw("Groove\u2026", "plain.png");
    // Covers line feed, carriage return, the two together, the separators for lines and
    // paragraphs, the next-line character, the vertical tab, the form feed and one control
    // character that also counts as a break.
    for (const char* name :
         {R"(Groove\nTwo\nThree)", R"(Groove\rTwo)", R"(Groove\r\nTwo)", "Groove\u2029Two", "Groove\u2028Two",
          "Groove\u0085Two", R"(Groove\u000bTwo)", R"(Groove\u000cTwo)", R"(Groove\u001cTwo)"}) {
        SCOPED_TRACE(name);
        const auto [broken, brokenPicture] = draw(name, "broken.png");
        std::vector<const Json*> all;
        texts(broken, all);
        const auto it = std::find_if(all.begin(), all.end(), [](const Json* t) {
            return (*t)["text"].get<std::string>().starts_with("Groove");
        });
        ASSERT_NE(it, all.end());
        EXPECT_EQ((**it)["lines"], Json::array({"Groove\u2026"}));
        EXPECT_EQ((**it)["truncated"], true);
        // Compared inside EXPECT_TRUE, so a mismatch prints the message and not the bytes of two
        // pictures.
        EXPECT_TRUE(brokenPicture == picture) << "the picture draws the tree's one line";
    }
}

// A name cut at its end keeps the text it shows in reading order, the ellipsis after it, whatever
// the direction of its words: a right-to-left name, and one with a left-to-right word inside.
TEST_F(CommandLineTest, ACutNameKeepsItsReadingOrder) {
    for (const std::string name :
         {"\u05e9\u05d9\u05e2\u05d5\u05e8 \u05d1\u05d5\u05e7\u05e8 \u05e2\u05dd "
          "\u05de\u05d8\u05e8\u05d5\u05e0\u05d5\u05dd \u05d5\u05e2\u05d5\u05d3 "
          "\u05d4\u05e8\u05d1\u05d4 \u05de\u05d0\u05d5\u05d3",
          "\u05e9\u05d9\u05e2\u05d5\u05e8 Jazz \u05d1\u05d5\u05e7\u05e8 \u05e2\u05dd "
          "\u05de\u05d8\u05e8\u05d5\u05e0\u05d5\u05dd \u05d5\u05e2\u05d5\u05d3 "
          "\u05d4\u05e8\u05d1\u05d4 \u05de\u05d0\u05d5\u05d3",
          "\u062a\u0645\u0631\u064a\u0646 Rock 120 \u0641\u064a \u0627\u0644\u0635\u0628\u0627\u062d "
          "\u0645\u0639 \u0627\u0644\u0645\u064a\u062a\u0631\u0648\u0646\u0648\u0645 "
          "\u0627\u0644\u0637\u0648\u064a\u0644"}) {
        const auto presets = dir / "presets.json";
        std::ofstream(presets) << R"([{"id":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1","displayName":")" << name
                               << R"(","bpm":90,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                               << R"("subdivisionImageName":"Subdivisions/4_1","accents":[1]}])";
        ASSERT_EQ(app({"publish", "--presets", presets.string(), "--now", now}).exitCode, 0);
        const auto drawn =
            widgets({"render", "MetronomePresetsWidget", "--family", "systemMedium", "--tree", "--now", now});
        ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
        std::vector<const Json*> all;
        const Json tree = Json::parse(drawn.out);
        texts(tree, all);
        // Reads the name as a JSON string, the way it stands in the presets file, so both sides of
        // the comparison below have been through a JSON reader.
        const std::string text = Json::parse("\"" + name + "\"").get<std::string>();
        const auto it = std::find_if(all.begin(), all.end(), [&](const Json* t) { return (*t)["text"] == text; });
        ASSERT_NE(it, all.end()) << name;
        // Names that fit would leave nothing to test, so the test stops here unless the name
        // really was cut.
        ASSERT_EQ((**it)["truncated"], true) << name;
        const std::string line = (**it)["lines"][0].get<std::string>();
        ASSERT_TRUE(line.ends_with("\u2026")) << line;
        // The ellipsis takes three bytes in UTF-8, so its length is taken from the literal and not
        // counted as one character.
        const std::string shown = line.substr(0, line.size() - std::string_view("\u2026").size());
        EXPECT_FALSE(shown.empty());
        // A string holds its characters in reading order, whichever way they are drawn. What
        // stands before the ellipsis must therefore be the beginning of the name; a line cut in
        // drawing order would start with other words where directions mix.
        EXPECT_TRUE(text.starts_with(shown)) << line;
    }
}

// Names in the scripts that lacked a font are drawn with their letters, and so are the Hebrew
// calendar's weekdays; a character no font has (or a private-use one) is reported, in the tree and
// by the check.
TEST_F(CommandLineTest, EveryScriptHasAFont) {
    const auto publish = [&](const std::string& name) {
        const auto presets = dir / "presets.json";
        std::ofstream(presets) << R"([{"id":"AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAA1","displayName":")" << name
                               << R"(","bpm":90,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                               << R"("subdivisionImageName":"Subdivisions/4_1","accents":[1]}])";
        EXPECT_EQ(app({"publish", "--presets", presets.string(), "--now", now}).exitCode, 0);
    };
    // Draws the tree and adds up the missing glyphs of all its texts; a text without the field
    // counts as 0. It reads whatever was published last, so publish has to come before it.
    const auto missing = [&](const std::vector<std::string>& render) {
        auto args = render;
        args.insert(args.end(), {"--tree", "--now", now});
        const auto drawn = widgets(args);
        EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
        std::vector<const Json*> all;
        const Json tree = Json::parse(drawn.out);
        texts(tree, all);
        int count = 0;
        for (const auto* text : all) count += (*text).value("missingGlyphs", 0);
        return count;
    };
    const std::vector<std::string> presetsWidget{"render", "MetronomePresetsWidget", "--family", "systemMedium"};
    // As a JSON text writes them: Hebrew, Armenian, Georgian, Ethiopic, Syriac, Thaana, Cherokee,
    // Tibetan, and the G clef.
    for (const char* name :
         {R"(\u05e9\u05d9\u05e8)", R"(\u0535\u0580\u0563)", R"(\u10e1\u10d8\u10db\u10e6\u10d4\u10e0\u10d0)",
          R"(\u12d8\u1348\u1295)", R"(\u0719\u0721\u072a\u0710)", R"(\u078d\u07a6\u0788\u07a6)",
          R"(\u13d7\u13a7\u13c3\u13a9)", R"(\u0f42\u0fb3\u0f74)", R"(\ud834\udd1e Clef)",
          // and some of the other living scripts: Tifinagh, Canadian syllabics, Mongolian, Yi,
          // N'Ko, Ol Chiki, Vai, Javanese, Adlam.
          R"(\u2d5c\u2d49\u2d3c\u2d49\u2d4f\u2d30\u2d56)", R"(\u14c4\u14c7\u1557)",
          R"(\u182e\u1823\u1829\u182d\u1823\u182f)", R"(\ua3d3\ua1f3)", R"(\u07d2\u07de\u07cf)",
          R"(\u1c5a\u1c5f\u1c6a\u1c74)", R"(\ua559\ua524)", R"(\ua9a7\ua9b1\ua9cf)",
          R"(\ud83a\udd00\ud83a\udd23\ud83a\udd32)"}) {
        publish(name);
        EXPECT_EQ(missing(presetsWidget), 0) << name;
    }
    // Combining marks a script's font does not bring (the extended and supplementary diacritics,
    // those for symbols, the half marks) are set on their letters from a font that has them.
    for (const char* name : {R"(a\u1ab0x\u1ac0)", R"(e\u20dd o\u0488)", R"(a\ufe20\ufe2f x\u1dff)"}) {
        publish(name);
        EXPECT_EQ(missing(presetsWidget), 0) << name;
    }
    // The control characters but the line breaks (a tab, a bell, an escape, the C1 set) are
    // drawn as nothing: the name is set as it is without them.
    const auto nameAsSet = [&](const std::string& name, const std::string& as) {
        // Publishes the name and returns its lines and width as laid out. The text is found by
        // "Gro", the letters both names have before the first control character; `as` is only the
        // label for a failure.
        publish(name);
        auto args = presetsWidget;
        args.insert(args.end(), {"--tree", "--now", now});
        const auto drawn = widgets(args);
        std::vector<const Json*> all;
        const Json tree = Json::parse(drawn.out);
        texts(tree, all);
        for (const auto* text : all) {
            const std::string value = (*text)["text"];
            if (value.starts_with("Gro")) return std::pair{(*text)["lines"], (*text)["frame"]["w"].get<double>()};
        }
        // Marks the test as failed but goes on, since the lambda must return something; the empty
        // pair then fails the comparisons too.
        ADD_FAILURE() << as;
        return std::pair{Json(), 0.0};
    };
    // Taking the tab and the trailing controls out of the second name leaves "Gro" and "oove",
    // which is the first name.
    const auto plain = nameAsSet("Grooove", "plain");
    const auto controlled = nameAsSet(R"(Gro\toove\u0007\u001b\u007f\u0080\u009f)", "with controls");
    EXPECT_EQ(controlled.first, plain.first);
    // Equal widths show that the controls take up no room either.
    EXPECT_DOUBLE_EQ(controlled.second, plain.second);
    // The name with the controls is still the published one, so this also shows that they are not
    // reported as missing glyphs.
    EXPECT_EQ(missing(presetsWidget), 0);
    EXPECT_EQ(missing({"render", "MetronomePracticeWidget", "--family", "systemMedium", "--locale", "he_IL",
                       "--time-zone", "UTC"}),
              0);

    // A private-use character, and one Unicode has not assigned.
    publish(R"(Groove \ue000 \u0378)");
    // One for each of the two characters; the letters around them are found.
    EXPECT_EQ(missing(presetsWidget), 2);
    // Narrowed to a single combination of widget, family, mode, appearance, text size and locale,
    // so the finding comes from the name published just above.
    const auto check =
        widgets({"check", "--kind", "MetronomePresetsWidget", "--family", "systemMedium", "--mode", "fullColor",
                 "--appearance", "light", "--dynamic-type", "large", "--locales", "en", "--now", now});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find(R"("finding":"missingGlyph")"), std::string::npos) << check.out;
}

// The picture drawn with the cache off is the reference for all later ones at the same scale. The
// parts build on one another in one cache folder: nothing kept, first entry, entry read, entry
// damaged, a second scale, a full cache. Moving a part changes the counts that the later ones
// expect.
TEST_F(CommandLineTest, ATextureComesFromTheCacheAsItWasDrawn) {
    appOK({"publish", "--now", now});
    const auto cache = dir / "cache";
    // Uses runProcess because the cache is steered by the environment. XDG_CACHE_HOME puts it
    // under the test's own folder, so entries from elsewhere cannot change the counts.
    const auto draw = [&](const std::string& name, const std::string& setting, const char* scale = "3") {
        const auto file = dir / name;
        const auto result =
            runProcess({WIDGETS_BINARY, "--store", dir.path().string(), "render", "MetronomeControlWidget", "--family",
                        "systemMedium", "--scale", scale, "--now", now, "--out", file.string()},
                       {"XDG_CACHE_HOME=" + cache.string(), "METRONOME_RASTER_CACHE=" + setting});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto entries = [&] {
        std::vector<std::filesystem::path> found;
        // With an error code the iterator becomes the end iterator if the folder is missing, so a
        // cache not yet created counts as empty instead of throwing.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(cache / "metronome-widgets" / "rasters", ec))
            found.push_back(e.path());
        return found;
    };
    const std::string drawn = draw("off.png", "off");
    EXPECT_TRUE(entries().empty());
    // The first process draws the dots and keeps them; the next reads them: the same picture.
    EXPECT_EQ(draw("first.png", "on"), drawn);
    const auto kept = entries();
    ASSERT_EQ(kept.size(), 1u);
    // The mask leaves the nine permission bits, and these must grant the folder to its owner and
    // to nobody else.
    EXPECT_EQ(std::filesystem::status(kept[0].parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    const auto written = std::filesystem::last_write_time(kept[0]);
    EXPECT_EQ(draw("second.png", "on"), drawn);
    EXPECT_EQ(std::filesystem::last_write_time(kept[0]), written) << "read, not drawn again";

    // A damaged or foreign entry is drawn afresh and kept whole again.
    const auto size = std::filesystem::file_size(kept[0]);
    // Three kinds of damage: a file one byte short, a file of the right length with one byte
    // changed, and a folder in the entry's place. The first two must leave a whole entry behind
    // after the next drawing, since each round starts from what the one before left.
    const std::vector<std::function<void()>> damages = {
        [&] { std::filesystem::resize_file(kept[0], size - 1); },
        [&] {
            // Opened for reading and writing, since opening for writing alone would empty the file
            // and test something else.
            std::fstream out(kept[0], std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(30);
            out.put('#'); // in the renderer's line
        },
        [&] {
            std::filesystem::remove(kept[0]);
            std::filesystem::create_directory(kept[0]);
        },
    };
    for (std::size_t i = 0; i < damages.size(); ++i) {
        SCOPED_TRACE(i);
        damages[i]();
        EXPECT_EQ(draw("again.png", "on"), drawn);
        // The last round is left out because a folder may still stand in the entry's place; there
        // only the picture has to be right.
        if (i + 1 < damages.size()) {
            EXPECT_EQ(std::filesystem::file_size(kept[0]), size);
        }
    }
    // Clears what the last damage put there, so that the next drawing can keep a proper entry and
    // the count of two below holds.
    std::filesystem::remove_all(kept[0]);
    EXPECT_EQ(draw("again.png", "on"), drawn);
    // Another scale is another entry.
    EXPECT_EQ(draw("scale2.png", "on", "2"), draw("scale2-off.png", "off", "2"));
    EXPECT_EQ(entries().size(), 2u);

    // The cache keeps 64 entries at most: the oldest go first.
    for (const auto& entry : entries()) std::filesystem::remove(entry);
    const auto folder = cache / "metronome-widgets" / "rasters";
    // Writes 70 files aged from 100 hours (old0) down to 31 hours (old69). The times are set by
    // hand because files written in one loop would be too close together to order. The drawing
    // adds one entry, which makes 71, so 7 must go: old0 to old6, while old7 stays.
    for (int i = 0; i < 70; ++i) {
        const auto name = folder / ("old" + std::to_string(i) + ".raster");
        std::ofstream(name) << "an entry of before";
        std::filesystem::last_write_time(name,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(100 - i));
    }
    EXPECT_EQ(draw("full.png", "on"), drawn);
    const auto left = entries();
    EXPECT_EQ(left.size(), 64u);
    EXPECT_FALSE(std::filesystem::exists(folder / "old6.raster"));
    EXPECT_TRUE(std::filesystem::exists(folder / "old7.raster"));
}

// Follows the plan of the test for textures, with one more witness: the trace tells whether a run
// asked Pango to set text. That is how a picture made from kept entries is told from one that was
// set again and merely looks the same.
TEST_F(CommandLineTest, TextsAreSetAsTheCacheKeptThem) {
    appOK({"publish", "--now", now});
    const auto cache = dir / "cache";
    const auto folder = cache / "metronome-widgets" / "texts";
    // One run's picture, and whether its trace on standard error has the line for the first text
    // set.
    struct Drawn {
        std::string png;
        bool setWithPango = false;
    };
    // The texture cache is off, so that only the text cache can make a difference between runs.
    // The trace is switched on because setWithPango is read from it.
    const auto draw = [&](const std::string& name, const std::string& setting) {
        const auto file = dir / name;
        const auto result =
            runProcess({WIDGETS_BINARY, "--store", dir.path().string(), "render", "MetronomeControlWidget", "--family",
                        "systemMedium", "--now", now, "--out", file.string()},
                       {"XDG_CACHE_HOME=" + cache.string(), "METRONOME_TEXT_CACHE=" + setting,
                        "METRONOME_RASTER_CACHE=off", "METRONOME_TRACE=1"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::ifstream in(file, std::ios::binary);
        return Drawn{std::string(std::istreambuf_iterator<char>(in), {}),
                     result.err.find(" first text set") != std::string::npos};
    };
    const auto entries = [&] {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) found.push_back(e.path());
        // A folder is listed in no fixed order, and the lists are compared and indexed together
        // with their times below.
        std::sort(found.begin(), found.end());
        return found;
    };
    const Drawn off = draw("off.png", "off");
    EXPECT_TRUE(off.setWithPango);
    EXPECT_TRUE(entries().empty());
    // The first process sets the texts and keeps how; the next reads them and asks Pango nothing
    // before it draws: the same picture.
    const Drawn first = draw("first.png", "on");
    EXPECT_EQ(first.png, off.png);
    EXPECT_TRUE(first.setWithPango);
    const auto kept = entries();
    // The damages further down need kept[0], so an empty list has to end the test here.
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::vector<std::filesystem::file_time_type> written;
    for (const auto& entry : kept) written.push_back(std::filesystem::last_write_time(entry));
    // It also kept the lines' glyphs as drawn: the next processes draw them with Cairo alone.
    const Drawn second = draw("second.png", "on");
    EXPECT_EQ(second.png, off.png);
    EXPECT_FALSE(second.setWithPango) << "read, not set again";
    EXPECT_EQ(draw("third.png", "on").png, off.png);
    ASSERT_EQ(entries(), kept);
    // Unchanged times show that the later runs only read the entries. The names were compared
    // first, so kept[i] and written[i] still belong to the same file.
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(std::filesystem::last_write_time(kept[i]), written[i]);
    // A target that keeps text (a PDF) has Pango draw it, the same with the cache as without.
    const auto pdf = [&](const std::string& name, const std::string& setting) {
        const auto file = dir / name;
        const auto result =
            runProcess({WIDGETS_BINARY, "--store", dir.path().string(), "render", "MetronomeControlWidget", "--family",
                        "systemMedium", "--now", now, "--out", file.string()},
                       {"XDG_CACHE_HOME=" + cache.string(), "METRONOME_TEXT_CACHE=" + setting});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::ifstream in(file, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        // Its creation date aside.
        const auto date = bytes.find("/CreationDate");
        // Cuts the date up to the end of its line, because it follows the clock and would make two
        // otherwise equal files differ.
        if (date != std::string::npos) bytes.erase(date, bytes.find('\n', date) - date);
        return bytes;
    };
    EXPECT_EQ(pdf("on.pdf", "on"), pdf("off.pdf", "off"));

    // A damaged or foreign entry is set afresh and kept whole again.
    const auto size = std::filesystem::file_size(kept[0]);
    // The offsets count from the size of the whole entry, so each damage relies on the round
    // before having restored the file; the size check in the loop confirms that. The folder comes
    // last because nothing after it needs the file.
    const std::vector<std::function<void()>> damages = {
        [&] { std::filesystem::resize_file(kept[0], size - 1); },
        [&] {
            std::fstream out(kept[0], std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(40);
            out.put('#'); // in the renderer's name
        },
        [&] {
            std::fstream out(kept[0], std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(static_cast<std::streamoff>(size) - 20);
            out.put('\x7f'); // in a setting
        },
        [&] {
            std::filesystem::remove(kept[0]);
            std::filesystem::create_directory(kept[0]);
        },
    };
    for (std::size_t i = 0; i < damages.size(); ++i) {
        SCOPED_TRACE(i);
        damages[i]();
        const Drawn again = draw("again.png", "on");
        EXPECT_EQ(again.png, off.png);
        // A damaged entry must count as none at all: the text is set again and nothing of the
        // entry is used.
        EXPECT_TRUE(again.setWithPango);
        if (i + 1 < damages.size()) {
            EXPECT_EQ(std::filesystem::file_size(kept[0]), size);
        }
    }

    // The cache keeps its most entries at most: the oldest go first.
    for (const auto& entry : entries()) std::filesystem::remove_all(entry);
    // Has to equal the limit of the cache itself, since the number of files left is compared with
    // it exactly.
    constexpr int most = 2048;
    // Writes 2054 files aged from 10000 minutes down to 7947, more than five days, so all are
    // older than what the next drawing adds. How many of them go depends on how many texts the
    // drawing keeps, so only the two ends are checked: old0 must go and old2053 must stay.
    for (int i = 0; i < most + 6; ++i) {
        const auto name = folder / ("old" + std::to_string(i) + ".texts");
        std::ofstream(name) << "an entry of before";
        std::filesystem::last_write_time(name, std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::minutes(10000 - i));
    }
    EXPECT_EQ(draw("full.png", "on").png, off.png);
    EXPECT_EQ(entries().size(), static_cast<std::size_t>(most));
    EXPECT_FALSE(std::filesystem::exists(folder / "old0.texts"));
    EXPECT_TRUE(std::filesystem::exists(folder / ("old" + std::to_string(most + 5) + ".texts")));
}

// The ends of a change must be the plain pictures of its two states, byte for byte: progress 0 is
// the stopped state and progress 1 the playing one.
TEST_F(CommandLineTest, AChangeOfTheActivityStateIsDrawnFromTheEarlierState) {
    const std::string stopped = R"({"bpm":99,"isPlaying":false,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                                R"("accents":["hardDownbeat","beat"],"dailyTotalFrozenSeconds":600})";
    const std::string playing = R"({"bpm":100,"isPlaying":true,"timeSignatureTop":4,"timeSignatureBottom":4,)"
                                R"("accents":["hardDownbeat","beat"],"dailyTotalStart":788918400,)"
                                R"("dailyTotalFrozenSeconds":600})";
    // All pictures use the same --now, because the playing state has a running timer that would
    // otherwise differ from one picture to the next.
    const auto picture = [&](const std::string& name, const std::string& state, std::vector<std::string> extra) {
        std::vector<std::string> args = {"activity", "render", "--presentation", "expanded",
                                         "--json",   state,    "--scale",        "1",
                                         "--now",    now,      "--out",          (dir / name).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = widgets(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(picture("p0.png", playing, {"--from-json", stopped, "--at-progress", "0"}),
              picture("stopped.png", stopped, {}));
    EXPECT_EQ(picture("p1.png", playing, {"--from-json", stopped, "--at-progress", "1"}),
              picture("playing.png", playing, {}));
    // An earlier state that does not decode is a usage error with the option's name in the
    // message, unlike the malformed state given to `activity state`, which exits with 1.
    const auto bad = widgets(
        {"activity", "render", "--json", playing, "--from-json", R"({"bpm":1})", "--at-progress", "0.5", "--tree"});
    expectUsageError(bad);
    EXPECT_NE(bad.err.find("--from-json: "), std::string::npos) << bad.err;
}

// Makes two stores one change apart: a copy taken at 120 and stopped, and the store itself at 121
// and playing. Pictures of each alone are the references for the ends of the change; moments,
// frames and refusals are then checked against them.
TEST_F(CommandLineTest, AChangeBetweenTwoEntriesIsDrawnAtAnyMoment) {
    appOK({"publish", "--bpm", "120", "--stopped", "--now", now});
    appOK({"onboarding", "done"});
    const auto before = dir / "before";
    std::filesystem::create_directory(before);
    // The copy lies inside the folder it is taken from, so only regular files are copied and the
    // new folder itself is passed over. It must be made before the second publish, or both stores
    // would hold the same state.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), before / entry.path().filename());
    }
    appOK({"publish", "--bpm", "121", "--playing", "--now", now});
    const auto draw = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args = {
            "render", "MetronomeControlWidget", "--family", "systemMedium", "--scale", "1", "--now", now,
            "--out",  (dir / name).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = widgets(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string after = draw("after.png", {});
    // Draws the copied store on its own, with no change involved, so it goes through runProcess
    // with its own --store.
    const auto result =
        runProcess({WIDGETS_BINARY, "--store", before.string(), "render", "MetronomeControlWidget", "--family",
                    "systemMedium", "--scale", "1", "--now", now, "--out", (dir / "before.png").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::ifstream in(dir / "before.png", std::ios::binary);
    const std::string earlier(std::istreambuf_iterator<char>(in), {});
    // Its ends are the two pictures, byte for byte; between them, neither.
    EXPECT_EQ(draw("p0.png", {"--from-store", before.string(), "--at-progress", "0"}), earlier);
    EXPECT_EQ(draw("p1.png", {"--from-store", before.string(), "--at-progress", "1"}), after);
    const std::string half = draw("half.png", {"--from-store", before.string(), "--at-progress", "0.5"});
    EXPECT_NE(half, earlier);
    EXPECT_NE(half, after);
    // The same moment drawn again must give the same bytes; the comparison with frames below
    // depends on that.
    EXPECT_EQ(draw("again.png", {"--from-store", before.string(), "--at-progress", "0.5"}), half);
    // An entry of the same timeline: the only one, from itself, is itself at every moment.
    EXPECT_EQ(draw("self.png", {"--from-entry", "0", "--at-progress", "0.5"}), after);
    // Frames: an animated PNG whose every frame shows exactly that moment's picture (each drawn
    // only where it changed, over the one before).
    const auto frames = apngPictures(draw("frames.png", {"--from-store", before.string(), "--frames", "5"}));
    // Frames 0 to 4 are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(frames.size(), 5u);
    int w = 0, h = 0;
    // A medium widget at scale 1 has 338 by 158 pixels. This also shows that the reference could
    // be decoded, as two empty results would compare equal.
    ASSERT_EQ(pngPixels(earlier, w, h).size(), 338u * 158u);
    EXPECT_NE(frames[1], frames[0]);
    EXPECT_EQ(frames[0], pngPixels(earlier, w, h));
    // Five frames make four equal steps, so frame i shows progress i / 4: 0.25 for this one, 0.5
    // for the next.
    EXPECT_EQ(frames[1], pngPixels(draw("q1.png", {"--from-store", before.string(), "--at-progress", "0.25"}), w, h));
    EXPECT_EQ(frames[2], pngPixels(half, w, h));
    EXPECT_EQ(frames[3], pngPixels(draw("q3.png", {"--from-store", before.string(), "--at-progress", "0.75"}), w, h));
    EXPECT_EQ(frames[4], pngPixels(after, w, h));
    const auto trees = widgets({"render", "MetronomeControlWidget", "--family", "systemMedium", "--now", now,
                                "--from-store", before.string(), "--frames", "3", "--tree"});
    ASSERT_EQ(trees.exitCode, 0) << trees.err;
    // For frames, --tree prints an array with one tree for each of them.
    EXPECT_EQ(Json::parse(trees.out).size(), 3u);

    const std::vector<std::string> render = {"render", "MetronomeControlWidget", "--family", "systemMedium", "--tree"};
    // The options depend on one another: a progress or a frame count needs an earlier entry or
    // store, an earlier entry needs one of the two, and neither pair may be given together. The
    // value nan has a row of its own because comparisons with it are false, so a plain test for
    // below 0 or above 1 would let it pass. The last row asks for an animation in a format other
    // than PNG.
    for (const auto& extra : std::vector<std::vector<std::string>>{
             {"--at-progress", "0.5"},
             {"--from-entry", "0"},
             {"--from-entry", "0", "--at-progress", "1.5"},
             {"--from-entry", "0", "--at-progress", "nan"},
             {"--from-entry", "-1", "--at-progress", "0.5"},
             {"--from-entry", "0", "--from-store", before.string(), "--at-progress", "0.5"},
             {"--from-store", (dir / "nowhere").string(), "--at-progress", "0.5"},
             {"--frames", "3"},
             {"--from-entry", "0", "--frames", "1"},
             {"--from-entry", "0", "--frames", "36"},
             {"--from-entry", "0", "--frames", "3", "--at-progress", "0.5"},
             {"--from-entry", "0", "--frames", "3", "--out", (dir / "x.svg").string()},
         }) {
        auto args = render;
        args.insert(args.end(), extra.begin(), extra.end());
        SCOPED_TRACE(extra.front() + " " + extra.back());
        expectUsageError(widgets(args));
    }
    // An earlier entry past the last is named by the option that gave it.
    auto past = render;
    // Unlike the -1 above, 99 is a well-formed index and is wrong only for this timeline, so the
    // message has to give both the option and the number.
    past.insert(past.end(), {"--from-entry", "99", "--at-progress", "0.5"});
    const auto refused = widgets(past);
    expectUsageError(refused);
    EXPECT_NE(refused.err.find("--from-entry: 99 is past the last entry"), std::string::npos) << refused.err;
}
