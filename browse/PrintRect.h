// The rectangle a picture is printed into: scaled, with its proportions, to the
// largest size that fits the page's printable area, at the area's top-left
// corner.
#pragma once

#include <QRect>
#include <cstdint>

namespace kelmora {

// w x h: the picture's own size; PW x PH: the printable area in device pixels.
// Returns the rectangle left 0, top 0, right W and bottom H truncated toward
// zero, where W and H are worked out in single precision:
//   W := w, H := h, R := W / H (formed once);
//   when PW > W and PH > H, enlarge: by width (W := PW, H := W / R) when W >= H,
//   else by height (H := PH, W := H * R);
//   then W > PW cuts back by width, and then H > PH by height, the same way.
// Every value is kept as the nearest float and each second value of a step is
// computed from the first as stored; each comparison sets the exact integer
// against the float.
//
// Throws EInvalidOp for 0 / 0, EZeroDivide for a non-zero width over a zero
// height, EOverflow for a result beyond the float range or a size beyond the
// integer range; no infinite or not-a-number value is ever used.
QRect PrintRect(int32_t w, int32_t h, int32_t PW, int32_t PH);

} // namespace kelmora
