/*
 * Describes parameters to the host and reads and writes their values. The ParamDescriptor methods
 * write properties and return the descriptor, so calls can be chained; the range methods also read
 * the default's dimension, which makes the order of calls matter. The Param value methods go
 * through C variadic suite functions, where the compiler cannot check the arguments: their number
 * and types must match the kind of parameter behind the handle. Most failures become a Failure
 * through check, but getIntegral reports them by its return value.
 */
#include "plugins/support/Params.h"

#include "ofx/Properties.h"
#include "ofx/Values.h"
#include "plugins/support/Error.h"
#include "plugins/support/Suites.h"

namespace fx {

namespace {
// Needs the parameter suite to have been fetched already, since the pointer is dereferenced as it
// stands.
const OfxParameterSuiteV1& params() {
    return *suites().parameter;
}
}  // namespace

ParamDescriptor& ParamDescriptor::label(const std::string& text) {
    props_.setString(kOfxPropLabel, text);
    return *this;
}

ParamDescriptor& ParamDescriptor::hint(const std::string& text) {
    props_.setString(kOfxParamPropHint, text);
    return *this;
}

ParamDescriptor& ParamDescriptor::parent(const std::string& groupName) {
    // Expects the name the group was defined with, not the label shown to the user.
    props_.setString(kOfxParamPropParent, groupName);
    return *this;
}

ParamDescriptor& ParamDescriptor::animates(bool on) {
    props_.setInt(kOfxParamPropAnimates, on);
    return *this;
}

ParamDescriptor& ParamDescriptor::secret(bool on) {
    props_.setInt(kOfxParamPropSecret, on);
    return *this;
}

ParamDescriptor& ParamDescriptor::enabled(bool on) {
    props_.setInt(kOfxParamPropEnabled, on);
    return *this;
}

ParamDescriptor& ParamDescriptor::evaluateOnChange(bool on) {
    props_.setInt(kOfxParamPropEvaluateOnChange, on);
    return *this;
}

ParamDescriptor& ParamDescriptor::persistent(bool on) {
    // "Persistant" is the OpenFX spelling of this property; correcting it would break the build.
    props_.setInt(kOfxParamPropPersistant, on);
    return *this;
}

ParamDescriptor& ParamDescriptor::sameLine() {
    props_.setInt(kOfxParamPropLayoutHint, 2);
    return *this;
}

ParamDescriptor& ParamDescriptor::defaultInts(const std::vector<int>& values) {
    // Give one value per component: the count becomes the dimension that the range methods read
    // back.
    props_.setInts(kOfxParamPropDefault, values);
    return *this;
}

ParamDescriptor& ParamDescriptor::defaultDoubles(const std::vector<double>& values) {
    props_.setDoubles(kOfxParamPropDefault, values);
    return *this;
}

ParamDescriptor& ParamDescriptor::defaultString(const std::string& value) {
    props_.setString(kOfxParamPropDefault, value);
    return *this;
}

ParamDescriptor& ParamDescriptor::range(double min, double max) {
    // One bound is written per component of the default, so set the default first. After
    // defaultDoubles({0.5, 0.5}), n is 2 and range(0, 1) writes the minimum as 0, 0 and the
    // maximum as 1, 1. At least one value is written.
    const int n = std::max(1, props_.dimension(kOfxParamPropDefault));
    props_.setDoubles(kOfxParamPropMin, std::vector<double>(n, min));
    props_.setDoubles(kOfxParamPropMax, std::vector<double>(n, max));
    return *this;
}

// Limits what the host's slider spans, not the values a user may enter; that is the job of range.
ParamDescriptor& ParamDescriptor::displayRange(double min, double max) {
    const int n = std::max(1, props_.dimension(kOfxParamPropDefault));
    props_.setDoubles(kOfxParamPropDisplayMin, std::vector<double>(n, min));
    props_.setDoubles(kOfxParamPropDisplayMax, std::vector<double>(n, max));
    return *this;
}

ParamDescriptor& ParamDescriptor::intRange(int min, int max) {
    const int n = std::max(1, props_.dimension(kOfxParamPropDefault));
    // The parentheses matter: std::vector<int>{n, min} would be a list of the two numbers n and
    // min instead of n copies of min.
    props_.setInts(kOfxParamPropMin, std::vector<int>(n, min));
    props_.setInts(kOfxParamPropMax, std::vector<int>(n, max));
    return *this;
}

ParamDescriptor& ParamDescriptor::options(const std::vector<std::string>& labels,
                                          const std::vector<std::string>& hints) {
    props_.setStrings(kOfxParamPropChoiceOption, labels);
    // Hints pair with labels by position. An empty list leaves the property unwritten rather than
    // clearing it.
    if (!hints.empty()) props_.setStrings(kOfxParamPropChoiceLabelOption, hints);
    return *this;
}

ParamDescriptor& ParamDescriptor::stringMode(const char* mode) {
    props_.setString(kOfxParamPropStringMode, mode);
    return *this;
}

ParamDescriptor& ParamDescriptor::filePathExists(bool mustExist) {
    props_.setInt(kOfxParamPropStringFilePathExists, mustExist);
    return *this;
}

ParamDescriptor& ParamDescriptor::doubleType(const char* type) {
    props_.setString(kOfxParamPropDoubleType, type);
    return *this;
}

ParamDescriptor& ParamDescriptor::coordinates(const char* system) {
    props_.setString(kOfxParamPropDefaultCoordinateSystem, system);
    return *this;
}

int Param::getInt(double time) const {
    int v = 0;
    // The host writes an int through the pointer. Booleans and choices are ints in the suite too,
    // a choice being the index of its option.
    check(params().paramGetValueAtTime(handle_, time, &v), "Reading an integer parameter");
    return v;
}

double Param::getDouble(double time) const {
    double v = 0;
    // `v` has to be a double, because the host writes a full double through the pointer.
    check(params().paramGetValueAtTime(handle_, time, &v), "Reading a double parameter");
    return v;
}

OfxPointI Param::getInt2D(double time) const {
    OfxPointI p{0, 0};
    // A 2D value needs one pointer per component, in the order x, y.
    check(params().paramGetValueAtTime(handle_, time, &p.x, &p.y), "Reading a 2D integer parameter");
    return p;
}

OfxPointD Param::getDouble2D(double time) const {
    OfxPointD p{0, 0};
    check(params().paramGetValueAtTime(handle_, time, &p.x, &p.y), "Reading a 2D double parameter");
    return p;
}

OfxRGBAColourD Param::getRGBA(double time) const {
    OfxRGBAColourD c{0, 0, 0, 0};
    // For RGBA parameters only, since the host writes four doubles; an RGB parameter takes three
    // pointers and is read with getRGB.
    check(params().paramGetValueAtTime(handle_, time, &c.r, &c.g, &c.b, &c.a), "Reading a colour parameter");
    return c;
}

std::array<double, 3> Param::getRGB(double time) const {
    std::array<double, 3> c{0, 0, 0};
    check(params().paramGetValueAtTime(handle_, time, &c[0], &c[1], &c[2]), "Reading a colour parameter");
    return c;
}

bool Param::getIntegral(double time1, double time2, double& value) const {
    double v = 0;
    // Returns false instead of throwing, so a caller can fall back to its own sum. `value` is
    // assigned only on success and otherwise keeps what it held.
    if (params().paramGetIntegral(handle_, time1, time2, &v) != kOfxStatOK) return false;
    value = v;
    return true;
}

bool Param::animating() const {
    // Counts as not animating when the host gives no value for the property.
    return props_.getIntOr(kOfxParamPropIsAnimating, 0) != 0;
}

std::string Param::getString() const {
    const char* text = nullptr;
    check(params().paramGetValue(handle_, &text), "Reading a string parameter");
    // The characters belong to the host and may not outlive later calls, so they are copied into a
    // std::string at once. A null pointer becomes an empty string.
    return text ? text : "";
}

std::string Param::getStringAtTime(double time) const {
    const char* text = nullptr;
    check(params().paramGetValueAtTime(handle_, time, &text), "Reading a string parameter");
    return text ? text : "";
}

void Param::setInt(int value) const {
    check(params().paramSetValue(handle_, value), "Setting a parameter");
}

void Param::setDouble(double value) const {
    // The typed signature matters: setDouble(1) converts to 1.0 first, whereas a bare 1 passed to
    // the variadic function would arrive as an int and be misread.
    check(params().paramSetValue(handle_, value), "Setting a parameter");
}

void Param::setInt2D(int x, int y) const {
    check(params().paramSetValue(handle_, x, y), "Setting a parameter");
}

void Param::setDoubleAtTime(double time, double value) const {
    // Sets a key at `time`: setDoubleAtTime(10, 0.5) keys the value 0.5 at time 10. Time comes
    // before the value, and both are doubles, so swapped arguments compile unnoticed.
    check(params().paramSetValueAtTime(handle_, time, value), "Keying a parameter");
}

void Param::setDouble2DAtTime(double time, double x, double y) const {
    check(params().paramSetValueAtTime(handle_, time, x, y), "Keying a parameter");
}

void Param::setString(const std::string& value) const {
    // Passes a plain C string, because the suite cannot take a std::string through its variadic
    // arguments.
    check(params().paramSetValue(handle_, value.c_str()), "Setting a parameter");
}

// Const because only the host's property changes, not the Param object; this holds for the other
// setters as well.
void Param::setEnabled(bool on) const {
    props_.setInt(kOfxParamPropEnabled, on);
}

void Param::setSecret(bool on) const {
    props_.setInt(kOfxParamPropSecret, on);
}

void Param::setOptions(const std::vector<std::string>& labels) const {
    // Resetting first keeps old entries from surviving a shorter list: going from five options to
    // three could otherwise leave the last two in place. With no labels, the reset is all that
    // happens. The selected index is not adjusted here, so the caller must see that it still fits.
    suites().property->propReset(props_.handle(), kOfxParamPropChoiceOption);
    if (!labels.empty()) props_.setStrings(kOfxParamPropChoiceOption, labels);
}

}  // namespace fx
