/*
 * Creates a hidden node for each documented plug-in, has it describe itself, and writes the result
 * to disk along with index pages that link everything together. run() drives it all:
 * exportPlugin() fills the lists of groups and pages, and the index pages are then built from
 * them, so the plug-ins must come first. A failed write or copy goes through fail(), which clears
 * the flag that run() returns, and the export carries on.
 */
#include "engine/app/instance/DocsExporter.h"

#include <QFile>
#include <iostream>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Settings.h"
#include "engine/app/Version.h"
#include "engine/node/Node.h"

namespace Ombrix {

namespace {

constexpr char kPluginFolder[] = "plugins";

// Keeps a name from reaching into another folder: `a/b` becomes `a_b`, one file instead of a file
// `b` in a folder `a`.
QString asFileName(QString name) {
    return name.replace('/', '_').replace('\\', '_');
}

// reStructuredText wants the underline at least as long as the title; sixty signs cover titles of
// up to sixty characters.
QString underlined(const QString& title) {
    return title + '\n' + QString(60, '=') + '\n';
}

// Deprecated plug-ins are left out, except readers and writers.
bool isDocumented(const Plugin& plugin) {
    return !plugin.getPluginID().isEmpty() && !plugin.getIsForInternalUseOnly() &&
           (!plugin.getIsDeprecated() || plugin.isReader() || plugin.isWriter());
}

// The node has no graph item, stays out of the project and raises no dialogs. The last property
// admits plug-ins that NodeFactory::create() otherwise refuses because users cannot create them.
// The caller must destroy the node.
NodePtr createHiddenNode(AppInstance& app, const Plugin& plugin) {
    CreateNodeArgs args(plugin.getPluginID().toStdString());
    for (const char* name : {kCreateNodeArgsPropNoNodeGUI, kCreateNodeArgsPropOutOfProject, kCreateNodeArgsPropSilent,
                             kCreateNodeArgsPropAllowNonUserCreatablePlugins}) {
        args.setProperty(name, true);
    }
    return app.createNode(args);
}

}  // namespace

// The listed groups fix the order of the index, and groups found later are added behind them. A
// listed group gets its page even when no plug-in belongs to it. The path is made absolute at
// once, so a later change of the working directory does not move the output.
DocsExporter::DocsExporter(AppInstance& app, const QString& folder)
    : _app(app), _folder(QDir(folder).absolutePath()), _groups{"Image",  "Draw",  "Time",  "Channel",   "Color",
                                                               "Filter", "Keyer", "Merge", "Transform", "Views",
                                                               "Other",  "GMIC",  "Extra"} {}

bool DocsExporter::run() {
    _folder.mkpath(kPluginFolder);
    for (const auto& [id, versions] : appPTR->getPluginsList()) {
        // Only the last entry of a plug-in's versions is considered; if that one is not
        // documented, no other version takes its place.
        if (isDocumented(**versions.rbegin())) exportPlugin(**versions.rbegin());
    }

    // exportPlugin() adds a group once per plug-in. Only the first occurrence of each is kept,
    // which preserves the order.
    _groups.removeDuplicates();
    QStringList indexEntries = {"_prefs.rst"};
    for (const QString& group : _groups) {
        QStringList entries;
        for (const auto& [label, page] : _pages[group]) entries << page + ".rst";
        const QString name = tr(group.toUtf8());
        // The file name uses the untranslated group, so it does not change with the language; only
        // the title and the text do.
        indexEntries << "_group" + asFileName(group) + ".rst";
        writeIndexPage(indexEntries.last(), underlined(tr("%1 nodes").arg(name)),
                       tr("The following sections contain documentation about every node in the %1 group.").arg(name),
                       entries);
    }
    writeIndexPage("_group.rst", ".. _reference-guide:\n\n" + underlined(tr("Reference Guide")),
                   tr("The first section in this manual describes the various options available from the %1 preference "
                      "settings. It is followed by one section for each node group in %1.")
                       .arg(kApplicationName),
                   indexEntries);
    write("_prefs.md", appPTR->getCurrentSettings()->makeHTMLDocumentation(false));
    return _succeeded;
}

void DocsExporter::exportPlugin(const Plugin& plugin) {
    // A page for the empty name would take the place of the index.
    const QString group = plugin.getGrouping().value(0).isEmpty() ? "Other" : plugin.getGrouping().first();
    const QString page = QString(kPluginFolder) + '/' + asFileName(plugin.getPluginID());
    _groups << group;
    // The map is keyed by label, so a group's index comes out sorted by label, whatever the order
    // of export.
    _pages[group][Plugin::makeLabelWithoutSuffix(plugin.getPluginLabel())] = page;

    // A toolset has no node of its own to describe.
    const NodePtr node = plugin.getToolsetScript() ? nullptr : createHiddenNode(_app, plugin);
    if (!node) return;
    // A plug-in without an icon file is not a failure, so it is tested here instead of letting
    // copyIcon() report it.
    if (QFile::exists(plugin.getIconFilePath())) copyIcon(plugin.getIconFilePath(), page + ".png");
    write(page + ".md", node->makeDocumentation(false));
    // Each node is destroyed as soon as its page is written, so hidden nodes do not pile up over
    // the whole plug-in list.
    node->destroyNode(true, false);
}

void DocsExporter::copyIcon(const QString& source, const QString& name) {
    // QFile::copy() does not overwrite, so an icon from an earlier export has to go first. The
    // result is ignored because there is often nothing to remove.
    QFile::remove(_folder.filePath(name));
    if (!QFile::copy(source, _folder.filePath(name))) fail("copy image", source);
}

void DocsExporter::writeIndexPage(const QString& name, const QString& header, const QString& introduction,
                                  const QStringList& entries) {
    QString text = header + '\n' + introduction + ' ' +
                   tr("Node groups are available by clicking on buttons in the left toolbar, or by right-clicking the "
                      "mouse in the Node Graph area.") +
                   "\n\n.. toctree::\n    :maxdepth: 1\n\n";
    // The indentation makes each entry part of the toctree directive, and the blank line before
    // the first one ends the directive's options.
    for (const QString& entry : entries) text += "    " + entry + '\n';
    write(name, text + '\n');
}

void DocsExporter::write(const QString& name, const QString& text) {
    QFile file(_folder.filePath(name));
    const QByteArray bytes = text.toUtf8();
    // The length is compared in bytes, since `é` is one character but two bytes in UTF-8. The file
    // is buffered, so a full disk may show only at the flush.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        fail("write to file", file.fileName());
    }
}

void DocsExporter::fail(const char* what, const QString& path) {
    std::cout << "ERROR: failed to " << what << ": " << path.toStdString() << std::endl;
    _succeeded = false;
}

}  // namespace Ombrix
