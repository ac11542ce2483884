#pragma once

#include <QEvent>
#include <QObject>

namespace Ombrix::Test {

/// Counts the paint events of the widgets it is installed on, letting each through.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace Ombrix::Test
