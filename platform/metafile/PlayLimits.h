// Bounds on what one play of a metafile may cost. Each is checked before the
// memory it guards is allocated; a record beyond a bound is skipped.
#pragma once

#include <QtGlobal>

namespace kelmora::metafile {

// Records played per Draw; the rest of a longer file is not drawn.
constexpr qint64 MaxRecords = 1 << 20;
// Points in one record (polygon, polyline, Bézier, poly-polygon in total).
constexpr qint64 MaxPointsPerRecord = 1 << 20;
// Points in all records of one play, so that a file of many huge records
// cannot keep the painter busy for minutes.
constexpr qint64 MaxPointsPerPlay = 1 << 24;
// Object table slots (both formats store the count in 16 bits).
constexpr quint32 MaxObjects = 65535;
// Saved device-context states.
constexpr int MaxSaveDepth = 1024;
// Decoded bitmaps: pixels in all and along one side.
constexpr qint64 MaxDibPixels = qint64(1) << 24;
constexpr qint64 MaxDibSide = 1 << 16;
// What one character of text takes from the play's point budget.
constexpr qint64 CharacterCost = 64;
// Pixels a byte of run-length encoded bits may stand for.
constexpr qint64 RleMaxPixelsPerByte = 1024;
// Characters drawn from one text record.
constexpr qint64 MaxTextChars = 1 << 15;
// Rectangles in one region.
constexpr qint64 MaxRegionRects = 1 << 12;
// Gradient vertices and triangles/rectangles of one record.
constexpr qint64 MaxGradientItems = 1 << 16;
// Elements of a path that WidenPath still widens (the outline of a wide pen
// has ten and more for each: a widened path of more than MaxWidenedElements
// is not kept), and dashes it still makes.
constexpr int MaxWidenElements = 1 << 12;
constexpr int MaxWidenedElements = 1 << 15;
constexpr double MaxDashes = 1e4;
// Elements of a path that a clip is combined with exactly; larger paths are
// combined by their bounding rectangles.
constexpr int MaxClipElements = 1 << 14;
// Coordinates on the target are clamped to this magnitude (pixels): well
// inside what the raster engine handles exactly, far outside any target.
constexpr double MaxTargetCoordinate = 1 << 22;
// Font heights on the target, in pixels.
constexpr int MaxFontPixels = 4096;

// What one play may paint, in multiples of the target's area (and at least
// of MinBudgetArea pixels, so that tiny targets still show whole drawings);
// the records after it are skipped.
constexpr double PaintedAreaBudget = 256;
constexpr double MinBudgetArea = 1 << 18;
// Outlines reaching beyond the target by more than its own size are cut to
// that much around it before they are drawn.
constexpr double OutlineReach = 1;
// Dashes one stroke may make; a longer dashed stroke is drawn solid, as is
// a dash pattern whose entries are below a device pixel on average.
constexpr double MaxDashesPerStroke = 1e5;
// What a join or cap of a pen wider than a pixel costs, in pixels per pixel
// of the pen's width: the stroker offsets curves and rounds corners in as
// many pieces as the width needs.
constexpr double JoinCost = 8;
// Points of one outline that reach the painter; longer outlines are thinned
// to a quarter of a pixel first.
constexpr qsizetype MaxOutlinePoints = 1 << 16;

} // namespace kelmora::metafile
