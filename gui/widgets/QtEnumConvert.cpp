#include "gui/widgets/QtEnumConvert.h"

namespace Ombrix {
namespace QtEnumConvert {

namespace {

constexpr int kButtons[] = {QMessageBox::Ok,       QMessageBox::Save,    QMessageBox::SaveAll,  QMessageBox::Open,
                            QMessageBox::Yes,      QMessageBox::YesToAll, QMessageBox::No,      QMessageBox::NoToAll,
                            QMessageBox::Abort,    QMessageBox::Retry,   QMessageBox::Ignore,   QMessageBox::Close,
                            QMessageBox::Cancel,   QMessageBox::Discard, QMessageBox::Help,     QMessageBox::Apply,
                            QMessageBox::Reset,    QMessageBox::RestoreDefaults, QMessageBox::Escape};

bool known(int value) {
    for (int b : kButtons)
        if (b == value) return true;
    return false;
}

}  // namespace

QMessageBox::StandardButtons toQtStandarButtons(StandardButtons buttons) {
    QMessageBox::StandardButtons result;
    for (int b : kButtons)
        if (b != QMessageBox::Escape && (buttons & b)) result |= QMessageBox::StandardButton(b);
    return result;
}

QMessageBox::StandardButton toQtStandardButton(StandardButtonEnum button) {
    return known(button) ? QMessageBox::StandardButton(int(button)) : QMessageBox::NoButton;
}

StandardButtonEnum fromQtStandardButton(QMessageBox::StandardButton button) {
    return known(button) ? StandardButtonEnum(int(button)) : eStandardButtonNoButton;
}

}  // namespace QtEnumConvert
}  // namespace Ombrix
