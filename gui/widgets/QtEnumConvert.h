#pragma once

#include <QMessageBox>

#include "engine/app/Dialogs.h"
#include "engine/effect/KeySymbols.h"

namespace Ombrix {

/// The engine's message-box buttons and the toolkit's share their values; these keep only the known ones.
namespace QtEnumConvert {

QMessageBox::StandardButtons toQtStandarButtons(StandardButtons buttons);
QMessageBox::StandardButton toQtStandardButton(StandardButtonEnum button);
StandardButtonEnum fromQtStandardButton(QMessageBox::StandardButton button);

/// The key symbol that overlays see for a toolkit key: printable Latin-1 keys keep their code (letters in upper
/// case), the others map to their symbol; an unknown key is eKeyNone.
Key fromQtKey(int key);
/// The toolkit's modifier bits are the engine's.
KeyboardModifiers fromQtModifiers(Qt::KeyboardModifiers modifiers);

}  // namespace QtEnumConvert
}  // namespace Ombrix
