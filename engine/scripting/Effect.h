#pragma once

#include <list>
#include <mutex>
#include <string>

#include <QString>
#include <QStringList>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"
#include "engine/scripting/Group.h"
#include "engine/scripting/ImageLayer.h"
#include "engine/scripting/UserParamHolder.h"

namespace Scripting {

class PageParam;
class Param;
class Roto;
class Tracker;

/// A script's handle on one node. Holds it weakly: once the node is gone, the queries of its image answer neutral
/// values (not a reader or writer, a frame rate of 24, an aspect ratio of 1, float premultiplied images, empty
/// regions, formats and layers; nothing for a label lookup of an input), the page order and sub-graph changes do
/// nothing, and every other operation, the user-parameter ones included, throws std::runtime_error naming the node,
/// so that a script never takes a change that was not made, or an empty name, for success.
/// Any number of handles may refer to one node; every handle and parameter returned is new and owned by the caller.
/// For a group node the `Group` part reaches the nodes inside it.
class Effect : public Group, public UserParamHolder {
public:
    explicit Effect(const Ombrix::NodePtr& node);
    ~Effect() override;

    Ombrix::NodePtr getInternalNode() const;

    bool isReaderNode();
    bool isWriterNode();
    /// Removes the node from its graph; with `autoReconnect` its outputs connect to its first input.
    void destroy(bool autoReconnect = true);
    int getMaxInputCount() const;
    /// Whether `input` may feed `inputNumber`; inputs of another frame rate or aspect ratio are allowed.
    bool canConnectInput(int inputNumber, const Effect* input) const;
    bool connectInput(int inputNumber, const Effect* input);
    void disconnectInput(int inputNumber);
    /// The node connected directly to that input (a group node, not what is inside it); null when empty.
    Effect* getInput(int inputNumber) const;
    /// The node connected to the first input of that label; null when that input is empty.
    Effect* getInput(const QString& inputLabel) const;
    QString getScriptName() const;
    /// False, with nothing changed, when the node refuses the name.
    bool setScriptName(const QString& scriptName);
    QString getLabel() const;
    void setLabel(const QString& name);
    /// Empty for an input that does not exist; the reason goes to the script output.
    QString getInputLabel(int inputNumber);
    QString getPluginID() const;
    /// One handle per parameter that scripts have a class for, in the node's order.
    std::list<Param*> getParams() const;
    /// Null when the node has no such parameter, or scripts have no class for it.
    Param* getParam(const QString& name) const;
    int getCurrentTime() const;
    void setPosition(double x, double y);
    void getPosition(double* x, double* y) const;
    void setSize(double w, double h);
    void getSize(double* w, double* h) const;
    void getColor(double* r, double* g, double* b) const;
    void setColor(double r, double g, double b);
    bool isNodeSelected() const;
    /// A bracket around many changes, so that the node renders once.
    void beginChanges();
    void endChanges();
    /// The node's user page, created on first use.
    PageParam* getUserPageParam() const;
    /// In canonical coordinates, at scale 1; empty when the node cannot compute it.
    Ombrix::RectD getRegionOfDefinition(double time, int view) const;
    /// For group nodes only.
    void setSubGraphEditable(bool editable);
    /// A plane of 1 to 4 channels; its channels label joins the channel names. False when refused.
    bool addUserPlane(const QString& planeName, const QStringList& channels);
    /// The planes of an input (-1: the output) at the time line's frame, in view 0.
    std::list<ImageLayer> getAvailableLayers(int inputNb) const;
    Ombrix::RectI getOutputFormat() const;
    double getFrameRate() const;
    double getPixelAspectRatio() const;
    Ombrix::ImageBitDepthEnum getBitDepth() const;
    Ombrix::ImagePremultiplicationEnum getPremult() const;
    void setPagesOrder(const QStringList& pages);
    /// The node's layers and shapes; null for a node that has none.
    Roto* getRotoContext() const;
    /// The tracks of a tracker node, owned by the caller; null for any other node.
    Tracker* getTrackerContext() const;

    /// The script handle of the class that matches the parameter's kind, owned by the caller; null for kinds that
    /// scripts have no class for.
    static Param* createParamWrapperForKnob(const Ombrix::KnobIPtr& knob);

    /// The node, or std::runtime_error naming it when it is gone.
    Ombrix::NodePtr liveNode() const;

private:
    std::string ownerGoneMessage() const override;

    const Ombrix::NodeWPtr _node;
    /// The node's fully qualified name when it was last reached, for the error once it is gone.
    mutable std::mutex _nameLock;
    mutable std::string _lastName;
};

}  // namespace Scripting
