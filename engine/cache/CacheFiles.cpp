/*
 * Builds the relative names of cache files and recognises them again. The two patterns in
 * isPixelFileName() mirror the formats built above them, so both must change together.
 */
#include "engine/cache/CacheFiles.h"

#include <QRegularExpression>
#include <QString>

namespace Ombrix {

const std::vector<std::string>& entryFolderNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (int i = 0; i < 256; ++i) all.push_back(QString::number(i, 16).rightJustified(2, '0').toStdString());
        return all;
    }();
    return names;
}

std::string entryFileName(std::uint64_t hash, unsigned attempt) {
    // The digits are not padded: hash 0x3a7f0c splits into folder "3a" and file "7f0c".
    const QString digits = QString::number(hash, 16);
    const std::string suffix = attempt == 0 ? "" : '_' + std::to_string(attempt - 1);
    return (digits.left(2) + '/' + digits.mid(2)).toStdString() + suffix + ".oxc";
}

std::string partFileName(unsigned number) {
    return "CachePart" + std::to_string(number);
}

bool isPixelFileName(const std::string& name, bool tiled) {
    static const QRegularExpression partFile(R"(\ACachePart[0-9]+\z)");
    static const QRegularExpression entryFile(R"(\A[0-9a-f]{2}/[0-9a-f]*(_[0-9]+)?\.oxc\z)");
    // The patterns are anchored at both ends, so a name with "../" in front or a trailing newline
    // does not match.
    return (tiled ? partFile : entryFile).match(QLatin1String(name.data(), static_cast<int>(name.size()))).hasMatch();
}

}  // namespace Ombrix
