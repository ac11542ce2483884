#pragma once

#include <QStringList>
#include <string>

#include "engine/app/plugins/Plugin.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix {

/// An effect that an OpenFX plug-in implements.
class AbstractOfxEffectInstance : public OutputEffectInstance {
public:
    using OutputEffectInstance::OutputEffectInstance;

    /// Instantiates the plug-in, creates the node's inputs and parameters, and restores them from `serialization`,
    /// which may be null, and from `args`. Throws when the plug-in fails. Main thread.
    virtual void createOfxImageEffectInstance(OFX::Host::ImageEffect::ImageEffectPlugin* plugin,
                                              OFX::Host::ImageEffect::Descriptor* descriptor, ContextEnum context,
                                              const NodeSerialization* serialization, const CreateNodeArgs& args) = 0;

    /// The menu path, outermost level first and never empty. Some makers' own paths are adapted to this menu.
    static QStringList makePluginGrouping(const std::string& pluginID, const std::string& grouping);
    static std::string makePluginLabel(const std::string& shortLabel, const std::string& label,
                                       const std::string& longLabel);
};

}  // namespace Ombrix
