// What the dope sheet view paints: the time scale, the row backgrounds, the clips, the keys with their roll-up onto
// root and node rows, group bands, separations, the project bounds, the current frame, the rubber band and the box
// around the selection. Positions are computed in zoom coordinates and painted in widget pixels.

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QTreeWidgetItem>
#include <algorithm>
#include <array>
#include <cmath>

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
            QPixmap image(14, 14);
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
            const QPolygonF diamond({{c.x(), box.top()}, {box.right(), c.y()}, {c.x(), box.bottom()}, {box.left(), c.y()}});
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

bool isValid(const RectD& r) { return r.x1 < r.x2 && r.y1 < r.y2; }

/// A key's time on a rolled-up row, and whether the key is selected.
using TimeMark = std::pair<double, bool>;

/// Sorts the marks by time and leaves one of each time, selected when any of that time was.
void mergeTimeMarks(std::vector<TimeMark>* marks) {
    std::sort(marks->begin(), marks->end(), [](const TimeMark& a, const TimeMark& b) { return a.first < b.first; });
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
    if (backgroundBand.isNull()) {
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
    p.drawImage(paintBand.topLeft(), backgroundBand, QRect(0, 0, paintBand.width(), paintBand.height()));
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
        const QString s = QString::number(value, 'g', 6);
        const double opacity = graduationLabelAlpha(g.size, xmin, xmax, w, metrics.horizontalAdvance(s), fontW);
        if (opacity <= 0) continue;
        QColor text = color;
        text.setAlpha(static_cast<int>(opacity * 255));
        renderText(p, value, bottomY, s, text, Qt::AlignHCenter);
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

void DopeSheetViewPrivate::drawRows(QPainter& p) const {
    for (const auto& [item, row] : paintNodes) {
        if (item->isHidden() || !item->treeWidget()) continue;
        if (QTreeWidgetItem* parent = item->parent()) {
            if (!parent->treeWidget() || !parent->isExpanded()) continue;
        }
        // A node draws nothing outside its own rows (its group band reaches one pixel further) but the time of a
        // single selected key, written beside it.
        const QRect extent = nodeExtent(row.get());
        if (!paintSingleTime && (!extent.isValid() || !meetsPaintBand(extent.top() - 1, extent.bottom() + 1))) continue;
        drawNodeRow(p, row);
        for (const auto& [knobItem, knobRow] : row->getItemKnobMap()) drawKnobRow(p, knobRow);
        if (const DSNodePtr group = model->getGroupDSNode(row.get())) drawGroupOverlay(p, row, group);
        if (row->isRangeDrawingEnabled()) drawRange(p, row);
        if (row->getItemType() != eDopeSheetItemTypeGroup) drawKeyframes(p, row);
    }
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    const int reach = (settings ? settings->getDopeSheetEditorNodeSeparationWith() : 4) / 2 + 1;
    for (const auto& [item, row] : paintNodes) {
        if (!item->treeWidget() || item == firstShownItem) continue;
        const QRect r = itemRect(row->getTreeItem());
        if (r.isValid() && meetsPaintBand(r.top() - reach, r.top() + reach)) drawNodeRowSeparation(p, row);
    }
}

void DopeSheetViewPrivate::drawNodeRow(QPainter& p, const DSNodePtr& row) const {
    const QRect r = itemRect(row->getTreeItem());
    if (!r.isValid() || !meetsPaintBand(r.top(), r.bottom())) return;
    p.fillRect(QRect(0, r.top(), view->width(), r.height()),
               preference(&Settings::getDopeSheetEditorRootRowBackgroundColor));
}

void DopeSheetViewPrivate::drawKnobRow(QPainter& p, const DSKnobPtr& row) const {
    QTreeWidgetItem* item = row->getTreeItem();
    if (item->isHidden() || !hierarchyView->itemIsVisibleFromOutside(item)) return;
    const QRect r = itemRect(item);
    if (!r.isValid() || !meetsPaintBand(r.top(), r.bottom())) return;
    const QColor color = row->isMultiDimRoot() ? preference(&Settings::getDopeSheetEditorRootRowBackgroundColor)
                                               : preference(&Settings::getDopeSheetEditorKnobRowBackgroundColor);
    p.fillRect(QRect(0, r.top(), view->width(), r.height()), color);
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
        const auto firstFrame = std::dynamic_pointer_cast<Knob<int>>(node ? node->getKnobByName("firstFrame") : nullptr);
        const auto original =
            std::dynamic_pointer_cast<Knob<int>>(node ? node->getKnobByName("originalFrameRange") : nullptr);
        if (firstFrame && original && original->getDimension() >= 2) {
            const int start = static_cast<int>(clip.x1 - (firstFrame->getValue(0) - original->getValue(0)));
            const int end = static_cast<int>(start + (original->getValue(1) - original->getValue(0) + 1));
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
            const QString left = QString::number(clip.x1, 'g', 6);
            const QString right = QString::number(clip.x2 - 1, 'g', 6);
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
    if (drawTime) {
        renderText(p, widgetToZoomX(w.right() + 3), rect.y1, QString::number(time, 'g', 6), textColor, 0);
    }
}

void DopeSheetViewPrivate::drawKeyframes(QPainter& p, const DSNodePtr& row) const {
    const QColor textColor = preference(&Settings::getSelectionColor);
    for (const KeyStamp& key : keyStamps(row)) {
        if (!key.drawTime && !meetsPaintBand(key.top, key.bottom)) continue;
        drawTexturedKeyframe(p, key.texture, key.drawTime, paintTime, textColor, key.box);
    }
}

const std::vector<KeyStamp>& DopeSheetViewPrivate::keyStamps(const DSNodePtr& row) const {
    const auto [found, made] = paintKeys.try_emplace(row.get());
    if (made) makeKeyStamps(row, &found->second);
    return found->second;
}

void DopeSheetViewPrivate::makeKeyStamps(const DSNodePtr& row, std::vector<KeyStamp>* stamps) const {
    DopeSheetSelectionModel* selection = model->getSelectionModel();
    const bool single = paintSingleTime;
    // The times of the keys rolled up onto the node row and onto each root row, with whether one of them is
    // selected: gathered as they come, then sorted and merged once, rather than kept in order key by key.
    std::vector<TimeMark> nodeKeys;
    std::map<DSKnobPtr, std::vector<TimeMark>> rootKeys;
    const bool banding = isValid(selectionRect);
    const double left = zoomContext.viewLeft, right = zoomContext.right();
    const auto stamp = [&](KeyframeTexture texture, bool drawTime, const RectD& box) {
        const QRectF w = rectToWidgetCoordinates(box);
        const int top = static_cast<int>(std::round(w.top()));
        stamps->push_back({texture, drawTime, box, top, top + keyframeImage(texture).height() - 1});
    };
    for (const auto& [item, knobRow] : row->getItemKnobMap()) {
        if (item->isHidden() || knobRow->getDimension() == -1) continue;
        const KnobGuiPtr gui = knobRow->getKnobGui();
        const CurvePtr curve = gui ? gui->getCurve(ViewSpec(0), knobRow->getDimension()) : CurvePtr();
        if (!curve) continue;
        const bool visible = hierarchyView->itemIsVisibleFromOutside(item);
        const int y = visible ? rowCenterY(item) : 0;
        const DSKnobPtr parent = model->mapNameItemToDSKnob(item->parent());
        for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
            const double t = key.getTime();
            if (t < left || t > right) continue;
            const bool isSelected = selection->keyframeIsSelected(knobRow, key);
            if (visible) {
                const RectD box = getKeyFrameBoundingRectZoomCoords(t, y);
                bool drawSelected = isSelected;
                if (!drawSelected && banding && isValid(box)) {
                    drawSelected = box.x1 <= selectionRect.x2 && selectionRect.x1 <= box.x2 &&
                                   box.y1 <= selectionRect.y2 && selectionRect.y1 <= box.y2;
                }
                const KeyframeTexture texture = kfTextureFromKeyframeType(key.getInterpolation(), drawSelected);
                if (texture != kfTextureNone) stamp(texture, isSelected && single, box);
            }
            if (parent) rootKeys[parent].push_back({t, isSelected});
            nodeKeys.push_back({t, isSelected});
        }
    }
    for (auto& [root, times] : rootKeys) {
        if (!hierarchyView->itemIsVisibleFromOutside(root->getTreeItem()) || root->getTreeItem()->isHidden()) continue;
        const int y = rowCenterY(root->getTreeItem());
        mergeTimeMarks(&times);
        for (const auto& [t, selected] : times) {
            stamp(KeyframeTexture(kfTextureRoot + (selected ? 1 : 0)), selected && single,
                  getKeyFrameBoundingRectZoomCoords(t, y));
        }
    }
    if (hierarchyView->itemIsVisibleFromOutside(row->getTreeItem())) {
        const int y = rowCenterY(row->getTreeItem());
        mergeTimeMarks(&nodeKeys);
        for (const auto& [t, selected] : nodeKeys) {
            stamp(KeyframeTexture(kfTextureRoot + (selected ? 1 : 0)), selected && single,
                  getKeyFrameBoundingRectZoomCoords(t, y));
        }
    }
}

void DopeSheetViewPrivate::drawNodeRowSeparation(QPainter& p, const DSNodePtr& row) const {
    const QRect r = itemRect(row->getTreeItem());
    if (!r.isValid()) return;
    p.save();
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    p.setPen(QPen(Qt::black, settings ? settings->getDopeSheetEditorNodeSeparationWith() : 4));
    p.drawLine(QPointF(0, r.top()), QPointF(view->width(), r.top()));
    p.restore();
}

void DopeSheetViewPrivate::computeTimelinePositions() {
    if (zoomContext.screenWidth <= 0 || zoomContext.screenHeight <= 0 || !timeline) return;
    const double wx = zoomToWidgetX(timeline->currentFrame());
    const double b = static_cast<int>(widgetToZoomY(view->height() - 1));
    const double wb = zoomToWidgetY(b);
    currentFrameIndicatorBottomPoly = QPolygonF(
        {toZoom({wx - 7.5, wb}), toZoom({wx + 7.5, wb}), toZoom({wx, wb - 7.5})});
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
