#pragma once

#include <QMessageBox>

#include "engine/app/Dialogs.h"

namespace Ombrix {

/// The engine's message-box buttons and the toolkit's share their values; these keep only the known ones.
namespace QtEnumConvert {

QMessageBox::StandardButtons toQtStandarButtons(StandardButtons buttons);
QMessageBox::StandardButton toQtStandardButton(StandardButtonEnum button);
StandardButtonEnum fromQtStandardButton(QMessageBox::StandardButton button);

}  // namespace QtEnumConvert
}  // namespace Ombrix
