// Parameters: their descriptions while a plug-in describes itself, and their values in an instance.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ofx/Core.h"
#include "plugins/support/Properties.h"

namespace fx {

/// A parameter being described. Each setter returns the descriptor, so that a description reads as one line.
class ParamDescriptor {
public:
    ParamDescriptor(const std::string& name, const PropertySet& properties) : name_(name), props_(properties) {}
    const std::string& name() const { return name_; }
    const PropertySet& properties() const { return props_; }

    ParamDescriptor& label(const std::string& text);
    ParamDescriptor& hint(const std::string& text);
    ParamDescriptor& parent(const std::string& groupName);
    ParamDescriptor& animates(bool on);
    ParamDescriptor& secret(bool on);
    ParamDescriptor& enabled(bool on);
    ParamDescriptor& evaluateOnChange(bool on);
    ParamDescriptor& persistent(bool on);
    /// Keeps the next parameter on the same line in the host's panel.
    ParamDescriptor& sameLine();
    /// One value for each dimension.
    ParamDescriptor& defaultInts(const std::vector<int>& values);
    ParamDescriptor& defaultDoubles(const std::vector<double>& values);
    ParamDescriptor& defaultString(const std::string& value);
    ParamDescriptor& range(double min, double max);
    ParamDescriptor& displayRange(double min, double max);
    ParamDescriptor& intRange(int min, int max);
    /// One option for each text; the hint of each option is optional.
    ParamDescriptor& options(const std::vector<std::string>& labels, const std::vector<std::string>& hints = {});
    /// kOfxParamStringIsFilePath and the like.
    ParamDescriptor& stringMode(const char* mode);
    ParamDescriptor& filePathExists(bool mustExist);
    ParamDescriptor& doubleType(const char* type);
    ParamDescriptor& coordinates(const char* system);

private:
    std::string name_;
    PropertySet props_;
};

/// A parameter of an instance. Reading a value takes no lock in the plug-in; any thread.
class Param {
public:
    Param() = default;
    Param(OfxParamHandle handle, const PropertySet& properties) : handle_(handle), props_(properties) {}
    explicit operator bool() const { return handle_ != nullptr; }
    OfxParamHandle handle() const { return handle_; }
    const PropertySet& properties() const { return props_; }

    /// Integers, booleans and choices.
    int getInt(double time) const;
    bool getBool(double time) const { return getInt(time) != 0; }
    double getDouble(double time) const;
    OfxPointI getInt2D(double time) const;
    OfxPointD getDouble2D(double time) const;
    OfxRGBAColourD getRGBA(double time) const;
    /// Red, green and blue.
    std::array<double, 3> getRGB(double time) const;
    /// The integral of a double parameter from `time1` to `time2`; false when the host computes none.
    bool getIntegral(double time1, double time2, double& value) const;
    /// Whether the value changes with time through keyframes, as the host sees it (an expression is not counted).
    bool animating() const;
    /// The current value; strings do not animate here.
    std::string getString() const;
    std::string getStringAtTime(double time) const;

    void setInt(int value) const;
    void setBool(bool value) const { setInt(value ? 1 : 0); }
    void setDouble(double value) const;
    void setInt2D(int x, int y) const;
    void setString(const std::string& value) const;
    /// Keyframes at `time`.
    void setDoubleAtTime(double time, double value) const;
    void setDouble2DAtTime(double time, double x, double y) const;

    void setEnabled(bool on) const;
    void setSecret(bool on) const;
    /// Replaces the options of a choice.
    void setOptions(const std::vector<std::string>& labels) const;

private:
    OfxParamHandle handle_ = nullptr;
    PropertySet props_;
};

}  // namespace fx
