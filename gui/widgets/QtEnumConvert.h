#pragma once

#include <QMessageBox>
#include <list>

#include "engine/app/Dialogs.h"
#include "engine/effect/KeySymbols.h"

namespace Ombrix {

/// Between the engine's enumerations and the toolkit's. The engine's message-box buttons and the toolkit's share
/// their values; these keep only the known ones.
namespace QtEnumConvert {

QMessageBox::StandardButtons toQtStandarButtons(StandardButtons buttons);
QMessageBox::StandardButton toQtStandardButton(StandardButtonEnum button);
StandardButtonEnum fromQtStandardButton(QMessageBox::StandardButton button);

/// The key symbol that overlays see for a toolkit key: printable Latin-1 keys keep their code (letters in upper
/// case), the others map to their symbol; an unknown key is eKeyNone.
Key fromQtKey(int key);
/// The toolkit's modifier bits are the engine's.
KeyboardModifiers fromQtModifiers(Qt::KeyboardModifiers modifiers);

/// The toolkit key for an engine key symbol, as a shortcut names it: lower-case letters (Latin-1's too) become upper
/// case, and the keypad's keys and the right-hand modifiers become the main ones. Qt::Key(0) for none.
Qt::Key toQtKey(int key);
/// The engine's modifier bits are the toolkit's.
Qt::KeyboardModifiers toQtModifiers(int modifiers);
/// One modifier, the same bit on both sides: a combination of them, or none, is no modifier (0).
KeyboardModifierEnum fromQtModifier(Qt::KeyboardModifier modifier);
Qt::KeyboardModifier toQtModifier(KeyboardModifierEnum modifier);
/// The modifier that an OpenFX modifier key (left or right hand) holds down. False, with `modifier` untouched, for
/// any other key.
bool fromOfxtoQtModifier(int ofxKey, Qt::KeyboardModifier* modifier);
/// The modifiers of the modifier keys that lead `keys`: the first key that is not one ends them.
Qt::KeyboardModifiers fromOfxtoQtModifiers(const std::list<int>& keys);
/// The toolkit's shape for a cursor a node asks for. False, with `shape` untouched, for the default cursor and
/// for any value that names no shape: the caller keeps or restores its own cursor.
bool toQtCursor(CursorEnum cursor, Qt::CursorShape* shape);

}  // namespace QtEnumConvert
}  // namespace Ombrix
