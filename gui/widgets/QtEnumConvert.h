#pragma once

#include <QMessageBox>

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

/// The toolkit key for an engine key symbol, as a shortcut names it: lower-case letters become upper case, and the
/// keypad's keys and the right-hand modifiers become the main ones. Qt::Key(0) for none.
Qt::Key toQtKey(int key);
/// The engine's modifier bits are the toolkit's.
Qt::KeyboardModifiers toQtModifiers(int modifiers);
/// The toolkit's shape for a cursor a node asks for. False, with `shape` untouched, for the default cursor and
/// for any value that names no shape: the caller keeps or restores its own cursor.
bool toQtCursor(CursorEnum cursor, Qt::CursorShape* shape);

}  // namespace QtEnumConvert
}  // namespace Ombrix
