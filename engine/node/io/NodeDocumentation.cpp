/*
 * Builds a node's reference page, either as Markdown or as a complete HTML page made from that
 * same Markdown. Node::makeDocumentation gathers the plug-in's texts, has the body assembled
 * section by section and, for HTML, converts it and sets it into the page template with a
 * navigation bar. The genHTML flag travels down to the helpers because links, escaping and the
 * icon differ between the two forms. A plug-in that is a merge under another name gets a short
 * notice in place of the sections.
 */
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include "engine/app/PluginIds.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/base/text/Markdown.h"
#include "engine/base/text/PlainText.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/io/ControlsTable.h"

namespace Ombrix {

namespace {

// Inputs past this number get no row: an effect with 10 inputs shows its first 4.
constexpr int kMaxDocumentedInputs = 4;

/// The documentation server replaces OMBRIX_DOCUMENTATION, and adds its header after the body tag.
constexpr char kPageTemplate[] = R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN"
  "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">


<html xmlns="http://www.w3.org/1999/xhtml">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />
<title>%1 &#8212; OMBRIX_DOCUMENTATION</title>
<link rel="stylesheet" href="_static/markdown.css" type="text/css" />
<script type="text/javascript" src="_static/dropdown.js"></script>
<link rel="index" title="Index" href="genindex.html" />
<link rel="search" title="Search" href="search.html" />
</head>
<body role="document">
%2
<div class="document">
<div class="documentwrapper">
<div class="body" role="main">
<div class="section">
%3
</div>
</div>
</div>
<div class="clearer"></div>
</div>
<div class="footer" role="contentinfo">
%4
</div>
</body>
</html>
)";

// %4 is the entry for the plug-in's menu with its own line break, or nothing at all, so the end of
// the list follows it directly.
constexpr char kNavigationTemplate[] = R"(<div class="related" role="navigation" aria-label="related navigation">
<h3>%1</h3>
<ul>
<li class="right" style="margin-right: 10px"><a href="genindex.html" title="General Index" accesskey="I">%2</a></li>
<li class="nav-item nav-item-0"><a href="index.html">OMBRIX_DOCUMENTATION</a> &#187;</li>
<li class="nav-item nav-item-1"><a href="_group.html">%3</a> &#187;</li>
%4</ul>
</div>)";

// factsOf() fills this by position, so the order of the fields must stay that of its two braced
// lists.
struct PluginFacts {
    QString id;
    QString label;
    QString description;
    bool isDescriptionInMarkdown = false;
    QString iconFilePath;
    /// The top level of the plug-in's menu.
    QString menu;
};

PluginFacts factsOf(const Node& node, const Plugin& plugin, const EffectInstance& effect) {
    const PyPlugIdentity pyPlug = stateOf(node).pyPlug.get();
    const auto text = QString::fromStdString;
    // An active PyPlug supplies the whole set, so its texts are never mixed with those of the
    // plug-in. Its description counts as plain text.
    if (pyPlug.active) {
        return {text(pyPlug.id),           text(pyPlug.label),
                text(pyPlug.description),  false,
                text(pyPlug.iconFilePath), pyPlug.grouping.empty() ? QString() : text(pyPlug.grouping.front())};
    }
    // value(0) gives an empty string for a plug-in without grouping, and navigation() then leaves
    // the menu entry out.
    return {plugin.getPluginID(),
            Plugin::makeLabelWithoutSuffix(plugin.getPluginLabel()),
            text(effect.getPluginDescription()),
            effect.isPluginDescriptionInMarkdown(),
            plugin.getIconFilePath(),
            plugin.getGrouping().value(0)};
}

/// The operator of a plug-in that is the merge under another name; empty for any other.
QString mergeOperatorOf(const QString& pluginID) {
    static const QHash<QString, QString> operators = {
        {"kelvo.openfx.MergeDifference", "difference (a.k.a. absminus)"},
        {"kelvo.openfx.MergeIn", "in"},
        {"kelvo.openfx.MergeMatte", "matte"},
        {"kelvo.openfx.MergeMax", "max"},
        {"kelvo.openfx.MergeMin", "min"},
        {"kelvo.openfx.MergeMultiply", "multiply"},
        {"kelvo.openfx.MergeOut", "out"},
        {"kelvo.openfx.MergePlus", "plus"},
        {"kelvo.openfx.MergeScreen", "screen"},
    };
    return operators.value(pluginID);
}

// `label` goes in as it is: for HTML the caller has already escaped it.
QString mergeVariantNotice(const QString& label, const QString& mergeOperator, bool genHTML) {
    const QString link =
        QString(genHTML ? "<a href=\"_plugin.html?id=%1\">Merge node</a>" : ":ref:`%1`").arg(kPluginIdOfxMerge);
    return nodeText(
               "The *%1* node is a convenience node identical to the %2, except that the operator is set to *%3* by "
               "default.")
        .arg(label, link, mergeOperator);
}

// Without an icon file on disk the line is left out, so the page holds no broken image. The
// Markdown form names the image after the plug-in's ID, not after the file. The HTML form turns
// C:\My Icons\a.png into /LOCAL_FILE/C:/My%20Icons/a.png.
QString iconLine(const PluginFacts& facts, bool genHTML) {
    if (facts.iconFilePath.isEmpty() || !QFile::exists(facts.iconFilePath)) return {};
    if (!genHTML) return "![pluginIcon](" + facts.id + ".png){ width=10% }&nbsp;\n\n";
    // A link that holds a space ends there.
    return "![pluginIcon](/LOCAL_FILE/" + QString(facts.iconFilePath).replace('\\', '/').replace(' ', "%20") +
           ")&nbsp;\n\n";
}

// The row of dashes makes the line above it a heading. The leading line break completes a blank
// line after the previous section; without it that section's last paragraph would run into the
// heading.
QString heading(const char* title) {
    return '\n' + nodeText(title) + '\n' + QString(80, '-') + "\n\n";
}

// {"A", "B"} gives "A | B" over "--- | ---". The rows must follow at once, as a blank line would
// end the table.
QString tableHeader(std::initializer_list<const char*> columns) {
    QStringList titles;
    QStringList rules;
    for (const char* column : columns) {
        titles << nodeText(column);
        rules << "---";
    }
    return titles.join(" | ") + '\n' + rules.join(" | ") + '\n';
}

QString descriptionText(const PluginFacts& facts, bool genHTML) {
    // Group 1 is the whole address. The host needs a dot, and the last character of the path
    // cannot be a full stop, comma or colon, so the punctuation that ends a sentence stays outside
    // the link.
    static const QRegularExpression url(
        R"(((http|ftp|https)://([\w_-]+(?:(?:\.[\w_-]+)+))([\w.,@?^=%&:/~+#-]*[\w@?^=%&/~+#-])?))");
    if (facts.isDescriptionInMarkdown) return facts.description;
    if (!genHTML) return convertFromPlainTextToMarkdown(facts.description, false, false);
    return convertFromPlainText(facts.description, eWhiteSpaceNormal).replace(url, R"(<a href="\1">\1</a>)");
}

// The cells follow the order of the columns given to tableHeader() in markdownBody().
QString inputRows(const EffectInstance& effect, bool genHTML) {
    QString rows;
    for (int i = 0; i < std::min(effect.getNInputs(), kMaxDocumentedInputs); ++i) {
        rows += tableCell(effect.getInputLabel(i), genHTML) + " | " + tableCell(effect.getInputHint(i), genHTML) +
                " | " + nodeText(effect.isInputOptional(i) ? "Yes" : "No") + '\n';
    }
    return rows;
}

/// What a hand-written file beside the icon adds to the page.
QString extraMarkdown(const QString& iconFilePath) {
    // Dropping three characters keeps the dot: blur.png leads to blur.md. The test is
    // case-sensitive, so an icon named blur.PNG adds nothing.
    if (!iconFilePath.endsWith(".png")) return {};
    QFile file(iconFilePath.chopped(3) + "md");
    // A missing or unreadable file counts as an empty one. The blank line put before the text
    // keeps it from being read as one more row of the controls table.
    const QString text =
        file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
    return text.isEmpty() ? text : "\n\n" + text;
}

QString markdownBody(const Node& node, const EffectInstance& effect, const PluginFacts& facts, bool genHTML) {
    const QString label = genHTML ? facts.label.toHtmlEscaped() : facts.label;
    const QString title = nodeText("%1 node").arg(label) + "\n==========\n\n";
    // A merge variant ends here, with no icon, version or tables.
    if (const QString mergeOperator = mergeOperatorOf(facts.id); !mergeOperator.isEmpty()) {
        return title + mergeVariantNotice(label, mergeOperator, genHTML);
    }
    // The three values are filled in one call, by number and not by position: label Blur at
    // version 3.1 reads "version 3.1 of Blur".
    const QString version =
        nodeText("*This documentation is for version %2.%3 of %1.*")
            .arg(label, QString::number(node.getMajorVersion()), QString::number(node.getMinorVersion()));
    QString body = title + iconLine(facts, genHTML) + version + "\n\n";
    body += heading("Description") + descriptionText(facts, genHTML) + '\n';
    body += heading("Inputs") + tableHeader({"Input", "Description", "Optional"}) + inputRows(effect, genHTML);
    body += heading("Controls") + (genHTML ? "" : "CONTROLSTABLEPROPS\n\n");
    body += tableHeader({"Parameter / script name", "Type", "Default", "Function"}) + makeControlsRows(node, genHTML);
    return body + extraMarkdown(facts.iconFilePath);
}

// A menu named "A & B" becomes A%20%26%20B in the link and is HTML-escaped in the visible text.
// Such percent codes look like markers to QString::arg, so the values must go in together and not
// through chained calls.
QString navigation(const QString& menu) {
    // The group's name is the plug-in's text: in the link a query value, so that no character of it ends the value.
    const QString menuItem =
        QString("<li class=\"nav-item nav-item-2\"><a href=\"_group.html?id=%1\">%2 %3</a> &#187;</li>\n")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(menu)), menu.toHtmlEscaped(), nodeText("nodes"));
    return QString(kNavigationTemplate)
        .arg(nodeText("Navigation"), nodeText("index"), nodeText("Reference Guide"), menu.isEmpty() ? QString() : menuItem);
}

}  // namespace

QString Node::makeDocumentation(bool genHTML) const {
    const EffectInstancePtr effect = getEffectInstance();
    // An empty string tells the caller that there is nothing to document yet.
    if (!effect || !getPlugin()) return {};
    const PluginFacts facts = factsOf(*this, *getPlugin(), *effect);
    const QString body = markdownBody(*this, *effect, facts, genHTML);
    if (!genHTML) return body;
    // One call fills all four markers, so a "%1" or "%20" inside the converted body stays as it
    // is. With chained calls the later ones would replace it.
    return QString(kPageTemplate)
        .arg(nodeText("%1 node").arg(facts.label.toHtmlEscaped()), navigation(facts.menu),
             Markdown::fixNodeHTML(Markdown::convert2html(body)),
             nodeText("This page was generated from the plug-in."));
}

}  // namespace Ombrix
