#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/project/PathVariables.h"

namespace Ombrix {

struct ProjectKnobs;

/// The layers that a new project offers.
std::vector<ImagePlaneDesc> standardLayers();
/// A plane as a row of the default layers table: its label, and its channel names joined by spaces.
std::vector<std::string> layerRow(const ImagePlaneDesc& plane);

/// The project's views, default layers and path variables. They are stored as table text and asked for by every
/// render, so each is decoded once per change. Any thread.
class ProjectTables {
public:
    explicit ProjectTables(const ProjectKnobs& knobs) : _knobs(knobs) {}

    std::shared_ptr<const std::vector<std::string>> viewNames() const;
    /// One plane per identifier.
    std::shared_ptr<const std::list<ImagePlaneDesc>> defaultLayers() const;
    std::shared_ptr<const PathVariables::Map> pathVariables() const;

private:
    template <typename T>
    class Decoded {
    public:
        template <typename Decode>
        std::shared_ptr<const T> of(KnobTable& knob, Decode decode);

    private:
        std::mutex _mutex;
        std::string _text;
        std::shared_ptr<const T> _value;
    };

    const ProjectKnobs& _knobs;
    mutable Decoded<std::vector<std::string>> _viewNames;
    mutable Decoded<std::list<ImagePlaneDesc>> _defaultLayers;
    mutable Decoded<PathVariables::Map> _pathVariables;
};

}  // namespace Ombrix
