// How a node's box is drawn: its colour and outline, the plug-in's icon in a column on the left, the preview, the
// label and the cross of a disabled node; and the letter signs on its edge, with their tool tips.

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsEllipseItem>
#include <QPainter>
#include <QRadialGradient>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/NodeGuiPrivate.h"
#include "gui/widgets/GuiScale.h"

namespace Ombrix {

/// A letter sign on the edge of the box, over the corner or the middle that it marks, so that it covers none of the
/// label: it draws the sign and holds its tool tip.
class NodeGui::SignArea : public QGraphicsEllipseItem {
public:
    /// Made outside the scene: its owner places it, then takes it as its child.
    SignArea(NodeGui* owner, int index) : _owner(owner), _index(index) {}
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        _owner->paintSign(painter, _index);
    }

private:
    NodeGui* _owner;
    int _index;
};

bool NodeGui::isSign(const QGraphicsItem* item) {
    return dynamic_cast<const SignArea*>(item) != nullptr;
}

bool NodeGui::hasIconColumn() const {
    return (!_pluginIconPath.isEmpty() || !_mergeIcon.isNull()) && supportsPreview();
}

void NodeGui::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF box = boundingRect();
    // A clone whose master is in this graph wears the clone colour.
    const QColor color = _masterLinkArrow ? _clonedColor : getCurrentColor();
    painter->setPen(QPen(_selected ? QColor(250, 250, 250) : (_mergeHint ? QColor(0, 255, 0) : QColor(20, 20, 20)),
                         _selected || _mergeHint ? 2 : 1));
    painter->setBrush(color);
    painter->drawRect(box);
    // As the graph's text items: no label while the navigator is drawn or when it would be too small to read.
    const double textHeight = painter->fontMetrics().height() * std::abs(painter->worldTransform().m22());
    const bool navigator = !_graph || _graph->isDoingNavigatorRender() || textHeight < 6;
    QRectF textBox = box;
    if (hasIconColumn()) {
        // The plug-in's icon in a column on the left, a merge node's operator under it, with equal gaps.
        const int column = scaledX(20) + 2 * scaledX(2);
        int r = 50, g = 50, b = 50;
        if (const auto settings = appPTR ? appPTR->getCurrentSettings() : nullptr) settings->getPluginIconFrameColor(&r, &g, &b);
        const QRectF frame(box.x(), box.y(), column, box.height());
        painter->fillRect(frame.adjusted(1, 1, 0, -1), QColor(r, g, b));
        std::vector<const QPixmap*> icons;
        for (const QPixmap* icon : {&_pluginIcon, &_mergeIcon}) {
            if (!icon->isNull()) icons.push_back(icon);
        }
        double used = 0;
        for (const QPixmap* icon : icons) used += icon->height();
        const double gap = std::max(0., (frame.height() - used) / double(icons.size() + 1));
        double y = frame.y() + gap;
        for (const QPixmap* icon : icons) {
            painter->drawPixmap(QPointF(frame.x() + (column - icon->width()) / 2., y), *icon);
            y += icon->height() + gap;
        }
        textBox.setLeft(frame.right());
    }
    if (previewShown()) {
        const QImage preview = getPreviewImage();
        const int pw = scaledX(kPreviewWidth), ph = scaledY(kPreviewHeight);
        // Centred right of the icon column, as the label under it is.
        const QRectF area(textBox.left() + (textBox.width() - pw) / 2., 5, pw, ph);
        if (preview.isNull()) {
            painter->fillRect(area, Qt::black);
        } else {
            const QSizeF size(scaledX(preview.width()), scaledY(preview.height()));
            const QRectF picture(area.x() + (pw - size.width()) / 2., area.y() + (ph - size.height()) / 2.,
                                 size.width(), size.height());
            // On black, as before the first picture: where the picture has nothing to show, it shows black.
            painter->fillRect(picture, Qt::black);
            painter->drawImage(picture, preview);
        }
        textBox.setTop(area.bottom());
    }
    if (!navigator) {
        if (_label) {
            const QSizeF size = _label->size();
            painter->save();
            painter->translate(textBox.center() - QPointF(size.width() / 2., size.height() / 2.));
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, _labelColor);
            _label->documentLayout()->draw(painter, context);
            painter->restore();
        }
    }
    if (_crossVisible) {
        painter->setPen(QPen(QColor(0, 0, 0), 2));
        painter->drawLine(box.topLeft(), box.bottomRight());
        painter->drawLine(box.bottomLeft(), box.topRight());
    }
}

double NodeGui::signRadius() const {
    return scaledX(7);
}

void NodeGui::paintSign(QPainter* painter, int index) const {
    if (!drawsSigns()) return;
    const Sign sign = signs()[index];
    // As the label: not while the navigator is drawn, nor when too small to read.
    const double textHeight = painter->fontMetrics().height() * std::abs(painter->worldTransform().m22());
    if (!sign.shown || !_graph || _graph->isDoingNavigatorRender() || textHeight < 6) return;
    const double r = signRadius();
    painter->setPen(QPen(Qt::black, 1));
    QRadialGradient fill(sign.centre, r);
    fill.setStops(sign.fill);
    painter->setBrush(fill);
    painter->drawEllipse(sign.centre, r, r);
    QFont font = painter->font();
    font.setPixelSize(scaledY(10));
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(sign.letterColor);
    painter->drawText(QRectF(sign.centre.x() - r, sign.centre.y() - r, 2 * r, 2 * r), Qt::AlignCenter,
                      QString(QLatin1Char(sign.letter)));
}

std::array<NodeGui::Sign, 4> NodeGui::signs() const {
    // On the box's edge, clear of the label: links at the top right, views at the top left, the pass-through at the
    // bottom right and stream issues over the middle of the top, right of the icon column.
    const QRectF box = boundingRect();
    const double column = hasIconColumn() ? scaledX(20) + 2 * scaledX(2) : 0;
    const QPointF topMiddle(box.x() + column + (box.width() - column) / 2., box.y());
    QString passThrough;
    if (const NodePtr node = _passThroughInput >= 0 ? getNode() : nullptr) {
        if (const NodePtr input = node->getInput(_passThroughInput)) {
            // The input's label is the project's text: the tip shows it as it is written.
            passThrough = Qt::convertFromPlainText(
                QCoreApplication::translate("NodeGui",
                                            "This node is a pass-through and produces the same results as %1.")
                    .arg(QString::fromUtf8(input->getLabel().c_str())),
                Qt::WhiteSpaceNormal);
        }
    }
    // Lit discs, brighter at the centre than at the rim; the letters stand out from them.
    const QGradientStops green{{0, Qt::white}, {0.3, QColor(0, 255, 0)}, {1, QColor(69, 96, 63)}};
    const QGradientStops blue{{0, QColor(0, 0, 255)}, {0.5, QColor(0, 50, 200)}, {1, QColor(0, 100, 150)}};
    const QGradientStops orange{{0, Qt::white}, {0.3, QColor(255, 255, 0)}, {1, QColor(243, 137, 0)}};
    return {{
        {'E', box.topRight(), green, Qt::white, _expressionIndicator,
         _expressionIndicator
             ? Qt::convertFromPlainText(
                   QCoreApplication::translate(
                       "NodeGui",
                       "This node has one or several expression(s) involving values of parameters of other nodes in "
                       "the project. Hover the mouse on the green connections to see what are the effective links."),
                   Qt::WhiteSpaceNormal)
             : QString()},
        {'P', box.bottomRight(), blue, Qt::white, _hasPassThroughSign && _passThroughInput >= 0, passThrough},
        {'V', box.topLeft(), green, Qt::white, !_viewsTip.isEmpty(), _viewsTip},
        {'C', topMiddle, orange, Qt::black, !_streamIssues.isEmpty(), _streamIssues},
    }};
}

void NodeGui::refreshSigns() {
    // Each shown sign has an area of its own above the box, so that hovering it tells what the sign means.
    const double r = signRadius();
    const std::array<Sign, 4> all = signs();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Sign& sign = all[i];
        QGraphicsEllipseItem*& area = _signAreas[i];
        if (!sign.shown) {
            if (area) area->hide();
            continue;
        }
        if (!area) {
            area = new SignArea(this, int(i));
            // The outline that the sign draws lies within the area.
            area->setPen(QPen(Qt::transparent, 2));
        }
        area->setRect(sign.centre.x() - r, sign.centre.y() - r, 2 * r, 2 * r);
        area->setToolTip(sign.toolTip);
        // An item sized in the scene from no extent reports a change of the whole scene: the area enters it placed.
        if (!area->parentItem()) area->setParentItem(this);
        area->show();
    }
    update();
}

QString NodeGui::pluginIconPath() const {
    const NodePtr node = getNode();
    const auto settings = appPTR ? appPTR->getCurrentSettings() : nullptr;
    if (!node || !settings || !settings->isPluginIconActivatedOnNodeGraph()) return QString();
    // A Python plug-in made from a group has an icon of its own.
    const QString path = QString::fromUtf8(node->getPluginIconFilePath().c_str());
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

void NodeGui::loadPluginIcon() {
    _pluginIcon = QPixmap();
    _pluginIconPath = pluginIconPath();
    if (_pluginIconPath.isEmpty()) return;
    const QPixmap icon(_pluginIconPath);
    if (icon.isNull()) {
        _pluginIconPath.clear();
        return;
    }
    _pluginIcon = icon.scaled(scaledX(20), scaledX(20), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace Ombrix
