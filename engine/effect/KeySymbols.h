#pragma once

// Keys, pens and cursors as overlays see them, without a GUI toolkit.

namespace Ombrix {

/// An OpenFX key symbol. Any symbol is a valid value; printable keys are their Latin-1 code, letters in upper case.
enum Key : int {
    eKeyNone = 0x0,
    eKeySpace = 0x20,
    eKey0 = '0',
    eKey1,
    eKey2,
    eKey3,
    eKey4,
    eKey5,
    eKey6,
    eKey7,
    eKey8,
    eKey9,
    eKeyA = 'A',
    eKeyB,
    eKeyC,
    eKeyD,
    eKeyE,
    eKeyF,
    eKeyG,
    eKeyH,
    eKeyI,
    eKeyJ,
    eKeyK,
    eKeyL,
    eKeyM,
    eKeyN,
    eKeyO,
    eKeyP,
    eKeyQ,
    eKeyR,
    eKeyS,
    eKeyT,
    eKeyU,
    eKeyV,
    eKeyW,
    eKeyX,
    eKeyY,
    eKeyZ,
    eKeyBackSpace = 0xFF08,
    eKeyTab = 0xFF09,
    eKeyClear = 0xFF0B,
    eKeyReturn = 0xFF0D,
    eKeyPause = 0xFF13,
    eKeyEscape = 0xFF1B,
    eKeyHome = 0xFF50,
    eKeyLeft = 0xFF51,
    eKeyUp = 0xFF52,
    eKeyRight = 0xFF53,
    eKeyDown = 0xFF54,
    eKeyPageUp = 0xFF55,
    eKeyPageDown = 0xFF56,
    eKeyEnd = 0xFF57,
    eKeyPrint = 0xFF61,
    eKeyInsert = 0xFF63,
    eKeyF1 = 0xFFBE,
    eKeyShiftLeft = 0xFFE1,
    eKeyShiftRight = 0xFFE2,
    eKeyControlLeft = 0xFFE3,
    eKeyControlRight = 0xFFE4,
    eKeyCapsLock = 0xFFE5,
    eKeyMetaLeft = 0xFFE7,
    eKeyMetaRight = 0xFFE8,
    eKeyAltLeft = 0xFFE9,
    eKeyAltRight = 0xFFEA,
    eKeySuperLeft = 0xFFEB,
    eKeySuperRight = 0xFFEC,
    eKeyDelete = 0xFFFF,
};

/// The bits are those of Qt::KeyboardModifier.
enum KeyboardModifierEnum : int {
    eKeyboardModifierNone = 0,
    eKeyboardModifierShift = 0x02000000,
    eKeyboardModifierControl = 0x04000000,
    eKeyboardModifierAlt = 0x08000000,
    eKeyboardModifierMeta = 0x10000000,
    eKeyboardModifierKeypad = 0x20000000,
};

/// KeyboardModifierEnum bits, combined.
using KeyboardModifiers = int;

enum PenType : int {
    ePenTypeLeftButton,
    ePenTypeMiddleButton,
    ePenTypeRightButton,
    ePenTypePen,
    ePenTypeCursor,
    ePenTypeEraser,
};

enum CursorEnum : int {
    eCursorDefault,
    eCursorBlank,
    eCursorArrow,
    eCursorUpArrow,
    eCursorCross,
    eCursorIBeam,
    eCursorWait,
    eCursorBusy,
    eCursorForbidden,
    eCursorPointingHand,
    eCursorWhatsThis,
    eCursorSizeVer,
    eCursorSizeHor,
    eCursorSizeBDiag,
    eCursorSizeFDiag,
    eCursorSizeAll,
    eCursorSplitV,
    eCursorSplitH,
    eCursorOpenHand,
    eCursorClosedHand,
};

}  // namespace Ombrix
