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
        // The tab shows the restored name, as it did when saved: "histogram7" reads "Histogram7".
        const QString scriptName = QString::fromStdString(name);
        histogram->setScriptName(scriptName);
        histogram->setLabel(scriptName.left(1).toUpper() + scriptName.mid(1));
        gui->registerTab(histogram, histogram);
        return histogram;
    };
}

}  // namespace Ombrix
