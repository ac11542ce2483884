/*
 * Checks the QtEnumConvert functions that translate key symbols, modifiers and cursor shapes to
 * and from the toolkit's enums. Most checks loop over a local table of expected pairs, and the
 * failure message prints the input that broke. Key pairs that hold both ways are kept apart from
 * symbols that merely share a key, since the latter cannot be turned back. The tests create no
 * application object and share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "gui/widgets/QtEnumConvert.h"

namespace Ombrix::Test {
namespace {

// Key symbols as the X11 and OpenFX key tables number them.
TEST(KeyConversion, NamedKeysGoToTheToolkitAndBack) {
    // Each row is checked in both directions, so a symbol or key may stand here once at most; a
    // second symbol for the same key belongs in the one-way table of the next test.
    const struct {
        int symbol;
        Qt::Key qt;
    } cases[] = {{0xff1b, Qt::Key_Escape}, {0xff51, Qt::Key_Left},    {0xffc9, Qt::Key_F12},
                 {0xffff, Qt::Key_Delete}, {0xffec, Qt::Key_Super_R}, {0xff7f, Qt::Key_NumLock},
                 {0xffe1, Qt::Key_Shift},  {0xff0d, Qt::Key_Return},  {'A', Qt::Key_A},
                 {0xff67, Qt::Key_Menu},   {0xff6a, Qt::Key_Help},    {0xffee, Qt::Key_Hyper_R},
                 {0xff20, Qt::Key_Multi_key}, {0xff21, Qt::Key_Kanji}, {0xff30, Qt::Key_Eisu_toggle},
                 {0xff3e, Qt::Key_PreviousCandidate}, {0xff7e, Qt::Key_Mode_switch}, {0xff60, Qt::Key_Select},
                 {0xff69, Qt::Key_Cancel}, {0xff62, Qt::Key_Execute}, {0xfe, Qt::Key_THORN}};
    for (const auto& c : cases) {
        EXPECT_EQ(QtEnumConvert::toQtKey(c.symbol), c.qt) << std::hex << c.symbol;
        EXPECT_EQ(QtEnumConvert::fromQtKey(c.qt), c.symbol) << std::hex << c.symbol;
    }
}

TEST(KeyConversion, KeypadKeysRightHandModifiersAndLowerCaseShareTheMainKey) {
    // One way only, because several symbols end at one key: 0xffe2 gives Key_Shift, but Key_Shift
    // goes back to 0xffe1, as the table above demands. A symbol with no key, such as 0x12345,
    // gives key 0.
    const struct {
        int symbol;
        Qt::Key qt;
    } toToolkit[] = {{'a', Qt::Key_A},        {0xffb3, Qt::Key_3},   {0xff8d, Qt::Key_Enter}, {0xffab, Qt::Key_Plus},
                     {0xffe2, Qt::Key_Shift}, {0xffea, Qt::Key_Alt}, {0x12345, Qt::Key(0)},
                     // Latin-1's small letters are keyed as its capitals, as the toolkit names them; the division
                     // sign and the small y with diaeresis have none.
                     {0xe9, Qt::Key_Eacute},  {0xe0, Qt::Key_Agrave}, {0xfd, Qt::Key_Yacute},
                     {0xf7, Qt::Key_division}, {0xff, Qt::Key_ydiaeresis}};
    for (const auto& c : toToolkit) EXPECT_EQ(QtEnumConvert::toQtKey(c.symbol), c.qt) << std::hex << c.symbol;
    // A round trip can therefore change the symbol: 0xff8d becomes Key_Enter, which comes back as
    // 0xff0d.
    EXPECT_EQ(QtEnumConvert::fromQtKey(Qt::Key_Enter), 0xff0d) << "either Enter is Return";
    EXPECT_EQ(QtEnumConvert::fromQtKey(Qt::Key_unknown), 0);
}

TEST(KeyConversion, ASingleModifierKeepsItsBitACombinationIsNoneAndOpenFxModifierKeysLeadAList) {
    // The mask has several bits set, yet it is an enumerator of its own, so it passes through like
    // a single modifier.
    for (const int single : {int(Qt::ShiftModifier), int(Qt::ControlModifier), int(Qt::AltModifier),
                             int(Qt::MetaModifier), int(Qt::KeypadModifier), int(Qt::GroupSwitchModifier),
                             int(Qt::KeyboardModifierMask)}) {
        EXPECT_EQ(int(QtEnumConvert::fromQtModifier(Qt::KeyboardModifier(single))), single) << std::hex << single;
        EXPECT_EQ(int(QtEnumConvert::toQtModifier(KeyboardModifierEnum(single))), single) << std::hex << single;
    }
    // Shift 0x02000000 and Control 0x04000000 make 0x06000000, which is no enumerator: the
    // single-value conversions give 0, while the set conversion keeps both bits.
    const int both = Qt::ShiftModifier | Qt::ControlModifier;
    EXPECT_EQ(int(QtEnumConvert::fromQtModifier(Qt::KeyboardModifier(both))), 0);
    EXPECT_EQ(int(QtEnumConvert::toQtModifier(KeyboardModifierEnum(both))), 0);
    EXPECT_EQ(QtEnumConvert::fromQtModifiers(Qt::ShiftModifier | Qt::ControlModifier), both);
    // Sets keep the bits of the six modifiers; the bit that the mask alone has stands only with the whole mask.
    const struct {
        // Unsigned, as values from 0x80000000 up do not fit a signed int literal. In 0x03000001
        // the bits 0x01000000 and 0x1 belong to no modifier and are dropped, leaving Shift.
        unsigned in, out;
    } sets[] = {{0x06000000u, 0x06000000u}, {0x80000000u, 0u}, {0x82000000u, 0x02000000u},
                {0xFE000000u, 0xFE000000u}, {0x03000001u, 0x02000000u}, {0u, 0u}};
    for (const auto& c : sets) {
        EXPECT_EQ(unsigned(QtEnumConvert::toQtModifiers(int(c.in))), c.out) << std::hex << c.in;
        EXPECT_EQ(unsigned(QtEnumConvert::fromQtModifiers(Qt::KeyboardModifiers(int(c.in)))), c.out) << std::hex << c.in;
    }

    // Starts at a value that neither call below yields, so a write by the failing call would show.
    Qt::KeyboardModifier modifier = Qt::KeypadModifier;
    EXPECT_FALSE(QtEnumConvert::fromOfxtoQtModifier('a', &modifier));
    EXPECT_EQ(modifier, Qt::KeypadModifier) << "untouched";
    EXPECT_TRUE(QtEnumConvert::fromOfxtoQtModifier(0xffe8, &modifier));
    EXPECT_EQ(modifier, Qt::MetaModifier) << "the right-hand meta key";
    // Reading stops at the first symbol that is no modifier instead of skipping it; otherwise
    // 0xffe3 would add Control to the result.
    EXPECT_EQ(QtEnumConvert::fromOfxtoQtModifiers({0xffe1, 0xffea, 'a', 0xffe3}), Qt::ShiftModifier | Qt::AltModifier)
        << "the control key after the letter is not read";
}

TEST(CursorConversion, EveryNamedShapeAndNoneForTheDefault) {
    const struct {
        CursorEnum cursor;
        Qt::CursorShape shape;
    } cases[] = {{eCursorBlank, Qt::BlankCursor},       {eCursorCross, Qt::CrossCursor},
                 {eCursorPointingHand, Qt::PointingHandCursor}, {eCursorSizeAll, Qt::SizeAllCursor},
                 {eCursorClosedHand, Qt::ClosedHandCursor}};
    for (const auto& c : cases) {
        // The arrow is not among the expected shapes, so a call that returns true without writing
        // the shape still fails.
        Qt::CursorShape shape = Qt::ArrowCursor;
        EXPECT_TRUE(QtEnumConvert::toQtCursor(c.cursor, &shape)) << c.cursor;
        EXPECT_EQ(shape, c.shape) << c.cursor;
    }
    // Numbers that match no shape are refused like the default cursor: the call returns false and
    // leaves the caller's shape alone.
    for (const int none : {int(eCursorDefault), 20, -1}) {
        Qt::CursorShape shape = Qt::WaitCursor;
        EXPECT_FALSE(QtEnumConvert::toQtCursor(CursorEnum(none), &shape)) << none;
        EXPECT_EQ(shape, Qt::WaitCursor) << none;
    }
}

}  // namespace
}  // namespace Ombrix::Test
