#include "gui/knobs/KnobGuiColor.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "engine/animation/Curve.h"
#include "engine/animation/KeyFrame.h"
#include "engine/app/AppInstance.h"
#include "engine/base/text/PlainText.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/node/Node.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/knobs/KnobSnapshot.h"
#include "gui/resources/Icons.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"

namespace Ombrix {

float colorToDisplay(float x) {
    if (x < 0.f) return 0.f;
    if (x >= 0.0031308f) return 1.055f * std::pow(x, 0.41666666f) - 0.055f;
    return 12.92f * x;
}

float colorFromDisplay(float x) {
    if (x < 0.f) return 0.f;
    if (x >= 0.04045f) return std::pow((x + 0.055f) * 0.94786733f, 2.4f);
    return 0.07739938f * x;
}

namespace {

/// Holds the application's restyles for as long as it lives: an interface colour of the preferences that follows
/// the dialog live restyles the windows once the dialog has ended, and not at all when it ends on the colour that
/// was there. Each restyle goes through every widget, which at each move of the pointer would stall the window.
class StylesheetReloadHold {
public:
    StylesheetReloadHold() : _manager(guiApp()) {
        if (_manager) _manager->holdStylesheetReloads();
    }
    ~StylesheetReloadHold() {
        if (_manager) _manager->releaseStylesheetReloads();
    }
    StylesheetReloadHold(const StylesheetReloadHold&) = delete;
    StylesheetReloadHold& operator=(const StylesheetReloadHold&) = delete;

private:
    GuiApplicationManager* _manager;
};

const QColor kChannelColors[4] = {QColor::fromRgbF(0.851643, 0.196936, 0.196936),
                                  QColor::fromRgbF(0., 0.654707, 0.),
                                  QColor::fromRgbF(0.345293, 0.345293, 1.),
                                  QColor::fromRgbF(0.398979, 0.398979, 0.398979)};

double clamp01(double v) {
    return std::clamp(v, 0., 1.);
}

/// The values that the parameter holds at the current frame, as stored.
std::vector<double> heldValues(const KnobColor& knob) {
    std::vector<double> values(knob.getDimension());
    for (int i = 0; i < int(values.size()); ++i) values[i] = knob.getValue(i, ViewSpec::current(), false);
    return values;
}

/// The values that the parameter holds at `time`, as stored.
std::vector<double> heldValuesAt(const KnobColor& knob, double time) {
    std::vector<double> values(knob.getDimension());
    for (int i = 0; i < int(values.size()); ++i) {
        values[i] = knob.getValueAtTime(time, i, ViewSpec::current(), false);
    }
    return values;
}

/// The keys of each dimension as a script can change them: a key that a script sets, moves or reshapes (its
/// interpolation or its tangents) shows in them.
std::vector<std::vector<KnobGuiColor::KeyState>> keyTimesAndValues(const KnobColor& knob) {
    std::vector<std::vector<KnobGuiColor::KeyState>> keys(knob.getDimension());
    for (int i = 0; i < int(keys.size()); ++i) {
        if (const CurvePtr curve = knob.getCurve(ViewSpec(0), i)) {
            for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
                keys[i].emplace_back(key.getTime(), key.getValue(), int(key.getInterpolation()),
                                     key.getLeftDerivative(), key.getRightDerivative());
            }
        }
    }
    return keys;
}

}  // namespace

ColorPickerLabel::ColorPickerLabel(KnobGuiColor* knob, QWidget* parent) : Label(parent), _knob(knob) {
    setMouseTracking(true);
}

void ColorPickerLabel::mousePressEvent(QMouseEvent* /*e*/) {
    if (!_knob) return;
    _picking = !_picking;
    Q_EMIT pickingEnabled(_picking);
    setColor(_currentColor);
}

void ColorPickerLabel::enterEvent(QEvent* e) {
    QToolTip::showText(QCursor::pos(), toolTip());
    Label::enterEvent(e);
}

void ColorPickerLabel::leaveEvent(QEvent* e) {
    QToolTip::hideText();
    Label::leaveEvent(e);
}

void ColorPickerLabel::setPickingEnabled(bool enabled) {
    if (!isEnabled()) return;
    _picking = enabled;
    setColor(_currentColor);
}

void ColorPickerLabel::setEnabledMode(bool enabled) {
    setEnabled(enabled);
    if (!enabled && _picking) {
        _picking = false;
        setColor(_currentColor);
        if (_knob) _knob->onPickingEnabled(false);
    }
}

void ColorPickerLabel::setColor(const QColor& color) {
    _currentColor = color;
    const QRgb fill = qRgb(color.red(), color.green(), color.blue());
    if (_picking && _knob) {
        QPixmap icon;
        getPixmapForEnum(OMBRIX_PIXMAP_COLOR_PICKER, &icon);
        const QImage source = icon.toImage().convertToFormat(QImage::Format_ARGB32);
        QImage image(source.size().isEmpty() ? QSize(22, 22) : source.size(), QImage::Format_ARGB32);
        image.fill(fill);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1) {
                    image.setPixel(x, y, qRgba(0, 0, 0, 255));
                } else if (x < source.width() && y < source.height() && qAlpha(source.pixel(x, y)) != 0) {
                    image.setPixel(x, y, source.pixel(x, y));
                }
            }
        }
        setPixmap(QPixmap::fromImage(image));
        return;
    }
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(fill);
    for (int i = 0; i < 22; ++i) {
        image.setPixel(i, 0, qRgba(0, 0, 0, 255));
        image.setPixel(i, 21, qRgba(0, 0, 0, 255));
        image.setPixel(0, i, qRgba(0, 0, 0, 255));
        image.setPixel(21, i, qRgba(0, 0, 0, 255));
    }
    setPixmap(QPixmap::fromImage(image));
}

KnobGuiColor::KnobGuiColor(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGuiValue(knob, container), _knob(std::dynamic_pointer_cast<KnobColor>(knob)) {
    const KnobColorPtr color = _knob.lock();
    _lastColor.assign(color ? color->getDimension() : 0, 0.);
    _useSimplifiedUI = !color || isViewerUIKnob() || color->isSimplified();
}

KnobGuiColor::~KnobGuiColor() = default;

KnobGui* KnobGuiColor::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiColor(knob, container);
}

void KnobGuiColor::connectKnobSignalSlots() {
    const KnobColorPtr knob = _knob.lock();
    if (!knob) return;
    connect(this, &KnobGuiColor::dimensionSwitchToggled, knob.get(), &KnobColor::onDimensionSwitchToggled);
    connect(knob.get(), &KnobColor::mustActivateAllDimensions, this, &KnobGuiColor::onMustShowAllDimension);
    connect(knob.get(), &KnobColor::pickingEnabled, this, &KnobGuiColor::setPickingEnabled);
}

void KnobGuiColor::getIncrements(std::vector<double>* increments) const {
    const KnobColorPtr knob = _knob.lock();
    increments->assign(knob ? knob->getDimension() : 0, 0.001);
}

void KnobGuiColor::getDecimals(std::vector<int>* decimals) const {
    const KnobColorPtr knob = _knob.lock();
    decimals->assign(knob ? knob->getDimension() : 0, 6);
}

void KnobGuiColor::addExtraWidgets(QHBoxLayout* layout) {
    layout->addSpacing(scaledX(10));
    QWidget* parent = layout->parentWidget();
    _colorLabel = new ColorPickerLabel(_useSimplifiedUI ? nullptr : this, parent);
    if (!_useSimplifiedUI) {
        _colorLabel->setToolTip(convertFromPlainText(
            QCoreApplication::translate(
                "KnobGuiColor",
                "To pick a color on a viewer, click this and then press control + left click on any viewer.\nYou can "
                "also pick the average color of a given rectangle by holding control + shift + left click\n. To "
                "deselect the picker left click anywhere.Note that by default %1 converts to linear the color "
                "picked\nbecause all the processing pipeline is linear, but you can turn this off in the\n"
                "preferences panel.")
                .arg(QStringLiteral("Ombrix")),
            eWhiteSpaceNormal));
    }
    _colorLabel->setFixedSize(scaledX(22), scaledY(22));
    connect(_colorLabel, &ColorPickerLabel::pickingEnabled, this, &KnobGuiColor::onPickingEnabled);
    layout->addWidget(_colorLabel);
    if (_useSimplifiedUI) layout->addSpacing(scaledX(5));

    QPixmap wheel;
    getPixmapForEnum(OMBRIX_PIXMAP_COLORWHEEL, 18, &wheel);
    _colorDialogButton = new Button(QIcon(wheel), QString(), parent);
    _colorDialogButton->setFixedSize(scaledX(22), scaledY(22));
    _colorDialogButton->setIconSize(QSize(scaledX(18), scaledY(18)));
    _colorDialogButton->setToolTip(
        convertFromPlainText(QCoreApplication::translate("KnobGuiColor", "Open the color dialog."), eWhiteSpaceNormal));
    _colorDialogButton->setFocusPolicy(Qt::NoFocus);
    connect(_colorDialogButton, &QAbstractButton::clicked, this, &KnobGuiColor::showColorDialog);
    layout->addWidget(_colorDialogButton);

    if (_useSimplifiedUI) {
        KnobGuiValue::_hide();
        enableRightClickMenu(_colorLabel, -1);
    }
    // A row that opens with a field for each channel (channels apart, or no fold button) draws their lines from the
    // start, as one expanded later does. A grey colour's one field stands for no channel.
    const KnobColorPtr knob = _knob.lock();
    if (knob && knob->getDimension() > 1 && getAllDimensionsVisible()) onDimensionsExpanded();
}

void KnobGuiColor::_hide() {
    if (!_useSimplifiedUI) KnobGuiValue::_hide();
    if (_colorLabel) _colorLabel->hide();
    if (_colorDialogButton) _colorDialogButton->hide();
}

void KnobGuiColor::_show() {
    if (!_useSimplifiedUI) KnobGuiValue::_show();
    if (_colorLabel) _colorLabel->show();
    if (_colorDialogButton) _colorDialogButton->show();
}

void KnobGuiColor::setEnabledExtraGui(bool enabled) {
    setEditorEnabled(_colorDialogButton, enabled);
    if (_colorLabel) _colorLabel->setEnabledMode(enabled);
}

void KnobGuiColor::removeSpecificGui() {
    // The viewers would go on writing picked colours into the parameter, with no swatch to show it or to stop it.
    if (_colorLabel && _colorLabel->isPickingEnabled()) {
        _colorLabel->setPickingEnabled(false);
        onPickingEnabled(false);
    }
    KnobGuiValue::removeSpecificGui();
}

void KnobGuiColor::onDimensionsFolded() {
    const KnobColorPtr knob = _knob.lock();
    if (!knob) return;
    for (int i = 0; i < knob->getDimension(); ++i) {
        SpinBox* box = nullptr;
        getSpinBox(i, &box);
        if (box) box->setUseLineColor(false, QColor());
    }
    Q_EMIT dimensionSwitchToggled(false);
}

void KnobGuiColor::onDimensionsExpanded() {
    const KnobColorPtr knob = _knob.lock();
    if (!knob) return;
    for (int i = 0; i < knob->getDimension() && i < 4; ++i) {
        SpinBox* box = nullptr;
        getSpinBox(i, &box);
        if (box) box->setUseLineColor(true, kChannelColors[i]);
    }
    Q_EMIT dimensionSwitchToggled(true);
}

void KnobGuiColor::reflectExpressionState(int dimension, bool hasExpression) {
    KnobGuiValue::reflectExpressionState(dimension, hasExpression);
    const KnobColorPtr knob = _knob.lock();
    // An expression on any channel drives the colour: the dialog and the viewers' picker set every channel, so
    // neither may set it, from whenever it came.
    if (knob) setEnabledExtraGui(editable(knob->getDimension()));
}

void KnobGuiColor::setReadOnly(bool readOnly, int dimension) {
    KnobGuiValue::setReadOnly(readOnly, dimension);
    const KnobColorPtr knob = _knob.lock();
    if (knob) setEnabledExtraGui(!readOnly && editable(knob->getDimension()));
}

void KnobGuiColor::updateExtraGui(const std::vector<double>& values) {
    if (values.empty()) return;
    const double r = values[0];
    const double g = values.size() > 1 ? values[1] : r;
    const double b = values.size() > 2 ? values[2] : r;
    const double a = values.size() > 3 ? values[3] : r;
    updateLabel(r, g, b, a);
}

QColor KnobGuiColor::shownColor(double r, double g, double b, double a) const {
    if (!_useSimplifiedUI) {
        r = colorToDisplay(float(r));
        g = colorToDisplay(float(g));
        b = colorToDisplay(float(b));
    }
    return QColor::fromRgbF(clamp01(r), clamp01(g), clamp01(b), clamp01(a));
}

void KnobGuiColor::updateLabel(double r, double g, double b, double a) {
    if (_colorLabel) _colorLabel->setColor(shownColor(r, g, b, a));
}

void KnobGuiColor::onMustShowAllDimension() {
    onDimensionSwitchClicked(true);
}

void KnobGuiColor::setPickingEnabled(bool enabled) {
    if (!_colorLabel || _colorLabel->isPickingEnabled() == enabled) return;
    if (_colorLabel->isEnabled()) _colorLabel->setPickingEnabled(enabled);
    onPickingEnabled(enabled);
}

void KnobGuiColor::onPickingEnabled(bool enabled) {
    const KnobColorPtr knob = _knob.lock();
    KnobHolder* holder = knob ? knob->getHolder() : nullptr;
    Gui* gui = getGui();
    if (!holder || !holder->getApp() || !gui) return;
    // The main window keeps one picking parameter at a time: registering this one turns the others off.
    if (enabled) {
        gui->registerNewColorPicker(knob);
    } else {
        gui->removeColorPicker(knob);
    }
}

void KnobGuiColor::restoreLastColor(ValueChangedReasonEnum reason) {
    const KnobColorPtr knob = _knob.lock();
    if (!knob) return;
    const int dims = knob->getDimension();
    if (dims == 1) {
        knob->setValue(_lastColor[0], ViewSpec::all(), 0, reason, nullptr);
    } else if (dims == 3) {
        knob->setValues(_lastColor[0], _lastColor[1], _lastColor[2], ViewSpec::all(), reason);
    } else if (dims >= 4) {
        knob->setValues(_lastColor[0], _lastColor[1], _lastColor[2], _lastColor[3], ViewSpec::all(), reason);
    }
}

void KnobGuiColor::showColorDialog() {
    const KnobColorPtr knob = _knob.lock();
    if (!knob) return;
    const int dims = knob->getDimension();
    // While the dialog waits, a script, an undo or a quit may delete the node and its panel: the dialog goes with
    // the row, and this widget stays until the dialog has returned.
    const KnobGuiPtr self = shared_from_this();
    auto* effect = dynamic_cast<EffectInstance*>(knob->getHolder());
    const EffectInstancePtr heldEffect = effect ? effect->weak_from_this().lock() : EffectInstancePtr();
    const NodePtr node = effect ? effect->getNode() : NodePtr();
    const bool hadRow = _colorLabel;
    const QPointer<QColorDialog> dialog = new QColorDialog(_colorLabel ? _colorLabel->parentWidget() : nullptr);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    // Kept as stored, past the bounds if a script or a file put it there, so that a cancel gives it back whole.
    _lastColor = heldValues(*knob);
    _dialogTime = knob->getCurrentTime();
    _dialogColor = heldValuesAt(*knob, _dialogTime);
    _dialogKeys = keyTimesAndValues(*knob);
    _dialogKeyed.clear();
    _keyedByScript.assign(dims, false);
    const double r = _lastColor[0];
    const double g = dims >= 2 ? _lastColor[1] : r;
    const double b = dims >= 3 ? _lastColor[2] : r;
    double a = 1.;
    if (dims >= 4) {
        a = _lastColor[3];
        dialog->setOption(QColorDialog::ShowAlphaChannel);
    }
    // On an animated parameter every live colour sets a key at the current frame: the whole state is kept, so
    // that neither a cancel nor the edit that OK makes leaves those keys behind. It is kept on a still one too: a
    // script may key one of its channels while the dialog waits, and the live colours then key that channel.
    bool keyed = false;
    for (int i = 0; i < dims; ++i) keyed = keyed || knob->getKeyFramesCount(ViewSpec(0), i) > 0;
    const KnobIPtr before = createDetachedCopyOfKnob(knob);
    // The channels that a script set since the dialog last left its colour are none of the dialog's: they keep what
    // the script gave them, keys included, and the others get back what they held.
    std::vector<bool> scriptSet(dims, false);
    const auto putBack = [&](ValueChangedReasonEnum reason) {
        if (!before || !keyed) return restoreLastColor(reason);
        if (std::find(scriptSet.begin(), scriptSet.end(), true) == scriptSet.end()) {
            knob->cloneAndUpdateGui(before.get());
        } else {
            for (int i = 0; i < dims; ++i) {
                if (!scriptSet[i]) {
                    knob->cloneAndUpdateGui(before.get(), i, i);
                    continue;
                }
                // On a channel that a script keyed, the live keys that still hold the dialog's colour go, or get back
                // the keys they took the place of.
                const CurvePtr now = knob->getCurve(ViewSpec(0), i);
                const CurvePtr was = before->getCurve(ViewSpec(0), i);
                for (const auto& [time, colour] : _dialogKeyed) {
                    KeyFrame live, old;
                    if (!now || !now->getKeyFrameWithTime(time, &live) || live.getValue() != colour[i]) continue;
                    if (was && was->getKeyFrameWithTime(time, &old)) {
                        knob->setKeyFrame(old, ViewSpec::all(), i, reason);
                    } else {
                        knob->deleteValueAtTime(eCurveChangeReasonFromEngine, time, ViewSpec::all(), i, false);
                    }
                }
            }
        }
        if (KnobHolder* holder = knob->getHolder()) holder->incrHashAndEvaluate(knob->getEvaluateOnChange(), false);
    };
    const StylesheetReloadHold hold;
    const QColor start = shownColor(r, g, b, a);
    dialog->setCurrentColor(start);
    // The start colour as the dialog holds it, to tell whether the user picked anything.
    const QRgb startAsShown = dialog->currentColor().rgba();
    connect(dialog.data(), &QColorDialog::currentColorChanged, this, &KnobGuiColor::onDialogCurrentColorChanged);
    _dialog = dialog.data();
    const int result = dialog->exec();
    _dialog = nullptr;
    // A dialog that went with its row, or whose row or node went, has nothing to commit to: the parameter gets back
    // what it held, as on a cancel.
    const bool nodeDestroyed = node && node->getEffectInstance() != heldEffect;
    const bool nodeGone = node && (nodeDestroyed || !node->isActivated());
    const bool rowGone = !dialog || (hadRow && !_colorLabel) || nodeGone;
    // A channel that a script linked, or drove by an expression, while the dialog waited takes no colour: one set
    // under the link or the expression would change nothing that shows. What the dialog set under it goes.
    const bool takesColour = editable(dims);
    const QColor picked = dialog ? dialog->currentColor() : QColor();
    // A channel whose keys a script changed keeps the script's keys, and one that a script set keeps its value, also
    // when the dialog takes no colour. Only the channels under a link or an expression get back what they held
    // before the dialog, whatever they read now.
    const std::vector<double> held = heldValuesAt(*knob, _dialogTime);
    const auto keys = keyTimesAndValues(*knob);
    for (int i = 0; i < dims && i < int(_dialogColor.size()) && i < int(_lastColor.size()); ++i) {
        const bool keysSinceLastColour = keys[i] != _dialogKeys[i];
        const bool scriptKeyed = keysSinceLastColour || (i < int(_keyedByScript.size()) && _keyedByScript[i]);
        keyed = keyed || !keys[i].empty();
        if (!takesColour && (knob->isSlave(i) || knob->hasExpression(i) || !knob->isEnabled(i))) {
            scriptSet[i] = scriptKeyed;
            continue;
        }
        const bool setSinceLastColour = held[i] != _dialogColor[i] || keysSinceLastColour;
        scriptSet[i] = setSinceLastColour || scriptKeyed;
        if (setSinceLastColour) _lastColor[i] = held[i];
    }
    if (dialog) {
        disconnect(dialog.data(), nullptr, this, nullptr);
        delete dialog.data();
    }

    const AppInstancePtr app = knob->getHolder() ? knob->getHolder()->getApp() : AppInstancePtr();
    if (nodeDestroyed) {
        // Its parameters went with it: nothing is left to put back.
        if (app) app->setDraftRenderEnabled(false);
        return;
    }
    if (!rowGone && takesColour && result == QDialog::Accepted && picked.rgba() != startAsShown) {
        double values[3] = {picked.redF(), picked.greenF(), picked.blueF()};
        if (!_useSimplifiedUI) {
            for (double& v : values) v = colorFromDisplay(float(v));
        }
        // The live updates are undone first, so that the edit goes from the colour held before. Without keys this
        // does not refresh the fields; with them the fields show the old colour until they get the picked one. A
        // channel that a script set meanwhile holds the script's value before the edit, which its undo gives back.
        putBack(eValueChangedReasonUserEdited);
        // Distinct channels need distinct fields.
        if (!getAllDimensionsVisible() && dims > 1) expandAllDimensions();
        for (int i = 0; i < std::min(dims, 3); ++i) {
            SpinBox* box = nullptr;
            getSpinBox(i, &box);
            if (box) box->setValue(values[i]);
        }
        SpinBox* alpha = nullptr;
        if (dims >= 4) getSpinBox(3, &alpha);
        if (alpha) alpha->setValue(picked.alphaF());
        // One dialog, one step: a pick made right after another, or after a typed value, is undone on its own.
        commitFieldsAsOwnStep();
    } else if (!takesColour) {
        // What the dialog set under a link or an expression goes with the rest of its colour; what a script set on a
        // channel stays, and only the dialog's live keys leave it.
        putBack(eValueChangedReasonOmbrixGuiEdited);
    } else if (keyed || std::find(scriptSet.begin(), scriptSet.end(), false) != scriptSet.end()) {
        // Cancelled, or nothing picked: the channels that the dialog had get back exactly what they held. A channel
        // is read at the frame that the dialog last keyed, where the time line may have left meanwhile. On an
        // animated colour the dialog's live keys go even when a script keyed every channel meanwhile.
        putBack(eValueChangedReasonOmbrixGuiEdited);
    }
    if (app) app->setDraftRenderEnabled(false);
}

void KnobGuiColor::onDialogCurrentColorChanged(const QColor& color) {
    const KnobColorPtr knob = _knob.lock();
    if (!knob) return;
    const int dims = knob->getDimension();
    // Keys that changed since the last live colour are a script's: the cancel keeps them, whatever comes next.
    const auto keysNow = keyTimesAndValues(*knob);
    for (int i = 0; i < dims && i < int(_keyedByScript.size()) && i < int(_dialogKeys.size()); ++i) {
        if (keysNow[i] != _dialogKeys[i]) _keyedByScript[i] = true;
    }
    double r = color.redF();
    double g = color.greenF();
    double b = color.blueF();
    if (!_useSimplifiedUI) {
        r = colorFromDisplay(float(r));
        g = colorFromDisplay(float(g));
        b = colorFromDisplay(float(b));
    }
    if (dims >= 4) {
        knob->setValues(r, g, b, color.alphaF(), ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    } else if (dims == 3) {
        knob->setValues(r, g, b, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    } else {
        knob->setValue(r, ViewSpec::all(), 0, eValueChangedReasonOmbrixInternalEdited, nullptr);
    }
    _dialogTime = knob->getCurrentTime();
    _dialogColor = heldValuesAt(*knob, _dialogTime);
    _dialogKeys = keyTimesAndValues(*knob);
    _dialogKeyed[_dialogTime] = _dialogColor;
    KnobHolder* holder = knob->getHolder();
    if (const AppInstancePtr app = holder ? holder->getApp() : AppInstancePtr()) app->setDraftRenderEnabled(true);
}

}  // namespace Ombrix
