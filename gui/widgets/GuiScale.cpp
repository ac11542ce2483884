/*
 * Reads the primary screen's DPI anew at each call, so no ratio is cached here.
 */
#include "gui/widgets/GuiScale.h"

#include <QGuiApplication>
#include <QScreen>

namespace Ombrix {

namespace {

QScreen* screen() {
    // Null under a plain QCoreApplication or before any application exists; both ratios then fall
    // back to 1.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

}  // namespace

double logicalDPIRatioX() {
    QScreen* s = screen();
    return s ? s->logicalDotsPerInchX() / 72.0 : 1.0;
}

double logicalDPIRatioY() {
    QScreen* s = screen();
    return s ? s->logicalDotsPerInchY() / 72.0 : 1.0;
}

// At 96 DPI, 22 becomes 29.33 and returns 29.
int scaledX(double size) { return static_cast<int>(size * logicalDPIRatioX()); }

int scaledY(double size) { return static_cast<int>(size * logicalDPIRatioY()); }

}  // namespace Ombrix
