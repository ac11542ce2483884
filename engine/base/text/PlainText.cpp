/*
 * Turns plain text into rich text or Markdown that shows the same characters. Rich text is built
 * line by line, with empty lines counted and written out as breaks once the next text arrives.
 * Markdown is escaped as a whole first, and its line ends are replaced afterwards to suit a
 * paragraph or a table cell.
 */
#include "engine/base/text/PlainText.h"

#include <QStringList>

namespace Ombrix {
namespace {

constexpr int kTabWidth = 8;

QString escapeAngleBracket(QChar c) {
    return c == '<' ? QStringLiteral("&lt;") : c == '>' ? QStringLiteral("&gt;") : QString(c);
}

QString richLine(const QString& line, WhiteSpaceMode mode) {
    QString rich;
    int column = 0;
    bool isIndentation = true;
    for (const QChar c : line) {
        // Stays true up to the first character that is not white space. HTML would collapse the
        // indentation, so it becomes non-breaking spaces in either mode.
        isIndentation = isIndentation && c.isSpace();
        if (mode == eWhiteSpacePre && c == '\t') {
            const int width = kTabWidth - column % kTabWidth;
            rich += QString(width, QChar::Nbsp);
            column += width;
        } else if (isIndentation || (mode == eWhiteSpacePre && c.isSpace())) {
            rich += QChar::Nbsp;
        } else {
            // Each character is escaped once, so the ampersands of the entities written here are
            // not escaped again.
            rich += c == '&' ? QStringLiteral("&amp;") : escapeAngleBracket(c);
        }
        ++column;
    }
    return rich;
}

QString richLineBreaks(int count) {
    const QString lineBreak = QStringLiteral("<br>\n");
    // 0 gives nothing, 1 a line break, 2 a new paragraph, and 3 a new paragraph with one line
    // break between the two.
    return count < 2 ? lineBreak.repeated(count) : "</p>\n" + lineBreak.repeated(count - 2) + "<p>";
}

QString escapeMarkdown(const QString& text) {
    const QLatin1String special("!#()*+-.[\\]_`{}");
    QString escaped;
    for (const QChar c : text) {
        if (special.contains(c)) escaped += '\\';
        escaped += escapeAngleBracket(c);
    }
    return escaped;
}

}  // namespace

QString convertFromPlainText(const QString& text, WhiteSpaceMode mode) {
    QString rich = QStringLiteral("<p>");
    // Starts at -1 because the first line has no line end before it. For "a", an empty line and
    // "b", the count reaches 2 at "b", which starts a new paragraph.
    int pendingBreaks = -1;
    for (const QString& line : text.split('\n')) {
        ++pendingBreaks;
        if (line.isEmpty()) continue;
        rich += richLineBreaks(pendingBreaks) + richLine(line, mode);
        pendingBreaks = 0;
    }
    const bool endsInALine = !text.isEmpty() && pendingBreaks == 0;
    return rich + (endsInALine ? QStringLiteral("</p>") : richLineBreaks(pendingBreaks));
}

QString convertFromPlainTextToMarkdown(const QString& text, bool htmlAllowed, bool inTableCell) {
    // A single line end is only a space in Markdown, so it is doubled to start a paragraph.
    if (!inTableCell) return escapeMarkdown(text).replace('\n', "\n\n");

    // A bare bar would end the cell. It is replaced after the escaping, which would otherwise put
    // a backslash before the # of the entity.
    QString cell = escapeMarkdown(text.trimmed()).replace('|', "&#124;");
    if (cell.isEmpty()) return QStringLiteral("&nbsp;");
    if (htmlAllowed) return cell.replace('\n', "<br />");
    return cell.contains('\n') ? ". " + cell.replace('\n', "\\\n. ") : cell;
}

}  // namespace Ombrix
