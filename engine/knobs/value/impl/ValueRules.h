#pragma once

// Everything that differs between int, double, bool and text parameters.

#include <QByteArray>
#include <QVariant>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "engine/base/math/Saturate.h"
#include "engine/knobs/value/Knob.h"

namespace Ombrix::ValueRules {

template <typename T>
constexpr bool isText = std::is_same_v<T, std::string>;

template <typename T>
constexpr bool hasRange = std::is_same_v<T, int> || std::is_same_v<T, double>;

template <typename T>
constexpr CurveValueKind curveKind = isText<T>                 ? eCurveValueKindString
                                     : std::is_same_v<T, bool> ? eCurveValueKindBoolean
                                     : std::is_same_v<T, int>  ? eCurveValueKindInteger
                                                               : eCurveValueKindReal;

template <typename T>
struct Range {
    T min = hasRange<T> ? std::numeric_limits<T>::lowest() : T();
    T max = hasRange<T> ? std::numeric_limits<T>::max() : T();

    /// NaN, and any value when the bounds cross, gives the minimum.
    T clamp(const T& value) const {
        if constexpr (hasRange<T>) {
            const T capped = value > max ? max : value;
            return capped >= min ? capped : min;
        } else {
            return value;
        }
    }

    CurveRange forCurves() const {
        if constexpr (hasRange<T>) {
            return {min, max};
        } else {
            return kUnboundedCurveRange;
        }
    }
};

/// Reals truncate toward zero, and NaN is 0 or false.
template <typename T, typename Source>
T convert(const Source& value) {
    if constexpr (std::is_same_v<T, Source>) {
        return value;
    } else if constexpr (std::is_same_v<T, int>) {
        return saturateToInt(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value < 0 || value > 0;
    } else {
        return static_cast<double>(value);
    }
}

/// Text counts as 0.
template <typename T>
double toNumber(const T& value) {
    if constexpr (isText<T>) {
        return 0.;
    } else {
        return static_cast<double>(value);
    }
}

/// Text travels as bytes, because that of a table is not always UTF-8.
template <typename T>
QVariant toVariant(const T& value) {
    if constexpr (isText<T>) {
        return QByteArray::fromStdString(value);
    } else {
        return value;
    }
}

/// What `read` gives for `source` seen as the Knob that it is, converted to T; nothing if T cannot be made from it.
template <typename T, typename Read>
std::optional<T> readAs(const KnobI* source, Read read) {
    if (const auto* same = dynamic_cast<const Knob<T>*>(source)) return read(*same);
    if constexpr (!isText<T>) {
        if (const auto* knob = dynamic_cast<const KnobDoubleBase*>(source)) return convert<T>(read(*knob));
        if (const auto* knob = dynamic_cast<const KnobIntBase*>(source)) return convert<T>(read(*knob));
        if (const auto* knob = dynamic_cast<const KnobBoolBase*>(source)) return convert<T>(read(*knob));
    }
    return std::nullopt;
}

}  // namespace Ombrix::ValueRules
