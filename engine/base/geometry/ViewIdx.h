#pragma once

#include <QMetaType>

namespace Ombrix {

/// One view of a multi-view project, counted from 0.
class ViewIdx {
public:
    constexpr ViewIdx() = default;
    constexpr explicit ViewIdx(int index) : _index(index) {}

    constexpr int value() const { return _index; }
    constexpr operator int() const { return _index; }

private:
    int _index = 0;
};

/// One view, every view (-1), or the view that is being shown or rendered (-2).
class ViewSpec {
public:
    constexpr ViewSpec() = default;
    constexpr explicit ViewSpec(int value) : _value(value) {}
    constexpr ViewSpec(ViewIdx view) : _value(view.value()) {}

    static constexpr ViewSpec all() { return ViewSpec(-1); }
    static constexpr ViewSpec current() { return ViewSpec(-2); }

    constexpr bool isAll() const { return _value == all()._value; }
    constexpr bool isCurrent() const { return _value == current()._value; }
    constexpr bool isViewIdx() const { return _value >= 0; }

    constexpr int value() const { return _value; }
    constexpr operator int() const { return _value; }

private:
    int _value = 0;
};

}  // namespace Ombrix

Q_DECLARE_METATYPE(Ombrix::ViewIdx)
Q_DECLARE_METATYPE(Ombrix::ViewSpec)

namespace Ombrix {

// Queued connections look the types up by the names that signals spell.
inline const int kViewIdxMetaType = qRegisterMetaType<ViewIdx>("ViewIdx");
inline const int kViewSpecMetaType = qRegisterMetaType<ViewSpec>("ViewSpec");

}  // namespace Ombrix
