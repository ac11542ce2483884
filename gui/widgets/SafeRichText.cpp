#include "gui/widgets/SafeRichText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace Ombrix {

namespace {

bool isOwnResource(const QString& name) {
    return name.startsWith(QLatin1String(":/")) || name.startsWith(QLatin1String("qrc:/"));
}

bool isWebLink(const QString& href) {
    const QString scheme = QUrl(href).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

/// Parses without reading anything: style sheets and images named by the text are not fetched. It notes what it
/// refused, since the text shown as it stands would fetch it.
class ResourcelessDocument : public QTextDocument {
public:
    bool refused = false;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (isOwnResource(name.toString())) return QTextDocument::loadResource(type, name);
        refused = true;
        return QVariant();
    }
};

/// Drops a background image that is not the program's own; true when there was one.
template <typename Format>
bool dropBackgroundImage(Format& format) {
    const QString url = format.stringProperty(QTextFormat::BackgroundImageUrl);
    if (url.isEmpty() || isOwnResource(url)) return false;
    format.clearProperty(QTextFormat::BackgroundImageUrl);
    return true;
}

void cleanFrames(QTextFrame* frame, bool* changed) {
    QTextFrameFormat format = frame->frameFormat();
    if (dropBackgroundImage(format)) {
        frame->setFrameFormat(format);
        *changed = true;
    }
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                QTextCharFormat cellFormat = cell.format();
                if (dropBackgroundImage(cellFormat)) {
                    cell.setFormat(cellFormat);
                    *changed = true;
                }
            }
        }
    }
    for (QTextFrame* child : frame->childFrames()) cleanFrames(child, changed);
}

}  // namespace

// The text engine's work grows with the square of the open elements' count and exponentially with the depth of
// nested tables.
bool markupNestsTooDeep(const QString& text) {
    constexpr int kMostOpenElements = 256;
    constexpr int kMostNestedTables = 8;
    static const QStringList uncounted = {// empty
                                          "br", "hr", "img", "meta", "link", "input",
                                          // closed by the next of their kind
                                          "p", "li", "dt", "dd", "tr", "td", "th"};
    int open = 0, tables = 0;
    for (int i = text.indexOf(QLatin1Char('<')); i >= 0; i = text.indexOf(QLatin1Char('<'), i + 1)) {
        const bool closing = i + 1 < text.size() && text.at(i + 1) == QLatin1Char('/');
        const int from = i + 1 + (closing ? 1 : 0);
        int end = from;
        while (end < text.size() && text.at(end).isLetterOrNumber()) ++end;
        if (end == from || !text.at(from).isLetter()) continue;
        const QString name = text.mid(from, end - from).toLower();
        if (uncounted.contains(name)) continue;
        const bool table = name == QLatin1String("table");
        if (closing) {
            open = std::max(0, open - 1);
            if (table) tables = std::max(0, tables - 1);
        } else if (++open > kMostOpenElements || (table && ++tables > kMostNestedTables)) {
            return true;
        }
    }
    return false;
}

QString safeRichText(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    if (markupNestsTooDeep(text)) return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
    ResourcelessDocument document;
    document.setHtml(text);
    // A style sheet that the text links to or imports is asked for while it is read; what it shows without the
    // sheet is written out again, which names no sheet.
    bool changed = document.refused;
    cleanFrames(document.rootFrame(), &changed);

    struct Span {
        int start, end;
        bool isImage;
        QTextCharFormat format;
    };
    std::vector<Span> spans;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        if (dropBackgroundImage(blockFormat)) {
            QTextCursor(block).setBlockFormat(blockFormat);
            changed = true;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const int start = fragment.position(), end = start + fragment.length();
            if (format.isImageFormat() && !isOwnResource(format.toImageFormat().name())) {
                spans.push_back({start, end, true, format});
            } else if ((format.isAnchor() && !format.anchorHref().isEmpty() && !isWebLink(format.anchorHref())) ||
                       !format.stringProperty(QTextFormat::BackgroundImageUrl).isEmpty()) {
                spans.push_back({start, end, false, format});
            }
        }
    }
    // From the end, so that removing images does not move the spans still to do.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        QTextCursor cursor(&document);
        cursor.setPosition(span->start);
        cursor.setPosition(span->end, QTextCursor::KeepAnchor);
        if (span->isImage) {
            cursor.removeSelectedText();
        } else {
            QTextCharFormat format = span->format;
            format.setAnchor(false);
            format.setAnchorHref(QString());
            format.clearProperty(QTextFormat::BackgroundImageUrl);
            cursor.setCharFormat(format);
        }
    }
    return changed || !spans.empty() ? document.toHtml() : text;
}

}  // namespace Ombrix
