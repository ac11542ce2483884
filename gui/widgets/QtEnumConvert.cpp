#include "gui/widgets/QtEnumConvert.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace Ombrix {
namespace QtEnumConvert {

namespace {

constexpr int kButtons[] = {QMessageBox::Ok,       QMessageBox::Save,    QMessageBox::SaveAll,  QMessageBox::Open,
                            QMessageBox::Yes,      QMessageBox::YesToAll, QMessageBox::No,      QMessageBox::NoToAll,
                            QMessageBox::Abort,    QMessageBox::Retry,   QMessageBox::Ignore,   QMessageBox::Close,
                            QMessageBox::Cancel,   QMessageBox::Discard, QMessageBox::Help,     QMessageBox::Apply,
                            QMessageBox::Reset,    QMessageBox::RestoreDefaults, QMessageBox::Escape};

/// The keys that both sides name: engine symbol, toolkit key.
constexpr std::pair<int, int> kKeys[] = {
    {eKeyBackSpace, Qt::Key_Backspace},
    {eKeyTab, Qt::Key_Tab},
    {eKeyClear, Qt::Key_Clear},
    {eKeyReturn, Qt::Key_Return},
    {eKeyPause, Qt::Key_Pause},
    {eKeyEscape, Qt::Key_Escape},
    {eKeyHome, Qt::Key_Home},
    {eKeyLeft, Qt::Key_Left},
    {eKeyUp, Qt::Key_Up},
    {eKeyRight, Qt::Key_Right},
    {eKeyDown, Qt::Key_Down},
    {eKeyPageUp, Qt::Key_PageUp},
    {eKeyPageDown, Qt::Key_PageDown},
    {eKeyEnd, Qt::Key_End},
    {eKeyPrint, Qt::Key_Print},
    {eKeyInsert, Qt::Key_Insert},
    {eKeyShiftLeft, Qt::Key_Shift},
    {eKeyControlLeft, Qt::Key_Control},
    {eKeyCapsLock, Qt::Key_CapsLock},
    {eKeyMetaLeft, Qt::Key_Meta},
    {eKeyAltLeft, Qt::Key_Alt},
    {eKeySuperLeft, Qt::Key_Super_L},
    {eKeySuperRight, Qt::Key_Super_R},
    {eKeyDelete, Qt::Key_Delete},
    {0xFF7F, Qt::Key_NumLock},
    {0xFF14, Qt::Key_ScrollLock},
    {0xFF67, Qt::Key_Menu},
    {0xFFED, Qt::Key_Hyper_L},
    {0xFFEE, Qt::Key_Hyper_R},
    {0xFF6A, Qt::Key_Help},
    {0xFF20, Qt::Key_Multi_key},
    {0xFF3C, Qt::Key_SingleCandidate},
    {0xFF3D, Qt::Key_MultipleCandidate},
    {0xFF3E, Qt::Key_PreviousCandidate},
    {0xFF7E, Qt::Key_Mode_switch},
    {0xFF60, Qt::Key_Select},
    {0xFF69, Qt::Key_Cancel},
    {0xFF62, Qt::Key_Execute},
};

/// The sixteen input-method keys from Kanji to Eisu_toggle run in the same order on both sides.
constexpr int kInputMethodSymbol = 0xFF21, kInputMethodCount = 16;

/// The thorn: the toolkit knows the upper-case key only, which the key symbols give as the lower-case letter.
constexpr int kThornSymbol = 0xFE;
constexpr int kSmallAgrave = 0xE0, kDivisionSign = 0xF7;

/// Engine symbols that have no toolkit key of their own: the right-hand modifiers and the keypad's keys.
constexpr std::pair<int, int> kSameAsMainKeys[] = {
    {eKeyShiftRight, Qt::Key_Shift}, {eKeyControlRight, Qt::Key_Control},
    {eKeyMetaRight, Qt::Key_Meta},   {eKeyAltRight, Qt::Key_Alt},
    {0xFF8D, Qt::Key_Enter},         {0xFFAA, Qt::Key_Asterisk},
    {0xFFAB, Qt::Key_Plus},          {0xFFAD, Qt::Key_Minus},
    {0xFFAE, Qt::Key_Period},        {0xFFAF, Qt::Key_Slash},
};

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
    if (key == Qt::Key_THORN) return static_cast<Key>(kThornSymbol);
    if (key >= 0x20 && key <= 0xff) return static_cast<Key>(key);
    if (key >= Qt::Key_Kanji && key < Qt::Key_Kanji + kInputMethodCount)
        return static_cast<Key>(kInputMethodSymbol + (key - Qt::Key_Kanji));
    if (key == Qt::Key_Enter) return eKeyReturn;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return static_cast<Key>(eKeyF1 + (key - Qt::Key_F1));
    for (const auto& [symbol, qt] : kKeys)
        if (qt == key) return static_cast<Key>(symbol);
    return eKeyNone;
}

namespace {

/// The bits of a set of modifiers that both sides know: the six single modifiers, or the mask of them all when every
/// bit of the mask is set. Any other bit names no modifier and is dropped.
int knownModifierBits(int modifiers) {
    constexpr int kSingles = 0x7E000000, kMask = int(0xFE000000u);
    return (modifiers & kMask) == kMask ? kMask : modifiers & kSingles;
}

}  // namespace

KeyboardModifiers fromQtModifiers(Qt::KeyboardModifiers modifiers) {
    return knownModifierBits(static_cast<int>(modifiers));
}

Qt::Key toQtKey(int key) {
    if (key >= 'a' && key <= 'z') return Qt::Key(key - 'a' + 'A');
    // Latin-1's small letters, the thorn's included, lie 0x20 above their capitals; the division sign among them
    // and the small y with diaeresis, which has no capital there, are keys of their own.
    if (key >= kSmallAgrave && key <= kThornSymbol && key != kDivisionSign) return Qt::Key(key - 0x20);
    if (key >= kInputMethodSymbol && key < kInputMethodSymbol + kInputMethodCount)
        return Qt::Key(Qt::Key_Kanji + (key - kInputMethodSymbol));
    if (key > 0 && key <= 0xFF) return Qt::Key(key);                                 // Latin-1 codes are Qt's own
    if (key >= 0xFFB0 && key <= 0xFFB9) return Qt::Key(Qt::Key_0 + (key - 0xFFB0));  // keypad digits
    if (key >= eKeyF1 && key < eKeyF1 + 35) return Qt::Key(Qt::Key_F1 + (key - eKeyF1));
    for (const auto& [symbol, qt] : kKeys)
        if (symbol == key) return Qt::Key(qt);
    for (const auto& [symbol, qt] : kSameAsMainKeys)
        if (symbol == key) return Qt::Key(qt);
    return Qt::Key(0);
}

Qt::KeyboardModifiers toQtModifiers(int modifiers) {
    return Qt::KeyboardModifiers(knownModifierBits(modifiers));
}

namespace {

/// The single modifiers and the mask of them all, which both sides number alike.
bool isSingleModifier(int value) {
    constexpr int kSingles[] = {Qt::ShiftModifier,  Qt::ControlModifier,     Qt::AltModifier,
                                Qt::MetaModifier,   Qt::KeypadModifier,      Qt::GroupSwitchModifier,
                                int(Qt::KeyboardModifierMask)};
    return std::find(std::begin(kSingles), std::end(kSingles), value) != std::end(kSingles);
}

}  // namespace

KeyboardModifierEnum fromQtModifier(Qt::KeyboardModifier modifier) {
    return isSingleModifier(int(modifier)) ? KeyboardModifierEnum(int(modifier)) : eKeyboardModifierNone;
}

Qt::KeyboardModifier toQtModifier(KeyboardModifierEnum modifier) {
    return isSingleModifier(int(modifier)) ? Qt::KeyboardModifier(int(modifier)) : Qt::NoModifier;
}

bool fromOfxtoQtModifier(int ofxKey, Qt::KeyboardModifier* modifier) {
    if (ofxKey == eKeyControlLeft || ofxKey == eKeyControlRight) *modifier = Qt::ControlModifier;
    else if (ofxKey == eKeyShiftLeft || ofxKey == eKeyShiftRight) *modifier = Qt::ShiftModifier;
    else if (ofxKey == eKeyAltLeft || ofxKey == eKeyAltRight) *modifier = Qt::AltModifier;
    else if (ofxKey == eKeyMetaLeft || ofxKey == eKeyMetaRight) *modifier = Qt::MetaModifier;
    else return false;
    return true;
}

Qt::KeyboardModifiers fromOfxtoQtModifiers(const std::list<int>& keys) {
    Qt::KeyboardModifiers modifiers;
    for (const int key : keys) {
        Qt::KeyboardModifier modifier;
        if (!fromOfxtoQtModifier(key, &modifier)) break;
        modifiers |= modifier;
    }
    return modifiers;
}

bool toQtCursor(CursorEnum cursor, Qt::CursorShape* shape) {
    static constexpr Qt::CursorShape kShapes[] = {
        Qt::BlankCursor,     Qt::ArrowCursor,     Qt::UpArrowCursor,      Qt::CrossCursor,     Qt::IBeamCursor,
        Qt::WaitCursor,      Qt::BusyCursor,      Qt::ForbiddenCursor,    Qt::PointingHandCursor, Qt::WhatsThisCursor,
        Qt::SizeVerCursor,   Qt::SizeHorCursor,   Qt::SizeBDiagCursor,    Qt::SizeFDiagCursor, Qt::SizeAllCursor,
        Qt::SplitVCursor,    Qt::SplitHCursor,    Qt::OpenHandCursor,     Qt::ClosedHandCursor,
    };
    const int value = int(cursor);
    if (value < 1 || value > int(std::size(kShapes))) return false;
    *shape = kShapes[value - 1];
    return true;
}

}  // namespace QtEnumConvert
}  // namespace Ombrix
