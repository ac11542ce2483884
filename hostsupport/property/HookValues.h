#pragma once

#include <algorithm>
#include <array>

#include "hostsupport/property/Property.h"

namespace OFX::Host::Property {

/// The few doubles that a get hook computed for one property. A read outside them throws the given status.
class HookDoubles {
public:
    HookDoubles(std::initializer_list<double> values) : _count(static_cast<int>(values.size())) {
        std::copy(values.begin(), values.end(), _values.begin());
    }

    double at(int index, OfxStatus outside = kOfxStatErrBadIndex) const {
        if (index < 0 || index >= _count) throw Exception(outside);
        return _values[index];
    }

    void copyTo(double* values, int count, OfxStatus outside = kOfxStatErrBadIndex) const {
        if (count < 0 || count > _count) throw Exception(outside);
        std::copy_n(_values.begin(), count, values);
    }

private:
    std::array<double, 3> _values{};
    int _count;
};

/// The same two reads for a list of strings, which may be shorter than `count`.
inline const std::string& hookString(const std::vector<std::string>& strings, int index) {
    if (static_cast<size_t>(index) >= strings.size()) throw Exception(kOfxStatErrBadIndex);
    return strings[index];
}

inline void copyHookStrings(const std::vector<std::string>& strings, const char** values, int count) {
    if (count <= 0) throw Exception(kOfxStatErrValue);
    for (size_t i = 0; i < std::min<size_t>(count, strings.size()); ++i) values[i] = strings[i].c_str();
}

}  // namespace OFX::Host::Property
