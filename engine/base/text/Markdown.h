#pragma once

#include <QString>

namespace Ombrix {

/// Turns help texts and documentation pages into HTML. Any thread.
class Markdown {
public:
    /// An XHTML fragment. Tables, fenced code, bare links, strikethrough and underline are understood.
    static QString convert2html(const QString& markdown);

    /// Reduces each "|html::...||rst::...|" pair to its first half.
    static QString parseCustomLinksForHTML(QString markdown);

    /// Makes the "Inputs" and "Controls" tables of a node's page collapsible.
    static QString fixNodeHTML(QString html);

    /// Gives each section heading of the preferences' page an anchor, and joins the lines.
    static QString fixSettingsHTML(const QString& html);
};

}  // namespace Ombrix
