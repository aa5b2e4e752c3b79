#pragma once

// How the platform moves a widget from one entry to the next, as laid-out trees: the tree at a
// moment of the change is drawn like any other.

#include "platform/ui/Layout.h"

namespace platform::ui {

// The platform's animation of a widget's entry change: its default, ease-in-ease-out timing
// (Core Animation's kCAMediaTimingFunctionEaseInEaseOut, the control points (0.42, 0) and
// (0.58, 1)) over about a third of a second (SwiftUI's default animation lasts 0.35 s).
inline constexpr double entryChangeSeconds = 0.35;

// The eased share of the change at `progress`, the share of its time gone: 0 at 0, 1 at 1,
// slow at both ends. Outside 0...1 (or not a number) it is clamped.
double easeInEaseOut(double progress);

// The laid-out tree at `progress` (0...1, the share of the change's time) of the change from
// `from` to `to`, two trees of one widget in one environment:
//   - nodes are matched by identity: an explicit identity (`id`) where a node has one, else their
//     kind and place among the siblings without one;
//   - a matched node moves and resizes between its two frames;
//   - a node whose identity changed, or whose own content changed (a text, an image, a colour),
//     is replaced: the old one fades out while the new one fades in, both moving along;
//   - a node on one side only fades out (removed) or in (inserted) where it is;
//   - under a numeric-text content transition, a number rolls: each digit that changed moves out
//     while its successor moves in, upward when the number grows and downward when it shrinks;
//     digits that did not change stay; digits are matched from the trailing end, so a change in
//     their count enters or leaves at the leading side. `measurer` places each character (the
//     text's width split evenly without one).
// Progress 0 is `from` and 1 is `to`, as they are. With `reduceMotion`, nothing moves: the whole
// of `from` fades into the whole of `to`.
FrameNode transitionFrame(const FrameNode& from, const FrameNode& to, double progress, bool reduceMotion = false,
                          const TextMeasurer* measurer = nullptr);

} // namespace platform::ui
