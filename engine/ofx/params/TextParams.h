#pragma once

#include "engine/base/threading/TLSHolder.h"
#include "engine/knobs/value/Knob.h"
#include "engine/ofx/params/ParamAdapter.h"
#include "hostsupport/param/ValueInstances.h"

namespace Ombrix {

/// What string and custom parameters share. The characters that a read hands out last until the same thread reads
/// the parameter again. Without a knob, the parameter is an empty text that has no keys and ignores changes.
class TextParamAdapter : public AnimatedParamAdapter<OFX::Host::Param::StringInstance, KnobStringBase> {
public:
    OfxStatus getV(va_list args) final;
    OfxStatus getV(OfxTime time, va_list args) final;
    OfxStatus set(const char* value) final;
    OfxStatus set(OfxTime time, const char* value) final;
    void setDefault() final;

    OfxStatus getNumKeys(unsigned int& count) const final;
    OfxStatus getKeyTime(int nth, OfxTime& time) const final;
    OfxStatus deleteKey(OfxTime time) final;
    OfxStatus deleteAllKeys() final;

protected:
    using AnimatedParamAdapter::AnimatedParamAdapter;

    /// The form in which the knob keeps a text that comes from the plug-in.
    virtual std::string toStored(std::string value) const { return value; }

private:
    template <typename Read>
    OfxStatus lendText(va_list args, Read read);
    bool canHaveKeys() const;

    TLSHolder<std::string> _lentText;
};

/// A text, a label, a file or a directory. Knobs keep paths with the project's variables, and the plug-in gets them
/// expanded, down to the file of the frame.
class OfxStringInstance final : public TextParamAdapter {
public:
    explicit OfxStringInstance(const ParamSite& site);

    OfxStatus get(std::string& value) override;
    OfxStatus get(OfxTime time, std::string& value) override;

private:
    enum class Kind { Text, InputFile, OutputFile, Directory };

    void bindFileKnob(const ParamSite& site);
    void bindTextKnob(const ParamSite& site, const std::string& mode);

    std::string toStored(std::string value) const override;
    std::string toPlugin(std::string value) const;
    std::string storedAt(const KnobStringBase& knob, int frame, ViewSpec view) const;
    /// The project whose variables apply to the value; null for plain text.
    ProjectPtr projectOfPaths() const;

    Kind _kind = Kind::Text;
};

/// Data that only the plug-in understands, and that it may interpolate between keys itself.
class OfxCustomInstance final : public TextParamAdapter {
public:
    explicit OfxCustomInstance(const ParamSite& site);
    ~OfxCustomInstance() override;

    OfxStatus get(std::string& value) override;
    OfxStatus get(OfxTime time, std::string& value) override;

    /// The knob stays hidden and disabled.
    void setEnabled() override {}
    void setSecret() override {}
};

}  // namespace Ombrix
