/*
 * Turns a downloaded version file into an HTML notice when it announces something newer than the
 * running program. checkForUpdates fetches the file and shows the result; updateNotice extracts
 * the fields and leaves the comparison to isNewer. Missing or malformed fields end quietly without
 * a notice.
 */
#include "engine/app/update/UpdateCheck.h"

#include <QRegularExpression>
#include <QStringList>

#include "engine/app/AppInstance.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Version.h"

namespace Ombrix {

namespace {

/// The first word after the prefix, on every line that starts with it.
QString field(const QStringList& lines, const QString& prefix) {
    // Whitespace includes '\r', so files with Windows line ends give the same values. A prefix
    // that is absent gives an empty text, which toInt() turns into 0.
    static const QRegularExpression space("\\s");
    QString value;
    for (const QString& line : lines) {
        if (line.startsWith(prefix)) value += line.mid(prefix.size()).section(space, 0, 0);
    }
    return value;
}

// The version number decides first; stage and build number count only when it is equal. A version
// without exactly three parts is never newer.
bool isNewer(const QString& version, const QString& status, int buildNumber) {
    const QStringList numbers = version.split('.');
    if (numbers.size() != 3) return false;
    const long long published = encodeVersion(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt());
    if (published != kVersionEncoded) return published > kVersionEncoded;

    // Development builds are on no such ladder.
    const QStringList stages = {"Alpha", "Beta", "RC", "Release"};
    const int publishedStage = stages.indexOf(status);
    const int runningStage = stages.indexOf(kDevelopmentStatus);
    // Pairs compare stage first: against a running Beta build 9, RC build 3 wins, as (2, 3) > (1,
    // 9). An unknown published stage has index -1 and so loses to every known one.
    return runningStage >= 0 && std::pair(publishedStage, buildNumber) > std::pair(runningStage, kBuildNumber);
}

}  // namespace

std::optional<QString> updateNotice(const QByteArray& versionFile, const QString& downloadPage) {
    const QStringList lines = QString::fromUtf8(versionFile.constData()).split('\n');
    const QString version = field(lines, "Software version: ");
    const QString status = field(lines, "Development status: ");
    if (field(lines, "File version: ").toInt() <= 0 ||
        !isNewer(version, status, field(lines, "Build number: ").toInt())) {
        return {};
    }
    // The arguments go to the markers in rising order of number, so %1, %4 and %5 take the three
    // given. Texts from the file are escaped because the notice is HTML.
    const QStringList paragraphs = {
        AppInstance::tr("Updates for %1 are now available for download.").arg(kApplicationName),
        AppInstance::tr("You are currently using %1 version %2 - %3.")
            .arg(kApplicationName, kVersionString, kDevelopmentStatus),
        AppInstance::tr("The latest version of %1 is version %4 - %5.")
            .arg(kApplicationName, version.toHtmlEscaped(), status.toHtmlEscaped()),
        AppInstance::tr("You can download it from %1.")
            .arg(QString("<a href=\"%1\">%1</a>").arg(downloadPage.toHtmlEscaped())),
    };
    return "<p>" + paragraphs.join("</p><p>") + "</p>";
}

void checkForUpdates(const QString& server, const QString& downloadPage, const DownloadLimits& limits) {
    // An empty server name turns the check off.
    if (server.isEmpty()) return;
    const QString site = "http://" + server;
    // This blocks the caller until the download ends, while events are still being handled.
    const std::optional<QByteArray> file = downloadFile(site + "/LATEST_VERSION.txt", limits);
    if (const auto notice = file ? updateNotice(*file, downloadPage.isEmpty() ? site : downloadPage) : std::nullopt) {
        Dialogs::informationDialog(AppInstance::tr("New version").toStdString(), notice->toStdString(), true);
    }
}

}  // namespace Ombrix
