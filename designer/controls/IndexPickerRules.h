#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QRect>

#include "designer/controls/ColourPopupRules.h"

namespace brisquel::designer {

// Geometry and keyboard moves of the arrow-head and dash-style pop-ups, as plain functions.

inline constexpr int kArrowItemCount = 6;
inline constexpr int kArrowColumns = 3;
inline constexpr int kArrowRows = 2;
inline constexpr int kArrowBox = 30;
inline constexpr int kLineItemCount = 5;
inline constexpr int kLineItemWidth = 85;
inline constexpr int kLineItemHeight = 20;

extern const std::array<const char*, kArrowItemCount> kArrowNames;
extern const std::array<const char*, kLineItemCount> kLineNames;

// The drawing kit's line-end style for an arrow picker value 0-5.
std::uint32_t ArrowCapStyle(int value);

QRect ArrowItemRect(int item, int margin);
QRect LineItemRect(int item, int margin);
QSize ArrowPopupSize(int margin);
QSize LinePopupSize(int margin);

// The item under a client point, -1 for none.
int ArrowItemAt(QPoint client, int margin);
int LineItemAt(QPoint client, int margin);

// The item a navigation key highlights; nullopt when the key gets the default handling.
int NextArrowItem(PopupKey key, int current);
std::optional<int> NextLineItem(PopupKey key, int current);

}  // namespace brisquel::designer
