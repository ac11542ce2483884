/*
 * Turns the text of the project's table knobs into views, layers and path variables, and keeps
 * each result until the text changes. A getter passes its knob and a decoding function to
 * Decoded::of, which compares the knob's current text with the one last decoded. No one has to
 * report an edit, since the next call notices it. Results are shared and const, so a caller can go
 * on using one while a newer one replaces it.
 */
#include "engine/project/ProjectTables.h"

#include <QStringList>
#include <algorithm>

#include "engine/knobs/types/KnobLayers.h"
#include "engine/knobs/types/KnobPath.h"
#include "engine/project/ProjectKnobs.h"

namespace Ombrix {

namespace {

using Rows = std::list<std::vector<std::string>>;

// A row holds a label and its channels separated by spaces: "Matte" with "r  g" gives the channels
// r and g, the doubled space adding none.
ImagePlaneDesc planeOfRow(const std::vector<std::string>& row) {
    const std::string& name = row.at(0);
    std::vector<std::string> channels;
    for (const QString& channel : QString::fromStdString(row.at(1)).split(' ', Qt::SkipEmptyParts)) {
        channels.push_back(channel.toStdString());
    }
    for (const ImagePlaneDesc& standard : standardLayers()) {
        if (standard.getPlaneLabel() != name) continue;
        // A standard label brings the standard plane ID with it, but the channels are still those
        // of the row.
        return {standard.getPlaneID(), name, standard.isColorPlane() ? "" : standard.getChannelsLabel(), channels};
    }
    return {name, name, "", channels};
}

}  // namespace

std::vector<ImagePlaneDesc> standardLayers() {
    return {ImagePlaneDesc::getRGBAComponents(), ImagePlaneDesc::getDisparityLeftComponents(),
            ImagePlaneDesc::getDisparityRightComponents(), ImagePlaneDesc::getBackwardMotionComponents(),
            ImagePlaneDesc::getForwardMotionComponents()};
}

// Writes what planeOfRow reads. The plane ID is not stored, so it must follow from the label, and
// a channel name must not contain a space.
std::vector<std::string> layerRow(const ImagePlaneDesc& plane) {
    QStringList channels;
    for (const std::string& channel : plane.getChannels()) channels << QString::fromStdString(channel);
    return {plane.getPlaneLabel(), channels.join(' ').toStdString()};
}

template <typename T>
template <typename Decode>
std::shared_ptr<const T> ProjectTables::Decoded<T>::of(KnobTable& knob, Decode decode) {
    std::string text = knob.getValue();
    const std::lock_guard lock(_mutex);
    // Testing the value as well makes the first call decode whatever the text is. The text is
    // stored last, so a decoder that throws leaves the earlier pair intact.
    if (!_value || text != _text) {
        Rows rows;
        knob.decodeFromKnobTableFormat(text, &rows);
        _value = std::make_shared<const T>(decode(rows));
        _text = std::move(text);
    }
    return _value;
}

std::shared_ptr<const std::vector<std::string>> ProjectTables::viewNames() const {
    return _viewNames.of(*_knobs.viewsList, [](const Rows& rows) {
        std::vector<std::string> names;
        for (const auto& row : rows) names.push_back(row.at(0));
        return names;
    });
}

std::shared_ptr<const std::list<ImagePlaneDesc>> ProjectTables::defaultLayers() const {
    return _defaultLayers.of(*_knobs.defaultLayers, [](const Rows& rows) {
        std::list<ImagePlaneDesc> planes;
        for (const auto& row : rows) {
            ImagePlaneDesc plane = planeOfRow(row);
            const auto isSame = [&](const ImagePlaneDesc& other) { return other.getPlaneID() == plane.getPlaneID(); };
            // The first row with a given plane ID wins, and later ones are ignored.
            if (std::none_of(planes.begin(), planes.end(), isSame)) planes.push_back(std::move(plane));
        }
        return planes;
    });
}

std::shared_ptr<const PathVariables::Map> ProjectTables::pathVariables() const {
    return _pathVariables.of(*_knobs.projectPaths, [](const Rows& rows) {
        PathVariables::Map variables;
        // Here the last row of a name wins, unlike in the layers above.
        for (const auto& row : rows) variables[row.at(0)] = row.at(1);
        return variables;
    });
}

}  // namespace Ombrix
