/*
 * Draws a backdrop and keeps its frame large enough for its label. The label text arrives from the
 * knob once at creation and afterwards through the labelChanged signal, and both ways end in
 * refreshLabelText(), which turns it into rich text, lays it out and grows the frame. The layout
 * has to be settled before the frame is measured against it. Painting covers the frame, the name
 * band and the resize corner, while the label is a child item that draws itself.
 */
#include "gui/nodegraph/BackdropGui.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "engine/knobs/types/KnobString.h"
#include "engine/node/Node.h"
#include "engine/nodes/utility/Backdrop.h"
#include "gui/knobs/KnobGuiString.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/SafeRichText.h"

namespace Ombrix {

namespace {

/// The label keeps each of its lines whole, up to the width of 80 characters past which a line wraps. (The text
/// item's own adjustment would wrap any long line into a squarish block, however wide the backdrop.)
void fitLabelToItsLines(QGraphicsTextItem* label) {
    // Without a set width nothing wraps, so idealWidth() reports the longest line. If an "x" is 7
    // wide, the limit is 560: a label 300 wide gets 300, and one 900 wide gets 560 and wraps.
    label->setTextWidth(-1);
    const double widest = QFontMetricsF(label->document()->defaultFont()).horizontalAdvance(QLatin1Char('x')) * 80;
    label->setTextWidth(std::min(label->document()->idealWidth(), widest));
}

}  // namespace

BackdropGui::BackdropGui(QGraphicsItem* parent) : NodeGui(parent) {}

BackdropGui::~BackdropGui() = default;

void BackdropGui::getInitialSize(int* w, int* h) const {
    *w = int(80 * logicalDPIRatioX());
    *h = int(80 * logicalDPIRatioY());
}

void BackdropGui::createGui() {
    NodeGui::createGui();
    _labelItem = new NodeGraphTextItem(getDagGui(), this, false);
    _labelItem->setDefaultTextColor(QColor(0, 0, 0));
    _labelItem->setZValue(11);
    const NodePtr node = getNode();
    // For an effect of another type the cast gives null, and no signal is connected.
    if (auto* backdrop = node ? dynamic_cast<Backdrop*>(node->getEffectInstance().get()) : nullptr) {
        connect(backdrop, &Backdrop::labelChanged, this, &BackdropGui::onLabelChanged);
    }
    // The signal reports only later changes, so the present value is read here.
    refreshTextLabelFromKnob();
}

std::string BackdropGui::getLabelValue() const {
    const NodePtr node = getNode();
    const auto knob = node ? std::dynamic_pointer_cast<KnobString>(node->getKnobByName("Label")) : nullptr;
    return knob ? knob->getValue() : std::string();
}

QString BackdropGui::getLabelText() const {
    return _labelItem ? _labelItem->toPlainText() : QString();
}

int BackdropGui::getLabelLineCount() const {
    if (!_labelItem) return 0;
    QTextDocument* document = _labelItem->document();
    document->documentLayout()->documentSize();  // lays the text out
    int lines = 0;
    // Adds up laid-out lines rather than blocks, since a "<br>" breaks the line inside one block
    // and a wrapped line adds further ones.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        lines += block.layout() ? block.layout()->lineCount() : 0;
    }
    return lines;
}

void BackdropGui::refreshTextLabelFromKnob() {
    refreshLabelText(getFrameNameHeight(), QString::fromStdString(getLabelValue()));
}

void BackdropGui::onLabelChanged(const QString& label) {
    refreshLabelText(getFrameNameHeight(), label);
}

void BackdropGui::refreshLabelText(int nameHeight, const QString& text) {
    if (!_labelItem) return;
    // Markup nested too deep is escaped and so shows as literal characters. Escaping comes before
    // the tags below are added, or those would be shown as text too.
    QString html = markupNestsTooDeep(text) ? text.toHtmlEscaped() : text;
    // HTML treats a line break in the source as a plain space, so each one needs a tag to survive.
    html.replace("\n", "<br>");
    html.prepend("<div align=\"left\">");
    html.append("</div>");
    // An empty label keeps the font it had.
    if (!text.isEmpty()) {
        // The label's own font tags choose its face, size and style; its colour stays the label's.
        QFont font;
        QColor unused;
        KnobGuiString::parseFont(html, &font, &unused);
        _labelItem->setFont(nodeGraphFont(font));
    }
    // Laid out at its natural width first: a width left from a shorter label would wrap the new one.
    _labelItem->setTextWidth(-1);
    _labelItem->setHtml(safeRichText(html));  // the project's text: showing it reads no file
    fitLabelToItsLines(_labelItem);
    const QRectF box = boundingRect();
    const double textWidth = _labelItem->textWidth();
    const double labelHeight = _labelItem->boundingRect().height();
    // The frame grows but never shrinks here, so a size the user chose survives a shorter label. A
    // text width of 200 asks for 240: a box 180 wide becomes 240, one 300 wide stays.
    resize(int(std::max(textWidth * 1.2, box.width())),
           int(std::max(int(logicalDPIRatioX() * 10) + labelHeight + nameHeight, box.height())));
    update();
}

void BackdropGui::adjustSizeToContent(int* w, int* h, bool /*adjustToTextSize*/) {
    // The base class is always told not to fit the text, whatever the caller passed; the label
    // sets the minimum instead. A label 100 high asks for a height of at least 150.
    NodeGui::adjustSizeToContent(w, h, false);
    if (!_labelItem) return;
    *h = int(std::max(_labelItem->boundingRect().height() * 1.5, double(*h)));
    *w = int(std::max(_labelItem->textWidth(), double(*w)));
}

void BackdropGui::resizeExtraContent(int /*w*/, int /*h*/, bool forceResize) {
    if (!_labelItem) return;
    // Below the name band, with a gap that scales with the screen's DPI.
    _labelItem->setPos(QPointF(0, getFrameNameHeight() + int(logicalDPIRatioY() * 10)));
    // A forced resize leaves the label's wrapping width as it is.
    if (!forceResize) fitLabelToItsLines(_labelItem);
}

void BackdropGui::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF box = boundingRect();
    const QColor color = getCurrentColor();
    painter->setPen(QPen(getIsSelected() ? QColor(250, 250, 250) : color.darker(150), getIsSelected() ? 2 : 1));
    painter->setBrush(color);
    painter->drawRect(box);
    const QRectF nameFrame(box.x(), box.y(), box.width(), getFrameNameHeight());
    painter->fillRect(nameFrame, color.darker(130));
    painter->setPen(Qt::black);
    const NodePtr node = getNode();
    // Height of the name as it appears on screen, with the view's zoom included. A font 16 high
    // drawn at a scale of 0.25 gives 4, under the limit of 6, so the name is left out; at 0.5 it
    // gives 8 and is drawn.
    const double textHeight = painter->fontMetrics().height() * std::abs(painter->worldTransform().m22());
    if (node && getDagGui() && !getDagGui()->isDoingNavigatorRender() && textHeight >= 6) {
        painter->drawText(nameFrame, Qt::AlignCenter, QString::fromStdString(node->getLabel()));
    }
    const double handle = scaledX(20);
    QPolygonF triangle;
    // A right triangle filling the bottom right corner, with both legs as long as the handle.
    triangle << box.bottomRight() << box.bottomRight() - QPointF(handle, 0) << box.bottomRight() - QPointF(0, handle);
    painter->setBrush(color.darker(130));
    painter->setPen(Qt::NoPen);
    painter->drawPolygon(triangle);
}

}  // namespace Ombrix
