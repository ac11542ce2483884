#include <gtest/gtest.h>

#include "gui/widgets/QtEnumConvert.h"

namespace Ombrix::Test {
namespace {

// Key symbols as the X11 and OpenFX key tables number them.
TEST(KeyConversion, NamedKeysGoToTheToolkitAndBack) {
    const struct {
        int symbol;
        Qt::Key qt;
    } cases[] = {{0xff1b, Qt::Key_Escape}, {0xff51, Qt::Key_Left},    {0xffc9, Qt::Key_F12},
                 {0xffff, Qt::Key_Delete}, {0xffec, Qt::Key_Super_R}, {0xff7f, Qt::Key_NumLock},
                 {0xffe1, Qt::Key_Shift},  {0xff0d, Qt::Key_Return},  {'A', Qt::Key_A}};
    for (const auto& c : cases) {
        EXPECT_EQ(QtEnumConvert::toQtKey(c.symbol), c.qt) << std::hex << c.symbol;
        EXPECT_EQ(QtEnumConvert::fromQtKey(c.qt), c.symbol) << std::hex << c.symbol;
    }
}

TEST(KeyConversion, KeypadKeysRightHandModifiersAndLowerCaseShareTheMainKey) {
    const struct {
        int symbol;
        Qt::Key qt;
    } toToolkit[] = {{'a', Qt::Key_A},        {0xffb3, Qt::Key_3},   {0xff8d, Qt::Key_Enter}, {0xffab, Qt::Key_Plus},
                     {0xffe2, Qt::Key_Shift}, {0xffea, Qt::Key_Alt}, {0x12345, Qt::Key(0)}};
    for (const auto& c : toToolkit) EXPECT_EQ(QtEnumConvert::toQtKey(c.symbol), c.qt) << std::hex << c.symbol;
    EXPECT_EQ(QtEnumConvert::fromQtKey(Qt::Key_Enter), 0xff0d) << "either Enter is Return";
    EXPECT_EQ(QtEnumConvert::fromQtKey(Qt::Key_unknown), 0);
}

}  // namespace
}  // namespace Ombrix::Test
