// Text output of the canvas: a logical font realised as a QFont at the size it
// has on the target, placed by the text alignment, with the formats' advance
// arrays, opaque and clipping rectangles, background and escapement.
#include "platform/metafile/GdiCanvas.h"

#include "platform/metafile/DrawBounds.h"
#include "platform/metafile/PlayLimits.h"

#include <QFontMetricsF>
#include <cmath>

namespace kelmora::metafile {

namespace {

QFont::StyleHint styleHintFor(quint8 pitchAndFamily)
{
    switch (pitchAndFamily & 0xF0) {
    case 0x10: // FF_ROMAN
        return QFont::Serif;
    case 0x20: // FF_SWISS
        return QFont::SansSerif;
    case 0x30: // FF_MODERN
        return QFont::Monospace;
    case 0x40: // FF_SCRIPT
        return QFont::Cursive;
    case 0x50: // FF_DECORATIVE
        return QFont::Decorative;
    default:
        return (pitchAndFamily & 0x03) == 1 ? QFont::Monospace : QFont::AnyStyle;
    }
}

int pixelsOf(double v)
{
    return int(std::clamp(std::lround(v), 1L, long(MaxFontPixels)));
}

// The font at the height it has on the target. A negative logical height is
// the character height (the em), a positive one the cell height (ascent plus
// descent), zero a default of 12 device pixels.
QFont realiseFont(const TGdiFont &f, double targetHeight, double targetWidth)
{
    QFont font(f.FaceName.isEmpty() ? QStringLiteral("Sans Serif") : f.FaceName);
    font.setStyleHint(styleHintFor(f.PitchAndFamily));
    font.setPixelSize(pixelsOf(targetHeight));
    font.setWeight(QFont::Weight(std::clamp(f.Weight ? f.Weight : 400, 1, 1000)));
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    font.setStrikeOut(f.StrikeOut);
    font.setKerning(false);
    if (f.Height > 0) {
        const QFontMetricsF fm(font);
        const double cell = fm.ascent() + fm.descent();
        if (cell > 0)
            font.setPixelSize(pixelsOf(targetHeight * font.pixelSize() / cell));
    }
    if (f.Width != 0 && targetWidth > 0) {
        const double natural = QFontMetricsF(font).averageCharWidth();
        if (natural > 0)
            font.setStretch(int(std::clamp(std::lround(100.0 * targetWidth / natural), 1L, 4000L)));
    }
    return font;
}

} // namespace

void TGdiCanvas::TextOut(const TTextRun &run)
{
    const QTransform &t = ToTarget();
    const double scaleX = std::hypot(t.m11(), t.m12());
    const double scaleY = std::hypot(t.m21(), t.m22());
    if (!std::isfinite(scaleX) || !std::isfinite(scaleY))
        return;
    const TGdiFont &f = m_state.Font;
    const double deviceScaleY = std::fabs(m_deviceToTarget.m22());
    const double targetHeight = f.Height == 0 ? 12 * deviceScaleY : std::fabs(double(f.Height)) * scaleY;
    if (!(targetHeight > 0.25))
        return;

    const bool hasRect = (run.Options & (ETO_OPAQUE | ETO_CLIPPED)) && !run.Rect.isNull();
    QPolygonF box;
    if (hasRect)
        box = mapPolygon(QPolygonF(run.Rect.normalized()));

    if (!m_pathOpen) {
        if (!prepare())
            return;
        if (hasRect && (run.Options & ETO_OPAQUE)) {
            m_painter.setPen(Qt::NoPen);
            m_painter.setBrush(m_state.BkColor);
            m_painter.drawPolygon(box);
        }
    }
    // Glyph indices name glyphs of the recording system's font; they cannot
    // be mapped to characters of another font.
    if (run.Text.isEmpty() || (run.Options & ETO_GLYPH_INDEX))
        return;

    // A character costs the painter far more than a point of a polygon.
    if (!TakePoints(qint64(run.Text.size()) * CharacterCost))
        return;
    const QFont font = realiseFont(f, targetHeight, std::fabs(double(f.Width)) * scaleX);
    const QFontMetricsF fm(font);
    const QString &text = run.Text;

    // Advances along the baseline, in target pixels.
    std::vector<double> advances;
    double total = 0;
    const bool useDx = !run.Dx.empty();
    if (useDx) {
        advances.reserve(size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i) {
            const double d = i < qsizetype(run.Dx.size()) ? run.Dx[size_t(i)] * scaleX : 0;
            advances.push_back(std::isfinite(d) ? std::clamp(d, -MaxTargetCoordinate, MaxTargetCoordinate) : 0);
            total += advances.back();
        }
    } else {
        total = fm.horizontalAdvance(text);
    }

    double x0 = 0;
    switch (m_state.TextAlign & TA_HORZ_MASK) {
    case TA_RIGHT:
        x0 = -total;
        break;
    case TA_CENTER:
        x0 = -total / 2;
        break;
    default:
        break;
    }
    double baseline = 0;
    switch (m_state.TextAlign & TA_VERT_MASK) {
    case TA_BASELINE:
        break;
    case TA_BOTTOM:
        baseline = -fm.descent();
        break;
    default:
        baseline = fm.ascent();
        break;
    }

    const bool updateCp = m_state.TextAlign & TA_UPDATECP;
    const QPointF origin = updateCp ? m_state.CurrentPos : Map(run.Reference);
    const double worldAngle = std::atan2(m_state.World.m12(), m_state.World.m11()) * 180.0 / M_PI;
    const double angle = -double(f.Escapement) / 10.0 + (std::isfinite(worldAngle) ? worldAngle : 0);
    QTransform frame;
    frame.translate(origin.x(), origin.y());
    frame.rotate(angle);

    // The pieces of text and where each begins (surrogate pairs stay whole).
    struct Piece {
        double X;
        QString Text;
    };
    std::vector<Piece> pieces;
    if (useDx) {
        double x = x0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            const qsizetype n = pair ? 2 : 1;
            pieces.push_back({x, text.mid(i, n)});
            for (qsizetype k = 0; k < n; ++k)
                x += advances[size_t(i + k)];
            i += n - 1;
        }
    } else {
        pieces.push_back({x0, text});
    }

    if (m_pathOpen) {
        QPainterPath outline;
        for (const Piece &p : pieces)
            outline.addText(QPointF(p.X, baseline), font, p.Text);
        if (!TakePoints(outline.elementCount()))
            return;
        addToPath(frame.map(outline));
    } else {
        // Only the pieces that reach the target are drawn, and what they
        // cover is taken from the play's budget; a run without advances
        // that reaches far beyond the target is split into characters so
        // that those off the target can be left out.
        const QRectF nearTarget = m_reachNoPen;
        auto boxOf = [&](double x, double w) {
            return frame.mapRect(QRectF(std::min(x, x + w), baseline - fm.ascent(), std::fabs(w), fm.height()));
        };
        double lo = std::min(x0, x0 + total), hi = std::max(x0, x0 + total);
        if (useDx)
            for (const Piece &p : pieces) {
                lo = std::min(lo, p.X);
                hi = std::max(hi, p.X);
            }
        const double pad = fm.height();
        const QRectF whole = frame.mapRect(QRectF(lo - pad, baseline - fm.ascent(), hi - lo + 2 * pad, fm.height()));
        double area = 0;
        if (!whole.intersects(nearTarget)) {
            pieces.clear();
        } else if (Inside(m_cutNoPen, whole)) {
            area = AreaWithin(whole, m_target);
        } else {
            if (!useDx && !Inside(m_cutNoPen, boxOf(x0, total))) {
                pieces.clear();
                // Advances are never negative here: past the target's right
                // edge in the run's own frame nothing more shows.
                const double right = frame.inverted().mapRect(nearTarget).right() + fm.height();
                double x = x0;
                for (qsizetype i = 0; i < text.size() && x <= right; ++i) {
                    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
                    const QString piece = text.mid(i, pair ? 2 : 1);
                    const double w = fm.horizontalAdvance(piece);
                    if (boxOf(x, w).intersects(nearTarget))
                        pieces.push_back({x, piece});
                    x += w;
                    i += pair ? 1 : 0;
                }
            }
            std::vector<Piece> shown;
            for (size_t i = 0; i < pieces.size(); ++i) {
                const double next = i + 1 < pieces.size() ? pieces[i + 1].X : x0 + total;
                const double w = useDx ? next - pieces[i].X : fm.horizontalAdvance(pieces[i].Text);
                const QRectF b = boxOf(pieces[i].X, w).adjusted(-fm.height(), 0, fm.height(), 0);
                if (b.intersects(nearTarget)) {
                    area += AreaWithin(b, m_target);
                    shown.push_back(pieces[i]);
                }
            }
            pieces.swap(shown);
        }
        if (pieces.empty() || !takeArea(area)) {
            if (updateCp)
                m_state.CurrentPos = clamp(frame.map(QPointF(x0 < 0 ? 0 : total, 0)));
            return;
        }
        m_painter.save();
        if (hasRect && (run.Options & ETO_CLIPPED))
            m_painter.setClipRegion(
                QRegion(box.toPolygon()), m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_painter.setBackgroundMode(Qt::TransparentMode);
        m_painter.setTransform(frame * m_base);
        if (m_state.BkMode == OPAQUE && !(hasRect && (run.Options & ETO_OPAQUE))) {
            const double left = std::min(x0, x0 + total), width = std::fabs(total);
            m_painter.fillRect(
                QRectF(left, baseline - fm.ascent(), width, fm.ascent() + fm.descent()), m_state.BkColor);
        }
        m_painter.setFont(font);
        m_painter.setPen(m_state.TextColor);
        for (const Piece &p : pieces)
            m_painter.drawText(QPointF(p.X, baseline), p.Text);
        m_painter.restore();
    }

    if (updateCp)
        m_state.CurrentPos = clamp(frame.map(QPointF(x0 < 0 ? 0 : total, 0)));
}

} // namespace kelmora::metafile
