#pragma once

#include <QApplication>

namespace Ombrix::Test {

/// The one Qt application of this test program, made by the first test that needs it. It is never destroyed: the
/// program's X server has gone by the time static objects would be, and two applications must never live at once.
inline QApplication& application() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);
}

}  // namespace Ombrix::Test
