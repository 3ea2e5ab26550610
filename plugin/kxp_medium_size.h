// The medium sizes an input tray's chosen dimensions are matched against.
#pragma once
#include <cstddef>

struct SKxpMediumSize {
  int shortSide;  // micrometres
  int longSide;
  int mediumSizeCode;
};

// Searched in order; the first row whose two sides each lie within
// KXP_MEDIUM_SIZE_TOLERANCE of a tray's wins.
inline constexpr std::size_t KXP_MEDIUM_SIZE_ROWS = 79;
extern const SKxpMediumSize MediumSizeTable[KXP_MEDIUM_SIZE_ROWS];

inline constexpr int KXP_MEDIUM_SIZE_TOLERANCE = 2000;
// The code of a tray whose size is none of the table's.
inline constexpr int KXP_MEDIUM_SIZE_NONE = 10000;
