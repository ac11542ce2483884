#pragma once

// A main window whose properties bin holds settings panels of usual parameters, for the benchmarks.

#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "engine/knobs/types/KnobTypes.h"
#include "gui/panel/DockablePanel.h"
#include "gui/window/Gui.h"
#include "tests/support/RecordingHolder.h"

namespace Ombrix {

/// A holder with `count` parameters of the kinds a usual node shows, in turn: numbers, a colour, a switch, a text.
inline std::unique_ptr<Test::RecordingHolder> makeUsualHolder(int count) {
    auto holder = std::make_unique<Test::RecordingHolder>();
    for (int i = 0; i < count; ++i) {
        const std::string name = "p" + std::to_string(i);
        switch (i % 6) {
            case 0: holder->add<KnobDouble>(name); break;
            case 1: holder->add<KnobDouble>(name, 2); break;
            case 2: holder->add<KnobInt>(name); break;
            case 3: holder->add<KnobBool>(name); break;
            case 4: holder->add<KnobColor>(name, 3); break;
            case 5: holder->add<KnobString>(name); break;
        }
    }
    return holder;
}

/// The main window, built and shown, with `panels` panels of `parameters` usual parameters each stacked in its
/// properties bin as opening a node's panel does it (past the count that the preferences allow, if asked).
struct WindowWithPanels {
    Gui window{nullptr};
    std::vector<std::unique_ptr<Test::RecordingHolder>> holders;

    WindowWithPanels(int panels, int parameters) {
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.createGui();
        window.resize(1600, 1000);
        window.show();
        QVBoxLayout* stack = window.getPropertiesLayout();
        for (int i = 0; i < panels; ++i) {
            holders.push_back(makeUsualHolder(parameters));
            auto* panel = new DockablePanel(&window, holders.back().get(), stack, DockablePanel::eHeaderModeFull,
                                            false, nullptr, QStringLiteral("Node%1").arg(i), QString(),
                                            stack->parentWidget());
            panel->initializeKnobs();
            stack->insertWidget(0, panel);
            panel->show();
        }
    }
    ~WindowWithPanels() {
        for (DockablePanel* panel : window.findChildren<DockablePanel*>()) delete panel;
    }

    WindowWithPanels(const WindowWithPanels&) = delete;
    WindowWithPanels& operator=(const WindowWithPanels&) = delete;
};

}  // namespace Ombrix
