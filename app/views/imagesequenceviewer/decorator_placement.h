#pragma once

// What the text and icon decorators of frame miniatures share: the size of a decorator in the
// units of the frame's picture (its width is 2), by which one stands off its frame.

namespace marquelle::app::views::decoration {

constexpr double kSize = 2.0 / 9.0;
constexpr double kHalf = 0.5;

}  // namespace marquelle::app::views::decoration
