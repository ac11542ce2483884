/*
 * Builds as HTML strings the documentation pages that are made from the live program: a plug-in's
 * page, the node groups, the alphabetical index, search results, the preferences and the not-found
 * pages. The list pages are put together from small fragments that open and close the same blocks
 * in a fixed order, with entries gathered from the plug-in registry. A plug-in's page comes from a
 * node created for the purpose and destroyed once described. The finished HTML then goes through
 * process(), which adds the header and the menu read from the root's index page and fills in the
 * title. No state is kept between calls except one compiled pattern.
 */
#include "gui/docs/DocumentationPages.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>
#include <algorithm>
#include <iostream>
#include <map>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Settings.h"
#include "engine/app/Version.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/nodes/io/ReadNode.h"
#include "engine/nodes/io/WriteNode.h"
#include "engine/project/Project.h"

namespace Ombrix::DocumentationPages {

namespace {

// These are free functions without a class of their own to translate in, so every text is looked
// up in the "DocumentationManager" context. Translations filed under another context are not
// found.
QString tr(const char* text) {
    return QCoreApplication::translate("DocumentationManager", text);
}

// Labels, groups and identifiers come from the plug-ins, which any vendor writes: on a page they are text, and in a
// link a value of its query, so that no character of theirs reads as markup or ends the value early.
QString asText(const QString& text) {
    return text.toHtmlEscaped();
}

// Everything but letters, digits and "-", ".", "_", "~" becomes an escape, so the value can stand
// between the single quotes of a link: "A & B" gives "A%20%26%20B".
QString asQueryValue(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

/// A query value as the link gave it.
QString fromQueryValue(const QString& value) {
    // The inverse of asQueryValue(). A "+" stays a "+" here; searchPage() turns it into a space
    // itself, because a submitted form writes spaces that way.
    return QUrl::fromPercentEncoding(value.toUtf8());
}

constexpr char kDocType[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">";
// These two identifiers get the page of the Read or Write node itself; pluginPage() shows the
// embedded plug-in for other readers and writers.
constexpr char kReadID[] = "velkafx.built-in.Read";
constexpr char kWriteID[] = "velkafx.built-in.Write";
// The groups that the reference guide lists first, in this order, whether or not a plug-in belongs
// to them. The names are compared with the plug-ins' own grouping, so they stay untranslated here
// and are translated only for display.
constexpr const char* kFixedGroups[] = {"Image", "Draw",      "Time",  "Channel", "Color", "Filter", "Keyer",
                                        "Merge", "Transform", "Views", "Other",   "GMIC",  "Extra"};

// The title goes in after arg() has run, so a "%1" inside a group's name is not taken for a place
// marker. It is inserted as markup, hence the caller escapes it. The plain "<body>" at the end is
// the tag that process() looks for.
QString groupHead(const QString& title) {
    return QStringLiteral(
               "<html><head><title>__REPLACE_TITLE__ - %1</title><link rel=\"stylesheet\" "
               "href=\"_static/default.css\" type=\"text/css\" /><link rel=\"stylesheet\" "
               "href=\"_static/pygments.css\" type=\"text/css\" /><link rel=\"stylesheet\" "
               "href=\"_static/style.css\" type=\"text/css\" /></head><body>")
        .arg(documentationTitle())
        .replace(QLatin1String("__REPLACE_TITLE__"), title);
}

// Leaves the list and its block open, so that a caller can add a further step to the trail before
// it closes them with "</ul></div>". process() later replaces OMBRIX_DOCUMENTATION with the title.
QString navigationBar() {
    return QStringLiteral(
               "<div class=\"related\"><h3>%1</h3><ul><li><a href=\"/index.html\">OMBRIX_DOCUMENTATION</a> "
               "&raquo;</li>")
        .arg(tr("Navigation"));
}

// Opens four blocks and a list, which documentEnd() closes; between the two calls go only "<li>"
// items. Heading and paragraph are inserted as markup, so text from plug-ins or from a query must
// be escaped beforehand.
QString documentStart(const QString& heading, const QString& paragraph) {
    return QStringLiteral(
               "<div class=\"document\"><div class=\"documentwrapper\"><div class=\"body\"><h1>%1</h1><p>%2</p>"
               "<div class=\"toctree-wrapper compound\"><ul>")
        .arg(heading, paragraph);
}

// Closes, in this order, the list and the four blocks of documentStart(), then the body and the
// page. A block added there needs its end here.
QString documentEnd() {
    return QStringLiteral("</ul></div></div></div></div></body></html>");
}

// The links to the style sheets start with "/", so they resolve the same way whatever the depth of
// the address that was asked for. The title is used twice, as page title and as heading.
QString notFoundTemplate(const QString& title) {
    return QLatin1String(kDocType) +
           QStringLiteral(
               "<html><head><title>%1</title><link rel=\"stylesheet\" href=\"/_static/default.css\" "
               "type=\"text/css\" /><link rel=\"stylesheet\" href=\"/_static/pygments.css\" type=\"text/css\" />"
               "<link rel=\"stylesheet\" href=\"/_static/style.css\" type=\"text/css\" /><script "
               "type=\"text/javascript\" src=\"/_static/dropdown.js\"></script></head><body><div class=\"document\"><div "
               "class=\"documentwrapper\"><div class=\"body\"><h1>%1</h1></div></div></div></body></html>")
               .arg(title);
}

/// The last piece after "=" of the last option holding "id=", empty pieces kept or dropped as `behaviour` says.
QString lastId(const QStringList& options, Qt::SplitBehavior behaviour) {
    QString id;
    for (const QString& option : options) {
        if (!option.contains(QLatin1String("id="))) continue;
        // The split comes before the decoding, so an escaped "=" stays part of the value:
        // "id=a%3Db" splits into "id" and "a%3Db" and gives "a=b".
        const QStringList pieces = option.split(QLatin1Char('='), behaviour);
        id = pieces.isEmpty() ? QString() : fromQueryValue(pieces.back());
    }
    return id;
}

/// Null, with the message on standard error, for an identifier that is not registered.
Plugin* findPlugin(const QString& id) {
    // An unknown identifier is reported by an exception. Turning it into null here lets the loops
    // over many plug-ins skip one entry instead of losing the whole page.
    try {
        return appPTR->getPluginBinary(id, -1, -1, false);
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return nullptr;
    }
}

/// The menu: the table of contents of the root's index page, from its "toctree-wrapper" line to the "</ul>" that
/// closes it, relative links made absolute so that they work from any page. False without the file.
bool readMenu(const QString& root, QString* menu) {
    QFile file(root + QStringLiteral("index.html"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    const QStringList lines = stream.readAll().split(QLatin1Char('\n'));
    // Matches an href whose target starts with neither "/", "#" nor a scheme such as "https:". The
    // lookahead consumes nothing, so only the opening is rewritten: "guide/a.html" becomes
    // "/guide/a.html", while "#top" and "mailto:x" stay as they are.
    static const QRegularExpression relativeLink(QStringLiteral("href=\"(?![/#]|[A-Za-z][A-Za-z0-9+.-]*:)"));
    bool inside = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // Both ends of the table are recognised by a pair of lines, hence the look at the
        // following one. Trimming makes the indentation irrelevant; the last line is paired with
        // an empty string.
        const QString next = i + 1 < lines.size() ? lines[i + 1].trimmed() : QString();
        if (!inside) {
            inside = line == QLatin1String("<div class=\"toctree-wrapper compound\">") && next == QLatin1String("<ul>");
            if (inside) *menu += line + QLatin1Char('\n');
            continue;
        }
        *menu += QString(lines[i]).replace(relativeLink, QStringLiteral("href=\"/")) + QLatin1Char('\n');
        // A nested list also ends with "</ul>", but an "</li>" follows that one. Only the
        // outermost is followed by "</div>", and by now its own line has been copied.
        if (line == QLatin1String("</ul>") && next == QLatin1String("</div>")) break;  // the caller closes the block
    }
    return true;
}

/// The nodes that the documentation lists, by label in label order, with their identifiers: those of the menu
/// group `group`, or of every group when it is empty.
std::map<QString, QString> documentedNodes(const QString& group) {
    // Sorted by label through the map's key. Of plug-ins that share a label, the one that comes
    // last in the registry's list stays.
    std::map<QString, QString> entries;
    const std::list<std::string> ids = appPTR ? appPTR->getPluginIDs() : std::list<std::string>();
    for (const std::string& id : ids) {
        const Plugin* plugin = findPlugin(QString::fromStdString(id));
        if (!plugin || plugin->getIsDeprecated()) continue;
        // Plug-ins marked as internal are left out, except readers and writers, which have pages
        // of their own.
        if (plugin->getIsForInternalUseOnly() && !plugin->isReader() && !plugin->isWriter()) continue;
        // Only the first level of the grouping counts, compared untranslated. A plug-in without
        // any grouping is not listed, not even when all groups are asked for.
        if (plugin->getGrouping().isEmpty() || (!group.isEmpty() && plugin->getGrouping().front() != group)) continue;
        const QString label = Plugin::makeLabelWithoutSuffix(plugin->getPluginLabel());
        if (!label.isEmpty() && !plugin->getPluginID().isEmpty()) entries[label] = plugin->getPluginID();
    }
    return entries;
}

// Both values go in with a single arg() call, which does not look for markers in what it inserts.
// With two chained calls, the "%20" of an encoded identifier would itself be read as a place
// marker.
QString nodeItems(const std::map<QString, QString>& entries) {
    QString items;
    for (const auto& [label, id] : entries) {
        items += QStringLiteral("<li class=\"toctree-l1\"><a href='/_plugin.html?id=%1'>%2</a></li>")
                     .arg(asQueryValue(id), asText(label));
    }
    return items;
}

QString preferencesItem() {
    return QStringLiteral("<li class=\"toctree-l1\"><a href=\"/_prefs.html\">%1</a></li>")
        .arg(tr("%1 preferences").arg(QLatin1String(kApplicationName)));
}

}  // namespace

QString documentationTitle() {
    return tr("%1 %2 documentation").arg(QLatin1String(kApplicationName), QLatin1String(kVersionString));
}

QString process(const QString& html, const QString& root) {
    QString page = html;
    // The page's body tag comes in one of two spellings, and the plain one is tried first. In a
    // page with neither, the replacement finds nothing and no header is added.
    const QString bodyTag =
        page.contains(QLatin1String("<body>")) ? QStringLiteral("<body>") : QStringLiteral("<body role=\"document\">");
    // Starts with the tag itself, because the replacement below takes the original one away. The
    // header and main menu blocks are left open here; the search block is closed at once.
    QString insertion = bodyTag + QStringLiteral("<div id=\"header\"><a href=\"/\"><div id=\"logo\"></div></a>") +
                        QStringLiteral(
                            "<div id=\"search\"><form id=\"rtd-search-form\" class=\"wy-form\" "
                            "action=\"/search.html\" method=\"get\"><input type=\"text\" name=\"q\" "
                            "placeholder=\"%1\" /><input type=\"hidden\" name=\"check_keywords\" value=\"yes\" />"
                            "<input type=\"hidden\" name=\"area\" value=\"default\" /></form></div>")
                            .arg(tr("Search docs")) +
                        QStringLiteral("<div id=\"mainMenu\">");
    QString menu;
    // readMenu() stops before the "</div>" of the table of contents, so with a menu three blocks
    // are closed: the table, the main menu and the header. Without one only the last two are open.
    if (readMenu(root, &menu)) {
        insertion += menu + QStringLiteral("</div></div></div>");
    } else {
        insertion += QStringLiteral("</div></div>");
    }
    page.replace(bodyTag, insertion);
    // Runs after the insertion, so the placeholder is also filled in where the menu brought it
    // along.
    page.replace(QLatin1String("OMBRIX_DOCUMENTATION"), documentationTitle());
    return page;
}

// Every usable "id=" option creates a node and overwrites the page, so the last one that works
// wins and an unknown identifier after it changes nothing.
QString pluginPage(const QStringList& options, const QString& root) {
    QString page;
    const AppInstancePtr app = appPTR ? appPTR->getTopLevelInstance() : AppInstancePtr();
    for (const QString& option : options) {
        if (!option.contains(QLatin1String("id="))) continue;
        const QString id = fromQueryValue(option.split(QLatin1Char('=')).back());
        if (id.isEmpty() || !app) continue;  // without a project there is nothing to document a node in
        if (!findPlugin(id)) continue;
        // The properties ask for a node out of the project, without a GUI, silently and without an
        // undo command, since it lives only for this pass of the loop.
        CreateNodeArgs args(id.toStdString(), app->getProject());
        args.setProperty<bool>(kCreateNodeArgsPropOutOfProject, true, 0, false);
        args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true, 0, false);
        args.setProperty<bool>(kCreateNodeArgsPropSilent, true, 0, false);
        args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false, 0, false);
        const ProjectPtr project = app->getProject();
        // Must be taken before the node is created: whatever the project holds beyond this list
        // afterwards is treated as brought in by the creation and destroyed.
        const NodesList before = project->getNodes();
        NodePtr node;
        try {
            node = app->createNode(args);
        } catch (const std::exception& error) {
            std::cerr << error.what() << std::endl;
        }
        if (!node) continue;
        // Made only to be described: it goes once it has been, so that the project keeps neither it nor its name,
        // nor any node that its making brought into the project (a reader's file plug-in, the nodes of a paint
        // node's brush).
        struct Release {
            // The destructor runs at the end of the pass, also when building the page throws.
            // `before` is only a reference, which is valid because the list is declared earlier in
            // the same pass and so outlives this object.
            NodePtr node;
            ProjectPtr project;
            const NodesList& before;
            ~Release() {
                node->destroyNode(true, false);
                for (const NodePtr& left : project->getNodes()) {
                    if (std::find(before.begin(), before.end(), left) == before.end()) left->destroyNode(true, false);
                }
            }
        } const release{node, project, before};
        // A node asked for by a reader's or writer's identifier may come as a ReadNode or
        // WriteNode around that plug-in. The page should then describe the embedded plug-in;
        // without one, the created node is described.
        NodePtr documented = node;
        if (id != QLatin1String(kReadID) && id != QLatin1String(kWriteID)) {
            const EffectInstancePtr effect = node->getEffectInstance();
            if (effect && effect->isReader()) {
                if (auto read = std::dynamic_pointer_cast<ReadNode>(effect); read && read->getEmbeddedReader()) {
                    documented = read->getEmbeddedReader();
                }
            } else if (effect && effect->isWriter()) {
                if (auto write = std::dynamic_pointer_cast<WriteNode>(effect); write && write->getEmbeddedWriter()) {
                    documented = write->getEmbeddedWriter();
                }
            }
        }
        // The text is complete before `release` goes out of scope and destroys the node, so
        // nothing of the node is needed later.
        page = process(documented->makeDocumentation(true), root);
    }
    // One fallback for every way to end up without a page: no "id=" option, an empty or unknown
    // identifier, no running application, or a node that could not be created.
    if (page.isEmpty()) page = process(notFoundTemplate(QStringLiteral("Plugin not found")), root);
    return page;
}

QString groupPage(const QStringList& options, const QString& root) {
    const QString group = lastId(options, Qt::SkipEmptyParts);
    const std::list<std::string> ids = appPTR ? appPTR->getPluginIDs() : std::list<std::string>();
    QString page;
    if (group.isEmpty()) {
        const QString title = tr("Reference Guide");
        const QString paragraph =
            tr("The first section in this manual describes the various options available from the %1 preference "
               "settings. It is followed by one section for each node group in %1.")
                .arg(QLatin1String(kApplicationName)) +
            QLatin1Char(' ') +
            tr("Node groups are available by clicking on buttons in the left toolbar, or by right-clicking the "
               "mouse in the Node Graph area.") +
            QLatin1Char(' ') +
            tr("Please note that documentation is also generated automatically for third-party "
               "OpenFX plugins.");
        page = QLatin1String(kDocType) + groupHead(title) + navigationBar() + QStringLiteral("</ul></div>") +
               documentStart(title, paragraph) +
               preferencesItem();
        QStringList groups;
        for (const char* fixed : kFixedGroups) groups << QLatin1String(fixed);
        for (const std::string& id : ids) {
            const Plugin* plugin = findPlugin(QString::fromStdString(id));
            if (plugin && !plugin->getGrouping().isEmpty()) groups << plugin->getGrouping().front();
        }
        // Keeps the first of equal names, so the fixed groups hold their places and others follow
        // in the order met: a plug-in in "Draw" adds nothing, one in "Stylize" comes after
        // "Extra".
        groups.removeDuplicates();
        for (const QString& name : groups) {
            // The link carries the untranslated name, which documentedNodes() compares, and only
            // the visible text is translated.
            page += QStringLiteral("<li class='toctree-l1'><a href='/_group.html?id=%1'>%2</a></li>")
                        .arg(asQueryValue(name), asText(tr("%1 nodes").arg(tr(name.toUtf8().constData()))));
        }
        page += documentEnd();
        return process(page, root);
    }

    const std::map<QString, QString> entries = documentedNodes(group);
    // The index always lists the fixed groups, so each has its page, if only to say that it holds nothing here.
    const bool fixed = std::any_of(std::begin(kFixedGroups), std::end(kFixedGroups),
                                   [&group](const char* name) { return group == QLatin1String(name); });
    // "Draw" without any node still gets a page, while a name that is neither fixed nor used by a
    // listed node gives an empty string for the caller to handle.
    if (entries.empty() && !fixed) return {};
    // Escaped once here, because the title and the paragraph are both built from it and inserted
    // as markup. Escaping those again would show "&amp;" on the page for a "&".
    const QString groupName = asText(tr(group.toUtf8().constData()));
    const QString title = tr("%1 nodes").arg(groupName);
    const QString paragraph =
        (entries.empty() ? tr("No node of the %1 group is loaded.").arg(groupName)
                         : tr("The following sections contain documentation about every node in the %1 group.")
                               .arg(groupName)) +
        QLatin1Char(' ') +
        tr("Node groups are available by clicking on buttons in the left toolbar, or by right-clicking the mouse in "
           "the Node Graph area.") +
        QLatin1Char(' ') +
        tr("Please note that documentation is also generated automatically for third-party "
           "OpenFX plugins.");
    page = QLatin1String(kDocType) + groupHead(title) + navigationBar() +
           QStringLiteral("<li><a href=\"/_group.html\">%1</a> &raquo;</li>").arg(tr("Reference Guide")) +
           QStringLiteral("</ul></div>") + documentStart(title, paragraph);
    page += nodeItems(entries) + documentEnd();
    return process(page, root);
}

// The preferences stand first, outside the alphabetical order, and the nodes of all groups follow
// in one list.
QString indexPage(const QString& root) {
    const QString title = tr("Index");
    const QString paragraph = tr("The preferences and every node of this documentation, in alphabetical order.");
    const QString page = QLatin1String(kDocType) + groupHead(title) + navigationBar() + QStringLiteral("</ul></div>") +
                         documentStart(title, paragraph) + preferencesItem() + nodeItems(documentedNodes({})) +
                         documentEnd();
    return process(page, root);
}

QString searchPage(const QStringList& options, const QString& root) {
    QString query;
    for (const QString& option : options) {
        if (!option.startsWith(QLatin1String("q="))) continue;
        // "+" becomes a space before the escapes are decoded, so that an escaped plus survives:
        // "q=blur+c%2B%2B" gives "blur c++".
        query = QUrl::fromPercentEncoding(option.mid(2).replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8()).trimmed();
    }
    // Every word of the query is in the node's label or identifier.
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // True for an empty list of words, which would make everything a match; both uses therefore
    // check first that there are words.
    const auto matches = [&words](const QString& text) {
        return std::all_of(words.begin(), words.end(),
                           [&text](const QString& word) { return text.contains(word, Qt::CaseInsensitive); });
    };
    std::map<QString, QString> found;
    if (!words.isEmpty()) {
        for (const auto& [label, id] : documentedNodes({})) {
            // Label and identifier are searched as one text, so one word may be found in the label
            // and another in the identifier. The space keeps a word from matching across the
            // joint.
            if (matches(label + QLatin1Char(' ') + id)) found.emplace(label, id);
        }
    }
    const bool preferences = !words.isEmpty() && matches(tr("%1 preferences").arg(QLatin1String(kApplicationName)));
    const QString title = tr("Search Results");
    const int count = int(found.size()) + (preferences ? 1 : 0);
    // Escaped only for display; the matching above works on the query as typed.
    const QString shown = query.toHtmlEscaped();
    // The query and the count go in with one call, so a "%2" typed by the user is shown and not
    // replaced by the count.
    const QString paragraph = words.isEmpty() ? tr("Type the words to look for in the search box.")
                              : count == 0    ? tr("No page matches \"%1\".").arg(shown)
                                              : tr("Pages that match \"%1\": %2.").arg(shown, QString::number(count));
    const QString page = QLatin1String(kDocType) + groupHead(title) + navigationBar() + QStringLiteral("</ul></div>") +
                         documentStart(title, paragraph) + (preferences ? preferencesItem() : QString()) +
                         nodeItems(found) + documentEnd();
    return process(page, root);
}

QString preferencesPage(const QString& root) {
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    // The settings supply their own HTML, to which only the common header is added. Without an
    // application or its settings, the answer is the not-found page.
    return settings ? process(settings->makeHTMLDocumentation(true), root) : notFoundPage(root);
}

QString notFoundPage(const QString& root) {
    return process(notFoundTemplate(tr("Page not found")), root);
}

}  // namespace Ombrix::DocumentationPages
