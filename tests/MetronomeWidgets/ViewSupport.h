#pragma once

// Laying widget views out in tests: the fake text measurer, symbols as tall as their font, other
// images 100 × 100, and string-table keys shown as themselves with their arguments ("key(9)").

#include <cmath>
#include <functional>
#include <vector>

#include "platform/ui/Layout.h"

namespace view_support {

using namespace platform::ui;

inline const FakeTextMeasurer fakeText;

inline const LayoutServices layoutServices{
    fakeText,
    [](const platform::foundation::LocalizedStringResource& key, const Environment&) {
        std::string text = key.key;
        if (!key.arguments.empty()) {
            text += "(";
            for (std::size_t i = 0; i < key.arguments.size(); ++i) text += (i ? "," : "") + key.arguments[i];
            text += ")";
        }
        return text;
    },
    [](const node::Image& image, const Environment& env) {
        const double size = resolve(env.font, env.dynamicTypeSize).size;
        return image.systemSymbol ? Size{size, size} : Size{100, 100};
    }};

inline std::vector<const FrameNode*> findAll(const FrameNode& node,
                                             const std::function<bool(const FrameNode&)>& match) {
    std::vector<const FrameNode*> out;
    std::function<void(const FrameNode&)> walk = [&](const FrameNode& n) {
        if (match(n)) out.push_back(&n);
        for (const auto& c : n.children) walk(c);
    };
    walk(node);
    return out;
}

// Within a hundredth: frames scaled from a reference canvas land on fractions.
inline bool near(double a, double b) {
    return std::abs(a - b) < 0.01;
}

// The first node in drawing order that matches.
inline const FrameNode* find(const FrameNode& node, const std::function<bool(const FrameNode&)>& match) {
    const auto all = findAll(node, match);
    return all.empty() ? nullptr : all.front();
}

// A text node showing exactly `text`.
inline std::function<bool(const FrameNode&)> text(std::string text) {
    return [text = std::move(text)](const FrameNode& n) { return n.kind == FrameKind::text && n.text == text; };
}

} // namespace view_support
