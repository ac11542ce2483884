#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextEdit>
#include <functional>
#include <string>

#include "gui/GuiFwd.h"

namespace Ombrix {

class InputScriptTextEdit;
class PySyntaxHighlighter;

/// The width of the line-number gutter: 3 pixels plus one advance of "9" per decimal digit of the block count
/// (at least one digit).
int lineNumberAreaWidth(int blockCount, int digitAdvance);

/// The Python that reads a dropped parameter: "<node path>.<script name>.get()", followed for a parameter of several
/// dimensions by "[<dimension>]", or by "[dimension]" when the whole parameter was dragged (-1) or its first
/// dimension's widget showed the dimensions folded. Where the text runs without a `dimension` variable (outside an
/// expression), the whole parameter is read instead: all its values.
QString knobReadExpression(const std::string& nodePath, const std::string& knobName, int dimensionCount,
                           int draggedDimension, bool allDimensionsVisible, bool dimensionVariable = true);

/// The gutter of the input editor, which paints it.
class LineNumberWidget : public QWidget {
public:
    explicit LineNumberWidget(InputScriptTextEdit* editor);
    ~LineNumberWidget() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InputScriptTextEdit* _editor;
};

/// The Python input: a plain-text editor with a line-number gutter, a shaded current line, Python colouring, and, when
/// it accepts drops, a target for parameter links dragged with Control from parameter widgets, which appends the
/// Python that reads the parameter. Main thread.
class InputScriptTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    /// `gui` may be null; the editor then takes no parameter drops, which its window's application records.
    InputScriptTextEdit(Gui* gui, QWidget* parent);
    ~InputScriptTextEdit() override;

    int getLineNumberAreaWidth() const;
    void lineNumberAreaPaintEvent(QPaintEvent* event);
    /// Reads the colours again and colours the whole text with them.
    void reloadHighlighter();
    PySyntaxHighlighter* getHighlighter() const { return _highlighter; }
    /// How the text of a dropped parameter names its node: the name must reach the node from where the text runs (a
    /// script in the interpreter's main namespace goes through the application, "app1.Group1.Blur1"; an expression
    /// finds the nodes of its own group by name). Without a namer, the node's path from the project's top level.
    using DroppedNodeNamer = std::function<std::string(const Node& node)>;
    void setDroppedNodeNamer(DroppedNodeNamer namer) { _droppedNodeNamer = std::move(namer); }
    /// Whether the text runs with a `dimension` variable, as an expression does; true at first. Without one, a
    /// parameter dragged whole is read whole.
    void setDimensionVariableDefined(bool defined) { _dimensionVariable = defined; }

public Q_SLOTS:
    void updateLineNumberAreaWidth(int newBlockCount);
    void highlightCurrentLine();
    void updateLineNumberArea(const QRect& rect, int dy);

protected:
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    /// A drag of the selection is the only one while it runs, and its press ends with it (moveWithoutNestedDrags()).
    void mouseMoveEvent(QMouseEvent* e) override;
    /// A copy carries the program's own script type besides the plain text.
    QMimeData* createMimeDataFromSelection() const override;

private:
    LineNumberWidget* _lineNumber;
    PySyntaxHighlighter* _highlighter;
    Gui* _gui;
    bool _inMouseMove = false;
    DroppedNodeNamer _droppedNodeNamer;
    bool _dimensionVariable = true;
};

/// The output view: rich text that tells, when shown and after every scroll, whether it shows the end of its text.
class OutputScriptTextEdit : public QTextEdit {
    Q_OBJECT

public:
    explicit OutputScriptTextEdit(QWidget* parent);
    ~OutputScriptTextEdit() override;

    /// Appends `text` as a new paragraph of plain text, whatever it looks like.
    void appendPlainText(const QString& text);

Q_SIGNALS:
    void userScrollChanged(bool atBottom);

protected:
    void showEvent(QShowEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    /// As the input's: a drag of the selection is the only one while it runs, and its press ends with it.
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    bool _inMouseMove = false;
};

}  // namespace Ombrix
