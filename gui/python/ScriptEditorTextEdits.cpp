/*
 * Carries out the painting, drag and drop, and scrolling of a Python console's input editor and
 * output view. The input editor's block, cursor and update signals keep its line-number gutter and
 * shaded line current, and the gutter hands its paint events back to the editor, which knows where
 * the lines are. A parameter link dropped on the input is resolved to a node path and a name,
 * turned into a Python read by knobReadExpression(), and appended. The output view appends text
 * through a cursor of its own and signals whether its end is in view. Colours come from the
 * application's current settings, with fallbacks when there are none.
 */
#include "gui/python/ScriptEditorTextEdits.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "gui/knobs/KnobGuiRef.h"
#include "gui/knobs/KnobWidgetDnD.h"
#include "gui/python/PySyntaxHighlighter.h"
#include "gui/widgets/TextDrags.h"
#include "gui/window/ClipboardScripts.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

constexpr char kKnobLinkFormat[] = "KnobLink";

// The getter is a pointer to a Settings member, so one function serves each colour. The fallback
// stands in while there is no application manager or it has no settings.
QColor preferenceColor(void (Settings::*getter)(double*, double*, double*) const, QColor fallback) {
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    if (!settings) return fallback;
    double r = 0, g = 0, b = 0;
    ((*settings).*getter)(&r, &g, &b);
    // QColor::fromRgbF() expects components from 0 to 1, so a stored 1.2 is taken as 1 and the
    // colour stays opaque.
    return QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.), 1.);
}

/// Lines break at word boundaries only: a word longer than the view runs past its edge. Broken wherever it fits
/// instead, a word takes time growing with the square of its length to lay out, and a printed blob of bytes or a pasted
/// encoded image of a megabyte would hold the window for minutes.
constexpr QTextOption::WrapMode kWrapMode = QTextOption::WordWrap;

// Null data counts as no link, so the drag handlers can pass on whatever the event holds.
bool carriesKnobLink(const QMimeData* data) {
    return data && data->formats().contains(QLatin1String(kKnobLinkFormat), Qt::CaseSensitive);
}

}  // namespace

int lineNumberAreaWidth(int blockCount, int digitAdvance) {
    int digits = 1;
    // Each division by ten that still leaves at least 10 adds a digit: 99 keeps two, 100 gives
    // three. With an advance of 8 pixels, 100 lines need 3 + 3 * 8 = 27 pixels.
    for (int n = std::max(1, blockCount); n >= 10; n /= 10) ++digits;
    return 3 + digits * digitAdvance;
}

QString knobReadExpression(const std::string& nodePath, const std::string& knobName, int dimensionCount,
                           int draggedDimension, bool allDimensionsVisible, bool dimensionVariable) {
    QString text = QString::fromStdString(nodePath) + QLatin1Char('.') + QString::fromStdString(knobName) +
                   QStringLiteral(".get()");
    if (dimensionCount > 1) {
        // For three dimensions, dragging 1 gives "[1]" whether or not they are folded. Dragging
        // -1, or 0 while folded, gives "[dimension]", or no index at all when the text runs
        // without that variable.
        const bool word = draggedDimension == -1 || (draggedDimension == 0 && !allDimensionsVisible);
        if (word && !dimensionVariable) return text;
        text += QLatin1Char('[') + (word ? QStringLiteral("dimension") : QString::number(draggedDimension)) +
                QLatin1Char(']');
    }
    return text;
}

// The gutter.

LineNumberWidget::LineNumberWidget(InputScriptTextEdit* editor) : QWidget(editor), _editor(editor) {}

LineNumberWidget::~LineNumberWidget() = default;

QSize LineNumberWidget::sizeHint() const {
    return QSize(_editor->getLineNumberAreaWidth(), 0);
}

// The block geometry that the painting needs is protected in QPlainTextEdit, so the editor does
// the work and paints on this widget.
void LineNumberWidget::paintEvent(QPaintEvent* event) {
    _editor->lineNumberAreaPaintEvent(event);
}

// The input editor.

InputScriptTextEdit::InputScriptTextEdit(Gui* gui, QWidget* parent)
    : QPlainTextEdit(parent), _lineNumber(new LineNumberWidget(this)), _highlighter(nullptr), _gui(gui) {
    connect(this, &QPlainTextEdit::blockCountChanged, this, &InputScriptTextEdit::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &InputScriptTextEdit::highlightCurrentLine);
    connect(this, &QPlainTextEdit::updateRequest, this, &InputScriptTextEdit::updateLineNumberArea);
    _highlighter = new PySyntaxHighlighter(document());
    setWordWrapMode(kWrapMode);
    setPlainText(QString());
}

InputScriptTextEdit::~InputScriptTextEdit() = default;


int InputScriptTextEdit::getLineNumberAreaWidth() const {
    return lineNumberAreaWidth(blockCount(), fontMetrics().horizontalAdvance(QLatin1Char('9')));
}

void InputScriptTextEdit::updateLineNumberAreaWidth(int /*newBlockCount*/) {
    // The left margin moves the text aside, so that the gutter doesn't cover it.
    setViewportMargins(getLineNumberAreaWidth(), 0, 0, 0);
}

void InputScriptTextEdit::updateLineNumberArea(const QRect& rect, int dy) {
    // A scroll shifts the pixels already painted by the same amount as the text; any other update
    // repaints just the strip beside the changed area.
    if (dy) {
        _lineNumber->scroll(0, dy);
    } else {
        _lineNumber->update(0, rect.y(), _lineNumber->width(), rect.height());
    }
    // An update of the whole viewport can follow a change of font, which alters the width of a
    // digit without altering the block count.
    if (rect.contains(viewport()->rect())) updateLineNumberAreaWidth(0);
}

void InputScriptTextEdit::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    const QRect contents = contentsRect();
    // No layout manages the gutter, so it is placed by hand. The scroll area also passes the
    // viewport's resizes here, so a new margin brings the gutter to its new width.
    _lineNumber->setGeometry(QRect(contents.left(), contents.top(), getLineNumberAreaWidth(), contents.height()));
}

void InputScriptTextEdit::lineNumberAreaPaintEvent(QPaintEvent* event) {
    const QColor background = preferenceColor(&Settings::getRaisedColor, QColor::fromRgbF(0.28, 0.28, 0.28));
    const QColor numbers = preferenceColor(&Settings::getTextColor, QColor::fromRgbF(0.78, 0.78, 0.78));
    const QColor current = preferenceColor(&Settings::getSelectionColor, QColor::fromRgbF(0.95, 0.54, 0.));

    QPainter painter(_lineNumber);
    painter.fillRect(event->rect(), background);

    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    // contentOffset() turns document coordinates into viewport ones. The gutter starts at the same
    // height as the viewport, so the same y serves for both.
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + int(blockBoundingRect(block).height());
    const int cursorBlock = textCursor().blockNumber();
    while (block.isValid() && top <= event->rect().bottom()) {
        // Blocks above the exposed area are stepped over without drawing, but still move top and
        // number on. Block numbers start at 0, hence the + 1 in the text drawn.
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.setPen(number == cursorBlock ? current : numbers);
            painter.drawText(0, top, _lineNumber->width(), fontMetrics().height(), Qt::AlignRight,
                             QString::number(number + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + int(blockBoundingRect(block).height());
        ++number;
    }
}

void InputScriptTextEdit::highlightCurrentLine() {
    QList<QTextEdit::ExtraSelection> selections;
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(QColor(100, 100, 100));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = textCursor();
        // Without a selection, the full-width property shades the cursor's line rather than the
        // lines of the selected text.
        selection.cursor.clearSelection();
        selections.append(selection);
    }
    setExtraSelections(selections);
}

void InputScriptTextEdit::reloadHighlighter() {
    if (!_highlighter) return;
    _highlighter->reload();
    // Text already coloured keeps its old formats until it is highlighted again, so this has to
    // come after the reload.
    _highlighter->rehighlight();
}

void InputScriptTextEdit::enterEvent(QEvent* e) {
    if (acceptDrops() && cursor().shape() != Qt::OpenHandCursor) setCursor(Qt::OpenHandCursor);
    QPlainTextEdit::enterEvent(e);
}

void InputScriptTextEdit::leaveEvent(QEvent* e) {
    // Another cursor shape set in the meantime is left alone.
    if (acceptDrops() && cursor().shape() == Qt::OpenHandCursor) setCursor(Qt::ArrowCursor);
    QPlainTextEdit::leaveEvent(e);
}

void InputScriptTextEdit::dragEnterEvent(QDragEnterEvent* e) {
    // None of the drag handlers calls the base class, so QPlainTextEdit's own insertion of dropped
    // text takes no part here.
    if (!carriesKnobLink(e->mimeData())) return;
    setCursor(Qt::DragCopyCursor);
    e->acceptProposedAction();
}

void InputScriptTextEdit::dragMoveEvent(QDragMoveEvent* e) {
    if (acceptDrops() && carriesKnobLink(e->mimeData())) e->acceptProposedAction();
}

void InputScriptTextEdit::dropEvent(QDropEvent* e) {
    if (!acceptDrops() || !carriesKnobLink(e->mimeData())) return;
    // The dragged data only marks the kind of drag; the parameter and its dimension come from the
    // application's record.
    const KnobDragRecord record = knobDragOf(_gui ? _gui->getApp() : GuiAppInstancePtr());
    const KnobIPtr knob = record.knob;
    if (!knob) return;
    // A roto node's shape parameter stands for the selected shape's own, which is read through its shape: the node's
    // parameter shows whichever shape is selected at the time the script runs.
    const auto [node, parameter] = scriptPathOf(itemParameterShownBy(knob));
    if (!node) return;
    const std::string path = _droppedNodeNamer ? _droppedNodeNamer(*node) : node->getFullyQualifiedName();
    const QString text = knobReadExpression(path, parameter, knob->getDimension(), record.dimension,
                                            knob->getAllDimensionVisible(), _dimensionVariable);
    // The text goes on a new line at the end of the script, wherever the pointer was.
    appendPlainText(text);
    e->acceptProposedAction();
}

void InputScriptTextEdit::mouseMoveEvent(QMouseEvent* e) {
    // The base handlers are wrapped in lambdas because they are protected and the helper couldn't
    // call them itself.
    moveWithoutNestedDrags(this, &_inMouseMove, e, [this](QMouseEvent* move) { QPlainTextEdit::mouseMoveEvent(move); },
                           [this](QMouseEvent* release) { QPlainTextEdit::mouseReleaseEvent(release); });
}

QMimeData* InputScriptTextEdit::createMimeDataFromSelection() const {
    // A script copied from here is this program's own: pasted over the window, it runs without a question.
    QString script = textCursor().selectedText();
    // selectedText() separates lines with U+2029, which Python doesn't read as a line end; without
    // this a copied script would become one line.
    script.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return makeScriptMimeData(script);
}

// The output view.

OutputScriptTextEdit::OutputScriptTextEdit(QWidget* parent) : QTextEdit(parent) {
    setWordWrapMode(kWrapMode);
}

OutputScriptTextEdit::~OutputScriptTextEdit() = default;

void OutputScriptTextEdit::appendPlainText(const QString& text) {
    // A separate cursor leaves the user's own cursor and selection out of the insertion. Inserting
    // as text also shows printed markup such as "<b>" literally.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (!document()->isEmpty()) {
        // An empty document already has one block, so a new one is added just when there is text
        // before it; otherwise the output would begin with a blank line. The default formats keep
        // earlier formatting from spreading into the new text.
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    } else {
        cursor.setCharFormat(QTextCharFormat());
    }
    cursor.insertText(text, QTextCharFormat());
    cursor.endEditBlock();
}

void OutputScriptTextEdit::showEvent(QShowEvent* e) {
    QTextEdit::showEvent(e);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
    // Setting the bar to the value it already has scrolls nothing, so the signal is sent here
    // explicitly.
    Q_EMIT userScrollChanged(true);
}

void OutputScriptTextEdit::mouseMoveEvent(QMouseEvent* e) {
    moveWithoutNestedDrags(this, &_inMouseMove, e, [this](QMouseEvent* move) { QTextEdit::mouseMoveEvent(move); },
                           [this](QMouseEvent* release) { QTextEdit::mouseReleaseEvent(release); });
}

void OutputScriptTextEdit::scrollContentsBy(int dx, int dy) {
    QTextEdit::scrollContentsBy(dx, dy);
    const QScrollBar* bar = verticalScrollBar();
    // When the whole text fits, value and maximum are both 0 and this reports the end as shown.
    Q_EMIT userScrollChanged(bar->value() == bar->maximum());
}

}  // namespace Ombrix
