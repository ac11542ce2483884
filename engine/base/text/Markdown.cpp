/*
 * Converts Markdown to XHTML with md4c and then adjusts the result by pattern matching on its
 * text. The two fix functions work on HTML, so they come after convert2html and depend on the
 * plain form in which it writes headings and tables.
 */
#include "engine/base/text/Markdown.h"

#include <md4c-html.h>

#include <QRegularExpression>
#include <QStringList>
#include <new>

namespace Ombrix {
namespace {

void makeTableCollapsible(QString& html, const QString& heading, const QString& toggleClass,
                          const QString& tableClass) {
    // Only white space may stand between heading and table; a page without such a pair is left
    // unchanged. The heading goes into the pattern unescaped, so it must hold no special
    // characters.
    html.replace(QRegularExpression("<h2>" + heading + "</h2>\\s*<table>"),
                 QStringLiteral("<h2>%1 <span class=\"showHideTable\">(<a class=\"%2\" href=\"#\">+/-</a>)</span></h2>"
                                "\n\n<table class=\"%3\">")
                     .arg(heading, toggleClass, tableClass));
}

}  // namespace

QString Markdown::convert2html(const QString& markdown) {
    constexpr unsigned kExtensions =
        MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS | MD_FLAG_UNDERLINE;
    // md4c delivers its output in pieces, which are gathered through the pointer passed along with
    // the callback.
    const auto append = [](const MD_CHAR* text, MD_SIZE size, void* output) {
        static_cast<QByteArray*>(output)->append(text, static_cast<int>(size));
    };

    const QByteArray source = parseCustomLinksForHTML(markdown).toUtf8();
    QByteArray html;
    // Every text is valid Markdown: the parser fails only for want of memory.
    if (md_html(source.constData(), source.size(), append, &html, kExtensions, MD_HTML_FLAG_XHTML) != 0) {
        throw std::bad_alloc();
    }
    return QString::fromUtf8(html);
}

QString Markdown::parseCustomLinksForHTML(QString markdown) {
    // "|html::a||rst::b|" becomes "|html::a|": the bars and the prefix stay. An html half with no
    // rst half right after it is not touched.
    return markdown.replace(QRegularExpression(R"((\|html::[^|]*\|)\|rst::[^|]*\|)"), "\\1");
}

QString Markdown::fixNodeHTML(QString html) {
    makeTableCollapsible(html, "Inputs", "toggleInputTable", "inputTable");
    makeTableCollapsible(html, "Controls", "toggleControlTable", "controlTable");
    return html;
}

QString Markdown::fixSettingsHTML(const QString& html) {
    const QRegularExpression heading("^<h2>(.*)</h2>");
    QStringList lines = html.split('\n');
    for (QString& line : lines) {
        const QRegularExpressionMatch match = heading.match(line);
        if (!match.hasMatch()) continue;
        const QString title = match.captured(1);
        // "User Interface" gets the anchor "user-interface", while the visible title keeps its
        // form.
        line = QStringLiteral("<h2 id=\"%1\">%2</h2>").arg(title.toLower().replace(' ', '-'), title);
    }
    return lines.join(QString());
}

}  // namespace Ombrix
