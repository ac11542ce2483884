#pragma once

#include <QString>
#include <QStringList>

namespace Ombrix {

/// The pages of the documentation server that no file holds, and the processing that every served page gets. They
/// read the live plug-in registry and preferences. Main thread.
namespace DocumentationPages {

/// "Ombrix <version> documentation".
QString documentationTitle();
/// Inserts the common header, search form and menu after each body tag, and puts the title in place of
/// "OMBRIX_DOCUMENTATION". `root` is the documentation folder, whose "index.html" gives the menu.
QString process(const QString& html, const QString& root);
/// The page of the plug-in named by the last valid "id=" option; the plug-in-not-found page when there is none.
QString pluginPage(const QStringList& options, const QString& root);
/// The index of node groups without an "id=" option, else the list of the group's plug-ins; empty when that group
/// lists none.
QString groupPage(const QStringList& options, const QString& root);
/// The alphabetical index of the preferences and every node.
QString indexPage(const QString& root);
/// The preferences and nodes whose names hold every word of the "q=" option.
QString searchPage(const QStringList& options, const QString& root);
QString preferencesPage(const QString& root);
QString notFoundPage(const QString& root);

}  // namespace DocumentationPages

}  // namespace Ombrix
