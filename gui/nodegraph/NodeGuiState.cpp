// The state that a node's item shows on its box: the indicator of messages and warnings, the cross of a disabled
// node, the rendering light, and the text under the label.

#include <QCoreApplication>
#include <QStringList>
#include <QTextDocument>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/python/ScriptNames.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

QColor NodeGui::getStateIndicatorColor() const {
    return _stateIndicator && _stateIndicator->isVisible() ? _stateIndicator->brush().color() : QColor();
}

QString NodeGui::getPersistentMessageLabel() const {
    return _persistentMessage && _persistentMessage->isVisible() ? _persistentMessage->text() : QString();
}

void NodeGui::refreshStateIndicator() {
    const NodePtr node = getNode();
    if (!_hasStateItems || !node) {
        update();
        return;
    }
    QString message;
    int type = -1;
    node->getPersistentMessage(&message, &type, true);
    const bool selected = getIsSelected();
    QColor color;
    if (node->getIsNodeRenderingCounter() >= 1)
        color = Qt::yellow;
    else if (_mergeHint)
        color = Qt::green;
    else if (selected)
        color = Qt::white;
    else if (!message.isEmpty() && type == eMessageTypeError)
        color = QColor(128, 0, 0);
    else if (!message.isEmpty() && type == eMessageTypeWarning)
        color = QColor(80, 180, 0);
    if (color.isValid()) ensureStateItems();
    if (color.isValid()) _stateIndicator->setBrush(color);
    for (Edge* edge : _inputEdges) {
        if (edge) edge->setUseSelected(selected);
    }
    if (_outputEdge) _outputEdge->setUseSelected(selected);
    // The halo and the edges draw themselves again when they change; the box draws the selection and the merge hint,
    // whose setters draw it again. The render states are refreshed every few hundred milliseconds: a node whose state
    // stands draws nothing.
    if (_stateIndicator) _stateIndicator->setVisible(color.isValid());
}

void NodeGui::refreshRenderingIndicator() {
    const NodePtr node = getNode();
    if (!node || !node->getEffectInstance()) return;
    refreshStateIndicator();
    for (int i = 0; i < int(_inputEdges.size()); ++i) {
        if (!_inputEdges[i]) continue;
        if (node->getIsInputNRenderingCounter(i) >= 1)
            _inputEdges[i]->turnOnRenderingColor();
        else
            _inputEdges[i]->turnOffRenderingColor();
    }
}

void NodeGui::onPersistentMessageChanged() {
    const NodePtr node = getNode();
    if (!node) return;
    // The viewers' banners list the messages of the nodes whose panels are open.
    if (isSettingsPanelVisible()) refreshViewersPersistentMessage();
    if (!_hasStateItems) return;
    QString message;
    int type = -1;
    node->getPersistentMessage(&message, &type, true);
    // Without a message shown, the tip tells of the stream issues that still stand, if any.
    if (message.isEmpty() && !_persistentMessage) {
        setToolTip(_streamIssues);
        refreshStateIndicator();
        return;
    }
    ensureStateItems();
    // Only errors and warnings are shown; another kind of message never shows a stale label.
    const bool shown = !message.isEmpty() && (type == eMessageTypeError || type == eMessageTypeWarning);
    _persistentMessage->setVisible(shown);
    if (!shown) {
        setToolTip(_streamIssues);
    } else {
        _persistentMessage->setText(type == eMessageTypeError ? QCoreApplication::translate("NodeGui", "ERROR")
                                                              : QCoreApplication::translate("NodeGui", "WARNING"));
        _persistentMessage->setBrush(type == eMessageTypeError ? QColor(128, 0, 0) : QColor(180, 180, 0));
        // A plug-in's message: shown as the text it is, whatever markup it holds.
        setToolTip(Qt::convertFromPlainText(message, Qt::WhiteSpaceNormal));
        layoutAll();
    }
    refreshStateIndicator();
}

void NodeGui::onDisabledKnobToggled(bool disabled) {
    const NodePtr node = getNode();
    if (!node) return;
    _crossVisible = disabled || node->isNodeDisabled() || isOutsideLifetime(*node);
    update();
}

void NodeGui::onStreamWarningsChanged() {
    const NodePtr node = getNode();
    if (!node) return;
    std::map<Node::StreamWarningEnum, QString> warnings;
    node->getStreamWarnings(&warnings);
    QString tip;
    for (const auto& [kind, text] : warnings) {
        if (text.isEmpty()) continue;
        tip += QStringLiteral("<p><b>") + QCoreApplication::translate("NodeGui", "Stream issue:") +
               QStringLiteral("</b></p>") + Qt::convertFromPlainText(text.trimmed(), Qt::WhiteSpaceNormal);
    }
    _streamIssues = tip;
    if (!warnings.empty() && (!_persistentMessage || !_persistentMessage->isVisible())) setToolTip(tip);
    refreshSigns();
}

void NodeGui::onOutputLayerChanged() {
    const NodePtr node = getNode();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    if (!effect) return;
    QString text;
    bool all = false;
    // Only a value that the user changed from its default shows "(All)". The node tells of the change before the
    // parameter has counted it as a modification, so the count is brought up to date first.
    const KnobBoolPtr processAll = node->getProcessAllLayersKnob();
    if (processAll) processAll->computeHasModifications();
    if (processAll && processAll->hasModifications() && processAll->getValue()) {
        text = QStringLiteral("(All)");
        all = true;
    }
    PlaneList available;
    effect->getAvailableLayers(timelineFrameOf(*node), ViewIdx(0), -1, &available);
    bool isAll = false;
    ImagePlaneDesc layer;
    node->getSelectedLayer(-1, available, nullptr, &isAll, &layer);
    if (!all && layer.getNumComponents() > 0 && !layer.isColorPlane()) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += "(" + QString::fromUtf8(layer.getPlaneLabel().c_str()) + ")";
    }
    if (text == _layerLabelText) return;
    _layerLabelText = text;
    onNodeExtraLabelChanged(QString::fromUtf8(node->getNodeExtraLabel().c_str()), true);
}

void NodeGui::onAvailableViewsChanged() {
    const NodePtr node = getNode();
    if (!node) return;
    const std::vector<std::string>& views = node->getCreatedViews();
    QString tip;
    if (views.size() > 1) {
        const AppInstancePtr app = node->getApp();
        const std::vector<std::string> projectViews =
            app && app->getProject() ? app->getProject()->getProjectViewNames() : std::vector<std::string>();
        QStringList names;
        for (const std::string& view : views) {
            // Written as the project writes it.
            QString name = QString::fromUtf8(view.c_str());
            for (const std::string& projectView : projectViews) {
                const QString candidate = QString::fromUtf8(projectView.c_str());
                if (candidate.size() == name.size() && candidate.startsWith(name, Qt::CaseInsensitive)) {
                    name = candidate;
                    break;
                }
            }
            names << name;
        }
        // View names are the project's text, which a script may set to anything: the tip shows them as written.
        tip = Qt::convertFromPlainText(
            QCoreApplication::translate("NodeGui", "The following views are available in this node:") + " " +
                names.join(','),
            Qt::WhiteSpaceNormal);
    }
    _viewsTip = tip;
    refreshSigns();
}

void NodeGui::onIdentityStateChanged(int inputNb) {
    const NodePtr node = getNode();
    if (!node) return;
    if (const bool crossed = node->isNodeDisabled() || isOutsideLifetime(*node); crossed != _crossVisible) {
        _crossVisible = crossed;
        update();
    }
    const NodePtr passed = inputNb >= 0 ? node->getInput(inputNb) : nullptr;
    const int input = passed ? inputNb : -1;
    if (_identityStateSet && input == _passThroughInput && passed == _passThroughNode.lock()) return;
    _identityStateSet = true;
    _passThroughInput = input;
    _passThroughNode = passed;
    refreshInputDashes();
    refreshSigns();
}

void NodeGui::refreshInputDashes() {
    const NodePtr node = getNode();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    const int input = _passThroughInput;
    for (int i = 0; i < int(_inputEdges.size()); ++i) {
        if (!_inputEdges[i]) continue;
        _inputEdges[i]->setDashed(input >= 0 ? i != input : (effect && effect->isInputMask(i)));
        _inputEdges[i]->update();
    }
    // A viewer that passes nothing through dashes the inputs it does not show.
    if (input < 0) refreshDashedStateOfEdges();
}

}  // namespace Ombrix
