#include <QMutexLocker>

#include "engine/base/geometry/Format.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/output/RenderEngine.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/overlays/InfoViewerWidget.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerLog.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/ComboBox.h"

// The inputs A and B of the pane, their compositing operator, the layer choices and the info bars.

namespace Ombrix {

ViewerCompositingOperatorEnum ViewerTab::getCompositingOperator() const {
    QMutexLocker lock(&_imp->compositingMutex);
    return _imp->compositingOperator;
}

ViewerCompositingOperatorEnum ViewerTab::getCompositingOperatorPrevious() const {
    QMutexLocker lock(&_imp->compositingMutex);
    return _imp->previousCompositingOperator;
}

void ViewerTab::setCompositingOperator(ViewerCompositingOperatorEnum op) {
    if (op < eViewerCompositingOperatorNone || op > eViewerCompositingOperatorStackOnionSkin) {
        viewerLog(QStringLiteral("unknown compositing operator %1").arg(static_cast<int>(op)));
        return;
    }
    {
        QMutexLocker lock(&_imp->compositingMutex);
        _imp->previousCompositingOperator = _imp->compositingOperator;
        _imp->compositingOperator = op;
    }
    _imp->compositingCombo->setCurrentIndex_no_emit(op);
    _imp->infoWidget[1]->setVisible(op != eViewerCompositingOperatorNone && isInfobarVisible());
    _imp->viewer->update();
}

void ViewerTab::onCompositingOperatorIndexChanged(int index) {
    if (index < 0 || index > eViewerCompositingOperatorStackOnionSkin) {
        viewerLog(QStringLiteral("unknown compositing operator %1").arg(index));
        return;
    }
    setCompositingOperator(static_cast<ViewerCompositingOperatorEnum>(index));
    if (_imp->viewerNode) _imp->viewerNode->renderCurrentFrame(true);
}

void ViewerTab::setInputA(int index) {
    if (!_imp->viewerNode) return;
    _imp->viewerNode->setActivateInputChangeRequestedFromViewer(true);
    _imp->viewerNode->setInputA(index);
    _imp->viewerNode->setActivateInputChangeRequestedFromViewer(false);
    // The boxes show what the viewer shows, also when a script chose it.
    onActiveInputsChanged();
    abortViewersAndRefresh();
}

void ViewerTab::setInputB(int index) {
    if (!_imp->viewerNode) return;
    _imp->viewerNode->setActivateInputChangeRequestedFromViewer(true);
    _imp->viewerNode->setInputB(index);
    _imp->viewerNode->setActivateInputChangeRequestedFromViewer(false);
    // The boxes show what the viewer shows, also when a script chose it.
    onActiveInputsChanged();
    abortViewersAndRefresh();
}

namespace {

int inputOfLabel(const ViewerTabPrivate& d, const QString& text) {
    for (const auto& [input, name] : d.inputNames) {
        if (name.label == text) return input;
    }
    return -1;
}

}  // namespace

void ViewerTab::onFirstInputNameChanged(const QString& text) {
    setInputA(inputOfLabel(*_imp, text));
}

void ViewerTab::onSecondInputNameChanged(const QString& text) {
    setInputB(inputOfLabel(*_imp, text));
}

void ViewerTab::switchInputAAndB() {
    if (!_imp->viewerNode) return;
    int a = -1, b = -1;
    _imp->viewerNode->getActiveInputs(a, b);
    setInputA(b);
    setInputB(a);
    onActiveInputsChanged();
}

void ViewerTab::onActiveInputsChanged() {
    if (!_imp->viewerNode) return;
    int a = -1, b = -1;
    _imp->viewerNode->getActiveInputs(a, b);
    const auto show = [&](ComboBox* combo, int input) {
        const auto it = _imp->inputNames.find(input);
        combo->setCurrentIndex_no_emit(it == _imp->inputNames.end() ? 0 : combo->itemIndex(it->second.label));
    };
    show(_imp->inputACombo, a);
    show(_imp->inputBCombo, b);
}

void ViewerTab::onInputNameChanged(int inputNb, const QString& name) {
    auto it = _imp->inputNames.find(inputNb);
    if (it == _imp->inputNames.end()) return;
    const int indexA = _imp->inputACombo->itemIndex(it->second.label);
    const int indexB = _imp->inputBCombo->itemIndex(it->second.label);
    if (indexA >= 0) _imp->inputACombo->setItemText(indexA, name);
    if (indexB >= 0) _imp->inputBCombo->setItemText(indexB, name);
    it->second.label = name;
}

void ViewerTab::onInputChanged(int inputNb) {
    const NodePtr viewer = _imp->viewerNode ? _imp->viewerNode->getNode() : NodePtr();
    if (!viewer) return;
    // A stale entry (its node gone or replaced) leaves both boxes first.
    const auto it = _imp->inputNames.find(inputNb);
    if (it != _imp->inputNames.end()) {
        _imp->inputACombo->removeItem(it->second.label);
        _imp->inputBCombo->removeItem(it->second.label);
        _imp->inputNames.erase(it);
    }
    if (const NodePtr input = viewer->getInput(inputNb)) {
        const QString label = QString::fromStdString(input->getLabel());
        _imp->inputNames[inputNb] = {label, input};
        _imp->inputACombo->addItem(label);
        _imp->inputBCombo->addItem(label);
    }
    onActiveInputsChanged();
}

void ViewerTab::setImageFormat(int textureIndex, const ImagePlaneDesc& planes, ImageBitDepthEnum depth) {
    if (textureIndex < 0 || textureIndex > 1) return;
    _imp->infoWidget[textureIndex]->setImageFormat(planes, depth);
}

void ViewerTab::setInfoBarAndViewerResolution(const Format& format, const RectD& canonicalFormat, double par,
                                              int textureIndex) {
    if (textureIndex < 0 || textureIndex > 1) return;
    const QString name = QString::fromStdString(format.getName());
    _imp->infoWidget[textureIndex]->setResolution(name.isEmpty() ? QStringLiteral("%1x%2").arg(format.width()).arg(format.height()) : name);
    _imp->viewer->setFormat(name.toStdString(), canonicalFormat, par, textureIndex);
}

void ViewerTab::refreshLayerAndAlphaChannelComboBox() {}

void ViewerTab::manageSlotsForInfoWidget(int textureIndex, bool connect) {
    if (textureIndex < 0 || textureIndex > 1 || !_imp->viewerNode) return;
    const RenderEnginePtr engine = _imp->viewerNode->getRenderEngine();
    if (!engine) return;
    InfoViewerWidget* info = _imp->infoWidget[textureIndex];
    if (connect) {
        QObject::connect(engine.get(), &RenderEngine::fpsChanged, info, &InfoViewerWidget::setFps);
        QObject::connect(engine.get(), &RenderEngine::renderFinished, info, &InfoViewerWidget::hideFps);
    } else {
        QObject::disconnect(engine.get(), nullptr, info, nullptr);
    }
}

void ViewerTab::onClipPreferencesChanged() {
    // The formats of the inputs shown as A and B: the image widget fits a new format of input A.
    ViewerInstance* viewer = _imp->viewerNode;
    const NodePtr node = viewer ? viewer->getNode() : NodePtr();
    if (node) {
        int active[2] = {-1, -1};
        viewer->getActiveInputs(active[0], active[1]);
        for (int i = 0; i < 2; ++i) {
            const NodePtr input = active[i] >= 0 ? node->getInput(active[i]) : (i == 0 ? node->getInput(0) : NodePtr());
            const EffectInstancePtr effect = input ? input->getEffectInstance() : EffectInstancePtr();
            if (!effect) continue;
            const RectI rect = effect->getOutputFormat();
            if (rect.isNull()) continue;
            const double par = effect->getAspectRatio(-1);
            std::string name;
            if (const ProjectPtr project = _imp->project()) project->getFormatNameFromRect(rect, par, &name);
            const Format format(rect, par, name);
            RectD canonical;
            format.toCanonical_noClipping(0, par, &canonical);
            setInfoBarAndViewerResolution(format, canonical, par, i);
        }
    }
    refreshFPSBoxFromClipPreferences();
}

void ViewerTab::onAvailableComponentsChanged() {
    refreshLayerAndAlphaChannelComboBox();
}

void ViewerTab::refreshFPSBoxFromClipPreferences() {}

void ViewerTab::onLayerComboChanged(int) {}

void ViewerTab::onAlphaChannelComboChanged(int) {}

}  // namespace Ombrix
