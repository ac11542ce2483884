// What the project's GUI records of the window's histogram panels: their names, and panels made again by name.

#include "gui/overlays/Histogram.h"
#include "gui/panes/ProjectGui.h"
#include "gui/window/Gui.h"

namespace Ombrix {

void installHistogramHooks(ProjectGuiItems& items) {
    Gui::setHistogramFactory([](Gui* gui) -> PanelWidget* { return new Histogram(gui); });
    items.histograms = [](Gui* gui) {
        std::list<std::string> names;
        if (!gui) return names;
        for (PanelWidget* histogram : gui->getHistograms()) names.push_back(histogram->getScriptName().toStdString());
        return names;
    };
    items.makeHistogram = [](Gui* gui, const std::string& name) -> PanelWidget* {
        if (!gui || name.empty() || gui->findExistingTab(name)) return nullptr;
        PanelWidget* histogram = gui->addNewHistogram();
        if (!histogram) return nullptr;
        gui->unregisterTab(histogram);
        if (QWidget* widget = histogram->getWidget()) widget->setObjectName(QString::fromStdString(name));
        histogram->setScriptName(QString::fromStdString(name));
        gui->registerTab(histogram, histogram);
        return histogram;
    };
}

}  // namespace Ombrix
