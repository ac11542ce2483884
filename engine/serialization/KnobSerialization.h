#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// From the script name that a node had when it was saved to the one it has now, where they differ.
using ScriptNameMapping = std::map<std::string, std::string>;

/// The link of one dimension, by script names.
struct MasterSerialization {
    int masterDimension = -1;  ///< -1 if there is no link to restore.
    /// The script name of the master's node; for a node that a load cannot reach by script name (one in another group
    /// than the node of the parameter, other than that group's own node), "." and its path from the project's top.
    std::string masterNodeName;
    std::string masterTrackName;  ///< Empty unless the master belongs to a track of that node.
    std::string masterKnobName;
};

/// Whether a project file keeps a link to `master`. The file names a master by the script name of its node, and of
/// its track or roto item, and finds it among the saved parameters of that node at load: a link to a parameter that
/// is not saved, or to one whose holder a load cannot find by name (a project setting, a parameter of a script's panel
/// or dialog, one of a roto item that is out of its node's tree), would be gone after a load.
bool isLinkToKnobSaved(const KnobI& master);
/// Whether a project file brings back the links of `follower`: a load links the parameters of nodes, tracks and the
/// roto items of a node's tree again, but not those of a project setting, of a script's panel or dialog, or of a
/// parameter that belongs to no node.
bool areLinksOfKnobSaved(const KnobI& follower);

/// The record of a parameter or of a user's page or group.
class KnobSerializationBase {
public:
    KnobSerializationBase() = default;
    KnobSerializationBase(const KnobSerializationBase&) = delete;
    KnobSerializationBase& operator=(const KnobSerializationBase&) = delete;
    virtual ~KnobSerializationBase();

    virtual std::string getName() const = 0;
    virtual KnobIPtr getKnob() const = 0;

    /// Notes the id of the selected option, if this is the record of a menu.
    virtual void setChoiceExtraString(const std::string& /*label*/) {}
};

using KnobSerializationBasePtr = std::shared_ptr<KnobSerializationBase>;

/// One dimension of a parameter. Its value, default, curve and enabled state stay in `knob`.
struct ValueSerialization {
    /// Binds the record, for a reader to fill.
    void initForLoad(KnobSerializationBase* owner, const KnobIPtr& knob, int dimension);
    /// Binds the record and captures the dimension's link.
    void initForSave(const KnobIPtr& knob, int dimension, bool exprHasRetVar, const std::string& expression);

    /// Hands the selected option, which old files keep beside the value, to the owner.
    void setChoiceExtraLabel(const std::string& label);

    KnobSerializationBase* serialization = nullptr;  ///< The owner, while loading.
    KnobIPtr knob;
    int dimension = 0;
    MasterSerialization master;
    std::string expression;
    bool exprHasRetVar = false;
};

struct ChoiceExtraData {
    std::string choiceString;  ///< The id of the selected option.
    std::vector<std::string> entries;
    std::vector<std::string> helpStrings;
};

struct TextExtraData {
    bool label = false;
    bool multiLine = false;
    bool richText = false;
};

struct ValueExtraData {
    double min = 0.;
    double max = 0.;
    double dmin = 0.;  ///< The display range.
    double dmax = 0.;
};

struct FileExtraData {
    bool useSequences = false;
};

struct PathExtraData {
    bool multiPath = false;
};

/// What only some types of parameter have. A menu always has its kind; the others are for user parameters.
using TypeExtraData =
    std::variant<std::monostate, ChoiceExtraData, TextExtraData, ValueExtraData, FileExtraData, PathExtraData>;

/// The saved form of a parameter.
class KnobSerialization : public KnobSerializationBase {
public:
    /// The holder of the node that has this script name now, or null.
    using HolderFinder = std::function<KnobHolder*(const std::string& scriptName)>;

    /// An empty record, for a reader to fill.
    KnobSerialization() = default;
    /// Captures a live parameter. The record keeps referring to it for values and curves.
    explicit KnobSerialization(const KnobIPtr& liveKnob);

    /// A parameter without holder, to receive loaded values. Null for an unknown type.
    static KnobIPtr createKnob(const std::string& typeName, int dimension);

    /// Empty without a parameter.
    std::string getName() const override;
    KnobIPtr getKnob() const override { return knob; }
    void setChoiceExtraString(const std::string& label) override;

    /// Links `liveKnob` as recorded, once all nodes exist. A master that is not found leaves the dimension unlinked.
    void restoreKnobLinks(const KnobIPtr& liveKnob, const NodesList& allNodes,
                          const ScriptNameMapping& oldNewScriptNamesMapping) const;
    void restoreKnobLinks(const KnobIPtr& liveKnob, const HolderFinder& findHolder,
                          const ScriptNameMapping& oldNewScriptNamesMapping) const;

    /// Gives `liveKnob` the recorded expressions, with nodes under their new names. One that is not valid is kept and
    /// marked so; one that cannot be set goes to the error log.
    void restoreExpressions(const KnobIPtr& liveKnob, const ScriptNameMapping& oldNewScriptNamesMapping) const;

    KnobIPtr knob;  ///< The live parameter after a capture; one from createKnob() after a load.
    std::string typeName;
    int dimension = 0;
    std::vector<ValueSerialization> values;  ///< Each dimension's link and expression.
    bool masterIsAlias = false;
    TypeExtraData extraData;

    // The definition of a user parameter.
    bool isUserKnob = false;
    std::string label;
    std::string tooltip;
    bool triggerNewLine = false;
    bool evaluatesOnChange = false;
    bool isPersistent = false;
    bool animationEnabled = false;
    bool useHostOverlay = false;
};

/// The saved form of a user's page or group, with everything in it.
class GroupKnobSerialization : public KnobSerializationBase {
public:
    /// An empty record, for a reader to fill.
    GroupKnobSerialization() = default;
    explicit GroupKnobSerialization(const KnobIPtr& liveKnob);

    std::string getName() const override { return name; }
    KnobIPtr getKnob() const override { return knob; }

    KnobIPtr knob;  ///< Null after a load.
    std::string name;
    std::string label;
    bool secret = false;
    bool isTab = false;
    bool isOpened = false;
    std::list<KnobSerializationBasePtr> children;  ///< In display order; groups nest.
};

using GroupKnobSerializationPtr = std::shared_ptr<GroupKnobSerialization>;

/// While one lives, expressions restored on this thread take the renamed nodes for nodes that were copied from inside
/// a group: there `app.X` named a node of the project's top, not one of them, and stays as it is.
class RenamedNodesCameFromAGroup_RAII {
public:
    explicit RenamedNodesCameFromAGroup_RAII(bool fromAGroup);
    ~RenamedNodesCameFromAGroup_RAII();
    RenamedNodesCameFromAGroup_RAII(const RenamedNodesCameFromAGroup_RAII&) = delete;
    RenamedNodesCameFromAGroup_RAII& operator=(const RenamedNodesCameFromAGroup_RAII&) = delete;

private:
    bool _previous;
};

}  // namespace Ombrix
