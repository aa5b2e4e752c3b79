// The project's own resources: everything the widgets name is there, in both appearances and
// both languages; and names from outside never become other paths.

#include <fstream>

#include <gtest/gtest.h>

#include "platform/foundation/StringTables.h"
#include "platform/ui/AssetCatalog.h"

using namespace platform::ui;

namespace {

// The lookups below start from this one root, so moving Assets.xcassets, Symbols or Strings
// beneath it means changing the tests that name them.
const std::filesystem::path resources = RESOURCES_DIR;

} // namespace

TEST(Resources, ThePaletteHasBothAppearances) {
    const AssetCatalog assets(resources / "Assets.xcassets", resources / "Symbols");
    for (const char* name :
         {"Accent/Black", "Accent/White", "Accent/Gray0", "Accent/Gray6", "Accent/Gray10", "Background/Primary",
          "Background/Secondary", "Background/Tertiary", "Label/Primary", "Label/Secondary", "Separator/Border"}) {
        // Each appearance is asked for on its own, and the name is streamed so that a failure
        // tells which colour is missing.
        EXPECT_TRUE(assets.color(name, Appearance::light)) << name;
        EXPECT_TRUE(assets.color(name, Appearance::dark)) << name;
    }
    // An unknown name must give an empty result. If color() answered every name with some default,
    // the loop above would pass without proving anything.
    EXPECT_FALSE(assets.color("Label/Nonexistent", Appearance::light));
}

TEST(Resources, EveryImageAndSymbolIsThere) {
    const AssetCatalog assets(resources / "Assets.xcassets", resources / "Symbols");
    for (const char* name :
         {"WidgetDotsSmall", "WidgetDotsMedium", "WidgetDotsPresetsMedium", "WidgetDotsPresetsLarge",
          "LiveActivityMark", "PracticeFlame", "Presets", "Play", "Pause", "Subdivisions/4_1", "Subdivisions/4_2"}) {
        // The flag is false for catalogue artwork and true for a symbol. A slash can be part of a
        // proper name, as in "Subdivisions/4_1", so refusing every slash would lose real images.
        EXPECT_TRUE(assets.image(name, false)) << name;
    }
    for (const char* symbol : {"play.fill", "pause.fill", "pause", "plus", "minus"}) {
        EXPECT_TRUE(assets.image(symbol, true)) << symbol;
    }
}

TEST(Resources, NamesFromOutsideStayInTheCatalogue) {
    const AssetCatalog assets(resources / "Assets.xcassets", resources / "Symbols");
    for (const char* name :
         {"../Strings/Localizable", "Subdivisions/../../x", "/etc/passwd", "a//b", "", "x\\y", "."}) {
        // The names cover parent steps at the front and in the middle, an absolute path, an empty
        // component, an empty name, a backslash and a lone dot. The absolute one matters because
        // joining it to a std::filesystem::path discards the left-hand side, catalogue root
        // included.
        EXPECT_FALSE(assets.image(name, false)) << name;
        EXPECT_FALSE(assets.color(name, Appearance::light)) << name;
    }
    // Symbol lookup has to refuse a parent step too, not just the image and colour lookups.
    EXPECT_FALSE(assets.image("../Strings/x", true));
    EXPECT_FALSE(assets.image("PLAY", true));
}

TEST(Resources, ACatalogueEditedByHandIsReadWithoutFailing) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("catalogue-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Odd.imageset");
    std::filesystem::create_directories(dir / "Odd.colorset");
    // The temporary stream closes at the end of the statement, so the JSON is on disk before the
    // catalogue is built. Neither filename is a string.
    std::ofstream(dir / "Odd.imageset" / "Contents.json") << R"({"images":[{"filename":7},{"filename":null}]})";
    // The appearance holds a number and an array where text belongs. Of the components, "1e999"
    // overflows a double, -4 lies below the range, and "0x1FF" is 511, above the 255 that two hex
    // digits can reach.
    std::ofstream(dir / "Odd.colorset" / "Contents.json")
        << R"({"colors":[{"appearances":[{"appearance":1,"value":[]}],)"
           R"("color":{"components":{"red":"nan","green":"1e999","blue":-4,"alpha":"0x1FF"}}}]})";
    const AssetCatalog assets(dir, dir);
    EXPECT_FALSE(assets.image("Odd", false));
    const auto odd = assets.color("Odd", Appearance::light);
    // ASSERT and not EXPECT, since the lines below dereference the result.
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->red, 0);
    EXPECT_EQ(odd->green, 0); // not a finite number
    EXPECT_EQ(odd->blue, 0);
    EXPECT_EQ(odd->alpha, 1);
    std::filesystem::remove_all(dir);
}

TEST(Resources, TextsFallBackFromLocaleToLanguageToEnglish) {
    const platform::foundation::StringTables strings(resources / "Strings");
    const platform::foundation::LocalizedStringResource key{"MetronomeControlWidget.label.size",
                                                            "MetronomeControlWidget"};
    const std::string english = strings.string(key, "en");
    // A text that is not found comes back as its own key, so a result that differs from the key
    // was really read from a table.
    EXPECT_NE(english, key.key);
    EXPECT_NE(strings.string(key, "de"), english);
    // The encoding and the region are dropped in turn: "de_AT.UTF-8" ends at the texts for "de".
    // Japanese has no texts here, so "ja_JP" goes on to English.
    EXPECT_EQ(strings.string(key, "de_AT.UTF-8"), strings.string(key, "de"));
    EXPECT_EQ(strings.string(key, "ja_JP"), english);
    // The default table holds the intent titles under their English titles.
    EXPECT_EQ(strings.string({"Adjust Tempo", ""}, "en"), "Adjust Tempo");
    // Neither an unknown key in a known table nor, below, an unknown table is an error; both
    // return the key.
    EXPECT_EQ(strings.string({"no such key", "MetronomeControlWidget"}, "en"), "no such key");
    EXPECT_EQ(strings.string({"x", "NoSuchTable"}, "en"), "x");
}

TEST(Resources, EveryWidgetTextExistsInBothLanguages) {
    const platform::foundation::StringTables strings(resources / "Strings");
    const std::pair<const char*, const char*> keys[] = {
        {"MetronomeControlWidget", "MetronomeControlWidget.label.bpm"},
        {"MetronomeControlWidget", "MetronomeControlWidget.label.size"},
        {"MetronomeControlWidget", "MetronomeControlWidget.button.stop"},
        {"MetronomeControlWidget", "MetronomeControlWidget.button.practiceShort"},
        {"MetronomeControlWidget", "MetronomeControlWidget.button.practiceLong"},
        {"MetronomeLiveActivityExpandedContent", "MetronomeLiveActivityExpandedContent.label.overflow"},
        {"MetronomeLiveActivityExpandedContent", "MetronomeLiveActivityExpandedContent.label.dailyTotal"},
        {"MetronomeLiveActivityExpandedContent", "MetronomeLiveActivityExpandedContent.accessibility.dailyTotal"},
    };
    for (const auto& [table, key] : keys) {
        for (const char* language : {"en", "de"}) {
            // The pairs hold the table first, but the resource takes the key first, hence the
            // swap.
            EXPECT_NE(strings.string({key, table}, language), key) << key << " " << language;
        }
    }
    for (const char* table :
         {"MetronomeControlWidget", "MetronomePresetsWidget", "MetronomePracticeWidget", "MetronomeLockScreenWidget"}) {
        for (const char* suffix : {".gallery.displayName", ".gallery.description"}) {
            // The table's name is also the prefix of its keys, giving for example
            // "MetronomeControlWidget.gallery.displayName".
            const std::string key = std::string(table) + suffix;
            EXPECT_NE(strings.string({key, table}, "de"), key);
        }
    }
}

TEST(Resources, TheTempoLabelHasPluralFormsInBothLanguages) {
    const platform::foundation::StringTables strings(resources / "Strings");
    const struct {
        std::int64_t count;
        const char* locale;
        const char* text;
    } cases[] = {
        {1, "en", "1 beat per minute"},        {120, "en", "120 beats per minute"}, {1, "de", "1 Schlag pro Minute"},
        {120, "de", "120 Schläge pro Minute"}, {1, "de_AT", "1 Schlag pro Minute"}, {0, "en", "0 beats per minute"},
    };
    for (const auto& c : cases) {
        // The count is passed twice: as text, to be put in place of %lld, and as a number, to
        // choose the plural form. So 1 gives "1 beat per minute", while 120 and 0 both take
        // "beats".
        EXPECT_EQ(strings.text({"%lld BPM", "", {std::to_string(c.count)}, c.count}, c.locale), c.text)
            << c.count << " " << c.locale;
    }
}
