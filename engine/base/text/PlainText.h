#pragma once

#include <QString>

namespace Ombrix {

enum WhiteSpaceMode {
    /// Only the indentation of each line is protected.
    eWhiteSpaceNormal,
    /// All white space is protected, and tabs are expanded.
    eWhiteSpacePre,
};

/// Plain text as paragraphs of Qt rich text.
QString convertFromPlainText(const QString& text, WhiteSpaceMode mode);

/// Plain text escaped for a Markdown page, or for one cell of a table in it.
QString convertFromPlainTextToMarkdown(const QString& text, bool htmlAllowed, bool inTableCell);

}  // namespace Ombrix
