#include "engine/group/PyPlugResolver.h"

#include <QDir>
#include <QSet>

#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/group/CollectionText.h"
#include "engine/python/ScriptModules.h"
#include "engine/serialization/NodeSerialization.h"

namespace Ombrix {

namespace {

/// `visited` keeps links from leading round in circles.
QString findBelow(const QDir& directory, const QString& fileName, QSet<QString>& visited) {
    const QString realPath = directory.canonicalPath();
    if (realPath.isEmpty() || visited.contains(realPath)) return {};
    visited.insert(realPath);

    if (directory.exists(fileName)) return directory.absoluteFilePath(fileName);
    for (const QString& child : directory.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString found = findBelow(directory.filePath(child), fileName, visited);
        if (!found.isEmpty()) return found;
    }
    return {};
}

/// Where the project last saw the script, or else on the search path. Empty when it is nowhere.
QString findScript(const std::string& savedModule) {
    QString path = QString::fromStdString(savedModule);
    if (!path.endsWith(".py")) path += ".py";
    if (QFile::exists(path)) return path;

    QSet<QString> visited;
    for (const QString& directory : appPTR->getAllNonOFXPluginsPaths()) {
        const QString found = findBelow(directory, QFileInfo(path).fileName(), visited);
        if (!found.isEmpty()) return found;
    }
    return {};
}

bool userWantsVersion(const QString& module, unsigned foundVersion, unsigned savedVersion) {
    const bool isNewer = foundVersion > savedVersion;
    const QString title = isNewer ? CollectionText::tr("New PyPlug version") : CollectionText::tr("Old PyPlug version");
    const QStringList lines = {
        CollectionText::tr("Version %1 of PyPlug \"%2\" was found in the PyPlug search path.").arg(foundVersion).arg(module),
        CollectionText::tr("This file is using version %1.").arg(savedVersion),
        isNewer ? CollectionText::tr("Would you like to update this file to use the newer version?")
                : CollectionText::tr("Would you like to update this file to use the older version?"),
        CollectionText::tr("If you click 'No', the PyPlyg found in this file will be used instead."),
    };
    return Dialogs::questionDialog(title.toStdString(), lines.join('\n').toStdString(), false) == eStandardButtonYes;
}

}  // namespace

NodeSource resolveNodeSource(const NodeSerialization& record, NodeCollectionSerialization::PyPlugDecisions& decisions) {
    if (record.pythonModule.empty()) return {record.pluginID};

    const NodeSource savedContents{kPluginIdGroup};
    if (!appPTR->getCurrentSettings()->isLoadFromPyPlugsEnabled()) return savedContents;
    const QFileInfo script(findScript(record.pythonModule));
    if (!script.exists()) return savedContents;

    const QString module = script.completeBaseName();
    const auto info = Python::getGroupInfos(script.absolutePath().toStdString() + '/', module.toStdString());
    if (!info) return savedContents;
    // A script that still lies where the project saw it, but off the search path, names a plug-in that was never
    // loaded: the node could not be made from it, whatever the user would answer about its version.
    if (!appPTR->getPluginsList().count(info->pluginID)) return savedContents;

    if (info->version != record.pythonModuleVersion) {
        const auto [decision, isFirst] = decisions.try_emplace(module.toStdString());
        if (isFirst) decision->second = userWantsVersion(module, info->version, record.pythonModuleVersion);
        if (!decision->second) return savedContents;
    }
    return {info->pluginID, true};
}

}  // namespace Ombrix
