#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/app/plugins/Plugin.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/knobs/value/Knob.h"
#include "engine/nodes/io/SavedParam.h"

namespace Ombrix {

class PageBuilder;

/// The page that a Read or Write node shares with its plug-in.
constexpr char kControlsPage[] = "Controls";

/// The lower-case text after the last dot of the last path component.
std::string fileExtension(const std::string& fileName);

/// Describes a node that works inside another: it has no GUI and is not saved. An empty name lets it choose one.
CreateNodeArgs innerNodeArgs(const std::string& pluginID, const NodeCollectionPtr& collection, const std::string& name);

/// What sets the embedding of decoders apart from that of encoders.
struct EmbeddingRules {
    using Names = std::vector<std::string>;

    struct OwnParam {
        const char* name;
        QString label;
        QString hint;
    };

    /// Lends its generic parameters to a node that has no plug-in.
    const char* defaultPluginID;
    const char* defaultNodeName;
    const char* nodeName;

    /// The parameters that all plug-ins share stay on the node when a plug-in goes. The values of the first list are
    /// saved then, like those of the parameters that go with it, and return if the same plug-in does.
    Names savedGenericParams;
    Names otherGenericParams;
    /// These keep their values whichever plug-in comes next.
    Names carriedParams;

    OwnParam menu;
    OwnParam separator;
    OwnParam pluginID;
    /// On the page, the node's own parameters follow this one.
    const char* anchorParam;
    QString defaultOptionHint;
    /// Takes the plug-in's label, and its major and minor version.
    QString pluginOptionHint;

    /// Both take an extension. The ranking ends with the preferred plug-in.
    std::function<std::string(const std::string&)> preferredPlugin;
    std::function<IOPluginSetForFormat(const std::string&)> rankedPlugins;
};

/// The decoder inside a Read node or the encoder inside a Write node: a node outside the project, chosen by the file's
/// extension or from a menu, whose parameters appear on the owner's page. Main thread, unless said otherwise.
class EmbeddedPlugin {
public:
    /// What the owner decides.
    class Owner {
    public:
        /// The plug-in to embed when `wantedID` (which may be empty) was chosen for the file; empty for none.
        virtual std::string pluginToEmbed(const std::string& wantedID, bool isRestoring) const = 0;
        /// The collection that takes the embedded node; null for none.
        virtual NodeCollectionPtr embeddingCollection() = 0;
        /// The plug-in was chosen for a file, and has heard of it. `isNew` unless the previous one stays.
        virtual void onPluginEmbedded(bool isNew) = 0;

    protected:
        ~Owner() = default;
    };

    EmbeddedPlugin(EffectInstance& effect, Owner& owner, EmbeddingRules rules);

    /// Null when there is no plug-in; the effect also while the plug-in's instance is being created. Any thread.
    NodePtr node() const;
    EffectInstancePtr effect() const;
    void setNode(const NodePtr& node);

    /// Null before the first plug-in has come. Any thread.
    std::shared_ptr<KnobStringBase> fileParam() const;
    std::string fileName() const;
    KnobIPtr separator() const { return _separator; }

    /// Adds the menu, the separator and the plug-in's identifier to the owner's own parameters, behind `first`.
    void createParams(PageBuilder& page, KnobsVec first);

    /// The plug-in that the parameters ask for to handle a file; empty when there is none.
    std::string wantedPluginID(const std::string& fileName) const;
    /// The initial value of the file parameter in `args`, if any.
    static std::string initialFileName(const CreateNodeArgs& args);

    /// For a new node: embeds the plug-in for the file, then applies the initial values of its parameters. A restored
    /// node has its plug-in already. These two throw std::runtime_error when the default plug-in is not installed.
    void finishCreation(const std::string& fileName, const CreateNodeArgs& args);
    /// Embeds the plug-in that was saved, before the owner's values are loaded.
    void restore(const NodeSerialization& record);

    /// Reacts to the file name and to the menu, and passes any other change on to the plug-in.
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread);

private:
    void embed(const std::string& fileName, const NodeSerializationPtr& record = {});
    void replacePlugin(const std::string& id, const std::string& fileName, const NodeSerializationPtr& record);
    CreateNodeArgs creationArgs(const std::string& id, const char* nodeName, bool silent);
    void borrowDefaultParams();
    void giveFileName(const std::string& fileName, bool announce);
    void refreshOwnerNode();

    void destroyPlugin();
    void stopRenders(const Node& embedded) const;
    void releasePluginParams(EffectInstance& embedded);
    bool belongsToPlugin(const KnobIPtr& knob) const;

    void placeOwnParams() const;
    void refreshMenu() const;
    void recordPluginID(const std::string& id) const;

    void onFileNameChanged();
    bool onMenuChanged();
    void reportingErrors(const std::function<void()>& step) const;

    EffectInstance& _effect;
    Owner& _owner;
    const EmbeddingRules _rules;

    KnobChoicePtr _menu;
    KnobIPtr _separator;
    KnobStringPtr _pluginID;
    KnobsVec _ownParams;

    std::vector<SavedParam> _savedParams;
    std::string _lastPluginID;
    bool _isEmbedding = false;
    bool _createdWithoutGui = false;

    mutable std::mutex _nodeMutex;
    NodePtr _node;
};

}  // namespace Ombrix
