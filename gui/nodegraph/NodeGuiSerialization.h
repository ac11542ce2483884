#pragma once

#include <list>
#include <memory>
#include <string>

namespace Ombrix {

/// The GUI record of one node: what its item looks like and where it stands, and the records of the nodes inside
/// it (a group's, or a multi-instance node's children) in the order of the node record's children.
class NodeGuiSerialization {
public:
    std::string nodeName;
    double posX = 0.;
    double posY = 0.;
    bool previewEnabled = false;
    double r = 0.;
    double g = 0.;
    double b = 0.;
    bool selected = false;
    double width = 0.;
    double height = 0.;
    bool hasOverlayColor = false;
    double overlayR = 0.;
    double overlayG = 0.;
    double overlayB = 0.;
    std::list<std::shared_ptr<NodeGuiSerialization>> children;
};

using NodeGuiSerializationPtr = std::shared_ptr<NodeGuiSerialization>;

}  // namespace Ombrix
