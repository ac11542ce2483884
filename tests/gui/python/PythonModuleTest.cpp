// The OmbrixGui module in the real program: its types, its refusals and its wrong calls.

#include <gtest/gtest.h>

#include "gui/app/GuiAppInstance.h"
#include "tests/gui/python/PythonTestSupport.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

TEST(GuiModule, ImportsWithItsTypesAndRefusesWhatOnlyTheProgramMakes) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        runPython(R"py(
import OmbrixGui, OmbrixEngine
from PySide2 import QtWidgets
assert type(app1) is OmbrixGui.GuiApp, type(app1)
assert isinstance(app1, OmbrixEngine.App)
for made in ("GuiApp", "PyModalDialog", "PyTabWidget", "PyViewer"):
    try:
        getattr(OmbrixGui, made)()
    except TypeError:
        pass
    else:
        raise AssertionError(made + "() made an object")
    try:
        type("Sub", (getattr(OmbrixGui, made),), {})
    except TypeError:
        pass
    else:
        raise AssertionError(made + " took a subclass")
assert isinstance(OmbrixGui.PyGuiApplication(1, 2, x=3), OmbrixEngine.PyCoreApplication)
class MyPanel(OmbrixGui.PyPanel):
    pass
dialog = app1.createModalDialog()
for base in (QtWidgets.QDialog, QtWidgets.QWidget, OmbrixEngine.UserParamHolder):
    assert isinstance(dialog, base), base
mro = type(dialog).__mro__
assert mro.index(QtWidgets.QDialog) < mro.index(OmbrixEngine.UserParamHolder)
assert OmbrixGui.ombrix.getGuiInstance(0) is not OmbrixGui.ombrix.getGuiInstance(0)
assert OmbrixGui.ombrix.getGuiInstance(5) is None
)py");
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
