#include <QColorDialog>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <list>

#include "engine/app/AppInstance.h"
#include "engine/app/Dialogs.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/node/Node.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/DockablePanelPrivate.h"
#include "gui/panel/PanelIcons.h"
#include "gui/widgets/GuiScale.h"
#include "gui/window/Gui.h"

// The node colour and the overlay colour that the user suggests to plug-ins.

namespace Ombrix {

namespace {

QIcon swatch(const QColor& color, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    return QIcon(pixmap);
}

/// The overlay icon in `color`.
QIcon tintedOverlayIcon(const QColor& color) {
    const int side = scaledX(18);
    const QImage image = panelIcon(PanelIcon::Overlay).pixmap(side, side).toImage();
    if (image.isNull()) return QIcon();
    return QIcon(QPixmap::fromImage(tintedByAlpha(image, color)));
}

}  // namespace

OverlayColorButton::OverlayColorButton(DockablePanel* panel, const QIcon& icon, QWidget* parent)
    : Button(icon, QString(), parent), _panel(panel) {}

void OverlayColorButton::mousePressEvent(QMouseEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool right = e->button() == Qt::RightButton;
    const bool metaLeft = e->button() == Qt::LeftButton && (mods & Qt::MetaModifier) && !(mods & Qt::AltModifier);
    if (right || metaLeft) {
        const QPointer<DockablePanel> panel = _panel;
        const StandardButtonEnum reply = Dialogs::questionDialog(
            QCoreApplication::translate("OverlayColorButton", "Warning").toStdString(),
            QCoreApplication::translate("OverlayColorButton", "Are you sure you want to reset the overlay color?")
                .toStdString(),
            false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNoButton);
        // A script may destroy the node, and with it the panel and this button, while the question waits.
        if (reply == eStandardButtonYes && panel) panel->resetHostOverlayColor();
        return;
    }
    Button::mousePressEvent(e);
}

void DockablePanel::onColorButtonClicked() {
    // While the dialog waits, a script may destroy the node with this panel, which takes the dialog with it: then
    // neither is touched again.
    const QPointer<DockablePanel> self = this;
    const QPointer<QColorDialog> dialog = new QColorDialog(this);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    const QColor initial = getCurrentColor();
    dialog->setCurrentColor(initial);
    connect(dialog.data(), &QColorDialog::currentColorChanged, this, &DockablePanel::onColorDialogColorChanged);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!self || !dialog) return;
    const QColor chosen = dialog->currentColor();
    delete dialog.data();
    if (accepted) {
        Q_EMIT colorChanged(chosen);
    } else {
        // The colours tried go; the node's own comes back, which a script may have changed while the dialog waited.
        onColorDialogColorChanged(getCurrentColor());
    }
}

void DockablePanel::onColorDialogColorChanged(const QColor& color) {
    if (_imp->mode == eHeaderModeNameLabel || !_imp->colorButton) return;
    _imp->colorButton->setIcon(swatch(color, 15));
    if (_imp->verticalColorBar) _imp->verticalColorBar->setColor(color);
}

void DockablePanel::setCurrentColor(const QColor& color) { onColorDialogColorChanged(color); }

void DockablePanel::redrawViewersForOverlay() {
    // Only a node whose overlay the viewers draw shows the new colour there.
    const NodePtr node = getPanelNode();
    if (!_imp->gui || !node) return;
    std::list<NodePtr> drawn;
    _imp->gui->getNodesEntitledForOverlays(drawn);
    if (std::find(drawn.begin(), drawn.end(), node) == drawn.end()) return;
    if (const AppInstancePtr app = _imp->holder->getApp()) app->redrawAllViewers();
}

void DockablePanel::onOverlayButtonClicked() {
    if (!getPanelNode()) return;
    // As for the node colour: the dialog may go with the panel while it waits.
    const QPointer<DockablePanel> self = this;
    const QPointer<QColorDialog> dialog = new QColorDialog(this);
    dialog->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel);
    QColor previous;
    bool hadColor;
    {
        QMutexLocker lock(&_imp->overlayColorMutex);
        dialog->setCurrentColor(_imp->overlayColor);
        previous = _imp->overlayColor;
        hadColor = _imp->hasOverlayColor;
    }
    connect(dialog.data(), &QColorDialog::currentColorChanged, this,
            &DockablePanel::onOverlayColorDialogColorChanged);
    _imp->previewingOverlayColor = true;
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!self) return;
    // Putting back what the dialog found is no change either: the flag stays up until the outcome is settled.
    const auto settled = qScopeGuard([this] { _imp->previewingOverlayColor = false; });
    if (!dialog) return;
    const QColor chosen = dialog->currentColor();
    delete dialog.data();
    if (!getPanelNode()) return;
    if (accepted) {
        {
            QMutexLocker lock(&_imp->overlayColorMutex);
            _imp->overlayColor = chosen;
            _imp->hasOverlayColor = true;
        }
        Q_EMIT overlayColorChanged(chosen);
        // The colours tried in the dialog changed nothing to save; the one chosen does, when it is another.
        if (!hadColor || chosen != previous) {
            if (const AppInstancePtr app = _imp->holder->getApp()) app->triggerAutoSave();
        }
    } else if (!hadColor) {
        {
            QMutexLocker lock(&_imp->overlayColorMutex);
            _imp->overlayColor = previous;
            _imp->hasOverlayColor = false;
        }
        if (_imp->overlayButton) _imp->overlayButton->setIcon(panelIcon(PanelIcon::Overlay));
        Q_EMIT overlayColorChanged(QColor());
    } else {
        onOverlayColorDialogColorChanged(previous);
    }
    redrawViewersForOverlay();
}

void DockablePanel::applyOverlayColor(const QColor& color) {
    if (!getPanelNode() || _imp->mode == eHeaderModeNameLabel || !_imp->overlayButton) return;
    const QIcon icon = tintedOverlayIcon(color);
    if (!icon.isNull()) _imp->overlayButton->setIcon(icon);
    {
        QMutexLocker lock(&_imp->overlayColorMutex);
        _imp->overlayColor = color;
        _imp->hasOverlayColor = true;
    }
    Q_EMIT overlayColorChanged(color);
    redrawViewersForOverlay();
}

void DockablePanel::onOverlayColorDialogColorChanged(const QColor& color) { applyOverlayColor(color); }

void DockablePanel::setOverlayColor(const QColor& color) {
    {
        QMutexLocker lock(&_imp->overlayColorMutex);
        _imp->overlayColor = color;
        _imp->hasOverlayColor = true;
    }
    // A panel without the button (no overlay, or a header without it) keeps the colour all the same.
    if (!getPanelNode() || _imp->mode == eHeaderModeNameLabel || !_imp->overlayButton) Q_EMIT overlayColorChanged(color);
    applyOverlayColor(color);
}

void DockablePanel::resetHostOverlayColor() {
    if (!getPanelNode()) return;
    {
        QMutexLocker lock(&_imp->overlayColorMutex);
        _imp->hasOverlayColor = false;
    }
    if (_imp->overlayButton) _imp->overlayButton->setIcon(panelIcon(PanelIcon::Overlay));
    Q_EMIT overlayColorChanged(QColor());
    redrawViewersForOverlay();
}

QColor DockablePanel::getOverlayColor() const {
    QMutexLocker lock(&_imp->overlayColorMutex);
    return _imp->overlayColor;
}

bool DockablePanel::isPreviewingOverlayColor() const { return _imp->previewingOverlayColor; }

bool DockablePanel::hasOverlayColor() const {
    QMutexLocker lock(&_imp->overlayColorMutex);
    return _imp->hasOverlayColor;
}

}  // namespace Ombrix
