// What the dope sheet view paints: the time scale, the row backgrounds, the clips, the keys with their roll-up onto
// root and node rows, group bands, separations, the project bounds, the current frame, the rubber band and the box
// around the selection. Positions are computed in zoom coordinates and painted in widget pixels.

#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QRegion>
#include <QTransform>
#include <QTreeWidgetItem>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <limits>
#include <list>
#include <thread>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/dopesheet/DopeSheetViewPrivate.h"
#include "gui/dopesheet/HierarchyView.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/widgets/ScaleTicks.h"
#include "gui/window/Gui.h"

namespace Ombrix {
namespace {

using ColorGetter = void (Settings::*)(double*, double*, double*) const;
using ColorAlphaGetter = void (Settings::*)(double*, double*, double*, double*) const;

QColor preference(ColorGetter getter, double alpha = 1.) {
    double r = 0.5, g = 0.5, b = 0.5;
    if (appPTR && appPTR->getCurrentSettings()) ((*appPTR->getCurrentSettings()).*getter)(&r, &g, &b);
    return QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.), alpha);
}

QColor preference(ColorAlphaGetter getter) {
    double r = 0.5, g = 0.5, b = 0.5, a = 1.;
    if (appPTR && appPTR->getCurrentSettings()) ((*appPTR->getCurrentSettings()).*getter)(&r, &g, &b, &a);
    return QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.), std::clamp(a, 0., 1.));
}

/// The 14 x 14 images of keys, drawn once: each interpolation its own shape and colour, the selected variant lit.
const QPixmap& keyframeImage(KeyframeTexture texture) {
    static std::array<QPixmap, kfTexturesCount> images;
    static bool made = false;
    if (!made) {
        made = true;
        for (int i = 0; i < kfTexturesCount; ++i) {
            const bool selected = i % 2 == 1;
            const int kind = i / 2;
            QPixmap image(kKeyImageSize, kKeyImageSize);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            static const QColor colors[] = {QColor(200, 200, 200), QColor(220, 190, 90),  QColor(120, 200, 120),
                                            QColor(230, 120, 90),  QColor(100, 170, 230), QColor(180, 140, 230),
                                            QColor(110, 210, 210), QColor(150, 220, 110), QColor(170, 170, 170)};
            QColor fill = colors[kind];
            if (selected) fill = QColor(255, 200, 60);
            p.setPen(QPen(selected ? QColor(255, 255, 255) : QColor(20, 20, 20), 1.2));
            p.setBrush(fill);
            const QRectF box(1.5, 1.5, 11, 11);
            const QPointF c = box.center();
            const QPolygonF diamond(
                {{c.x(), box.top()}, {box.right(), c.y()}, {c.x(), box.bottom()}, {box.left(), c.y()}});
            switch (i / 2) {
                case 0:  // constant: a square
                    p.drawRect(box.adjusted(1, 1, -1, -1));
                    break;
                case 1:  // linear: a diamond
                case 8:  // rolled-up key
                    p.drawPolygon(diamond);
                    break;
                case 3:  // broken: two half diamonds apart
                    p.drawPolygon(QPolygonF({{c.x() - 1, box.top()}, {c.x() - 1, box.bottom()}, {box.left(), c.y()}}));
                    p.drawPolygon(QPolygonF({{c.x() + 1, box.top()}, {box.right(), c.y()}, {c.x() + 1, box.bottom()}}));
                    break;
                case 5:  // horizontal: a circle with a flat bar
                    p.drawEllipse(box);
                    p.drawLine(QPointF(box.left() + 2, c.y()), QPointF(box.right() - 2, c.y()));
                    break;
                default:  // free, cubic, Catmull-Rom, smooth: circles of their colour
                    p.drawEllipse(box);
                    break;
            }
            p.end();
            images[i] = image;
        }
    }
    return images[std::clamp(int(texture), 0, int(kfTexturesCount) - 1)];
}

/// A key's image as pixels, with the columns of each row that are not transparent: [first, end).
struct KeySprite {
    QImage image;
    /// The image's pixels, row after row.
    const quint32* pixels = nullptr;
    std::array<std::pair<int, int>, kKeyImageSize> spans;
    /// The first column and one past the last that any row covers.
    int first = kKeyImageSize;
    int end = 0;
};

/// The sprites of every key image, by texture.
const std::array<KeySprite, kfTexturesCount>& keySprites() {
    static std::array<KeySprite, kfTexturesCount> sprites;
    static bool made = false;
    if (!made) {
        made = true;
        for (int i = 0; i < kfTexturesCount; ++i) {
            KeySprite& sprite = sprites[i];
            sprite.image =
                keyframeImage(KeyframeTexture(i)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            sprite.pixels = reinterpret_cast<const quint32*>(sprite.image.constBits());
            for (int y = 0; y < kKeyImageSize; ++y) {
                const quint32* line = sprite.pixels + y * kKeyImageSize;
                int first = kKeyImageSize, end = 0;
                for (int x = 0; x < kKeyImageSize; ++x) {
                    if (line[x] == 0) continue;
                    first = std::min(first, x);
                    end = x + 1;
                }
                sprite.spans[y] = {first, end};
                sprite.first = std::min(sprite.first, first);
                sprite.end = std::max(sprite.end, end);
            }
        }
    }
    return sprites;
}

/// The four 8-bit channels of x times a / 255, each rounded as the toolkit's raster painter rounds them.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return quint32(t) | quint32(t >> 24);
}

/// Source over of premultiplied pixels: s + d × (255 − alpha of s) / 255. With an opaque s this gives s and with
/// a transparent one d, so every pixel of a key's span goes through it alike.
inline quint32 sourceOver(quint32 s, quint32 d) {
    return s + byteMul(d, 255 - (s >> 24));
}

#ifdef __SSE2__
/// sourceOver on four pixels at a time, with the same rounding in each 16-bit lane.
inline __m128i sourceOver4(__m128i s, __m128i d) {
    const __m128i low = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    __m128i inverse = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(s, 24));
    inverse = _mm_or_si128(inverse, _mm_slli_epi32(inverse, 16));
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, low), inverse);
    __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), inverse);
    rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
    ag = _mm_andnot_si128(low, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
    return _mm_add_epi8(s, _mm_or_si128(rb, ag));
}
#endif

/// One row of a key's image laid over one row of the target's pixels, from device column x, within columns
/// [clipLeft, clipRight].
inline __attribute__((always_inline)) void stampKeyLine(const KeySprite& sprite, int line, quint32* dstLine, int x,
                                                        int clipLeft, int clipRight) {
    const auto [first, end] = sprite.spans[line];
    const int from = std::max(x + first, clipLeft);
    const int to = std::min(x + end - 1, clipRight);
    if (from > to) return;
    const quint32* src = sprite.pixels + line * kKeyImageSize + (from - x);
    quint32* dst = dstLine + from;
    int n = to - from + 1;
#ifdef __SSE2__
    for (; n >= 4; n -= 4, src += 4, dst += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), sourceOver4(s, d));
    }
#endif
    for (; n > 0; --n, ++src, ++dst) *dst = sourceOver(*src, *dst);
}

bool isValid(const RectD& r) {
    return r.x1 < r.x2 && r.y1 < r.y2;
}

/// A key's time on a rolled-up row, and whether the key is selected.
using TimeMark = std::pair<double, bool>;

/// Leaves one mark of each time of marks sorted by time, selected when any of that time was.
void mergeTimeMarks(std::vector<TimeMark>* marks) {
    auto kept = marks->begin();
    for (auto it = marks->begin(); it != marks->end(); ++it) {
        if (it != marks->begin() && it->first == std::prev(kept)->first) {
            std::prev(kept)->second = std::prev(kept)->second || it->second;
        } else {
            *kept++ = *it;
        }
    }
    marks->erase(kept, marks->end());
}

/// A vertical line from y1 down to y2, drawn only over a band of rows and a row beyond it: the painter's clip
/// would drop the other pixels, but only after walking them. The rows the band holds come out as from the whole
/// line, its ends included.
void drawVerticalLine(QPainter& p, double x, double y1, double y2, const QRect& band) {
    p.drawLine(QPointF(x, std::max(y1, band.top() - 1.)), QPointF(x, std::min(y2, band.bottom() + 2.)));
}

}  // namespace

KeyframeTexture kfTextureFromKeyframeType(KeyframeTypeEnum type, bool selected) {
    int texture;
    switch (type) {
        case eKeyframeTypeConstant:
            texture = kfTextureInterpConstant;
            break;
        case eKeyframeTypeLinear:
            texture = kfTextureInterpLinear;
            break;
        case eKeyframeTypeSmooth:
            texture = kfTextureInterpCurveZ;
            break;
        case eKeyframeTypeCatmullRom:
            texture = kfTextureInterpCurveR;
            break;
        case eKeyframeTypeCubic:
            texture = kfTextureInterpCurveC;
            break;
        case eKeyframeTypeHorizontal:
            texture = kfTextureInterpCurveH;
            break;
        case eKeyframeTypeFree:
            texture = kfTextureInterpCurve;
            break;
        case eKeyframeTypeBroken:
            texture = kfTextureInterpBreak;
            break;
        default:
            return kfTextureNone;
    }
    return KeyframeTexture(texture + (selected ? 1 : 0));
}

void DopeSheetViewPrivate::renderText(QPainter& p, double x, double y, const QString& text, const QColor& color,
                                      int flags) const {
    if (text.isEmpty() || zoomContext.top() <= zoomContext.viewBottom || view->width() <= 0 || view->height() <= 0 ||
        zoomContext.right() <= zoomContext.viewLeft) {
        return;
    }
    p.save();
    p.setFont(font);
    p.setPen(color);
    QPointF at = toWidget({x, y});
    if (flags & Qt::AlignHCenter) at.rx() -= QFontMetricsF(font).horizontalAdvance(text) / 2;
    p.drawText(at, text);
    p.restore();
}

void DopeSheetViewPrivate::prepareBackground(const QPainter& p, const QRect& exposed, const QColor& background) {
    paintBackground = background;
    backgroundBand = QImage();
    backgroundFirstRow = 0;
    backgroundLastRow = -1;
    // Copies of pixels are the pixels painted only through a whole-pixel shift.
    const QTransform shift = p.deviceTransform();
    if (shift.type() > QTransform::TxTranslate || shift.dx() != std::floor(shift.dx()) ||
        shift.dy() != std::floor(shift.dy()) || p.device()->devicePixelRatioF() != 1.) {
        return;
    }
    // The scale and the bounds are vertical lines from the top row to the bottom one, and the scale's labels stand
    // on the bottom row: the rows between, clear of both ends and of the labels, are all alike.
    const int labelsTop =
        static_cast<int>(zoomToWidgetY(widgetToZoomY(view->height() - 1)) - QFontMetricsF(font).ascent()) - 1;
    const int first = std::max(exposed.top(), 2);
    const int last = std::min({exposed.bottom(), view->height() - 3, labelsTop - 2});
    if (last - first + 1 < 2 * kPaintBandHeight) return;
    backgroundFirstRow = first;
    backgroundLastRow = last;
}

void DopeSheetViewPrivate::drawBackground(QPainter& p) {
    if (paintBand.top() < backgroundFirstRow || paintBand.bottom() > backgroundLastRow) {
        p.fillRect(paintBand, paintBackground);
        drawScale(p);
        drawProjectBounds(p);
        return;
    }
    makeBackgroundBand();
    p.drawImage(paintBand.topLeft(), backgroundBand, QRect(0, 0, paintBand.width(), paintBand.height()));
}

void DopeSheetViewPrivate::makeBackgroundBand() {
    if (!backgroundBand.isNull()) return;
    const QRect band = paintBand;
    backgroundBand = QImage(band.width(), kPaintBandHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&backgroundBand);
    painter.translate(-band.left(), -backgroundFirstRow);
    paintBand = QRect(band.left(), backgroundFirstRow, band.width(), kPaintBandHeight);
    painter.setClipRect(paintBand);
    painter.fillRect(paintBand, paintBackground);
    drawScale(painter);
    drawProjectBounds(painter);
    painter.end();
    paintBand = band;
}

void DopeSheetViewPrivate::prepareLines(const QRect& exposed) {
    paintLinesReady = false;
    paintLineKinds.clear();
    paintLineZones.clear();
    paintLines = QImage();
    paintStrips.clear();
    if (!paintKeysDirect || backgroundFirstRow > backgroundLastRow || exposed.isEmpty()) return;
    // A line of a row is the background's line with the row's colour over it, laid in one copy, as long as
    // nothing else has been drawn on it before the row's own keys: only a group's band, a clip, or a key's
    // time written beside it reach past their own rows, and keys reach past rows lower than their images.
    paintLineKinds.assign(exposed.height(), kLineBackground);
    for (const PaintNode& node : paintNodes) {
        for (const auto& [r, color] : node.fills) {
            if (r.height() <= kKeyImageSize) return;
            const quint8 kind = color == paintRootRowColor ? kLineRootRow : kLineKnobRow;
            if (color != (kind == kLineRootRow ? paintRootRowColor : paintKnobRowColor)) return;
            for (int y = std::max(r.top(), exposed.top()); y <= std::min(r.bottom(), exposed.bottom()); ++y) {
                paintLineKinds[y - exposed.top()] = kind;
            }
        }
    }
    const int reach = QFontMetrics(font).height() + 2;
    for (const PaintNode& node : paintNodes) {
        if (!node.drawn) continue;
        const bool ranged = node.row->isRangeDrawingEnabled() && nodeRanges.count(node.row.get());
        if ((node.group || ranged) && node.extent.isValid()) {
            paintLineZones.emplace_back(node.extent.top() - reach, node.extent.bottom() + reach);
        }
        if (paintSingleTime && node.row->getItemType() != eDopeSheetItemTypeGroup) {
            for (const KeyStamp& key : keyStamps(node.row).stamps) {
                if (key.drawTime) paintLineZones.emplace_back(key.top - reach, key.bottom + reach);
            }
        }
    }
    paintLinesReady = true;
}

bool DopeSheetViewPrivate::planBandLines() {
    if (!paintLinesReady || paintBand.top() < backgroundFirstRow || paintBand.bottom() > backgroundLastRow) {
        return false;
    }
    for (const auto& [top, bottom] : paintLineZones) {
        if (meetsPaintBand(top, bottom)) return false;
    }
    makeBackgroundBand();
    if (paintLines.isNull()) {
        // The three lines a band is made of: the background alone, under a node or root row, under a parameter
        // row; each colour laid by the painter, as it lays it over the whole row.
        paintLines = QImage(backgroundBand.width(), 3, QImage::Format_ARGB32_Premultiplied);
        for (int kind = 0; kind < 3; ++kind) {
            std::copy_n(backgroundBand.constScanLine(0), backgroundBand.bytesPerLine(), paintLines.scanLine(kind));
        }
        QPainter painter(&paintLines);
        painter.fillRect(QRect(0, kLineRootRow, paintLines.width(), 1), paintRootRowColor);
        painter.fillRect(QRect(0, kLineKnobRow, paintLines.width(), 1), paintKnobRowColor);
    }
    const QRect clip = paintBand.translated(paintTarget.shift) & paintTarget.clip;
    if (clip.isEmpty()) return false;
    // Every key of the band, node by node as the rows draw them. The rows of different runs never share a line:
    // each line of the band is the line under a run of keys, with the run's keys over it, or its plain line.
    // Runs alike (the same keys at the same places over the same line) are laid once per paint.
    std::vector<KeyRun>& runs = paintRuns;
    runs.clear();
    std::array<int, kPaintBandHeight> owner;
    owner.fill(-1);
    for (const PaintNode& node : paintNodes) {
        if (!node.drawn || node.row->getItemType() == eDopeSheetItemTypeGroup) continue;
        if (!paintSingleTime &&
            (!node.extent.isValid() || !meetsPaintBand(node.extent.top() - 1, node.extent.bottom() + 1))) {
            continue;
        }
        const NodeKeyStamps& keys = keyStamps(node.row);
        const int* index = keys.bandKeys.data() + keys.bandStart[paintBandIndex];
        const int* const end = keys.bandKeys.data() + keys.bandStart[paintBandIndex + 1];
        while (index != end) {
            KeyRun run;
            run.keys = &keys;
            run.begin = index;
            run.end = nextRun(keys, index, end);
            run.top = keys.stamps[*index].top + paintTarget.shift.y();
            index = run.end;
            // Keys whose time is written come to every band; those of other lines have nothing to lay here.
            const int from = std::max(run.top, clip.top()), to = std::min(run.top + kKeyImageSize - 1, clip.bottom());
            if (from > to) continue;
            if (lineKindOf(run.top - paintTarget.shift.y(), run.top - paintTarget.shift.y() + kKeyImageSize - 1) < 0) {
                return false;
            }
            for (int y = from; y <= to; ++y) {
                int& taken = owner[y - clip.top()];
                if (taken >= 0) return false;
                taken = static_cast<int>(runs.size());
            }
            runs.push_back(run);
        }
    }
    // Every strip first: a band whose runs cannot all keep theirs is left to the painter.
    std::array<const quint32*, kPaintBandHeight> strips;
    for (size_t r = 0; r < runs.size(); ++r) {
        strips[r] = runStrip(runs[r], clip);
        if (!strips[r]) return false;
    }
    const int from = clip.left() - paintTarget.shift.x() - paintBand.left();
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        quint32* line = reinterpret_cast<quint32*>(paintTarget.bits + y * paintTarget.bytesPerLine) + clip.left();
        const int run = owner[y - clip.top()];
        if (run >= 0) {
            paintLaidLines.emplace_back(line, strips[run] + (y - runs[run].top) * clip.width());
        } else {
            const quint8 kind = paintLineKinds[y - paintTarget.shift.y() - paintTop];
            paintLaidLines.emplace_back(line, reinterpret_cast<const quint32*>(paintLines.constScanLine(kind)) + from);
        }
    }
    paintLaidWidth = clip.width();
    return true;
}

void DopeSheetViewPrivate::planLines(const QRect& exposed) {
    paintLaidLines.clear();
    paintBandsLaid.assign(paintBandCount, 0);
    if (!paintLinesReady) return;
    int band = 0;
    for (int top = exposed.top(); top <= exposed.bottom(); top += kPaintBandHeight, ++band) {
        paintBand = QRect(exposed.left(), top, exposed.width(), std::min(kPaintBandHeight, exposed.bottom() + 1 - top));
        paintBandIndex = band;
        const size_t planned = paintLaidLines.size();
        paintBandsLaid[band] = planBandLines();
        if (!paintBandsLaid[band]) paintLaidLines.resize(planned);
    }
}

void DopeSheetViewPrivate::layPlannedLines() {
    const size_t count = paintLaidLines.size();
    if (count == 0) return;
    const size_t bytes = static_cast<size_t>(paintLaidWidth) * sizeof(quint32);
    const auto lay = [this, bytes](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) std::memcpy(paintLaidLines[i].first, paintLaidLines[i].second, bytes);
    };
    // A tall view's lines are more than one core can write at the speed of the memory: a few threads share them.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned parts = count * bytes >= kSharedLayBytes ? std::min(kLayThreads, cores) : 1u;
    std::vector<std::thread> helpers;
    unsigned part = 1;
    for (; part < parts; ++part) {
        // A thread that cannot start (no thread left, or no memory for it) leaves its part to this one; the
        // helpers already started must be joined before anything leaves this function.
        try {
            helpers.emplace_back(lay, count * part / parts, count * (part + 1) / parts);
        } catch (...) {
            break;
        }
    }
    // The parts no thread took are laid here, with the first.
    lay(0, count / parts);
    lay(count * part / parts, count);
    for (std::thread& helper : helpers) helper.join();
}

const quint32* DopeSheetViewPrivate::runStrip(const KeyRun& run, const QRect& clip) {
    const int top = run.top - paintTarget.shift.y();
    const int kind = lineKindOf(top, top + kKeyImageSize - 1);
    std::vector<quint64> keys;
    keys.reserve(run.end - run.begin + 1);
    keys.push_back(quint64(kind));
    quint64 hash = 1469598103934665603ULL ^ quint64(kind);
    for (const int* k = run.begin; k != run.end; ++k) {
        const KeyStamp& key = run.keys->stamps[*k];
        keys.push_back((quint64(key.texture) << 32) | quint32(key.left));
        hash = (hash ^ keys.back()) * 1099511628211ULL;
    }
    const auto found = paintStrips.find(hash);
    if (found != paintStrips.end() && found->second.keys == keys) return found->second.pixels.data();
    // A new run: kept for the runs alike that follow while the paint keeps few of them.
    if (found != paintStrips.end() || paintStrips.size() >= kKeptRunStrips) return nullptr;
    RunStrip* strip = &paintStrips[hash];
    strip->keys = std::move(keys);
    const int width = clip.width();
    strip->pixels.resize(static_cast<size_t>(width) * kKeyImageSize);
    const auto* under = reinterpret_cast<const quint32*>(paintLines.constScanLine(kind)) +
                        (clip.left() - paintTarget.shift.x() - paintBand.left());
    for (int l = 0; l < kKeyImageSize; ++l) {
        quint32* line = strip->pixels.data() + static_cast<size_t>(l) * width;
        std::memcpy(line, under, width * sizeof(quint32));
        stampRunLine(run, run.top + l, line, clip.left(), QRect(clip.left(), 0, width, 1));
    }
    return strip->pixels.data();
}

void DopeSheetViewPrivate::drawScale(QPainter& p) const {
    const int w = view->width();
    const int h = view->height();
    if (h <= 1) return;
    const double xmin = zoomContext.viewLeft;
    const double xmax = widgetToZoomX(w - 1);
    const double bottomY = widgetToZoomY(h - 1);
    const double range = xmax - xmin;
    if (range <= 0) return;
    const QColor color = preference(&Settings::getDopeSheetEditorScaleColor);
    const QFontMetricsF metrics(font);
    const double fontW = metrics.horizontalAdvance(QStringLiteral("00"));
    // The labels stand on the bottom row of pixels: only the band that holds them draws them.
    const bool labels = meetsPaintBand(static_cast<int>(zoomToWidgetY(bottomY) - metrics.ascent()) - 1, h);
    struct Label {
        double x;
        double left;
        double width;
        QString text;
        QColor color;
        bool shown = true;
    };
    std::vector<Label> labelled;
    p.save();
    // Whole frames: the finest step is one frame.
    for (const Graduation& g : scaleGraduations(xmin, xmax, w, 5, 1000, 1)) {
        const double value = g.value;
        QColor line = color;
        line.setAlphaF(g.alpha);
        p.setPen(line);
        const double x = zoomToWidgetX(value);
        drawVerticalLine(p, x, 0, h, paintBand);
        if (!labels) continue;
        const QString s = timeLabel(value);
        const double labelW = metrics.horizontalAdvance(s);
        const double opacity = graduationLabelAlpha(g.size, xmin, xmax, w, labelW, fontW);
        if (opacity <= 0) continue;
        QColor text = color;
        text.setAlpha(static_cast<int>(opacity * 255));
        labelled.push_back({x, x - labelW / 2, labelW, s, text});
    }
    // Centred on its line, a label next to an edge of the view would be cut by it: it is moved in, and a fainter
    // label of a finer graduation that it would then cover gives way. Next to a label as strong, it stays.
    std::sort(labelled.begin(), labelled.end(), [](const Label& a, const Label& b) { return a.x < b.x; });
    const auto moveIn = [&](std::size_t i, std::size_t neighbour, bool hasNeighbour) {
        Label& l = labelled[i];
        if (l.x < 0 || l.x > w - 1) return;
        const double inside = std::clamp(l.left, 0., std::max(w - l.width, 0.));
        if (inside == l.left) return;
        if (hasNeighbour) {
            Label& other = labelled[neighbour];
            const bool covers = inside < other.left + other.width && other.left < inside + l.width;
            if (covers && other.color.alpha() >= l.color.alpha()) return;
            if (covers) other.shown = false;
        }
        l.left = inside;
    };
    const std::size_t n = labelled.size();
    if (n > 0) {
        moveIn(0, 1, n > 1);
        moveIn(n - 1, n - 2, n > 1);
    }
    for (const Label& l : labelled) {
        if (l.shown) renderText(p, widgetToZoomX(l.left + l.width / 2), bottomY, l.text, l.color, Qt::AlignHCenter);
    }
    p.restore();
}

void DopeSheetViewPrivate::drawProjectBounds(QPainter& p) const {
    const GuiAppInstancePtr app = gui ? gui->getApp() : GuiAppInstancePtr();
    if (!app) return;
    double first = 0, last = 0;
    app->getFrameRange(&first, &last);
    p.save();
    p.setPen(preference(&Settings::getTimelineBoundsColor));
    for (const double t : {first, last}) {
        const double x = zoomToWidgetX(t);
        drawVerticalLine(p, x, 0, view->height() - 1, paintBand);
    }
    p.restore();
}

void DopeSheetViewPrivate::prepareRows() {
    paintRootRowColor = preference(&Settings::getDopeSheetEditorRootRowBackgroundColor);
    paintKnobRowColor = preference(&Settings::getDopeSheetEditorKnobRowBackgroundColor);
    paintSelectionColor = preference(&Settings::getSelectionColor);
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    paintSeparationWidth = settings ? settings->getDopeSheetEditorNodeSeparationWith() : 4;
    DopeSheetSelectionModel* selection = model->getSelectionModel();
    paintSingleTime = selection->hasSingleKeyFrameTimeSelected(&paintTime);
    std::list<DSKeyPtr> selected;
    std::vector<DSNodePtr> ranges;
    selection->getCurrentSelection(&selected, &ranges);
    for (const DSKeyPtr& key : selected) {
        if (const DSKnobPtr row = key->getContext()) paintSelectedKeys[row.get()].push_back(key->key.getTime());
    }
    for (auto& [row, times] : paintSelectedKeys) std::sort(times.begin(), times.end());

    const int width = view->width();
    for (const auto& [item, row] : model->getItemNodeMap()) {
        PaintNode node;
        node.item = item;
        node.row = row;
        node.drawn = !item->isHidden() && item->treeWidget();
        if (QTreeWidgetItem* parent = item->parent()) {
            if (!parent->treeWidget() || !parent->isExpanded()) node.drawn = false;
        }
        node.extent = nodeExtent(row.get());
        if (node.drawn) {
            const QRect r = itemRect(row->getTreeItem());
            if (r.isValid()) node.fills.emplace_back(QRect(0, r.top(), width, r.height()), paintRootRowColor);
            for (const auto& [knobItem, knobRow] : row->getItemKnobMap()) {
                QTreeWidgetItem* shown = knobRow->getTreeItem();
                if (shown->isHidden() || !hierarchyView->itemIsVisibleFromOutside(shown)) continue;
                const QRect k = itemRect(shown);
                if (!k.isValid()) continue;
                node.fills.emplace_back(QRect(0, k.top(), width, k.height()),
                                        knobRow->isMultiDimRoot() ? paintRootRowColor : paintKnobRowColor);
            }
            node.group = model->getGroupDSNode(row.get());
        }
        if (item->treeWidget() && item != firstShownItem) {
            const QRect r = itemRect(row->getTreeItem());
            node.separated = r.isValid();
            node.top = r.top();
        }
        paintNodes.push_back(std::move(node));
    }
}

bool DopeSheetViewPrivate::paintKeyIsSelected(const DSKnob* row, double time) const {
    const auto found = paintSelectedKeys.find(row);
    return found != paintSelectedKeys.end() && std::binary_search(found->second.begin(), found->second.end(), time);
}

void DopeSheetViewPrivate::drawRows(QPainter& p) const {
    for (const PaintNode& node : paintNodes) {
        if (!node.drawn) continue;
        // A node draws nothing outside its own rows (its group band reaches one pixel further) but the time of a
        // single selected key, written beside it.
        if (!paintSingleTime &&
            (!node.extent.isValid() || !meetsPaintBand(node.extent.top() - 1, node.extent.bottom() + 1))) {
            continue;
        }
        drawNodeRow(p, node);
        if (node.group) drawGroupOverlay(p, node.row, node.group);
        if (node.row->isRangeDrawingEnabled()) drawRange(p, node.row);
        if (node.row->getItemType() != eDopeSheetItemTypeGroup) drawKeyframes(p, node.row);
    }
    const int reach = paintSeparationWidth / 2 + 1;
    for (const PaintNode& node : paintNodes) {
        if (node.separated && meetsPaintBand(node.top - reach, node.top + reach)) drawNodeRowSeparation(p, node);
    }
}

void DopeSheetViewPrivate::drawNodeRow(QPainter& p, const PaintNode& node) const {
    // The node's own row, then each of its parameter rows shown, in the order of the node's table; already in
    // the band's lines when they were laid whole.
    if (paintBandLaid) return;
    for (const auto& [r, color] : node.fills) {
        if (meetsPaintBand(r.top(), r.bottom())) p.fillRect(r, color);
    }
}

void DopeSheetViewPrivate::drawGroupOverlay(QPainter& p, const DSNodePtr& row, const DSNodePtr& group) const {
    const auto range = nodeRanges.find(group.get());
    const NodeGuiPtr gui = row->getNodeGui();
    if (range == nodeRanges.end() || !gui) return;
    double r = 0.5, g = 0.5, b = 0.5;
    gui->getColor(&r, &g, &b);
    const QRect item = itemRect(row->getTreeItem());
    if (!item.isValid()) return;
    const int height = hierarchyView->getHeightForItemAndChildren(row->getTreeItem());
    const double x1 = zoomToWidgetX(range->second.first);
    const double x2 = zoomToWidgetX(range->second.second);
    p.fillRect(QRectF(x1, item.top(), x2 - x1, height),
               QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.), 0.3));
}

void DopeSheetViewPrivate::drawRange(QPainter& p, const DSNodePtr& row) const {
    RectD clip;
    if (!clipRect(row.get(), &clip)) return;
    const QRectF w = rectToWidgetCoordinates(clip);
    const double mid = w.center().y();
    const NodeGuiPtr gui = row->getNodeGui();
    const QColor current = gui ? gui->getCurrentColor() : QColor(Qt::gray);
    const QColor fill = QColor::fromHsl(current.hslHue(), 50, current.lightness(), 255);
    const bool selected = model->getSelectionModel()->rangeIsSelected(row);
    p.save();
    if (selected && row->getItemType() == eDopeSheetItemTypeReader) {
        // The media the clip shows a part of: the original frame range placed so that the first frame falls at
        // the clip's start.
        const NodePtr node = row->getInternalNode();
        const auto firstFrame =
            std::dynamic_pointer_cast<Knob<int>>(node ? node->getKnobByName("firstFrame") : nullptr);
        const auto original =
            std::dynamic_pointer_cast<Knob<int>>(node ? node->getKnobByName("originalFrameRange") : nullptr);
        if (firstFrame && original && original->getDimension() >= 2) {
            // In double: near the last frame number the media may reach past it, where an int would wrap round.
            const double start = std::trunc(clip.x1 - (double(firstFrame->getValue(0)) - original->getValue(0)));
            const double end = std::trunc(start + (double(original->getValue(1)) - original->getValue(0) + 1));
            p.setPen(QPen(fill, 2));
            const double xs = zoomToWidgetX(start), xe = zoomToWidgetX(end);
            p.drawLine(QPointF(xs, mid), QPointF(xe, mid));
            p.drawLine(QPointF(xs, w.top()), QPointF(xs, w.bottom()));
            p.drawLine(QPointF(xe, w.top()), QPointF(xe, w.bottom()));
        }
    }
    p.fillRect(w, QColor(fill.red() / 2, fill.green() / 2, fill.blue() / 2));
    if (selected) {
        p.setPen(fill);
        p.setBrush(Qt::NoBrush);
        p.drawRect(w);
        if (row->getItemType() == eDopeSheetItemTypeReader) {
            const QColor text = preference(&Settings::getSelectionColor);
            const QFontMetricsF metrics(font);
            const QString left = timeLabel(clip.x1);
            const QString right = timeLabel(clip.x2 - 1);
            const double textY = mid + metrics.height() / 2;
            renderText(p, widgetToZoomX(w.left() + 3), widgetToZoomY(textY), left, text, 0);
            renderText(p, widgetToZoomX(w.right() - 3 - metrics.horizontalAdvance(right)), widgetToZoomY(textY), right,
                       text, 0);
        }
    }
    p.restore();
}

void DopeSheetViewPrivate::drawTexturedKeyframe(QPainter& p, KeyframeTexture texture, bool drawTime, double time,
                                                const QColor& textColor, const RectD& rect) const {
    const QRectF w = rectToWidgetCoordinates(rect);
    p.drawPixmap(QPointF(std::round(w.left()), std::round(w.top())), keyframeImage(texture));
    if (drawTime) drawKeyTime(p, time, textColor, rect);
}

void DopeSheetViewPrivate::drawKeyTime(QPainter& p, double time, const QColor& textColor, const RectD& rect) const {
    const QRectF w = rectToWidgetCoordinates(rect);
    renderText(p, widgetToZoomX(w.right() + 3), rect.y1, timeLabel(time), textColor, 0);
}

void DopeSheetViewPrivate::prepareKeys(const QPainter& p, const QRect& exposed) {
    paintTop = exposed.top();
    paintExposedBottom = exposed.bottom();
    paintBandCount = exposed.isEmpty() ? 0 : (exposed.height() + kPaintBandHeight - 1) / kPaintBandHeight;
    paintKeysDirect = false;
    paintTarget = KeyTarget();
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return;
    auto* image = static_cast<QImage*>(device);
    if ((image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) ||
        image->devicePixelRatioF() != 1.) {
        return;
    }
    const QTransform shift = p.deviceTransform();
    if (shift.type() > QTransform::TxTranslate || shift.dx() != std::floor(shift.dx()) ||
        shift.dy() != std::floor(shift.dy()) || p.opacity() != 1. ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return;
    }
    QRect clip = image->rect();
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) {
        if (system.rectCount() != 1) return;
        clip &= system.boundingRect();
    }
    // The painter holds the image's pixels for itself while it paints; the keys go to the same pixels, in turn
    // with what the painter draws.
    paintTarget.bits = const_cast<uchar*>(image->constBits());
    paintTarget.bytesPerLine = image->bytesPerLine();
    paintTarget.shift = QPoint(static_cast<int>(shift.dx()), static_cast<int>(shift.dy()));
    paintTarget.clip = clip;
    paintKeysDirect = paintTarget.bits != nullptr;
}

void DopeSheetViewPrivate::drawKeyframes(QPainter& p, const DSNodePtr& row) const {
    // A band laid whole has its keys already.
    if (paintBandLaid) return;
    const NodeKeyStamps& keys = keyStamps(row);
    if (paintBandIndex < 0 || paintBandIndex >= paintBandCount) return;
    const int* index = keys.bandKeys.data() + keys.bandStart[paintBandIndex];
    const int* const end = keys.bandKeys.data() + keys.bandStart[paintBandIndex + 1];
    if (!paintKeysDirect) {
        for (; index != end; ++index) {
            const KeyStamp& key = keys.stamps[*index];
            drawTexturedKeyframe(p, key.texture, key.drawTime, paintTime, paintSelectionColor, key.box);
        }
        return;
    }
    // Keys are laid line of pixels by line of pixels, each line through a run of keys that share their rows, in
    // their order: every pixel gets the same keys in the same order as key by key, and the lines are walked
    // once, left to right. A key whose time is written ends its run: the text comes over it and under the next.
    const QRect clip = paintBand.translated(paintTarget.shift) & paintTarget.clip;
    while (index != end) {
        KeyRun run;
        run.keys = &keys;
        run.begin = index;
        run.end = nextRun(keys, index, end);
        run.top = keys.stamps[*index].top + paintTarget.shift.y();
        const int from = std::max(run.top, clip.top()), to = std::min(run.top + kKeyImageSize - 1, clip.bottom());
        for (int row = from; row <= to; ++row) {
            stampRunLine(run, row, reinterpret_cast<quint32*>(paintTarget.bits + row * paintTarget.bytesPerLine), 0,
                         clip);
        }
        const KeyStamp& last = keys.stamps[*(run.end - 1)];
        if (last.drawTime) drawKeyTime(p, paintTime, paintSelectionColor, last.box);
        index = run.end;
    }
}

const int* DopeSheetViewPrivate::nextRun(const NodeKeyStamps& keys, const int* index, const int* end) {
    const int top = keys.stamps[*index].top;
    while (index != end && keys.stamps[*index].top == top) {
        if (keys.stamps[*index++].drawTime) break;
    }
    return index;
}

void DopeSheetViewPrivate::stampRunLine(const KeyRun& run, int row, quint32* line, int origin,
                                        const QRect& clip) const {
    const std::array<KeySprite, kfTexturesCount>& sprites = keySprites();
    const int x0 = paintTarget.shift.x() - origin;
    const int left = clip.left() - origin, right = clip.right() - origin;
    for (const int* k = run.begin; k != run.end; ++k) {
        const KeyStamp& key = run.keys->stamps[*k];
        stampKeyLine(sprites[key.texture], row - run.top, line, key.left + x0, left, right);
    }
}

int DopeSheetViewPrivate::lineKindOf(int top, int bottom) const {
    // Only the lines of the paint count: the others are not drawn.
    top = std::max(top, paintTop);
    bottom = std::min(bottom, paintExposedBottom);
    if (top > bottom) return -1;
    const quint8 kind = paintLineKinds[top - paintTop];
    for (int y = top + 1; y <= bottom; ++y) {
        if (paintLineKinds[y - paintTop] != kind) return -1;
    }
    return kind;
}

const NodeKeyStamps& DopeSheetViewPrivate::keyStamps(const DSNodePtr& row) const {
    const auto [found, made] = paintKeys.try_emplace(row.get());
    NodeKeyStamps& keys = found->second;
    if (!made) return keys;
    makeKeyStamps(row, &keys.stamps);
    // Each key goes to the bands it meets, the keys whose time is written to every band: the text may reach
    // past the key's own rows.
    const int bands = paintBandCount;
    const auto firstBand = [&](const KeyStamp& key) {
        return key.drawTime ? 0 : std::max(0, (key.top - paintTop) / kPaintBandHeight);
    };
    const auto lastBand = [&](const KeyStamp& key) {
        if (key.drawTime) return bands - 1;
        if (key.bottom < paintTop || key.top > paintExposedBottom) return -1;
        return std::min(bands - 1, (key.bottom - paintTop) / kPaintBandHeight);
    };
    keys.bandStart.assign(bands + 1, 0);
    for (const KeyStamp& key : keys.stamps) {
        const int to = lastBand(key);
        for (int b = firstBand(key); b <= to; ++b) ++keys.bandStart[b + 1];
    }
    for (int b = 0; b < bands; ++b) keys.bandStart[b + 1] += keys.bandStart[b];
    keys.bandKeys.resize(keys.bandStart[bands]);
    std::vector<int> filled(keys.bandStart.begin(), keys.bandStart.end() - 1);
    for (int i = 0; i < static_cast<int>(keys.stamps.size()); ++i) {
        const int to = lastBand(keys.stamps[i]);
        for (int b = firstBand(keys.stamps[i]); b <= to; ++b) keys.bandKeys[filled[b]++] = i;
    }
    return keys;
}

void DopeSheetViewPrivate::makeKeyStamps(const DSNodePtr& row, std::vector<KeyStamp>* stamps) const {
    const bool single = paintSingleTime;
    // The times of the keys rolled up onto the node row and onto each root row, with whether one of them is
    // selected: gathered curve by curve in time order, then merged once, rather than kept in order key by key.
    std::vector<TimeMark> nodeKeys;
    std::map<DSKnobPtr, std::vector<TimeMark>> rootKeys;
    const bool banding = isValid(selectionRect);
    const double left = zoomContext.viewLeft, right = zoomContext.right();
    // A key's box is 14 pixels square about its time and the row's centre; the image stands on its top-left
    // corner, brought back to widget pixels and rounded.
    struct RowBox {
        double y1, y2;
        int top;
    };
    const auto rowBox = [&](int y) {
        const double y2 = widgetToZoomY(y - 7);
        return RowBox{widgetToZoomY(y + 7), y2, static_cast<int>(std::round(zoomToWidgetY(y2)))};
    };
    const auto stamp = [&](KeyframeTexture texture, bool drawTime, double t, const RowBox& r) {
        const double wx = zoomToWidgetX(t);
        const double x1 = widgetToZoomX(wx - 7);
        const RectD box(x1, r.y1, widgetToZoomX(wx + 7), r.y2);
        stamps->push_back({texture, drawTime, box, static_cast<int>(std::round(zoomToWidgetX(x1))), r.top,
                           r.top + kKeyImageSize - 1});
        return box;
    };
    for (const auto& [item, knobRow] : row->getItemKnobMap()) {
        if (item->isHidden() || knobRow->getDimension() == -1) continue;
        const KnobGuiPtr gui = knobRow->getKnobGui();
        const CurvePtr curve = gui ? gui->getCurve(ViewSpec(0), knobRow->getDimension()) : CurvePtr();
        if (!curve) continue;
        const bool visible = hierarchyView->itemIsVisibleFromOutside(item);
        const RowBox box = rowBox(visible ? rowCenterY(item) : 0);
        const DSKnobPtr parent = model->mapNameItemToDSKnob(item->parent());
        std::vector<TimeMark>* rolled = parent ? &rootKeys[parent] : nullptr;
        const size_t rolledFrom = rolled ? rolled->size() : 0, nodeFrom = nodeKeys.size();
        for (const KeyFrame& key : curve->getKeyFramesInOrder()) {
            const double t = key.getTime();
            if (t < left || t > right) continue;
            const bool isSelected = paintKeyIsSelected(knobRow.get(), t);
            if (visible) {
                bool drawSelected = isSelected;
                const KeyframeTexture plain = kfTextureFromKeyframeType(key.getInterpolation(), false);
                if (plain != kfTextureNone) {
                    const RectD drawn = stamp(plain, isSelected && single, t, box);
                    if (!drawSelected && banding && isValid(drawn)) {
                        drawSelected = drawn.x1 <= selectionRect.x2 && selectionRect.x1 <= drawn.x2 &&
                                       drawn.y1 <= selectionRect.y2 && selectionRect.y1 <= drawn.y2;
                    }
                    if (drawSelected) stamps->back().texture = KeyframeTexture(plain + 1);
                }
            }
            if (rolled) rolled->push_back({t, isSelected});
            nodeKeys.push_back({t, isSelected});
        }
        // Each curve's keys come in time order: the roll-ups stay sorted by merging them in.
        const auto earlier = [](const TimeMark& a, const TimeMark& b) { return a.first < b.first; };
        if (rolled) std::inplace_merge(rolled->begin(), rolled->begin() + rolledFrom, rolled->end(), earlier);
        std::inplace_merge(nodeKeys.begin(), nodeKeys.begin() + nodeFrom, nodeKeys.end(), earlier);
    }
    for (auto& [root, times] : rootKeys) {
        if (!hierarchyView->itemIsVisibleFromOutside(root->getTreeItem()) || root->getTreeItem()->isHidden()) continue;
        const RowBox box = rowBox(rowCenterY(root->getTreeItem()));
        mergeTimeMarks(&times);
        for (const auto& [t, selected] : times) {
            stamp(KeyframeTexture(kfTextureRoot + (selected ? 1 : 0)), selected && single, t, box);
        }
    }
    if (hierarchyView->itemIsVisibleFromOutside(row->getTreeItem())) {
        const RowBox box = rowBox(rowCenterY(row->getTreeItem()));
        mergeTimeMarks(&nodeKeys);
        for (const auto& [t, selected] : nodeKeys) {
            stamp(KeyframeTexture(kfTextureRoot + (selected ? 1 : 0)), selected && single, t, box);
        }
    }
}

void DopeSheetViewPrivate::drawNodeRowSeparation(QPainter& p, const PaintNode& node) const {
    p.save();
    p.setPen(QPen(Qt::black, paintSeparationWidth));
    p.drawLine(QPointF(0, node.top), QPointF(view->width(), node.top));
    p.restore();
}

void DopeSheetViewPrivate::computeTimelinePositions() {
    if (zoomContext.screenWidth <= 0 || zoomContext.screenHeight <= 0 || !timeline) return;
    const double wx = zoomToWidgetX(timeline->currentFrame());
    const double b = static_cast<int>(widgetToZoomY(view->height() - 1));
    const double wb = zoomToWidgetY(b);
    currentFrameIndicatorBottomPoly =
        QPolygonF({toZoom({wx - 7.5, wb}), toZoom({wx + 7.5, wb}), toZoom({wx, wb - 7.5})});
}

void DopeSheetViewPrivate::drawCurrentFrameIndicator(QPainter& p) {
    computeTimelinePositions();
    if (!timeline) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = preference(&Settings::getTimelinePlayheadColor);
    const double x = zoomToWidgetX(timeline->currentFrame());
    p.setPen(color);
    p.drawLine(QPointF(x, 0), QPointF(x, view->height() - 1));
    QPolygonF triangle;
    for (const QPointF& z : currentFrameIndicatorBottomPoly) triangle << toWidget(z);
    p.setBrush(color);
    p.drawPolygon(triangle);
    p.restore();
}

void DopeSheetViewPrivate::drawSelectionRect(QPainter& p) const {
    const QRectF w = rectToWidgetCoordinates(selectionRect);
    p.save();
    p.fillRect(w, QColor::fromRgbF(0.3, 0.3, 0.3, 0.2));
    p.setPen(QPen(QColor::fromRgbF(0.5, 0.5, 0.5, 1.), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(w);
    p.restore();
}

void DopeSheetViewPrivate::drawSelectedKeysBRect(QPainter& p) const {
    const QRectF w = rectToWidgetCoordinates(selectedKeysBRect);
    p.save();
    p.setPen(QPen(QColor::fromRgbF(0.5, 0.5, 0.5, 1.), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(w);
    const QPointF c = w.center();
    p.drawLine(QPointF(c.x() - 10, c.y()), QPointF(c.x() + 10, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 10), QPointF(c.x(), c.y() + 10));
    p.restore();
}

}  // namespace Ombrix
