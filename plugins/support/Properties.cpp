/*
 * Moves values between C++ types and a property set that the host owns, through the OFX property
 * suite. The throwing methods pass the suite's status to checkProperty, while dimension and the
 * fallback forms turn a failing status into a return value. The suite is looked up through
 * suites() on each call, so attachHost must have succeeded first; otherwise even the fallback
 * forms throw.
 */
#include "plugins/support/Properties.h"

#include "plugins/support/Error.h"
#include "plugins/support/Suites.h"

namespace fx {

namespace {
const OfxPropertySuiteV1& props() {
    return *suites().property;
}

// The status is kept only as a number in the message; it is not handed to Failure separately, as
// check() in Suites.cpp does.
void checkProperty(OfxStatus status, const char* name) {
    if (status != kOfxStatOK)
        throw Failure(std::string("Property ") + name + " failed with status " + std::to_string(status));
}
}  // namespace

void PropertySet::setString(const char* name, const std::string& value, int index) const {
    checkProperty(props().propSetString(handle_, name, index, value.c_str()), name);
}

void PropertySet::setStrings(const char* name, const std::vector<std::string>& values) const {
    // The pointers borrow the characters of `values`, which outlives the suite call.
    std::vector<const char*> texts;
    texts.reserve(values.size());
    for (const auto& v : values) texts.push_back(v.c_str());
    checkProperty(props().propSetStringN(handle_, name, int(texts.size()), texts.data()), name);
}

void PropertySet::setInt(const char* name, int value, int index) const {
    checkProperty(props().propSetInt(handle_, name, index, value), name);
}

void PropertySet::setInts(const char* name, const std::vector<int>& values) const {
    checkProperty(props().propSetIntN(handle_, name, int(values.size()), values.data()), name);
}

void PropertySet::setDouble(const char* name, double value, int index) const {
    checkProperty(props().propSetDouble(handle_, name, index, value), name);
}

void PropertySet::setDoubles(const char* name, const std::vector<double>& values) const {
    checkProperty(props().propSetDoubleN(handle_, name, int(values.size()), values.data()), name);
}

void PropertySet::setPointer(const char* name, void* value, int index) const {
    checkProperty(props().propSetPointer(handle_, name, index, value), name);
}

std::string PropertySet::getString(const char* name, int index) const {
    // The text belongs to the host, so the caller gets a copy; a null pointer reads as an empty
    // string.
    char* text = nullptr;
    checkProperty(props().propGetString(handle_, name, index, &text), name);
    return text ? std::string(text) : std::string();
}

std::vector<std::string> PropertySet::getStrings(const char* name) const {
    std::vector<std::string> values;
    // An absent property has dimension -1, so the loop does not run and the result is empty
    // instead of a Failure.
    const int n = dimension(name);
    for (int i = 0; i < n; ++i) values.push_back(getString(name, i));
    return values;
}

int PropertySet::getInt(const char* name, int index) const {
    int value = 0;
    checkProperty(props().propGetInt(handle_, name, index, &value), name);
    return value;
}

double PropertySet::getDouble(const char* name, int index) const {
    double value = 0;
    checkProperty(props().propGetDouble(handle_, name, index, &value), name);
    return value;
}

std::vector<double> PropertySet::getDoubles(const char* name) const {
    // The clamp turns the -1 of an absent property into 0; converted to a size unclamped, it would
    // ask for a huge vector.
    std::vector<double> values(std::max(0, dimension(name)));
    if (!values.empty()) checkProperty(props().propGetDoubleN(handle_, name, int(values.size()), values.data()), name);
    return values;
}

void* PropertySet::getPointer(const char* name, int index) const {
    void* value = nullptr;
    checkProperty(props().propGetPointer(handle_, name, index, &value), name);
    return value;
}

// Any failing status gives -1, so a caller cannot tell an absent property from another error.
int PropertySet::dimension(const char* name) const {
    int count = 0;
    if (props().propGetDimension(handle_, name, &count) != kOfxStatOK) return -1;
    return count;
}

// A null text also selects the fallback, whereas getString turns it into an empty string.
std::string PropertySet::getStringOr(const char* name, const std::string& fallback, int index) const {
    char* text = nullptr;
    if (props().propGetString(handle_, name, index, &text) != kOfxStatOK || !text) return fallback;
    return text;
}

// Only the status decides: a stored 0 with a fallback of 5 returns 0.
int PropertySet::getIntOr(const char* name, int fallback, int index) const {
    int value = 0;
    return props().propGetInt(handle_, name, index, &value) == kOfxStatOK ? value : fallback;
}

double PropertySet::getDoubleOr(const char* name, double fallback, int index) const {
    double value = 0;
    return props().propGetDouble(handle_, name, index, &value) == kOfxStatOK ? value : fallback;
}

OfxRectD PropertySet::getRectD(const char* name) const {
    // The order x1, y1, x2, y2 must match both the members of OfxRectD and the array that setRectD
    // writes, or rectangles would not survive a round trip.
    double v[4] = {0, 0, 0, 0};
    checkProperty(props().propGetDoubleN(handle_, name, 4, v), name);
    return {v[0], v[1], v[2], v[3]};
}

void PropertySet::setRectD(const char* name, const OfxRectD& rect) const {
    const double v[4] = {rect.x1, rect.y1, rect.x2, rect.y2};
    checkProperty(props().propSetDoubleN(handle_, name, 4, v), name);
}

OfxRectI PropertySet::getRectI(const char* name) const {
    int v[4] = {0, 0, 0, 0};
    checkProperty(props().propGetIntN(handle_, name, 4, v), name);
    return {v[0], v[1], v[2], v[3]};
}

}  // namespace fx
