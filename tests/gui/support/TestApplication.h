#pragma once

#include <QApplication>

namespace Ombrix::Test {

/// Makes the widgets' application, once, for tests of widgets that need no program around them.
inline void ensureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

}  // namespace Ombrix::Test
