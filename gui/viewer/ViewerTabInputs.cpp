#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/app/AppInstance.h"
#include "engine/base/ChoiceOption.h"
#include "engine/base/geometry/Format.h"
#include "engine/base/time/TimeLine.h"
#include "engine/image/ImagePlaneDesc.h"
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
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/SpinBox.h"

// The inputs A and B of the pane, their compositing operator, the layer choices and the info bars.

namespace Ombrix {

ViewerCompositingOperatorEnum ViewerTab::getCompositingOperator() const {
    const std::lock_guard lock(_imp->compositingMutex);
    return _imp->compositingOperator;
}

ViewerCompositingOperatorEnum ViewerTab::getCompositingOperatorPrevious() const {
    const std::lock_guard lock(_imp->compositingMutex);
    return _imp->previousCompositingOperator;
}

namespace {

/// Info bar B follows the operator and the B box: shown and fed with frame rates only while B is usable and set.
void refreshInfoB(ViewerTab& pane, ViewerTabPrivate& d) {
    const bool usable = pane.getCompositingOperator() != eViewerCompositingOperatorNone;
    d.inputBCombo->setEnabled_ombrix(usable);
    const bool shown = usable && d.inputBCombo->activeIndex() > 0;
    pane.manageSlotsForInfoWidget(1, shown);
    d.infoWidget[1]->setVisible(shown && pane.isInfobarVisible());
}

// One node on several inputs (a group made of nodes viewed on several inputs) is as many items of one text in each
// box: they stand for the inputs of that label in the order of their numbers, the first item for the lowest.

/// The item of an input box that stands for `input`, or -1.
int itemOfInput(const ViewerTabPrivate& d, const ComboBox& combo, int input) {
    const auto it = d.inputNames.find(input);
    if (it == d.inputNames.end()) return -1;
    const QString& label = it->second.label;
    int rank = 0;
    for (auto other = d.inputNames.begin(); other != it; ++other) rank += other->second.label == label;
    // Item 0 is none.
    for (int item = 1; item < combo.count(); ++item) {
        if (combo.itemText(item) == label && rank-- == 0) return item;
    }
    return -1;
}

/// The input that an item of an input box stands for, or -1 for none.
int inputOfItem(const ViewerTabPrivate& d, const ComboBox& combo, int item) {
    if (item <= 0 || item >= combo.count()) return -1;
    const QString text = combo.itemText(item);
    int rank = 0;
    for (int before = 1; before < item; ++before) rank += combo.itemText(before) == text;
    for (const auto& [input, name] : d.inputNames) {
        if (name.label == text && rank-- == 0) return input;
    }
    return -1;
}

/// The A and B boxes and info bar B show the viewer node's active inputs.
void showActiveInputs(ViewerTab& pane, ViewerTabPrivate& d, int a, int b) {
    const auto show = [&](ComboBox* combo, int input) {
        if (d.inputNames.find(input) == d.inputNames.end()) {
            combo->setCurrentIndex_no_emit(0);
            return;
        }
        const int item = itemOfInput(d, *combo, input);
        if (item >= 0) combo->setCurrentIndex_no_emit(item);
    };
    show(d.inputACombo, a);
    show(d.inputBCombo, b);
    refreshInfoB(pane, d);
}

int inputOfLabel(const ViewerTabPrivate& d, const QString& text) {
    for (const auto& [input, name] : d.inputNames) {
        if (name.label == text) return input;
    }
    return -1;
}

/// The input that `text`, just chosen in `combo`, stands for: that of the chosen item when it reads so.
int inputOfChoice(const ViewerTabPrivate& d, const ComboBox& combo, const QString& text) {
    const int item = combo.activeIndex();
    return item >= 0 && combo.itemText(item) == text ? inputOfItem(d, combo, item) : inputOfLabel(d, text);
}

}  // namespace

void ViewerTab::setCompositingOperator(ViewerCompositingOperatorEnum op) {
    // Scripts get their error at the scripting boundary; inside the GUI an unknown value is only logged.
    if (op < eViewerCompositingOperatorNone || op > eViewerCompositingOperatorStackOnionSkin) {
        viewerLog(QStringLiteral("unknown compositing operator %1").arg(static_cast<int>(op)));
        return;
    }
    {
        const std::lock_guard lock(_imp->compositingMutex);
        _imp->previousCompositingOperator = _imp->compositingOperator;
        _imp->compositingOperator = op;
    }
    _imp->compositingCombo->setCurrentIndex_no_emit(op);
    refreshInfoB(*this, *_imp);
    _imp->viewer->update();
}

void ViewerTab::getActiveInputs(int* a, int* b) const {
    *a = *b = -1;
    if (_imp->viewerNode) _imp->viewerNode->getActiveInputs(*a, *b);
}

void ViewerTab::onCompositingOperatorIndexChanged(int index) {
    if (index < 0 || index > eViewerCompositingOperatorStackOnionSkin) {
        viewerLog(QStringLiteral("unknown compositing operator %1").arg(index));
        return;
    }
    {
        // A pick in the box keeps the previous operator, which the wipe toggle returns to.
        const std::lock_guard lock(_imp->compositingMutex);
        _imp->compositingOperator = static_cast<ViewerCompositingOperatorEnum>(index);
    }
    refreshInfoB(*this, *_imp);
    _imp->viewer->update();
    if (_imp->viewerNode) _imp->viewerNode->renderCurrentFrame(true);
}

void ViewerTab::setInputA(int index) {
    if (!_imp->viewerNode) return;
    const auto it = _imp->inputNames.find(index);
    // Below 0 is none, the box's first item.
    const int item = index < 0 ? 0 : it == _imp->inputNames.end() ? -1 : itemOfInput(*_imp, *_imp->inputACombo, index);
    if (item < 0) return;
    _imp->inputACombo->setCurrentIndex_no_emit(item);
    _imp->viewerNode->setInputA(std::max(index, -1));
    onClipPreferencesChanged();
    abortViewersAndRefresh();
}

void ViewerTab::setInputB(int index) {
    if (!_imp->viewerNode) return;
    const auto it = _imp->inputNames.find(index);
    const int item = index < 0 ? 0 : it == _imp->inputNames.end() ? -1 : itemOfInput(*_imp, *_imp->inputBCombo, index);
    if (item < 0) return;
    _imp->inputBCombo->setCurrentIndex_no_emit(item);
    onSecondInputNameChanged(index < 0 ? _imp->inputBCombo->itemText(0) : it->second.label);
}

void ViewerTab::onFirstInputNameChanged(const QString& text) {
    if (!_imp->viewerNode) return;
    _imp->viewerNode->setInputA(inputOfChoice(*_imp, *_imp->inputACombo, text));
    // The info bars and the fitted format follow the input now shown, not the one shown before.
    onClipPreferencesChanged();
    abortViewersAndRefresh();
}

void ViewerTab::onSecondInputNameChanged(const QString& text) {
    if (!_imp->viewerNode) return;
    const int index = inputOfChoice(*_imp, *_imp->inputBCombo, text);
    _imp->viewerNode->setInputB(index);
    if (index == -1) {
        manageSlotsForInfoWidget(1, false);
        _imp->infoWidget[1]->setVisible(false);
    } else if (!_imp->infoWidget[1]->isVisible()) {
        _imp->inputBCombo->setEnabled_ombrix(true);
        // Choosing a B side while nothing combines the two starts a wipe.
        if (getCompositingOperator() == eViewerCompositingOperatorNone)
            setCompositingOperator(eViewerCompositingOperatorWipeUnder);
        else
            refreshInfoB(*this, *_imp);
    }
    onClipPreferencesChanged();
    abortViewersAndRefresh();
}

void ViewerTab::switchInputAAndB() {
    if (!_imp->viewerNode) return;
    const QString oldA = _imp->inputACombo->getCurrentIndexText();
    const QString oldB = _imp->inputBCombo->getCurrentIndexText();
    const int a = inputOfChoice(*_imp, *_imp->inputACombo, oldA);
    const int b = inputOfChoice(*_imp, *_imp->inputBCombo, oldB);
    _imp->inputACombo->setCurrentText_no_emit(oldB);
    _imp->inputBCombo->setCurrentText_no_emit(oldA);
    if (_imp->inputNames.empty()) return;
    if (a == b) return;
    // Each box shows the very item of the input it takes, also among items of one text.
    for (const auto& [combo, input] : {std::pair(_imp->inputACombo, b), std::pair(_imp->inputBCombo, a)}) {
        if (const int item = itemOfInput(*_imp, *combo, input); item >= 0) combo->setCurrentIndex_no_emit(item);
    }
    _imp->viewerNode->setInputA(b);
    _imp->viewerNode->setInputB(a);
    // Info bar B goes with the B side: an input brought there shows it, none left there hides it.
    refreshInfoB(*this, *_imp);
    _imp->noteSavedSettingEdited();
    onClipPreferencesChanged();
    abortViewersAndRefresh();
}

void ViewerTab::onActiveInputsChanged() {
    if (!_imp->viewerNode) return;
    int a = -1, b = -1;
    _imp->viewerNode->getActiveInputs(a, b);
    showActiveInputs(*this, *_imp, a, b);
    // The info bars and the fitted format follow the inputs now shown, as they do for a pick in the boxes.
    onClipPreferencesChanged();
    if (_imp->viewerNode->isInputChangeRequestedFromViewer() && a != -1 && b != -1 && a != b &&
        getCompositingOperator() == eViewerCompositingOperatorNone)
        setCompositingOperator(eViewerCompositingOperatorWipeUnder);
}

void ViewerTab::onInputNameChanged(int inputNb, const QString& name) {
    auto it = _imp->inputNames.find(inputNb);
    if (it == _imp->inputNames.end()) return;
    const QString item = withLiteralAmpersands(name);
    // Another input may read the same label: the item renamed is the one that stands for this input.
    const int indexA = itemOfInput(*_imp, *_imp->inputACombo, inputNb);
    const int indexB = itemOfInput(*_imp, *_imp->inputBCombo, inputNb);
    if (indexA >= 0) _imp->inputACombo->setItemText(indexA, item);
    if (indexB >= 0) _imp->inputBCombo->setItemText(indexB, item);
    it->second.label = item;
    // Items of one label stand for their inputs in the order of the inputs' numbers, which the new label may change.
    int a = -1, b = -1;
    if (_imp->viewerNode) _imp->viewerNode->getActiveInputs(a, b);
    showActiveInputs(*this, *_imp, a, b);
}

void ViewerTab::onInputChanged(int inputNb) {
    const ViewerInstance* viewerNode = _imp->viewerNode;
    const NodePtr viewer = viewerNode ? viewerNode->getNode() : NodePtr();
    if (!viewer) return;
    const auto removeEntry = [this](std::map<int, ViewerTabPrivate::InputName>::iterator it) {
        const QSignalBlocker blockA(_imp->inputACombo), blockB(_imp->inputBCombo);
        _imp->inputACombo->removeItem(it->second.label);
        _imp->inputBCombo->removeItem(it->second.label);
        _imp->inputNames.erase(it);
    };
    auto it = _imp->inputNames.find(inputNb);
    // An entry whose node is gone names nothing: it leaves both boxes before the current input is looked at.
    if (it != _imp->inputNames.end() && !it->second.node.lock()) {
        removeEntry(it);
        it = _imp->inputNames.end();
    }
    // The node as the user connected it: a node that is a graph of its own inside is named, not its inner output.
    const NodePtr input = viewer->getRealGuiInput(inputNb);
    if (input) {
        // As the boxes write it: an ampersand of the label shows as itself, not as the mark of a key.
        const QString label = withLiteralAmpersands(QString::fromStdString(input->getLabel()));
        if (it == _imp->inputNames.end()) {
            _imp->inputNames[inputNb] = {label, input};
            _imp->inputACombo->addItem(label);
            _imp->inputBCombo->addItem(label);
        } else {
            const int indexA = _imp->inputACombo->itemIndex(it->second.label);
            const int indexB = _imp->inputBCombo->itemIndex(it->second.label);
            it->second = {label, input};
            if (indexA >= 0) _imp->inputACombo->setItemText(indexA, label);
            if (indexB >= 0) _imp->inputBCombo->setItemText(indexB, label);
        }
    } else if (it != _imp->inputNames.end()) {
        removeEntry(it);
    }
    // The boxes follow the items; the wipe that a request from the pane may start waits for the active inputs
    // themselves, which an input key changes only after telling of the input.
    int a = -1, b = -1;
    if (_imp->viewerNode) _imp->viewerNode->getActiveInputs(a, b);
    showActiveInputs(*this, *_imp, a, b);
}

void ViewerTab::setImageFormat(int textureIndex, const ImagePlaneDesc& planes, ImageBitDepthEnum depth) {
    if (textureIndex < 0 || textureIndex > 1) return;
    _imp->infoWidget[textureIndex]->setImageFormat(planes, depth);
}

QString resolutionText(const std::string& formatName, int width, int height, double par) {
    if (!formatName.empty())
        return QStringLiteral("%1 %2x%3").arg(QString::fromStdString(formatName)).arg(width).arg(height);
    QString text = QStringLiteral("%1x%2").arg(width).arg(height);
    if (par != 1.) text += QLatin1Char(':') + QString::number(par, 'f', 2);
    return text;
}

void ViewerTab::setInfoBarAndViewerResolution(const Format& format, const RectD& canonicalFormat, double par,
                                              int textureIndex) {
    if (textureIndex < 0 || textureIndex > 1) return;
    std::string name = format.getName();
    if (name.empty()) {
        if (const ProjectPtr project = _imp->project()) project->getFormatNameFromRect(format, par, &name);
    }
    const QString text = resolutionText(name, format.width(), format.height(), par);
    _imp->infoWidget[textureIndex]->setResolution(text);
    _imp->viewer->setFormat(name.empty() ? text.toStdString() : name, canonicalFormat, par, textureIndex);
}

// ---- Layers and alpha channel ----------------------------------------------------------------------------------

std::set<ImagePlaneDesc> ViewerTabPrivate::getComponentsAvailabel() const {
    std::set<ImagePlaneDesc> planes;
    if (!viewerNode) return planes;
    int a = -1, b = -1;
    viewerNode->getActiveInputs(a, b);
    const AppInstancePtr instance = app();
    const TimeLinePtr timeline = instance ? instance->getTimeLine() : nullptr;
    const double time = timeline ? timeline->currentFrame() : 0.;
    for (const int inputNb : {a, b}) {
        const EffectInstancePtr input = inputNb >= 0 ? viewerNode->getInput(inputNb) : nullptr;
        if (!input) continue;
        PlaneList layers;
        input->getAvailableLayers(time, ViewIdx(0), -1, &layers);
        planes.insert(layers.begin(), layers.end());
    }
    return planes;
}

namespace {

// The layer and alpha boxes hold the names as their menus write them: a file's layer name may hold an ampersand,
// which shows as itself, not as the mark of a key. A project keeps the names as written.

QString itemText(const std::string& name) {
    return withLiteralAmpersands(QString::fromStdString(name));
}

QString optionText(const ChoiceOption& option) {
    return itemText(option.label.empty() ? option.id : option.label);
}

QString channelText(const ImagePlaneDesc& plane, int channel) {
    return optionText(plane.getChannelOption(channel));
}

/// The name an item of the layer or alpha box stands for, as a project keeps it.
QString savedName(const QString& item) {
    return QString(item).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

/// The alpha of a colour plane: its only channel, or the fourth of four; empty otherwise.
std::string alphaChannelOf(const ImagePlaneDesc& plane) {
    const std::vector<std::string>& channels = plane.getChannels();
    if (channels.size() == 1) return channels[0];
    if (channels.size() == 4) return channels[3];
    return {};
}

/// A layer of one channel is a matte: it shows as alpha, the alpha being its channel, since the alpha display shows
/// the alpha channel's plane and not the layer's. A layer of more channels shows as RGB again, unless the user chose
/// the alpha display.
void showChannelsOfLayer(ViewerTab& pane, ViewerTabPrivate& d, const ImagePlaneDesc& layer) {
    if (layer.getNumComponents() == 1) {
        d.channelsCombo->setCurrentIndex_no_emit(5);
        pane.setDisplayChannels(5, true);
        d.channelsForcedToAlpha = true;
    } else if (d.channelsForcedToAlpha && layer.getNumComponents() >= 2 && d.channelsCombo->activeIndex() == 5) {
        d.channelsCombo->setCurrentIndex_no_emit(1);
        pane.setDisplayChannels(1, true);
    }
}

}  // namespace

void ViewerTab::refreshLayerAndAlphaChannelComboBox() {
    ViewerInstance* node = _imp->viewerNode;
    if (!node) return;
    ComboBox* layerCombo = _imp->layerCombo;
    ComboBox* alphaCombo = _imp->alphaChannelCombo;
    QString layerText = layerCombo->getCurrentIndexText();
    QString alphaText = alphaCombo->getCurrentIndexText();
    const std::set<ImagePlaneDesc> planes = _imp->getComponentsAvailabel();

    layerCombo->clear();
    alphaCombo->clear();
    layerCombo->addItem(QStringLiteral("-"));
    alphaCombo->addItem(QStringLiteral("-"));
    std::string alphaName;
    const ImagePlaneDesc *curLayer = nullptr, *curAlpha = nullptr, *colourPlane = nullptr, *otherPlane = nullptr;
    for (const ImagePlaneDesc& plane : planes) {
        const QString label = optionText(plane.getPlaneOption());
        layerCombo->addItem(label);
        if (label == layerText) curLayer = &plane;
        (plane.isColorPlane() ? colourPlane : otherPlane) = &plane;
        for (int i = 0; i < plane.getNumComponents(); ++i) {
            const QString channel = channelText(plane, i);
            if (channel == alphaText) {
                alphaName = plane.getChannels()[i];
                curAlpha = &plane;
            }
            alphaCombo->addItem(channel);
        }
        // Colours without an alpha leave the alpha chosen as it was: a channel of another layer, or of the colours
        // themselves, stays the alpha; a choice that names no channel any more falls back below.
        if (plane.isColorPlane()) {
            const std::string name = alphaChannelOf(plane);
            if (!name.empty()) alphaCombo->setCurrentIndex_no_emit(alphaCombo->count() - 1);
            node->setAlphaChannel(plane, name, false);
        }
    }

    if (layerText == QLatin1String("-") || layerText.isEmpty() || !curLayer) {
        curLayer = colourPlane ? colourPlane : otherPlane;
        layerText = curLayer ? itemText(curLayer->getPlaneLabel() + "." + curLayer->getChannelsLabel())
                             : QStringLiteral("-");
    }
    if (curLayer) {
        const int item = layerCombo->itemIndex(layerText);
        layerCombo->setCurrentIndex_no_emit(item >= 0 ? item : layerCombo->itemIndex(optionText(curLayer->getPlaneOption())));
        showChannelsOfLayer(*this, *_imp, *curLayer);
        if (curLayer->getNumComponents() == 1) {
            alphaText = channelText(*curLayer, 0);
            alphaName = curLayer->getChannels()[0];
            curAlpha = curLayer;
        }
        node->setActiveLayer(*curLayer, false);
    } else {
        layerCombo->setCurrentText_no_emit(layerText);
        node->setActiveLayer(ImagePlaneDesc::getNoneComponents(), false);
    }

    if (alphaText == QLatin1String("-") || alphaText.isEmpty() || !curAlpha) {
        const std::string name = colourPlane ? alphaChannelOf(*colourPlane) : std::string();
        if (!name.empty()) {
            alphaText = itemText(colourPlane->getPlaneLabel() + "." + name);
            alphaName = name;
            curAlpha = colourPlane;
        } else {
            alphaText = QStringLiteral("-");
            curAlpha = nullptr;
        }
    }
    if (curAlpha && !alphaName.empty()) {
        const int item = alphaCombo->itemIndex(alphaText);
        if (item >= 0) alphaCombo->setCurrentIndex_no_emit(item);
        node->setAlphaChannel(*curAlpha, alphaName, false);
    } else {
        alphaCombo->setCurrentText_no_emit(alphaText);
        node->setAlphaChannel(ImagePlaneDesc::getNoneComponents(), std::string(), false);
    }

    const std::lock_guard lock(_imp->layerChoiceMutex);
    _imp->currentLayerText = savedName(layerText);
    _imp->currentAlphaText = savedName(alphaText);
}

void ViewerTab::onLayerComboChanged(int index) {
    ViewerInstance* node = _imp->viewerNode;
    if (!node) return;
    const std::set<ImagePlaneDesc> planes = _imp->getComponentsAvailabel();
    {
        const std::lock_guard lock(_imp->layerChoiceMutex);
        _imp->currentLayerText = savedName(_imp->layerCombo->getCurrentIndexText());
    }
    if (index < 0 || index > static_cast<int>(planes.size())) return;
    // The alpha that the layer brings with it is the one a saved project gets back, not the one picked before.
    const auto keepAlphaText = [this] {
        const std::lock_guard lock(_imp->layerChoiceMutex);
        _imp->currentAlphaText = savedName(_imp->alphaChannelCombo->getCurrentIndexText());
    };
    if (index == 0) {
        _imp->alphaChannelCombo->setCurrentIndex_no_emit(0);
        keepAlphaText();
        node->setAlphaChannel(ImagePlaneDesc::getNoneComponents(), std::string(), false);
        node->setActiveLayer(ImagePlaneDesc::getNoneComponents(), true);
        return;
    }
    int firstChannelItem = 1;
    auto it = planes.begin();
    for (int i = 1; i < index; ++i, ++it) firstChannelItem += it->getNumComponents();
    node->setActiveLayer(*it, true);
    if (it->getNumComponents() == 4 || it->getNumComponents() == 1) {
        const int channel = it->getNumComponents() - 1;
        _imp->alphaChannelCombo->setCurrentIndex_no_emit(firstChannelItem + channel);
        keepAlphaText();
        node->setAlphaChannel(*it, it->getChannels()[channel], true);
    }
    showChannelsOfLayer(*this, *_imp, *it);
}

void ViewerTab::onAlphaChannelComboChanged(int index) {
    ViewerInstance* node = _imp->viewerNode;
    if (!node) return;
    const std::set<ImagePlaneDesc> planes = _imp->getComponentsAvailabel();
    {
        const std::lock_guard lock(_imp->layerChoiceMutex);
        _imp->currentAlphaText = savedName(_imp->alphaChannelCombo->getCurrentIndexText());
    }
    int first = 1;
    for (const ImagePlaneDesc& plane : planes) {
        const int channel = index - first;
        if (channel >= 0 && channel < plane.getNumComponents()) {
            node->setAlphaChannel(plane, plane.getChannels()[channel], true);
            return;
        }
        first += plane.getNumComponents();
    }
    node->setAlphaChannel(ImagePlaneDesc::getNoneComponents(), std::string(), true);
}

QString ViewerTab::getCurrentLayerName() const {
    const std::lock_guard lock(_imp->layerChoiceMutex);
    return _imp->currentLayerText;
}

QString ViewerTab::getCurrentAlphaLayerName() const {
    const std::lock_guard lock(_imp->layerChoiceMutex);
    return _imp->currentAlphaText;
}

void ViewerTab::setCurrentLayers(const QString& layer, const QString& alpha) {
    _imp->layerCombo->setCurrentText_no_emit(withLiteralAmpersands(layer));
    _imp->alphaChannelCombo->setCurrentText_no_emit(withLiteralAmpersands(alpha));
    refreshLayerAndAlphaChannelComboBox();
}

// ---- Info bars -------------------------------------------------------------------------------------------------

void ViewerTab::manageSlotsForInfoWidget(int textureIndex, bool connect) {
    if (textureIndex < 0 || textureIndex > 1 || !_imp->viewerNode) return;
    const RenderEnginePtr engine = _imp->viewerNode->getRenderEngine();
    if (!engine) return;
    InfoViewerWidget* info = _imp->infoWidget[textureIndex];
    QObject::disconnect(engine.get(), nullptr, info, nullptr);
    // A bar no longer told of the playback would keep showing the rate of one that ends meanwhile. A rate the player
    // told before the bar was let go may still reach it after: a bar taken back while nothing plays shows none.
    if (!connect || !engine->isDoingSequentialRender()) info->hideFps();
    if (connect) {
        QObject::connect(engine.get(), &RenderEngine::fpsChanged, info, &InfoViewerWidget::setFps);
        QObject::connect(engine.get(), &RenderEngine::renderFinished, info, &InfoViewerWidget::hideFps);
    }
}

void ViewerTab::onClipPreferencesChanged() {
    if (isFPSLocked()) refreshFPSBoxFromClipPreferences();
    ViewerInstance* viewer = _imp->viewerNode;
    const NodePtr node = viewer ? viewer->getNode() : NodePtr();
    if (!node) return;
    // What an input lacks, the project's default format stands in for.
    Format projectFormat;
    if (const ProjectPtr project = _imp->project()) project->getProjectDefaultFormat(&projectFormat);
    int active[2] = {-1, -1};
    viewer->getActiveInputs(active[0], active[1]);
    for (int i = 0; i < 2; ++i) {
        const EffectInstancePtr effect = active[i] >= 0 ? viewer->getInput(active[i]) : nullptr;
        Format format = projectFormat;
        double par = projectFormat.getPixelAspectRatio();
        if (effect) {
            par = effect->getAspectRatio(-1);
            format = Format(effect->getOutputFormat(), par);
        }
        RectD canonical;
        format.toCanonical_noClipping(0, par, &canonical);
        // Without an input the bar's region is the project's format too: a region kept from before would
        // contradict the format beside it once the project's format changes.
        if (!effect && _imp->viewer) _imp->viewer->setRegionOfDefinition(canonical, par, i);
        setInfoBarAndViewerResolution(format, canonical, par, i);
    }
}

void ViewerTab::onAvailableComponentsChanged() {
    refreshLayerAndAlphaChannelComboBox();
}

void ViewerTab::refreshFPSBoxFromClipPreferences() {
    ViewerInstance* viewer = _imp->viewerNode;
    if (!viewer) return;
    int a = -1, b = -1;
    viewer->getActiveInputs(a, b);
    const EffectInstancePtr inputA = a >= 0 ? viewer->getInput(a) : nullptr;
    const EffectInstancePtr inputB = b >= 0 ? viewer->getInput(b) : nullptr;
    double fps = 0;
    if (inputA) {
        fps = inputA->getFrameRate();
    } else if (inputB) {
        fps = inputB->getFrameRate();
    } else if (const AppInstancePtr app = _imp->app()) {
        fps = app->getProjectFrameRate();
    }
    // A rate the player cannot play, which a plug-in or a damaged file may give, leaves the rate in use: the box and
    // the project saved would hold one while the player played another.
    if (!(fps > 0.) || !std::isfinite(fps)) return;
    _imp->fpsBox->setValue(fps);
    onSpinboxFpsChangedInternal(_imp->fpsBox->value());
}

}  // namespace Ombrix
