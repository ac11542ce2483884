#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <string>

#include "engine/EngineFwd.h"
#include "engine/ofx/params/KnobSlice.h"
#include "hostsupport/interact/Interact.h"
#include "hostsupport/param/Instance.h"

namespace Ombrix {

/// The engine's side of a plug-in's parameter: every `OFX::Host::Param::Instance` of this host can be cast to it.
///
/// The knob holds the values, and belongs to its holder. The parameter's properties mirror how the knob is presented,
/// and a change on either side reaches the other.
class OfxParamToKnob : public QObject {
public:
    /// Empty when the knob is gone, and for a text of an unknown mode.
    virtual KnobIPtr getKnob() const = 0;
    virtual OFX::Host::Param::Instance& getHostParamInstance() = 0;
    KnobSlice getSlice() const { return _slice; }

    /// The entry point of the interact that draws the parameter, or null.
    virtual void* getCustomOverlayInteractEntryPoint();
    /// Empty until the effect describes it.
    OFX::Host::Interact::Descriptor& getInteractDescriptor() { return _interactDescriptor; }

    /// From now on, changes of the knob show in the parameter's properties.
    void connectDynamicProperties();

protected:
    OfxParamToKnob() = default;

    void setSlice(KnobSlice slice) { _slice = slice; }

    /// Runs `copy`, unless a property is being copied already: neither direction echoes the other.
    template <typename Copy>
    void relay(Copy&& copy) {
        if (_relaying.exchange(true)) return;
        const RelayEnd end{_relaying};
        copy();
    }

private:
    struct RelayEnd {
        std::atomic<bool>& relaying;
        ~RelayEnd() { relaying = false; }
    };

    /// Answers "is animating" and "is auto-keying" when asked, since only a knob with a widget signals them.
    class AnimationState : public OFX::Host::Property::GetHook {
    public:
        explicit AnimationState(const OfxParamToKnob& adapter) : _adapter(adapter) {}
        int getIntProperty(const std::string& name, int index) const override;
        void getIntPropertyN(const std::string& name, int* values, int count) const override;

    private:
        const OfxParamToKnob& _adapter;
    };

    void writeRange(const char* minProperty, const char* maxProperty, double min, double max, int dimension);

    OFX::Host::Interact::Descriptor _interactDescriptor;
    AnimationState _animationState{*this};
    KnobSlice _slice;
    std::atomic<bool> _relaying{false};
};

}  // namespace Ombrix
