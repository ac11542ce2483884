#pragma once

#include <QSyntaxHighlighter>
#include <memory>

class QTextCharFormat;
class QTextDocument;

namespace Ombrix {

struct PySyntaxHighlighterPrivate;

/// Colours Python source one block (line) at a time: keywords, operators, braces, `self`, one-line strings, the
/// names after `def` and `class`, comments, numbers, and triple-quoted strings carried from block to block in the
/// block state (0 outside a string, 1 inside one opened by ''', 2 inside one opened by """). Colours come from the
/// script editor's colour preferences, read at each reload. Main thread.
class PySyntaxHighlighter : public QSyntaxHighlighter {
public:
    /// The document becomes the highlighter's parent.
    explicit PySyntaxHighlighter(QTextDocument* document);
    ~PySyntaxHighlighter() override;

    /// Reads the colours again and rebuilds the rules. Does not re-highlight: call rehighlight() after.
    void reload();

    /// Colours the triple-quoted strings in `text`, of either kind, and tells whether the block ends inside one.
    bool matchMultiline(const QString& text, const QTextCharFormat& style);

protected:
    void highlightBlock(const QString& text) override;

private:
    std::unique_ptr<PySyntaxHighlighterPrivate> _imp;
};

}  // namespace Ombrix
