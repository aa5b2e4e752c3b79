// A request to draw or tap, decoded once by every front: the same request reads the same from a
// command's typed JSON, a page's form body and a page's query; a bad field is named, in the words
// each front answered with before; and what is decoded encodes back to the same request.

#include <gtest/gtest.h>

#include "host/core/WidgetHost.h"
#include "host/render/DrawRequest.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

namespace {

using host::DrawRequest;
using host::RequestRules;
using platform::json::Json;

// The page's rules: on a device (the default one unless named), a widget naming its family.
RequestRules onThePage(bool tap) {
    // The device is only the fallback: a body that names its own "device" gets that one, as the
    // iphone-se case below shows.
    RequestRules rules;
    rules.tap = tap;
    rules.device = &host::defaultDevice();
    return rules;
}

// A command's rules: no device, the size and scale given.
RequestRules asACommand(bool tap) {
    // rules.device keeps its default, which decodes to a request with a null device.
    RequestRules rules;
    rules.tap = tap;
    return rules;
}

// Values reach the decoder with their JSON types, so a number in quotes is still a string here:
// "scale" given as "2" is refused, while "redacted" given as "true" is accepted.
DrawRequest fromJson(const Json& body, const RequestRules& rules) {
    return host::decodeRequest(host::JsonFields(body), rules);
}

// The object's members as texts, as a query gives them.
DrawRequest fromTexts(const Json& body, const RequestRules& rules) {
    std::map<std::string, std::string> texts;
    for (const auto& [name, value] : body.items()) {
        // A string is taken raw because dump() would keep its quotes: systemMedium would arrive as
        // "systemMedium", quotes included, and match no family. Other values have no such quotes,
        // so true becomes the text true.
        texts[name] = value.is_string() ? value.get<std::string>() : value.dump();
    }
    return host::decodeRequest(host::TextFields(texts), rules);
}

TEST(DrawRequest, ReadsTheSameFromTypedJsonFormTextsAndAQuery) {
    // Each case holds one request twice: with JSON types, and with every value as text. The first
    // pair differs in "redacted", true against "true"; the second has nothing but strings, so its
    // two halves are equal.
    const struct {
        Json typed;
        Json texts;
    } cases[] = {
        {{{"kind", "MetronomeControlWidget"}, {"family", "systemMedium"}, {"mode", "vibrant"}, {"redacted", true}},
         {{"kind", "MetronomeControlWidget"}, {"family", "systemMedium"}, {"mode", "vibrant"}, {"redacted", "true"}}},
        {{{"kind", host::liveActivityKind()},
          {"presentation", "compact"},
          {"activity", "A1"},
          {"device", "iphone-15-pro-max"},
          {"dynamicType", "xxLarge"},
          {"tint", "#ff8800"},
          {"locale", "de"},
          {"at", "2026-12-14T09:30:00Z"}},
         {{"kind", host::liveActivityKind()},
          {"presentation", "compact"},
          {"activity", "A1"},
          {"device", "iphone-15-pro-max"},
          {"dynamicType", "xxLarge"},
          {"tint", "#ff8800"},
          {"locale", "de"},
          {"at", "2026-12-14T09:30:00Z"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.dump());
        // Requests are compared by their encoding, so the fields that count here are those
        // requestJson writes.
        const Json expected = host::requestJson(fromJson(c.typed, onThePage(false)));
        // Texts inside a JSON object stand for a form body; the next check sends the same texts
        // through TextFields, as a query does.
        EXPECT_EQ(host::requestJson(fromJson(c.texts, onThePage(false))), expected);
        EXPECT_EQ(host::requestJson(fromTexts(c.texts, onThePage(false))), expected);
    }
}

TEST(DrawRequest, ATapIsAPointActingNowAndADrawAMoment) {
    // The one field "at" carries both meanings, and rules.tap decides which is read: a pair of
    // numbers is a point for a tap, a time text is a moment for a draw.
    const Json body = {{"kind", "MetronomeControlWidget"}, {"family", "systemSmall"}, {"at", {12.5, 40}}};
    const auto tap = fromJson(body, onThePage(true));
    // This has to stop the test on failure, since the next lines dereference the optional point.
    ASSERT_TRUE(tap.point);
    EXPECT_EQ(tap.point->x, 12.5);
    EXPECT_EQ(tap.point->y, 40);
    EXPECT_FALSE(tap.at);

    const auto draw =
        fromJson({{"kind", "MetronomeControlWidget"}, {"family", "systemSmall"}, {"at", "2026-12-14T09:30:00Z"}},
                 onThePage(false));
    EXPECT_FALSE(draw.point);
    ASSERT_TRUE(draw.at);
    // The moment is written back with milliseconds, so a time given without a fraction gains .000.
    EXPECT_EQ(draw.at->isoString(), "2026-12-14T09:30:00.000Z");
}

// On a device a widget is drawn at its family's size there and the Live Activity at the device's
// widths, at the device's scale whatever "scale" and "size" say; without one, at those given.
TEST(DrawRequest, ADeviceSizesWhatItShows) {
    // The scale of 1 and the 10x10 size are there to be overruled by the device in the first
    // decoding and obeyed in the second, from the same body.
    const Json widget = {{"kind", "MetronomePresetsWidget"},
                         {"family", "systemLarge"},
                         {"device", "iphone-se"},
                         {"scale", 1},
                         {"size", "10x10"}};
    const auto onSe = fromJson(widget, onThePage(false));
    const host::Device& se = *host::findDevice("iphone-se");
    // Addresses are compared: the request points at the very entry findDevice returns, not at a
    // copy of it.
    EXPECT_EQ(onSe.device, &se);
    EXPECT_EQ(onSe.drawing.size, se.size(platform::widgetkit::WidgetFamily::systemLarge));
    EXPECT_EQ(onSe.drawing.scale, se.scale);

    // The body still names iphone-se, but rules without a device leave that field without effect,
    // so the device stays null and the given size and scale hold.
    const auto given = fromJson(widget, asACommand(false));
    EXPECT_EQ(given.device, nullptr);
    EXPECT_EQ(given.drawing.size, (platform::ui::Size{10, 10}));
    EXPECT_EQ(given.drawing.scale, 1);

    const auto activity =
        fromJson({{"kind", host::liveActivityKind()}, {"device", "iphone-15-pro-max"}}, onThePage(false));
    const host::Device& max = *host::findDevice("iphone-15-pro-max");
    // The activity's widths are optional in a drawing, so their presence is asserted before they
    // are read.
    ASSERT_TRUE(activity.drawing.activity);
    EXPECT_EQ(activity.drawing.activity->width, max.activityWidth);
    EXPECT_EQ(activity.drawing.activity->compactPieceWidth, max.compactPieceWidth);
    // No "presentation" was given, and the lock screen is what that decodes to.
    EXPECT_EQ(std::get<host::ActivityTarget>(activity.target).presentation, host::ActivityPresentationKind::lockScreen);
}

// An empty text is as one not given: the defaults, the lock screen, the newest activity.
TEST(DrawRequest, AnEmptyTextIsAsNoneGiven) {
    const auto request = fromJson({{"kind", host::liveActivityKind()},
                                   {"presentation", ""},
                                   {"activity", ""},
                                   {"mode", ""},
                                   {"locale", ""},
                                   {"at", ""}},
                                  asACommand(false));
    // A default-built ActivityTarget is what the two empty texts must come to, compared whole
    // through the Target variant.
    EXPECT_EQ(request.target, host::Target(host::ActivityTarget{}));
    EXPECT_EQ(request.drawing.mode, platform::widgetkit::WidgetRenderingMode::fullColor);
    EXPECT_TRUE(request.drawing.locale.empty());
    EXPECT_FALSE(request.at);
}

TEST(DrawRequest, ABadFieldIsNamed) {
    // A valid request apart from the missing "at" that a tap needs. The cases built on it change
    // one field each, so the field named in the error can only be the one changed.
    const Json control = {{"kind", "MetronomeControlWidget"}, {"family", "systemSmall"}};
    const auto with = [&](Json changes) {
        // The changes go into a copy, so no case sees another's. A name already there is replaced,
        // as "family" is by "bad"; a new one, such as "tint", is added.
        Json body = control;
        for (const auto& [name, value] : changes.items()) body[name] = value;
        return body;
    };
    // The "scale" and "size" cases run without a device, where those fields decide the drawing. A
    // malformed pair is reported as "at", but a bad number inside a proper pair as "x" or "y":
    // ["x", 1] names x, [1, null] names y. A missing family is reported as an empty text.
    const struct {
        Json body;
        bool tap;
        bool onDevice;
        const char* field;
        const char* message;
    } cases[] = {
        {control, true, true, "at", "must be [x, y] in points"},
        {with({{"at", {1}}}), true, true, "at", "must be [x, y] in points"},
        {with({{"at", {"x", 1}}}), true, false, "x", "must be a number"},
        {with({{"at", {1, nullptr}}}), true, false, "y", "must be a number"},
        {with({{"at", "soon"}}), false, false, "at", "\"soon\" is not a time"},
        {{{"family", "systemSmall"}}, false, false, "kind", "must be a string"},
        {with({{"kind", 5}}), false, true, "kind", "must be a string"},
        {with({{"family", "bad"}}), false, true, "family", "\"bad\" is not a widget family"},
        {{{"kind", "MetronomeControlWidget"}}, false, true, "family", "\"\" is not a widget family"},
        {{{"kind", host::liveActivityKind()}, {"presentation", "sideways"}},
         false,
         true,
         "presentation",
         "\"sideways\" is not lockScreen, expanded, compact or minimal"},
        {with({{"device", "nokia"}}), false, true, "device", "\"nokia\" is not a device of the page"},
        {with({{"mode", "bright"}}), false, true, "mode", "\"bright\" is not fullColor, accented or vibrant"},
        {with({{"appearance", "dim"}}), false, true, "appearance", "\"dim\" is neither light nor dark"},
        {with({{"dynamicType", "huge"}}), false, true, "dynamicType", "\"huge\" is not a Dynamic Type category"},
        {with({{"tint", "#12"}}), false, true, "tint", "\"#12\" is not a colour #RRGGBB"},
        {with({{"locale", "de DE"}}), false, true, "locale", "\"de DE\" is not a locale such as en or de_DE"},
        {with({{"redacted", "yes"}}), false, true, "redacted", "must be true or false"},
        {with({{"scale", 99}}), false, false, "scale", "must be 0.25...8"},
        {with({{"scale", "2"}}), false, false, "scale", "must be a number"},
        {with({{"size", "3x"}}), false, false, "size", "\"3x\" is not WxH in points (each 1...2000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        try {
            fromJson(c.body, c.onDevice ? onThePage(c.tap) : asACommand(c.tap));
            // Reached only when nothing was thrown. The failure is recorded without ending the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "decoded";
        } catch (const platform::foundation::Error& e) {
            EXPECT_EQ(e.kind(), platform::foundation::Error::Kind::invalidValue);
            EXPECT_EQ(e.field(), c.field);
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(DrawRequest, AnIslandPresentationNeedsADeviceWithOne) {
    // The request is well formed; what rules it out is the pairing of an expanded presentation
    // with a device that has no island. Hence the kind notFound below, where a bad value gives
    // invalidValue.
    const Json body = {{"kind", host::liveActivityKind()}, {"presentation", "expanded"}, {"device", "iphone-11"}};
    try {
        fromJson(body, onThePage(false));
        ADD_FAILURE() << "decoded";
    } catch (const platform::foundation::Error& e) {
        EXPECT_EQ(e.kind(), platform::foundation::Error::Kind::notFound);
        EXPECT_EQ(e.message(), "the iPhone 11 has no Dynamic Island");
    }
    // Without a device nothing says there is no island.
    EXPECT_NO_THROW(fromJson(body, asACommand(false)));
}

// What is decoded encodes to fields that decode to the same request, on a device and without.
TEST(DrawRequest, EncodesWhatItDecodes) {
    // The first body is a draw and the second a tap. The checks after the loop read bodies[0], so
    // the widget with the mixed-case tint and the fractional size must stay first.
    const Json bodies[] = {
        {{"kind", "MetronomePracticeWidget"},
         {"family", "accessoryRectangular"},
         {"mode", "accented"},
         {"tint", "#0a7Fe3"},
         {"size", "158.5x72.25"},
         {"scale", 2.5},
         {"locale", "ja"},
         {"at", "2026-12-14T23:59:59Z"}},
        {{"kind", host::liveActivityKind()},
         {"presentation", "minimal"},
         {"activity", "B2"},
         {"appearance", "dark"},
         {"redacted", true},
         {"at", {3, 4}}},
    };
    for (const auto& body : bodies) {
        for (const bool onDevice : {false, true}) {
            SCOPED_TRACE(body.dump() + (onDevice ? " on a device" : ""));
            // The shape of "at" tells a tap from a draw: [3, 4] is a point, a text is a time.
            // Every body here needs an "at", because indexing a const Json with a name it lacks is
            // not allowed.
            const bool tap = body["at"].is_array();
            const RequestRules rules = onDevice ? onThePage(tap) : asACommand(tap);
            const Json encoded = host::requestJson(fromJson(body, rules));
            // The second encoding is compared with the first, not with the body, since encoding
            // may normalise what was given and, on a device, the size and scale come from the
            // device.
            EXPECT_EQ(host::requestJson(fromJson(encoded, rules)), encoded);
        }
    }
    const Json encoded = host::requestJson(fromJson(bodies[0], asACommand(false)));
    // Hex digits come back in lower case: #0a7Fe3 becomes #0a7fe3.
    EXPECT_EQ(encoded["tint"], "#0a7fe3");
    // Without a device the given size is kept, and its fractions of a point survive unrounded.
    EXPECT_EQ(encoded["size"], "158.5x72.25");
}

// The bundle's surfaces, each a target the host names by its kind: every widget in a family, and
// the Live Activity, last, in each of its presentations.
TEST(Surfaces, EachIsATargetNamedByItsKind) {
    const auto& surfaces = host::hostedSurfaces();
    // Asserted before surfaces.back() below, which needs a list that is not empty. A surface added
    // to or removed from the bundle changes this count.
    ASSERT_EQ(surfaces.size(), 5u);
    for (const auto& surface : surfaces) {
        const auto& kind = metronome::surfaceKind(surface);
        // findSurface must return the address of the element in this same list, which is why the
        // loop binds by reference: a copy would have another address.
        EXPECT_EQ(host::findSurface(kind), &surface) << kind;
    }
    // std::get throws unless the last surface is the Live Activity, so this line also holds the
    // order of the list.
    const auto& activity = std::get<host::HostedActivity>(surfaces.back());
    EXPECT_EQ(activity.kind, host::liveActivityKind());
    // The Live Activity's kind is found among the surfaces but not among the widgets.
    EXPECT_EQ(host::findWidget(activity.kind), nullptr);
    ASSERT_EQ(activity.presentations.size(), 4u);
    for (std::size_t i = 0; i < activity.presentations.size(); ++i) {
        // The presentations must stand in the same order as the table of their names, since both
        // are read at the same index.
        EXPECT_EQ(activity.presentations[i], host::activityPresentationNames.entries[i].first);
    }

    // Both start as empty objects, so the texts below show exactly what addTargetJson added, and
    // in which order: the kind comes first.
    Json widget = Json::object(), island = Json::object();
    host::addTargetJson(host::WidgetTarget{"MetronomeControlWidget", platform::widgetkit::WidgetFamily::systemMedium},
                        widget);
    // The activity "A1" does not appear in the expected text: addTargetJson writes the kind and
    // the presentation, not which activity is meant.
    host::addTargetJson(host::ActivityTarget{host::ActivityPresentationKind::expanded, "A1"}, island);
    EXPECT_EQ(widget.dump(), R"({"kind":"MetronomeControlWidget","family":"systemMedium"})");
    EXPECT_EQ(island.dump(), R"({"kind":")" + host::liveActivityKind() + R"(","presentation":"expanded"})");
}

} // namespace
