#pragma once

// Shared steps of the curve editor tests: real pointer events on a view, snapshots of curves, and a watcher that
// answers the modal dialogs an operation opens.

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <tuple>
#include <vector>

#include "engine/animation/Curve.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {

/// Every key of a curve with all that undo must restore.
using CurveSnapshot = std::vector<std::tuple<double, double, double, double, int>>;

inline CurveSnapshot snapshot(const CurvePtr& curve) {
    CurveSnapshot keys;
    if (!curve) return keys;
    for (const KeyFrame& k : curve->getKeyFrames_mt_safe())
        keys.emplace_back(k.getTime(), k.getValue(), k.getLeftDerivative(), k.getRightDerivative(),
                          int(k.getInterpolation()));
    return keys;
}

inline void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos.toPoint()), button, buttons, mods);
    QApplication::sendEvent(w, &e);
    QApplication::processEvents();
}

/// A left-button drag in steps of at most 3 pixels, as a hand would make it.
inline void drag(QWidget* w, QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier,
                 const std::function<void()>& beforeRelease = {}) {
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
    const QPointF d = to - from;
    const int steps = std::max(1, int(std::max(std::abs(d.x()), std::abs(d.y())) / 3));
    for (int i = 1; i <= steps; ++i)
        mouse(w, QEvent::MouseMove, from + d * (double(i) / steps), Qt::NoButton, Qt::LeftButton, mods);
    if (beforeRelease) beforeRelease();
    mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods);
}

/// Answers the modal dialogs of the running program while it lives: message boxes are recorded and closed, the
/// others go to `handler`.
class ModalWatcher {
public:
    ModalWatcher(GuiApp& app, std::function<void(QWidget*)> handler = {}) : _app(app) {
        _app.whenModal = [this, handler](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages.push_back(box->text());
                box->done(0);
            } else if (handler) {
                handler(modal);
            }
        };
    }
    ~ModalWatcher() { _app.whenModal = {}; }
    std::vector<QString> messages;

private:
    GuiApp& _app;
};

}  // namespace Ombrix::Test
