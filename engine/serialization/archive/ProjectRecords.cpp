/*
 * Reads and writes a project as an XML archive, with one layout function per record serving both
 * directions. Elements pass through the archive in sequence, so their order is part of the file
 * format, and the version argument selects the branches that old files need. The two functions at
 * the end frame the project record with a flag before it and an optional interface part after it,
 * and must agree on that order.
 */
#include <QStringList>
#include <map>
#include <stdexcept>

#include "engine/app/Version.h"
#include "engine/base/math/Saturate.h"
#include "engine/serialization/ProjectArchive.h"
#include "engine/serialization/archive/Records.h"

namespace Ombrix {

namespace {

// The y1 edge is stored as Bottom and y2 as Top, for integer and double rectangles alike.
template <typename Archive, typename Rect>
void corners(Archive& archive, Rect& rect) {
    element(archive, "Left", rect.x1);
    element(archive, "Bottom", rect.y1);
    element(archive, "Right", rect.x2);
    element(archive, "Top", rect.y2);
}

/// Old files name their writer as "Ombrix v1.2.3 from git branch ...". Any other text says nothing.
void parseWriterVersion(const std::string& text, ProjectBeingLoadedInfo& writer) {
    const std::string opening = "Ombrix v";
    const std::size_t start = text.find(opening);
    const std::size_t end = text.find(" from git branch");
    // With "Ombrix v2.3.14 from git branch x", start is 0, the digits begin at 8 and end is 14,
    // which leaves "2.3.14" to split. The last test keeps end - first from wrapping around when
    // the branch words come too early.
    if (start == std::string::npos || end == std::string::npos || end < start + opening.size()) return;

    const std::size_t first = start + opening.size();
    const QStringList numbers = QString::fromStdString(text.substr(first, end - first)).split('.');
    if (numbers.size() != 3) return;
    writer.versionMajor = numbers[0].toInt();
    writer.versionMinor = numbers[1].toInt();
    writer.versionRevision = numbers[2].toInt();
    if (encodeVersion(writer.versionMajor, writer.versionMinor, writer.versionRevision) > kVersionEncoded) {
        throw std::invalid_argument("The given project was produced with a more recent and incompatible version of Ombrix.");
    }
}

template <typename Archive>
void writerVersion(Archive& archive, ProjectBeingLoadedInfo& writer, unsigned int version) {
    // Versions 2 to 5 hold one text to parse; older files hold nothing, which leaves writer as it
    // was. Writing uses the current version, 6, and so takes the first branch.
    if (version >= 6) {
        element(archive, "VersionMajor", writer.versionMajor);
        element(archive, "VersionMinor", writer.versionMinor);
        element(archive, "VersionRev", writer.versionRevision);
        element(archive, "GitBranch", writer.gitBranch);
        element(archive, "GitCommit", writer.gitCommit);
        element(archive, "OS", writer.osName);
        element(archive, "Bits", writer.bits);
    } else if (version >= 2) {
        parseWriterVersion(transfer<std::string>(archive, "OmbrixVersion"), writer);
    }
}

}  // namespace

template <typename Archive>
void serialize(Archive& archive, RectI& rect, unsigned int /*version*/) {
    corners(archive, rect);
}

template <typename Archive>
void serialize(Archive& archive, RectD& rect, unsigned int /*version*/) {
    corners(archive, rect);
}

template <typename Archive>
void serialize(Archive& archive, Format& format, unsigned int version) {
    RectI rect = format;
    // Only version 2 stores the corners as doubles, under a different element name.
    if (version == 2) {
        const auto old = transfer<RectD>(archive, "RectD");
        rect = RectI(saturateToInt(old.x1), saturateToInt(old.y1), saturateToInt(old.x2), saturateToInt(old.y2));
    } else {
        element(archive, "RectI", rect);
    }
    const double par = transfer(archive, "Pixel_aspect_ratio", format.getPixelAspectRatio());
    const std::string name = transfer(archive, "Name", format.getName());
    if constexpr (kIsReading<Archive>) format = Format(rect, par, name);
}

template <typename Archive>
void serialize(Archive& archive, ProjectSerialization& project, unsigned int version) {
    if constexpr (kIsReading<Archive>) project.fileVersion = version;
    writerVersion(archive, project.writer, version);
    // Both layouts fill the same list. Before version 5 the count and the nodes stood directly in
    // the project record.
    if (version >= 5) {
        element(archive, "NodesCollection", project.nodes);
    } else {
        sharedRecords(archive, "NodesCount", "item", project.nodes.nodes);
    }
    sharedRecords(archive, "ProjectKnobsCount", "item", project.knobs);
    collection(archive, "AdditionalFormats", project.additionalFormats);
    element(archive, "Timeline_current_time", project.currentTime);
    // These bounds are read and dropped because the archive has to be consumed in order to reach
    // the elements behind them.
    if (version <= 3) {
        transfer<int>(archive, "Timeline_left_bound");
        transfer<int>(archive, "Timeline_right_bound");
    }
    if (version <= 2) skipCollection<std::map<std::string, int>>(archive, "NodeCounters");
    element(archive, "CreationDate", project.creationDate);
}

OMBRIX_INSTANTIATE_RECORD(RectI);
OMBRIX_INSTANTIATE_RECORD(RectD);
OMBRIX_INSTANTIATE_RECORD(Format);
OMBRIX_INSTANTIATE_RECORD(ProjectSerialization);

std::string writeProjectArchive(const ProjectSerialization& project, const std::function<void(XmlWriter&)>& writeGui) {
    return writeXmlArchive([&](XmlWriter& archive) {
        // An empty writeGui marks the file as a background project, which tells the reader that no
        // interface part follows.
        transfer(archive, "Background_project", !writeGui);
        element(archive, "Project", project);
        if (writeGui) writeGui(archive);
    });
}

void readProjectArchive(const std::string& text, ProjectSerialization& project, const std::function<void()>& restore,
                        const std::function<void(XmlReader&)>& readGui) {
    readXmlArchive(text, [&](XmlReader& archive) {
        const bool isBackground = transfer<bool>(archive, "Background_project");
        element(archive, "Project", project);
        // readXmlArchive appends closing tags, so a truncated project may be read without an
        // error. Testing here keeps restore() from being called for such a file, though project
        // has been filled by then.
        if (!isCompleteXmlArchive(text)) throwDamagedArchive("the file is cut short");
        if (restore) restore();
        if (!isBackground && readGui) readGui(archive);
    });
}

}  // namespace Ombrix
