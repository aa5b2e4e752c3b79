#include "platform/ui/render/TextCache.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ui/render/CacheFolder.h"
#include "platform/ui/render/VectorArt.h"

namespace platform::ui::render {
namespace {

constexpr std::string_view magic = "metronome-widgets texts 2\n";
// No entry is larger: a text of the longest length set at every width an entry keeps.
constexpr std::size_t mostBytes = 4 << 20;

// Values as the machine holds them (an entry is read back by the build that wrote it), strings
// with their length.
class Writer {
public:
    template <class T>
    void value(T v) {
        static_assert(std::is_arithmetic_v<T>);
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void text(std::string_view s) {
        value<std::uint64_t>(s.size());
        bytes.append(s);
    }
    std::string bytes;
};

// Reads what Writer wrote; once anything is missing or out of its range, every later read fails.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    template <class T>
    [[nodiscard]] bool value(T& v) {
        static_assert(std::is_arithmetic_v<T>);
        if (!ok_ || bytes_.size() - at_ < sizeof v) return ok_ = false;
        std::memcpy(&v, bytes_.data() + at_, sizeof v);
        at_ += sizeof v;
        if constexpr (std::is_floating_point_v<T>) ok_ = std::isfinite(v);
        return ok_;
    }
    [[nodiscard]] bool text(std::string& s, std::size_t most) {
        std::uint64_t size = 0;
        if (!value(size) || size > most || bytes_.size() - at_ < size) return ok_ = false;
        s.assign(bytes_.data() + at_, static_cast<std::size_t>(size));
        at_ += static_cast<std::size_t>(size);
        return true;
    }
    [[nodiscard]] bool flag(bool& b) {
        std::uint8_t v = 0;
        if (!value(v) || v > 1) return ok_ = false;
        b = v == 1;
        return true;
    }
    // An int within [low, high].
    [[nodiscard]] bool number(int& n, int low, int high) {
        std::int32_t v = 0;
        if (!value(v) || v < low || v > high) return ok_ = false;
        n = v;
        return true;
    }
    bool atEnd() const { return ok_ && at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The text in its font: what decides its settings but the width, line limit and smallest scale.
void writeText(Writer& w, const TextLayoutRequest& r) {
    w.text(r.text);
    w.value(r.font.size);
    w.value(r.font.leading);
    w.value(static_cast<std::int32_t>(r.font.weight));
    w.value(static_cast<std::int32_t>(r.font.design));
    w.value<std::uint8_t>(r.font.monospacedDigits ? 1 : 0);
    w.value(r.tracking);
    w.value(r.lineSpacing);
}

void writeSetting(Writer& w, const TextCache::Setting& s) {
    w.value<std::uint8_t>(s.lineLimit ? 1 : 0);
    w.value<std::int32_t>(s.lineLimit.value_or(0));
    w.value(s.minimumScaleFactor);
    w.value<std::uint8_t>(s.maxWidth ? 1 : 0);
    w.value(s.maxWidth.value_or(0));
    const TextLayoutResult& r = s.result;
    w.value(r.size.width);
    w.value(r.size.height);
    w.value(r.scale);
    w.value<std::int32_t>(r.lines);
    w.value<std::uint8_t>(r.truncated ? 1 : 0);
    w.value<std::uint64_t>(r.length);
    w.value<std::uint32_t>(static_cast<std::uint32_t>(r.lineTexts.size()));
    for (const auto& line : r.lineTexts) w.text(line);
    w.value(r.inkTop);
    w.value(r.inkBottom);
    w.value<std::uint8_t>(r.wordBroken ? 1 : 0);
    w.value<std::int32_t>(r.missingGlyphs);
    w.value(s.drawnScale);
    w.value<std::uint32_t>(static_cast<std::uint32_t>(s.drawn.size()));
    for (const auto& line : s.drawn) {
        for (const std::int32_t v : {line.x, line.y, line.width, line.height, line.startXOffset, line.yOffset})
            w.value(v);
        w.value<std::uint32_t>(static_cast<std::uint32_t>(line.glyphs.size()));
        for (const auto& g : line.glyphs) {
            w.value(g.glyph);
            w.value(g.width);
            w.value(g.xOffset);
            w.value(g.yOffset);
        }
    }
}

[[nodiscard]] bool readSetting(Reader& in, std::size_t textSize, TextCache::Setting& s) {
    constexpr int most = std::numeric_limits<std::int32_t>::max();
    bool hasLimit = false, hasWidth = false;
    int limit = 0;
    double width = 0;
    TextLayoutResult& r = s.result;
    std::uint64_t length = 0;
    std::uint32_t lines = 0;
    if (!in.flag(hasLimit) || !in.number(limit, std::numeric_limits<std::int32_t>::min(), most) ||
        !in.value(s.minimumScaleFactor) || !in.flag(hasWidth) || !in.value(width) || !in.value(r.size.width) ||
        !in.value(r.size.height) || !in.value(r.scale) || !in.number(r.lines, 0, most) || !in.flag(r.truncated) ||
        !in.value(length) || length > textSize || !in.value(lines) || lines > textSize + 1) {
        return false;
    }
    s.lineLimit = hasLimit ? std::optional<int>(limit) : std::nullopt;
    s.maxWidth = hasWidth ? std::optional<double>(width) : std::nullopt;
    r.length = static_cast<std::size_t>(length);
    r.lineTexts.resize(lines);
    // A line is at most the text with an ellipsis.
    for (auto& line : r.lineTexts) {
        if (!in.text(line, textSize + 3)) return false;
    }
    std::uint32_t drawn = 0;
    if (!in.value(r.inkTop) || !in.value(r.inkBottom) || !in.flag(r.wordBroken) ||
        !in.number(r.missingGlyphs, 0, most) || !in.value(s.drawnScale) || !in.value(drawn) ||
        (drawn != 0 && drawn != lines)) {
        return false;
    }
    s.drawn.resize(drawn);
    for (auto& line : s.drawn) {
        std::uint32_t glyphs = 0;
        for (std::int32_t* v : {&line.x, &line.y, &line.width, &line.height, &line.startXOffset, &line.yOffset}) {
            if (!in.value(*v)) return false;
        }
        // A few glyphs at most for each byte of the line (and its ellipsis).
        if (!in.value(glyphs) || glyphs > 4 * (textSize + 3)) return false;
        line.glyphs.resize(glyphs);
        for (auto& g : line.glyphs) {
            if (!in.value(g.glyph) || !in.value(g.width) || !in.value(g.xOffset) || !in.value(g.yOffset)) return false;
        }
    }
    return true;
}

// What starts an entry: the magic, the renderer and the text in its font.
std::string headOf(const std::string& renderer, const TextLayoutRequest& text) {
    Writer w;
    w.bytes.append(magic);
    w.text(renderer);
    writeText(w, text);
    return std::move(w.bytes);
}

} // namespace

std::optional<std::filesystem::path> TextCache::defaultFolder() {
    return cacheFolder("METRONOME_TEXT_CACHE", "texts");
}

TextCache::TextCache(std::optional<std::filesystem::path> folder, std::string renderer)
    : folder_(std::move(folder)), renderer_(std::move(renderer)) {
    // Without knowing what set an entry, none can be trusted.
    if (renderer_.empty()) folder_.reset();
}

std::filesystem::path TextCache::fileFor(const TextLayoutRequest& text) const {
    // One entry for each text in its font and renderer: builds side by side (a work tree and
    // another, the installed programs) each keep their own rather than replace each other's.
    Writer w;
    w.text(renderer_);
    writeText(w, text);
    return *folder_ / (hexName(fnv1a64(w.bytes.data(), w.bytes.size())) + ".texts");
}

std::vector<TextCache::Setting> TextCache::read(const TextLayoutRequest& text) const {
    if (!folder_) return {};
    const int fd = open(fileFor(text).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    std::string bytes;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::uint64_t>(status.st_size) <= mostBytes) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        if (!readAll(fd, bytes.data(), bytes.size(), 0)) bytes.clear();
    }
    close(fd);
    // The head (the same renderer, the same text in the same font), the settings, and the hash
    // of all that before it.
    const std::string head = headOf(renderer_, text);
    std::uint64_t hash = 0;
    if (bytes.size() < head.size() + sizeof hash || bytes.compare(0, head.size(), head) != 0) return {};
    std::memcpy(&hash, bytes.data() + bytes.size() - sizeof hash, sizeof hash);
    if (hash != fnv1a64(bytes.data(), bytes.size() - sizeof hash)) return {};
    Reader in(std::string_view(bytes).substr(head.size(), bytes.size() - head.size() - sizeof hash));
    std::uint32_t count = 0;
    if (!in.value(count) || count > mostSettings) return {};
    std::vector<Setting> settings(count);
    for (auto& setting : settings) {
        if (!readSetting(in, text.text.size(), setting)) return {};
    }
    if (!in.atEnd()) return {};
    return settings;
}

void TextCache::write(const TextLayoutRequest& text, const std::vector<Setting>& settings) const {
    if (!folder_ || settings.empty() || settings.size() > mostSettings) return;
    Writer w;
    w.bytes = headOf(renderer_, text);
    w.value<std::uint32_t>(static_cast<std::uint32_t>(settings.size()));
    for (const auto& setting : settings) writeSetting(w, setting);
    if (w.bytes.size() + sizeof(std::uint64_t) > mostBytes) return;
    w.value(fnv1a64(w.bytes.data(), w.bytes.size()));
    replaceEntry(*folder_, fileFor(text), {w.bytes}, mostEntries);
}

} // namespace platform::ui::render
