#pragma once

#include <Qt>

namespace Ombrix {

// The engine's key symbols and modifiers in Qt's terms (the message-box conversions are in gui/widgets).
namespace QtEnumConvert {

/// An OpenFX key symbol as a Qt key; keypad keys become the main keys. Qt::Key(0) for none.
Qt::Key toQtKey(int key);
/// The engine's modifier bits are Qt's.
Qt::KeyboardModifiers toQtModifiers(int modifiers);

}  // namespace QtEnumConvert

}  // namespace Ombrix
