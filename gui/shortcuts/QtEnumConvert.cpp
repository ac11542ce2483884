/*
 * Translates the engine's key symbols and modifier bits into Qt's values. Runs of consecutive
 * codes are mapped by arithmetic, the scattered ones by a switch, and a symbol with no counterpart
 * becomes key 0. Neither function keeps any state.
 */
#include "gui/shortcuts/QtEnumConvert.h"

#include "engine/effect/KeySymbols.h"

namespace Ombrix {

namespace QtEnumConvert {

Qt::Key toQtKey(int key) {
    // Qt names a letter key by its capital, so 'a' (0x61) becomes Qt::Key_A (0x41). This test must
    // come before the Latin-1 one, which would pass 0x61 through as it is.
    if (key >= 'a' && key <= 'z') return Qt::Key(key - 'a' + 'A');
    if (key > 0 && key <= 0xFF) return Qt::Key(key);                                 // Latin-1 codes are Qt's own
    if (key >= 0xFFB0 && key <= 0xFFB9) return Qt::Key(Qt::Key_0 + (key - 0xFFB0));  // keypad digits
    // Qt numbers F1 to F35 without gaps, so the offset carries over: eKeyF1 + 4 gives Qt::Key_F5.
    if (key >= eKeyF1 && key < eKeyF1 + 35) return Qt::Key(Qt::Key_F1 + (key - eKeyF1));
    switch (key) {
        case eKeyBackSpace:
            return Qt::Key_Backspace;
        case eKeyTab:
            return Qt::Key_Tab;
        case eKeyClear:
            return Qt::Key_Clear;
        case eKeyReturn:
            return Qt::Key_Return;
        case eKeyPause:
            return Qt::Key_Pause;
        case eKeyEscape:
            return Qt::Key_Escape;
        case eKeyHome:
            return Qt::Key_Home;
        case eKeyLeft:
            return Qt::Key_Left;
        case eKeyUp:
            return Qt::Key_Up;
        case eKeyRight:
            return Qt::Key_Right;
        case eKeyDown:
            return Qt::Key_Down;
        case eKeyPageUp:
            return Qt::Key_PageUp;
        case eKeyPageDown:
            return Qt::Key_PageDown;
        case eKeyEnd:
            return Qt::Key_End;
        case eKeyPrint:
            return Qt::Key_Print;
        case eKeyInsert:
            return Qt::Key_Insert;
        // Qt has a single code for both Shift keys, so the side is lost here, as it is for
        // Control, Meta and Alt below; Super keeps its side.
        case eKeyShiftLeft:
        case eKeyShiftRight:
            return Qt::Key_Shift;
        case eKeyControlLeft:
        case eKeyControlRight:
            return Qt::Key_Control;
        case eKeyCapsLock:
            return Qt::Key_CapsLock;
        case eKeyMetaLeft:
        case eKeyMetaRight:
            return Qt::Key_Meta;
        case eKeyAltLeft:
        case eKeyAltRight:
            return Qt::Key_Alt;
        case eKeySuperLeft:
            return Qt::Key_Super_L;
        case eKeySuperRight:
            return Qt::Key_Super_R;
        case eKeyDelete:
            return Qt::Key_Delete;
        case 0xFF8D:
            return Qt::Key_Enter;  // keypad Enter
        // The result no longer tells the keypad from the main keys; only Qt::KeypadModifier among
        // the modifiers can.
        case 0xFFAA:
            return Qt::Key_Asterisk;
        case 0xFFAB:
            return Qt::Key_Plus;
        case 0xFFAD:
            return Qt::Key_Minus;
        case 0xFFAE:
            return Qt::Key_Period;
        case 0xFFAF:
            return Qt::Key_Slash;
        default:
            return Qt::Key(0);
    }
}

Qt::KeyboardModifiers toQtModifiers(int modifiers) {
    return Qt::KeyboardModifiers(modifiers & int(Qt::KeyboardModifierMask));
}

}  // namespace QtEnumConvert

}  // namespace Ombrix
