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

Key fromQtKey(int key) {
    if (key >= 0x20 && key <= 0xff) return static_cast<Key>(key);
    static const std::pair<int, Key> table[] = {
        {Qt::Key_Backspace, eKeyBackSpace}, {Qt::Key_Tab, eKeyTab},         {Qt::Key_Clear, eKeyClear},
        {Qt::Key_Return, eKeyReturn},       {Qt::Key_Enter, eKeyReturn},    {Qt::Key_Pause, eKeyPause},
        {Qt::Key_Escape, eKeyEscape},       {Qt::Key_Home, eKeyHome},       {Qt::Key_Left, eKeyLeft},
        {Qt::Key_Up, eKeyUp},               {Qt::Key_Right, eKeyRight},     {Qt::Key_Down, eKeyDown},
        {Qt::Key_PageUp, eKeyPageUp},       {Qt::Key_PageDown, eKeyPageDown}, {Qt::Key_End, eKeyEnd},
        {Qt::Key_Print, eKeyPrint},         {Qt::Key_Insert, eKeyInsert},   {Qt::Key_F1, eKeyF1},
        {Qt::Key_Shift, eKeyShiftLeft},     {Qt::Key_Control, eKeyControlLeft}, {Qt::Key_CapsLock, eKeyCapsLock},
        {Qt::Key_Meta, eKeyMetaLeft},       {Qt::Key_Alt, eKeyAltLeft},     {Qt::Key_Super_L, eKeySuperLeft},
        {Qt::Key_Super_R, eKeySuperRight},  {Qt::Key_Delete, eKeyDelete},
    };
    for (const auto& [qt, symbol] : table)
        if (qt == key) return symbol;
    if (key > Qt::Key_F1 && key <= Qt::Key_F35) return static_cast<Key>(eKeyF1 + (key - Qt::Key_F1));
    return eKeyNone;
}

KeyboardModifiers fromQtModifiers(Qt::KeyboardModifiers modifiers) { return static_cast<int>(modifiers); }

}  // namespace QtEnumConvert
}  // namespace Ombrix
