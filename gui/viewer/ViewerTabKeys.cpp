#include <QKeyEvent>

#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/ComboBox.h"

// The keys of the viewer pane, and the channel, layer and view choices they step through.

namespace Ombrix {

namespace {

/// The channels box's items, in its order: Luminance, RGB, Red, Green, Blue, Alpha, Matte.
DisplayChannelsEnum channelsOfItem(int index) {
    static const DisplayChannelsEnum channels[7] = {eDisplayChannelsY, eDisplayChannelsRGB, eDisplayChannelsR,
                                                    eDisplayChannelsG, eDisplayChannelsB,   eDisplayChannelsA,
                                                    eDisplayChannelsMatte};
    return index >= 0 && index < 7 ? channels[index] : eDisplayChannelsRGB;
}

}  // namespace

void ViewerTab::onViewerChannelsChanged(int index) {
    setDisplayChannels(index, false);
}

void ViewerTab::setDisplayChannels(int index, bool setBothInputs) {
    _imp->channelsForcedToAlpha = false;
    if (_imp->viewerNode) _imp->viewerNode->setDisplayChannels(channelsOfItem(index), setBothInputs);
}

bool ViewerTab::eventFilter(QObject* target, QEvent* e) {
    return QWidget::eventFilter(target, e);
}

void ViewerTab::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    auto* manager = dynamic_cast<GuiApplicationManager*>(appPTR);
    const auto matches = [&](const char* id) {
        return manager && manager->matchesKeybind("Viewer", id, modifiers, e->key());
    };
    if (matches("zoomIn")) {
        zoomIn();
    } else if (matches("zoomOut")) {
        zoomOut();
    } else if (matches("fitViewer")) {
        centerViewer();
    } else {
        handleUnCaughtKeyPressEvent(e);
        QWidget::keyPressEvent(e);
    }
}

void ViewerTab::keyReleaseEvent(QKeyEvent* e) {
    handleUnCaughtKeyUpEvent(e);
    QWidget::keyReleaseEvent(e);
}

void ViewerTab::enterEvent(QEvent* e) {
    enterEventBase();
    QWidget::enterEvent(e);
}

void ViewerTab::leaveEvent(QEvent* e) {
    leaveEventBase();
    QWidget::leaveEvent(e);
}

void ViewerTab::nextLayer() {
    const int count = _imp->layerCombo->count();
    if (count == 0) return;
    _imp->layerCombo->setCurrentIndex((_imp->layerCombo->activeIndex() + 1) % count);
}

void ViewerTab::previousLayer() {
    const int count = _imp->layerCombo->count();
    if (count == 0) return;
    _imp->layerCombo->setCurrentIndex((_imp->layerCombo->activeIndex() - 1 + count) % count);
}

void ViewerTab::nextView() {
    const int count = _imp->viewsCombo->count();
    if (count == 0) return;
    _imp->viewsCombo->setCurrentIndex((_imp->viewsCombo->activeIndex() + 1) % count);
}

void ViewerTab::previousView() {
    const int count = _imp->viewsCombo->count();
    if (count == 0) return;
    _imp->viewsCombo->setCurrentIndex((_imp->viewsCombo->activeIndex() - 1 + count) % count);
}

}  // namespace Ombrix
