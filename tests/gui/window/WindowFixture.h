#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

#include "gui/window/Gui.h"

namespace Ombrix::Test {

/// The widget application of this test program, made once.
QApplication& application();

/// A main window without an application instance: its menus, panes and layout, on this test's X server.
std::unique_ptr<Gui> makeWindow();

/// Runs `act` on the next box that opens (a modal QMessageBox), from the event loop; gives up after 10 s.
void onNextBox(const std::function<void(QMessageBox*)>& act);

/// Saves the image under OMBRIX_TEST_SCREENSHOTS, when it is set.
void saveScreenshot(const QImage& image, const QString& name);

}  // namespace Ombrix::Test
