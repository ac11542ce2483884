#pragma once

#include <QEvent>
#include <QObject>

namespace Ombrix::Test {

/// Counts the style changes that reach the widgets it watches.
class StyleChanges : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::StyleChange;
        return false;
    }
};

}  // namespace Ombrix::Test
