// A property set of the host, read and written by name. Failed reads and writes throw Failure, except in the
// `…Or` forms, which answer a fallback when the property is absent.
#pragma once

#include <string>
#include <vector>

#include "ofx/Core.h"

namespace fx {

class PropertySet {
public:
    PropertySet() = default;
    explicit PropertySet(OfxPropertySetHandle handle) : handle_(handle) {}
    OfxPropertySetHandle handle() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    void setString(const char* name, const std::string& value, int index = 0) const;
    void setStrings(const char* name, const std::vector<std::string>& values) const;
    void setInt(const char* name, int value, int index = 0) const;
    void setInts(const char* name, const std::vector<int>& values) const;
    void setDouble(const char* name, double value, int index = 0) const;
    void setDoubles(const char* name, const std::vector<double>& values) const;
    void setPointer(const char* name, void* value, int index = 0) const;

    std::string getString(const char* name, int index = 0) const;
    std::vector<std::string> getStrings(const char* name) const;
    int getInt(const char* name, int index = 0) const;
    double getDouble(const char* name, int index = 0) const;
    std::vector<double> getDoubles(const char* name) const;
    void* getPointer(const char* name, int index = 0) const;
    /// The number of values; -1 when the set has no such property.
    int dimension(const char* name) const;

    std::string getStringOr(const char* name, const std::string& fallback, int index = 0) const;
    int getIntOr(const char* name, int fallback, int index = 0) const;
    double getDoubleOr(const char* name, double fallback, int index = 0) const;

    /// Four doubles x1, y1, x2, y2.
    OfxRectD getRectD(const char* name) const;
    void setRectD(const char* name, const OfxRectD& rect) const;
    OfxRectI getRectI(const char* name) const;

private:
    OfxPropertySetHandle handle_ = nullptr;
};

}  // namespace fx
