#pragma once

#include "hostsupport/effect/Base.h"
#include "hostsupport/effect/Clip.h"
#include "hostsupport/interact/Interact.h"
#include "hostsupport/param/Descriptor.h"

namespace OFX::Host {
class Plugin;
}

namespace OFX::Host::ImageEffect {

/// What a plug-in declares of itself, as a whole or in one context.
class Descriptor : public Base, public Param::SetDescriptor {
public:
    explicit Descriptor(Plugin* plugin);

    /// Copies the properties of `rootContext`, but not its clips or parameters.
    Descriptor(const Descriptor& rootContext, Plugin* plugin);

    /// `plugin` may be null.
    Descriptor(const std::string& bundlePath, Plugin* plugin);

    Plugin* getPlugin() const { return _plugin; }
    Property::Set& getParamSetProps() override { return _properties; }

    /// A name defined twice is listed twice, and finds the later clip.
    virtual ClipDescriptor* defineClip(const std::string& name);
    ClipDescriptor* addClip(const std::string& name, std::unique_ptr<ClipDescriptor> clip);
    const std::map<std::string, ClipDescriptor*>& getClips() const { return _clips; }
    const std::vector<std::unique_ptr<ClipDescriptor>>& getClipsByOrder() const { return _clipsByOrder; }

    /// Describes the overlay on the first call, with that call's arguments.
    Interact::Descriptor& getOverlayDescriptor(int bitDepthPerComponent = 8, bool hasAlpha = false);

private:
    Descriptor(const Property::Set& properties, const std::string& bundlePath, Plugin* plugin);

    Plugin* _plugin;
    std::map<std::string, ClipDescriptor*> _clips;
    std::vector<std::unique_ptr<ClipDescriptor>> _clipsByOrder;
    Interact::Descriptor _overlayDescriptor;
};

}  // namespace OFX::Host::ImageEffect
