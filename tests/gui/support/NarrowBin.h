#pragma once

#include <utility>

#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>

#include "engine/base/time/TimeLine.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {

/// The properties bin of the first window, squeezed by its splitter, for checks that a panel keeps its rows and
/// buttons in sight. Null members when the window has no such bin.
struct NarrowBin {
    explicit NarrowBin(GuiApp& app) : app(app) {
        area = app.firstInstance()->getGui()->getPropertiesBin()->findChild<QScrollArea*>();
        for (QWidget* w = area; w && !splitter; w = w->parentWidget())
            splitter = qobject_cast<QSplitter*>(w->parentWidget());
    }

    /// Seeks `frame`, gives the bin `width` pixels and waits until the bin and `watched` keep their widths.
    bool settleAt(int frame, QWidget* watched, int width = 300) {
        app.firstInstance()->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
        splitter->setSizes({splitter->width() - width, width});
        std::pair<int, int> last{-1, -1};
        int same = 0;
        return app.waitFor([&] {
            QTest::qWait(50);
            const std::pair<int, int> now{area->width(), watched->width()};
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        });
    }

    /// Where `w` lies in the bin's visible area.
    QRect inView(QWidget* w) const { return {w->mapTo(area->viewport(), QPoint(0, 0)), w->size()}; }
    bool shows(QWidget* w) const { return area->viewport()->rect().contains(inView(w)); }

    GuiApp& app;
    QScrollArea* area = nullptr;
    QSplitter* splitter = nullptr;
};

}  // namespace Ombrix::Test
