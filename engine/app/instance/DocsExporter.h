#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <map>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Writes the sources of the reference manual into a folder: a Markdown page and an icon for each plug-in, a
/// reStructuredText page for each group, their index, and the page of the preferences.
class DocsExporter {
    Q_DECLARE_TR_FUNCTIONS(AppInstance)

public:
    DocsExporter(AppInstance& app, const QString& folder);

    /// Reports each file that cannot be written, goes on, and then answers false.
    bool run();

private:
    void exportPlugin(const Plugin& plugin);
    void copyIcon(const QString& source, const QString& name);
    void writeIndexPage(const QString& name, const QString& header, const QString& introduction,
                        const QStringList& entries);
    void write(const QString& name, const QString& text);
    void fail(const char* what, const QString& path);

    AppInstance& _app;
    QDir _folder;
    QStringList _groups;
    /// From group to label to page.
    std::map<QString, std::map<QString, QString>> _pages;
    bool _succeeded = true;
};

}  // namespace Ombrix
