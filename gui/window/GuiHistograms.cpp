// The main window's histogram panels: made by the installed factory, fed every viewer's image changes, removed with
// their tab.

#include <QMutexLocker>

#include "gui/overlays/Histogram.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"
#include "gui/window/GuiPrivate.h"

namespace Ombrix {

namespace {

// Built on first call and shared by all windows; it stays empty until a factory is installed.
Gui::HistogramFactory& histogramFactory() {
    static Gui::HistogramFactory factory;
    return factory;
}

}  // namespace

void Gui::setHistogramFactory(HistogramFactory factory) {
    histogramFactory() = std::move(factory);
}

// Returns null, with nothing registered and no number used up, when no factory is installed or it
// makes no panel.
PanelWidget* Gui::addNewHistogram() {
    if (!histogramFactory()) return nullptr;
    PanelWidget* histogram = histogramFactory()(this);
    if (!histogram) return nullptr;
    QString number;
    do {
        // The counter also moves past taken names: at 1 with "histogram1" present, the panel
        // becomes "histogram2" and the counter ends at 3.
        number = QString::number(_imp->nextHistogramIndex++);
    } while (findExistingTab("histogram" + number.toStdString()));
    histogram->setScriptName(QStringLiteral("histogram") + number);
    histogram->setLabel(QStringLiteral("Histogram") + number);
    if (QWidget* widget = histogram->getWidget()) widget->setObjectName(histogram->getScriptName());
    registerTab(histogram, histogram);
    QMutexLocker guard(&_imp->histogramsMutex);
    _imp->histograms.push_back(histogram);
    return histogram;
}

void Gui::removeHistogram(PanelWidget* histogram) {
    {
        // The lock covers just the list, and is released before the tab and pane calls below. A
        // panel not listed, such as one already removed, ends here.
        QMutexLocker guard(&_imp->histogramsMutex);
        const auto found = std::find(_imp->histograms.begin(), _imp->histograms.end(), histogram);
        if (found == _imp->histograms.end()) return;
        _imp->histograms.erase(found);
    }
    unregisterTab(histogram);
    if (TabWidget* pane = histogram->getParentPane()) pane->removeTab(histogram, false);
    if (QWidget* widget = histogram->getWidget()) {
        widget->hide();
        // Deletion waits for the event loop, so a call coming from the panel's own event handler
        // returns to a live widget.
        widget->deleteLater();
    }
}

// Returns a copy, so the caller iterates without the lock; the pointers in it do not keep the
// panels alive.
std::list<PanelWidget*> Gui::getHistograms() const {
    QMutexLocker guard(&_imp->histogramsMutex);
    return _imp->histograms;
}

std::list<PanelWidget*> Gui::getHistograms_mt_safe() const {
    QMutexLocker guard(&_imp->histogramsMutex);
    return _imp->histograms;
}

void Gui::onViewerImageChanged(int texIndex, bool hasImageBackend) {
    // The viewer is known only through the signal's sender: a direct call outside a slot finds
    // none and does nothing.
    auto* viewer = qobject_cast<ViewerGL*>(sender());
    if (!viewer) return;
    // A file dialog's preview shows a file, not the project: the histograms keep the image of the viewer they follow.
    if (ViewerTab* pane = viewer->getViewerTab(); pane && pane->isFileDialogViewer()) return;
    // Held through the whole loop, so another thread cannot change the list between two panels.
    QMutexLocker guard(&_imp->histogramsMutex);
    for (PanelWidget* panel : _imp->histograms) {
        if (auto* histogram = dynamic_cast<Histogram*>(panel)) {
            histogram->onViewerImageChanged(viewer, texIndex, hasImageBackend);
        }
    }
}

}  // namespace Ombrix
