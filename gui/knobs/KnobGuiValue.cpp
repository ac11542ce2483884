#include "gui/knobs/KnobGuiValue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <utility>

#include "engine/app/Dialogs.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/expression/ExpressionRuns.h"
#include "engine/knobs/types/KnobInt.h"
#include "gui/knobs/KnobParamCommands.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/knobs/KnobWidgetDnD.h"
#include "gui/knobs/PythonTimeLimit.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SafeRichText.h"
#include "gui/widgets/ScaleSlider.h"
#include "gui/widgets/WidgetPreferences.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

constexpr double kSliderSpan = 100000.;

/// Whether two dimensions show one value. Values stored as fractions of the format's width and of its height come
/// back in pixels a rounding apart: that is the same value.
bool sameShownValue(double a, double b) {
    return a == b || std::abs(a - b) <= 1e-9 * std::max({1., std::abs(a), std::abs(b)});
}

/// A value for an integer parameter: truncated toward zero, and held to what an integer reaches (the width that a
/// right edge far from its x gives may lie past it).
int integerOf(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::trunc(std::clamp(value, double(INT_MIN), double(INT_MAX))));
}

/// Brings the bounds within reach of a slider: a spatial parameter spans the format's width at most.
void limitRange(bool spatial, double formatWidth, double* min, double* max) {
    if (spatial) {
        if (*min < -kSliderSpan) *min = -formatWidth;
        if (*max > kSliderSpan) *max = formatWidth;
    } else {
        *min = std::max(*min, -kSliderSpan);
        *max = std::min(*max, kSliderSpan);
    }
}

/// Edits of some dimensions as one step, made in one change of the parameter so that its node renders once.
class DimensionsEditCommand : public QUndoCommand {
public:
    explicit DimensionsEditCommand(const KnobIPtr& knob) : _knob(knob) {}
    void redo() override {
        inOneChange([this] { QUndoCommand::redo(); });
        if (childCount() > 0) setText(child(0)->text());
    }
    void undo() override {
        inOneChange([this] { QUndoCommand::undo(); });
    }

private:
    template <typename Work>
    void inOneChange(Work work) {
        const KnobIPtr knob = _knob.lock();
        if (knob) knob->beginChanges();
        work();
        if (knob) knob->endChanges();
    }

    KnobIWPtr _knob;
};

}  // namespace

int numericFieldColumns(int n) {
    if (n > 0 && n % 4 == 0) return 4;
    if (n > 0 && n % 3 == 0) return 3;
    return n;
}

SliderRange sliderRangeAtCreation(double displayMin, double displayMax, double min, double max, bool spatial,
                                  double formatWidth) {
    SliderRange range;
    range.minimum = displayMin == -DBL_MAX ? min : displayMin;
    range.maximum = displayMax == DBL_MAX ? max : displayMax;
    limitRange(spatial, formatWidth, &range.minimum, &range.maximum);
    range.showable = range.maximum > range.minimum && range.maximum - range.minimum < kSliderSpan &&
                     range.maximum < DBL_MAX && range.minimum > -DBL_MAX;
    return range;
}

struct KnobGuiValue::Private {
    KnobIWPtr knob;
    std::weak_ptr<Knob<int>> intKnob;
    std::weak_ptr<Knob<double>> doubleKnob;
    std::vector<std::pair<SpinBox*, Label*>> dimensionWidgets;
    QWidget* rowContainer = nullptr;
    ScaleSliderQWidget* slider = nullptr;
    Button* notationButton = nullptr;
    Button* foldButton = nullptr;
    bool widthHeightNotation = true;
    std::vector<double> valuesBeforeExpression;  ///< the old values of the next field edit, when not empty
    bool nextEditOwnStep = false;                ///< the next field edit merges with no other
    bool sliderMoved = false;                    ///< the slider's handle moved since its last release
    bool sliderShowable = false;                 ///< the last range asked for is one the slider can span
    bool openedForDisabled = false;              ///< folded, the row opened while only some dimensions were enabled
    bool openedOverDifferentValues = false;      ///< the fields already differed when the row opened so
};

KnobGuiValue::KnobGuiValue(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _imp(std::make_unique<Private>()) {
    _imp->knob = knob;
    _imp->intKnob = std::dynamic_pointer_cast<Knob<int>>(knob);
    _imp->doubleKnob = std::dynamic_pointer_cast<Knob<double>>(knob);
    if (knob) {
        if (const KnobSignalSlotHandlerPtr handler = knob->getSignalSlotHandler()) {
            connect(handler.get(), &KnobSignalSlotHandler::displayMinMaxChanged, this,
                    &KnobGuiValue::onDisplayMinMaxChanged);
        }
    }
}

KnobGuiValue::~KnobGuiValue() = default;

KnobIPtr KnobGuiValue::getKnob() const { return _imp->knob.lock(); }

bool KnobGuiValue::shouldAddStretch() const { return isSliderDisabled(); }

bool KnobGuiValue::getAllDimensionsVisible() const { return !isFolded(); }

bool KnobGuiValue::isFolded() const { return _imp->foldButton && !_imp->foldButton->isChecked(); }

void KnobGuiValue::getSpinBox(int dimension, SpinBox** spinBox, Label** label) const {
    if (dimension < 0 || dimension >= int(_imp->dimensionWidgets.size())) return;
    if (spinBox) *spinBox = _imp->dimensionWidgets[dimension].first;
    if (label) *label = _imp->dimensionWidgets[dimension].second;
}

int KnobGuiValue::getDimensionForSpinBox(const SpinBox* spinBox) const {
    for (std::size_t i = 0; i < _imp->dimensionWidgets.size(); ++i) {
        if (_imp->dimensionWidgets[i].first == spinBox) return int(i);
    }
    return -1;
}

ScaleSliderQWidget* KnobGuiValue::getSlider() const { return _imp->slider; }
Button* KnobGuiValue::getFoldButton() const {
    return _imp->foldButton;
}
double KnobGuiValue::currentTime() const {
    const KnobIPtr knob = getKnob();
    return knob ? std::trunc(knob->getCurrentTime()) : 0.;
}

double KnobGuiValue::valueAccordingToType(bool normalizeValue, int dimension, double value) const {
    if (dimension != 0 && dimension != 1) return value;
    if (getNormalizationPolicy(dimension) == eNormalizationPolicyNone || !getKnob()) return value;
    const double time = currentTime();
    return normalizeValue ? normalize(dimension, time, value) : denormalize(dimension, time, value);
}

double KnobGuiValue::currentValue(int dimension) const {
    if (const auto knob = _imp->doubleKnob.lock()) return knob->getValue(dimension, ViewSpec::current(), true);
    if (const auto knob = _imp->intKnob.lock()) return knob->getValue(dimension, ViewSpec::current(), true);
    return 0.;
}

double KnobGuiValue::valueUnderExpression(int dimension) const {
    const KnobIPtr knob = getKnob();
    if (!knob) return 0.;
    if (knob->getExpression(dimension).empty()) {
        if (const auto k = _imp->doubleKnob.lock()) return k->getValue(dimension, ViewSpec::current(), false);
        if (const auto k = _imp->intKnob.lock()) return k->getValue(dimension, ViewSpec::current(), false);
        return 0.;
    }
    // An edit sets the value under the expression, and its undo must set back that one, not what the expression gives
    // (nor, while a render holds sets back, the value from before them).
    const ShownValuesScope shown;
    return knob->getRawCurveValueAt(knob->getCurrentTime(), ViewSpec::current(), dimension);
}

double KnobGuiValue::formatWidth() const {
    const KnobIPtr knob = getKnob();
    const KnobHolder* holder = knob ? knob->getHolder() : nullptr;
    const std::optional<QSizeF> size = holder ? holder->getNormalizationSize() : std::nullopt;
    return size ? size->width() : 0.;
}

void KnobGuiValue::removeSpecificGui() {
    if (_imp->rowContainer) _imp->rowContainer->deleteLater();
    _imp->rowContainer = nullptr;
    _imp->slider = nullptr;
    _imp->foldButton = nullptr;
    _imp->notationButton = nullptr;
    _imp->dimensionWidgets.clear();
}

void KnobGuiValue::createWidget(QHBoxLayout* layout) {
    connectKnobSignalSlots();
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    QWidget* parent = layout->parentWidget();
    _imp->rowContainer = new QWidget(parent);
    auto* rowLayout = new QHBoxLayout(_imp->rowContainer);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(3);
    layout->addWidget(_imp->rowContainer);
    if (getKnobsCountOnSameLine() >= 2) disableSlider();
    if (!isSliderDisabled()) parent->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    const int n = knob->getDimension();
    std::vector<double> displayMins(n), displayMaxs(n), mins(n), maxs(n);
    if (const auto k = _imp->doubleKnob.lock()) {
        displayMins = k->getDisplayMinimums();
        displayMaxs = k->getDisplayMaximums();
        mins = k->getMinimums();
        maxs = k->getMaximums();
    } else if (const auto k = _imp->intKnob.lock()) {
        for (int i = 0; i < n; ++i) {
            displayMins[i] = k->getDisplayMinimum(i);
            displayMaxs[i] = k->getDisplayMaximum(i);
            mins[i] = k->getMinimum(i);
            maxs[i] = k->getMaximum(i);
        }
    }
    std::vector<double> increments;
    std::vector<int> decimals;
    getIncrements(&increments);
    getDecimals(&decimals);

    std::vector<std::string> names(n);
    static const char* const kRectangleNames[] = {"x", "y", "w", "h"};
    for (int i = 0; i < n; ++i) {
        names[i] = isRectangleType() && i < 4 ? kRectangleNames[i] : knob->getDimensionName(i);
    }
    const int columns = std::max(1, numericFieldColumns(n));
    const int rows = n / columns;
    QGridLayout* grid = nullptr;
    QWidget* gridWidget = nullptr;
    if (rows > 1) {
        gridWidget = new QWidget(_imp->rowContainer);
        grid = new QGridLayout(gridWidget);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setVerticalSpacing(static_cast<int>(logicalDPIRatioY()));
        grid->setHorizontalSpacing(static_cast<int>(logicalDPIRatioX()));
    }
    const bool withLabels = n != 1 && rows == 1;
    const bool isDouble = !_imp->doubleKnob.expired();
    const KnobGuiPtr self = std::static_pointer_cast<KnobGui>(shared_from_this());
    int row = 0, column = 0;
    for (int i = 0; i < n; ++i) {
        auto* box = new QWidget(gridWidget ? gridWidget : _imp->rowContainer);
        // Side by side, the fields of a row give way in a narrow bin down to their least width, so that a row opened
        // to all its dimensions keeps the buttons at its right end in sight.
        box->setSizePolicy(withLabels ? QSizePolicy::Maximum : QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(3);
        Label* label = nullptr;
        if (withLabels) {
            // A dimension's name is its plug-in's or its project's text, shown as rich text.
            label = new Label(safeRichText(QString::fromStdString(names[i])), box);
            boxLayout->addWidget(label);
        }
        auto* spinBox = new KnobSpinBox(box, isDouble ? SpinBox::eSpinBoxTypeDouble : SpinBox::eSpinBoxTypeInt,
                                        self, i);
        spinBox->setValidator(new NumericKnobValidator(spinBox, self));
        connect(spinBox, &SpinBox::valueChanged, this, &KnobGuiValue::onSpinBoxValueChanged);
        enableRightClickMenu(spinBox, i);
        if (isDouble && i < int(decimals.size())) spinBox->decimals(decimals[i]);
        if (i < int(increments.size())) spinBox->setIncrement(valueAccordingToType(false, i, increments[i]));
        boxLayout->addWidget(spinBox);
        if (grid) {
            grid->addWidget(box, row, column);
            if (++column == columns) {
                column = 0;
                ++row;
            }
        } else {
            rowLayout->addWidget(box);
        }
        _imp->dimensionWidgets.emplace_back(spinBox, label);
    }

    bool showable = false;
    if (!isSliderDisabled() && !isRectangleType() && n > 0) {
        const double chosenMin = displayMins[0] == -DBL_MAX ? mins[0] : displayMins[0];
        const double chosenMax = displayMaxs[0] == DBL_MAX ? maxs[0] : displayMaxs[0];
        // In display units; an unbounded end stays one, so that a bounded end is still chosen in its place.
        const auto shown = [this](double v) { return std::abs(v) == DBL_MAX ? v : valueAccordingToType(false, 0, v); };
        SliderRange range = sliderRangeAtCreation(shown(displayMins[0]), shown(displayMaxs[0]), shown(mins[0]),
                                                  shown(maxs[0]), isSpatialType(), formatWidth());
        showable = range.showable;
        _imp->slider = new ScaleSliderQWidget(
            range.minimum, range.maximum, currentValue(0), knob->getEvaluateOnChange(),
            isDouble ? ScaleSliderQWidget::eDataTypeDecimal : ScaleSliderQWidget::eDataTypeInteger, getGui(),
            ScaleSliderQWidget::eScaleTypeLinear, parent);
        _imp->slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The widest row sets the width of the whole page. In a row that holds more than the field and its slider
        // (other parameters, the fold button and swatch of a colour) the slider gives way first, so that the page
        // still fits a narrow bin: scrolled sideways, it would hide the buttons at the right end of every other row.
        if (getKnobsCountOnSameLine() > 0 || knob->getDimension() > 1) _imp->slider->setMinimumWidth(scaledX(50));
        if (hasToolTip()) _imp->slider->setToolTip(toolTip());
        connect(_imp->slider, &ScaleSliderQWidget::resetToDefaultRequested, this,
                &KnobGuiValue::onResetToDefaultRequested);
        connect(_imp->slider, &ScaleSliderQWidget::positionChanged, this, &KnobGuiValue::onSliderValueChanged);
        connect(_imp->slider, &ScaleSliderQWidget::editingFinished, this, &KnobGuiValue::onSliderEditingFinished);
        if (grid) {
            grid->addWidget(_imp->slider, row, column);
        } else {
            rowLayout->addWidget(_imp->slider);
        }
        onDisplayMinMaxChanged(chosenMin, chosenMax, 0);
    }
    if (gridWidget) rowLayout->addWidget(gridWidget);

    const QSize buttonSize(scaledX(22), scaledY(22));
    const QSize iconSize(scaledX(18), scaledY(18));
    if (isRectangleType()) {
        _imp->notationButton = new Button(QIcon(), QStringLiteral("wh"), _imp->rowContainer);
        _imp->notationButton->setToolTip(
            QCoreApplication::translate("KnobGuiValue", "Switch between width/height and right/top notation"));
        _imp->notationButton->setFixedSize(buttonSize);
        _imp->notationButton->setIconSize(iconSize);
        _imp->notationButton->setFocusPolicy(Qt::NoFocus);
        _imp->notationButton->setCheckable(true);
        _imp->notationButton->setChecked(_imp->widthHeightNotation);
        _imp->notationButton->setDown(_imp->widthHeightNotation);
        connect(_imp->notationButton, &QAbstractButton::clicked, this,
                &KnobGuiValue::onRectangleFormatButtonClicked);
        rowLayout->addWidget(_imp->notationButton);
    }
    if (n < 2 || isSliderDisabled() || !showable) {
        if (_imp->slider) _imp->slider->hide();
    } else {
        _imp->foldButton = new Button(QIcon(), QString::number(n), _imp->rowContainer);
        _imp->foldButton->setToolTip(QCoreApplication::translate(
            "KnobGuiValue", "Switch between a single value for all dimensions and multiple values."));
        _imp->foldButton->setFixedSize(buttonSize);
        _imp->foldButton->setIconSize(iconSize);
        _imp->foldButton->setFocusPolicy(Qt::NoFocus);
        _imp->foldButton->setCheckable(true);
        rowLayout->addWidget(_imp->foldButton);
        bool allEqual = true;
        const double first = valueAccordingToType(false, 0, currentValue(0));
        for (int i = 1; i < n; ++i) {
            allEqual = allEqual && sameShownValue(valueAccordingToType(false, i, currentValue(i)), first);
        }
        if (allEqual && isAutoFoldDimensionsEnabled()) {
            foldAllDimensions();
        } else {
            _imp->slider->hide();
            _imp->foldButton->setChecked(true);
            _imp->foldButton->setDown(true);
        }
        connect(_imp->foldButton, &QAbstractButton::clicked, this, &KnobGuiValue::onDimensionSwitchClicked);
    }
    addExtraWidgets(rowLayout);
}

void KnobGuiValue::onDisplayMinMaxChanged(double mini, double maxi, int index) {
    // The slider shows the first dimension (folded, it sets them all from it) and spans that one's range, as it did
    // when the row was made: another dimension's range, in other units perhaps, leaves it alone.
    if (!_imp->slider || index != 0) return;
    double min = valueAccordingToType(false, index, mini);
    double max = valueAccordingToType(false, index, maxi);
    if (max - min >= kSliderSpan) {
        double ownMin = min, ownMax = max;
        if (const auto k = _imp->doubleKnob.lock()) {
            ownMin = k->getMinimum(index);
            ownMax = k->getMaximum(index);
        } else if (const auto k = _imp->intKnob.lock()) {
            ownMin = k->getMinimum(index);
            ownMax = k->getMaximum(index);
        }
        ownMin = valueAccordingToType(false, index, ownMin);
        ownMax = valueAccordingToType(false, index, ownMax);
        if (ownMax - ownMin < kSliderSpan) {
            min = ownMin;
            max = ownMax;
        }
    }
    if (min < -kSliderSpan) min = isSpatialType() ? -formatWidth() : -kSliderSpan;
    if (max > kSliderSpan) {
        if (isSpatialType()) {
            max = formatWidth();
        } else if (min < kSliderSpan) {
            max = kSliderSpan;
        } else {
            _imp->sliderShowable = false;
            _imp->slider->hide();
            return;
        }
    }
    if (max <= min) {
        _imp->sliderShowable = false;
        _imp->slider->hide();
        return;
    }
    const bool showable = min > -DBL_MAX && max < DBL_MAX && max - min < kSliderSpan;
    _imp->sliderShowable = showable;
    // A showable slider is on screen only where it edits: folded, or for a single dimension.
    const bool edits = isFolded() || (!_imp->foldButton && _imp->dimensionWidgets.size() == 1);
    if (!showable) {
        _imp->slider->hide();
    } else if (edits && !isRowHidden() && _imp->rowContainer && _imp->rowContainer->isVisible()) {
        _imp->slider->show();
    }
    _imp->slider->setMinimumAndMaximum(min, max);
}

void KnobGuiValue::onIncrementChanged(double incr, int index) {
    if (index >= 0 && index < int(_imp->dimensionWidgets.size())) {
        _imp->dimensionWidgets[index].first->setIncrement(valueAccordingToType(false, index, incr));
    }
}

void KnobGuiValue::onDecimalsChanged(int deci, int index) {
    if (index >= 0 && index < int(_imp->dimensionWidgets.size())) _imp->dimensionWidgets[index].first->decimals(deci);
}

void KnobGuiValue::_show() {
    const bool expanded = !_imp->foldButton || _imp->foldButton->isChecked();
    for (std::size_t i = 0; i < _imp->dimensionWidgets.size(); ++i) {
        auto [spinBox, label] = _imp->dimensionWidgets[i];
        spinBox->setVisible(i == 0 || expanded);
        if (label) label->setVisible(expanded);
    }
    if (_imp->slider) {
        const double min = _imp->slider->minimum();
        const double max = _imp->slider->maximum();
        const bool wanted = (_imp->foldButton && !_imp->foldButton->isChecked()) ||
                            (!_imp->foldButton && _imp->dimensionWidgets.size() == 1);
        // The range the slider keeps is the last one it could span: a range asked for since that it cannot span
        // (empty, or too far out) keeps it hidden.
        _imp->slider->setVisible(wanted && _imp->sliderShowable && max > min && min > INT_MIN && max < INT_MAX &&
                                 max - min < kSliderSpan);
    }
    if (_imp->foldButton) _imp->foldButton->show();
    if (_imp->notationButton) _imp->notationButton->show();
}

void KnobGuiValue::_hide() {
    for (auto [spinBox, label] : _imp->dimensionWidgets) {
        spinBox->hide();
        if (label) label->hide();
    }
    if (_imp->slider) _imp->slider->hide();
    dropSliderDrag();  // the release goes to another widget
    if (_imp->foldButton) _imp->foldButton->hide();
    if (_imp->notationButton) _imp->notationButton->hide();
}

void KnobGuiValue::foldAllDimensions() {
    if (!_imp->foldButton) return;
    _imp->foldButton->setChecked(false);
    _imp->foldButton->setDown(false);
    // The slider stands for the folded row only within a range it can span. A secret parameter's row, which another
    // parameter keeps on screen, shows none of it until the parameter shows.
    if (_imp->slider && _imp->sliderShowable && !isRowHidden()) _imp->slider->show();
    for (std::size_t i = 0; i < _imp->dimensionWidgets.size(); ++i) {
        if (i > 0) _imp->dimensionWidgets[i].first->hide();
        if (_imp->dimensionWidgets[i].second) _imp->dimensionWidgets[i].second->hide();
    }
    onDimensionsFolded();
}

void KnobGuiValue::expandAllDimensions() {
    if (!_imp->foldButton) return;
    _imp->foldButton->setChecked(true);
    _imp->foldButton->setDown(true);
    if (_imp->slider) _imp->slider->hide();
    for (std::size_t i = 0; i < _imp->dimensionWidgets.size() && !isRowHidden(); ++i) {
        if (i > 0) _imp->dimensionWidgets[i].first->show();
        if (_imp->dimensionWidgets[i].second) _imp->dimensionWidgets[i].second->show();
    }
    onDimensionsExpanded();
}

void KnobGuiValue::updateGUI(int dimension) {
    const KnobIPtr knob = getKnob();
    const int count = int(_imp->dimensionWidgets.size());
    if (!knob || count == 0 || dimension >= count) return;
    std::vector<double> values(count);
    std::vector<std::string> expressions(count);
    for (int i = 0; i < count; ++i) {
        values[i] = valueAccordingToType(false, i, currentValue(i));
        expressions[i] = knob->getExpression(i);
    }
    if (count == 4 && !_imp->widthHeightNotation) {
        values[2] += values[0];
        values[3] += values[1];
    }
    const int reference = dimension == -1 ? 0 : dimension;
    bool differ = false;
    for (int i = 0; i < count; ++i) {
        differ = differ || !sameShownValue(values[i], values[reference]) || expressions[i] != expressions[reference];
    }
    // One field shows one value: a folded row opens once its values part. A row that the user folded stays folded
    // while they agree; only a parameter that folds by itself folds again at a refresh.
    if (isFolded() && differ) {
        expandAllDimensions();
    } else if (isAutoFoldDimensionsEnabled() && !isFolded() && !differ && dimensionsEnabledAlike()) {
        foldAllDimensions();
    }
    const bool folded = isFolded();
    const auto show = [this](int i, double value) {
        // A value set from elsewhere (a script, the time line, a link) leaves what the user is typing alone; the
        // field shows the new value once the typing is committed or dropped.
        SpinBox* box = _imp->dimensionWidgets[i].first;
        if (box->isEditedSinceValidation()) return;
        // The field the user is in shows the expression that drives its dimension, the one of now.
        if (auto* own = dynamic_cast<KnobSpinBox*>(box); own && own->showExpression()) return;
        box->setValue(value);
    };
    if (dimension == -1) {
        if (_imp->slider) _imp->slider->seekScalePosition(values[0]);
        for (int i = 0; i < count; ++i) show(i, folded ? values[0] : values[i]);
    } else if (dimension == 0) {
        if (_imp->slider) _imp->slider->seekScalePosition(values[0]);
        show(0, values[0]);
        if (folded && count >= 2) {
            for (int i = 1; i < count; ++i) show(i, values[0]);
        }
    } else {
        show(dimension, values[dimension]);
    }
    // In right/top notation the last two fields show x + w and y + h: a new x or y moves them too.
    if (count == 4 && !_imp->widthHeightNotation && (dimension == 0 || dimension == 1)) {
        show(dimension + 2, values[dimension + 2]);
    }
    updateExtraGui(values);
}

void KnobGuiValue::reflectAnimationLevel(int dimension, AnimationLevelEnum level) {
    if (dimension < 0 || dimension >= int(_imp->dimensionWidgets.size())) return;
    const int animation = level == eAnimationLevelOnKeyframe ? 2 : level == eAnimationLevelInterpolatedValue ? 1 : 0;
    SpinBox* box = _imp->dimensionWidgets[dimension].first;
    if (box->getAnimation() != animation) box->setAnimation(animation);
}

void KnobGuiValue::reflectExpressionState(int dimension, bool hasExpression) {
    const KnobIPtr knob = getKnob();
    if (!knob || dimension < 0 || dimension >= int(_imp->dimensionWidgets.size())) return;
    SpinBox* box = _imp->dimensionWidgets[dimension].first;
    if (hasExpression) {
        box->setAnimation(3);
    } else {
        box->setAnimation(int(knob->getAnimationLevel(dimension)));
        // A linked dimension shows its master and is not edited here, as setEnabled has it.
        box->setReadOnly_NoFocusRect(!knob->isEnabled(dimension) || knob->isSlave(dimension));
    }
    setSliderReadOnly(!sliderEditable());
    refreshFoldButtonEnabled();
}

bool KnobGuiValue::dimensionsEnabledAlike() const {
    const KnobIPtr knob = getKnob();
    if (!knob) return true;
    // A linked dimension is disabled too: the folded field would give it an expression of its own, which would
    // drive it in the link's place.
    for (int i = 1; i < int(_imp->dimensionWidgets.size()); ++i) {
        if (knob->isEnabled(i) != knob->isEnabled(0)) return false;
    }
    return true;
}

void KnobGuiValue::refreshFoldButtonEnabled() {
    const KnobIPtr knob = getKnob();
    if (!knob || !_imp->foldButton) return;
    // Folding gives every dimension the first one's value: it is off while a dimension cannot be edited.
    bool allEditable = true;
    for (int i = 0; i < int(_imp->dimensionWidgets.size()); ++i) {
        allEditable = allEditable && knob->isEnabled(i) && !knob->isSlave(i) && knob->getExpression(i).empty();
    }
    setEditorEnabled(_imp->foldButton, allEditable);
    // The folded field edits every dimension, or none when the first is disabled: a row whose dimensions are not all
    // enabled or all disabled shows each in its own field, where a disabled one cannot be edited and the others can.
    // It folds again once they are alike, as one parameter disabled or enabled a dimension at a time passes through.
    if (isFolded() && !dimensionsEnabledAlike()) {
        _imp->openedOverDifferentValues = shownValuesDiffer();
        expandAllDimensions();
        _imp->openedForDisabled = true;
    } else if (_imp->openedForDisabled && dimensionsEnabledAlike()) {
        // Values that parted meanwhile (typed in the fields that stayed enabled) keep the row open; a row folded
        // over values that differed already folds again.
        _imp->openedForDisabled = false;
        if (_imp->openedOverDifferentValues || !shownValuesDiffer()) foldAllDimensions();
    }
}

bool KnobGuiValue::shownValuesDiffer() const {
    const KnobIPtr knob = getKnob();
    const int count = int(_imp->dimensionWidgets.size());
    if (!knob || count < 2) return false;
    std::vector<double> values(count);
    for (int i = 0; i < count; ++i) values[i] = valueAccordingToType(false, i, currentValue(i));
    if (count == 4 && !_imp->widthHeightNotation) {
        values[2] += values[0];
        values[3] += values[1];
    }
    for (int i = 1; i < count; ++i) {
        if (!sameShownValue(values[i], values[0]) || knob->getExpression(i) != knob->getExpression(0)) return true;
    }
    return false;
}

void KnobGuiValue::setEnabled() {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    for (std::size_t i = 0; i < _imp->dimensionWidgets.size(); ++i) {
        const bool editable = knob->isEnabled(int(i)) && !knob->isSlave(int(i));
        _imp->dimensionWidgets[i].first->setReadOnly_NoFocusRect(!editable);
        if (Label* label = _imp->dimensionWidgets[i].second) label->setEnabled(editable);
    }
    setSliderReadOnly(!sliderEditable());
    refreshFoldButtonEnabled();
    setEnabledExtraGui(editable(int(_imp->dimensionWidgets.size())));
}

bool KnobGuiValue::editable(int dimensions) const {
    const KnobIPtr knob = getKnob();
    if (!knob || !knob->isEnabled(0) || knob->isSlave(0)) return false;
    // Each of them: a linked or disabled one would keep its own value, and the colour set would not be the one
    // chosen.
    for (int i = 0; i < dimensions && i < knob->getDimension(); ++i) {
        if (!knob->isEnabled(i) || knob->isSlave(i) || knob->hasExpression(i)) return false;
    }
    return true;
}

bool KnobGuiValue::sliderEditable() const {
    // With a fold button the slider shows folded only, and sets every dimension at once.
    return editable(_imp->foldButton ? int(_imp->dimensionWidgets.size()) : 1);
}

void KnobGuiValue::setSliderReadOnly(bool readOnly) {
    if (!_imp->slider) return;
    _imp->slider->setReadOnly(readOnly);
    if (readOnly) dropSliderDrag();
}

void KnobGuiValue::dropSliderDrag() {
    if (_imp->slider && std::exchange(_imp->sliderMoved, false)) {
        _imp->slider->seekScalePosition(valueAccordingToType(false, 0, currentValue(0)));
    }
}

void KnobGuiValue::setReadOnly(bool readOnly, int dimension) {
    if (dimension >= 0 && dimension < int(_imp->dimensionWidgets.size())) {
        _imp->dimensionWidgets[dimension].first->setReadOnly_NoFocusRect(readOnly);
    }
    // Folded, the slider also sets the other dimensions.
    if (_imp->slider && (dimension == 0 || _imp->foldButton)) {
        setSliderReadOnly(readOnly || !sliderEditable());
    }
}

void KnobGuiValue::setDirty(bool dirty) {
    for (auto [spinBox, label] : _imp->dimensionWidgets) spinBox->setDirty(dirty);
}

void KnobGuiValue::reflectModificationsState() {
    const KnobIPtr knob = getKnob();
    const bool altered = knob && !knob->hasModifications();
    for (auto [spinBox, label] : _imp->dimensionWidgets) {
        spinBox->setAltered(altered);
        if (label) label->setAltered(altered);
    }
    if (_imp->slider) _imp->slider->setAltered(altered);
}

void KnobGuiValue::updateToolTip() {
    if (!hasToolTip()) return;
    const QString tip = toolTip();
    for (auto [spinBox, label] : _imp->dimensionWidgets) spinBox->setToolTip(tip);
    if (_imp->slider) _imp->slider->setToolTip(tip);
}

void KnobGuiValue::refreshDimensionName(int dimension) {
    const KnobIPtr knob = getKnob();
    if (!knob || dimension < 0 || dimension >= int(_imp->dimensionWidgets.size())) return;
    if (Label* label = _imp->dimensionWidgets[dimension].second) {
        label->setText(safeRichText(QString::fromStdString(knob->getDimensionName(dimension))));
    }
}

void KnobGuiValue::pushValueEdit(int dimension, const std::vector<double>& oldValues,
                                 const std::vector<double>& newValues, bool ownStep) {
    const KnobGuiPtr self = std::static_pointer_cast<KnobGui>(shared_from_this());
    const auto push = [this, ownStep](auto* command) {
        if (ownStep) command->refuseMerges();
        pushUndoCommand(command);
    };
    if (!_imp->doubleKnob.expired()) {
        if (dimension >= 0) {
            push(new KnobUndoCommand<double>(self, oldValues[dimension], newValues[dimension], dimension, false));
        } else {
            push(new KnobUndoCommand<double>(self, std::list<double>(oldValues.begin(), oldValues.end()),
                                             std::list<double>(newValues.begin(), newValues.end()), false));
        }
        if (!isGuiRemoved()) showHeldValues();
        return;
    }
    const auto truncated = [](const std::vector<double>& values) {
        std::list<int> list;
        for (double v : values) list.push_back(integerOf(v));
        return list;
    };
    if (dimension >= 0) {
        push(new KnobUndoCommand<int>(self, integerOf(oldValues[dimension]), integerOf(newValues[dimension]),
                                      dimension, false));
    } else {
        push(new KnobUndoCommand<int>(self, truncated(oldValues), truncated(newValues), false));
    }
    if (!isGuiRemoved()) showHeldValues();
}

void KnobGuiValue::showHeldValues() {
    const KnobIPtr knob = getKnob();
    const int count = int(_imp->dimensionWidgets.size());
    if (!knob || count != knob->getDimension()) return;
    std::vector<double> held(count);
    for (int i = 0; i < count; ++i) held[i] = valueAccordingToType(false, i, currentValue(i));
    if (count == 4 && !_imp->widthHeightNotation) {
        held[2] += held[0];
        held[3] += held[1];
    }
    bool folded = isFolded();
    if (folded) {
        // Folded, the row stands for dimensions that hold one value. A dimension that did not take it (held to its
        // own bounds, linked) shows in its own field.
        for (int i = 1; i < count && folded; ++i) {
            if (!sameShownValue(held[i], held[0]) || knob->getExpression(i) != knob->getExpression(0)) folded = false;
        }
        if (!folded) expandAllDimensions();
    }
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        SpinBox* box = _imp->dimensionWidgets[i].first;
        const double value = held[folded ? 0 : i];
        // A field that edits an expression shows its text, not a number.
        if (!knob->getExpression(i).empty() || box->isEditedSinceValidation() || box->value() == value) continue;
        box->setValue(value);
        if (i == 0 && _imp->slider) _imp->slider->seekScalePosition(value);
        changed = true;
    }
    if (changed) updateExtraGui(held);
}

void KnobGuiValue::onSpinBoxValueChanged() {
    const int count = int(_imp->dimensionWidgets.size());
    if (count == 0 || !getKnob()) return;
    // The edit may make the panel's rows again (a parameter's callback that adds parameters): this widget then
    // leaves its row, and stays until the edit is done.
    const KnobGuiPtr alive = shared_from_this();
    const int edited = getDimensionForSpinBox(qobject_cast<SpinBox*>(sender()));
    std::vector<double> newValues(count), oldValues(count);
    std::vector<double> before;
    before.swap(_imp->valuesBeforeExpression);
    const bool ownStep = _imp->nextEditOwnStep;
    _imp->nextEditOwnStep = false;
    for (int i = 0; i < count; ++i) {
        newValues[i] = valueAccordingToType(true, i, _imp->dimensionWidgets[i].first->value());
        oldValues[i] = i < int(before.size()) ? before[i] : valueUnderExpression(i);
    }
    if (count == 4 && !_imp->widthHeightNotation) {
        // A right or top edge further from x or y than a real reaches gives the widest width or height there is, not
        // an infinity, which the project could not keep.
        const auto extent = [this](int edge, int origin) {
            const double span =
                _imp->dimensionWidgets[edge].first->value() - _imp->dimensionWidgets[origin].first->value();
            return std::clamp(span, -DBL_MAX, DBL_MAX);
        };
        newValues[2] = extent(2, 0);
        newValues[3] = extent(3, 1);
    }
    if (isFolded()) {
        // One field stands for every dimension: each takes its value in its own stored units.
        const double shown = _imp->dimensionWidgets[0].first->value();
        for (int i = 0; i < count; ++i) {
            if (i >= 1 && _imp->dimensionWidgets[i].first != sender()) _imp->dimensionWidgets[i].first->setValue(shown);
            newValues[i] = valueAccordingToType(true, i, shown);
        }
        pushValueEdit(-1, oldValues, newValues, ownStep);
    } else {
        pushValueEdit(edited, oldValues, newValues, ownStep);
    }
    if (isGuiRemoved()) return;
    std::vector<double> shownValues(count);
    for (int i = 0; i < count; ++i) shownValues[i] = newValues[i];
    updateExtraGui(shownValues);
    if (_imp->slider) _imp->slider->seekScalePosition(_imp->dimensionWidgets[0].first->value());
    if (count == 4 && !_imp->widthHeightNotation && (edited == 0 || edited == 1)) {
        // A new x or y moves the rectangle whole: its right or top field shows where that edge went.
        updateGUI(edited + 2);
    }
}

void KnobGuiValue::commitFieldsAsOwnStep() {
    _imp->nextEditOwnStep = true;
    onSpinBoxValueChanged();
    _imp->nextEditOwnStep = false;
}

void KnobGuiValue::noteValuesBeforeExpression() {
    _imp->valuesBeforeExpression.resize(_imp->dimensionWidgets.size());
    for (std::size_t i = 0; i < _imp->dimensionWidgets.size(); ++i) {
        _imp->valuesBeforeExpression[i] = valueUnderExpression(int(i));
    }
}

void KnobGuiValue::onSliderValueChanged(double value) {
    _imp->sliderMoved = true;
    if (!renderOnEditingFinishedOnly()) sliderEditingEnd(value);
}

void KnobGuiValue::onSliderEditingFinished(bool hasMovedOnce) {
    // A release after no move (an Alt-click that asked for the default, a click on the handle's own place) sets
    // nothing: it would be an undo step of its own, and a key at this frame on an animated parameter.
    const bool moved = std::exchange(_imp->sliderMoved, false);
    if (renderOnEditingFinishedOnly()) {
        if (_imp->slider && moved) sliderEditingEnd(_imp->slider->getPosition());
    } else if (hasMovedOnce && autoProxyScrubbing()) {
        // The drag rendered in proxy: the viewers render their frames again in full.
        if (Gui* gui = getGui()) gui->renderAllViewers(true);
    }
}

void KnobGuiValue::sliderEditingEnd(double value) {
    const int count = int(_imp->dimensionWidgets.size());
    if (count == 0 || !getKnob() || !sliderEditable()) return;
    const KnobGuiPtr alive = shared_from_this();  // as for a field's edit
    if (!_imp->doubleKnob.expired() && _imp->slider) {
        const int digits = std::max(0, static_cast<int>(-std::floor(std::log10(_imp->slider->increment()))));
        value = QString::number(value, 'f', digits).toDouble();
    }
    std::vector<double> oldValues(count), newValues(count);
    for (int i = 0; i < count; ++i) oldValues[i] = valueUnderExpression(i);
    // A move that the rounding to the slider's step leaves on the value it has is no edit: on a keyed dimension it
    // would be an undo step of its own that changes nothing.
    if (_imp->foldButton) {
        for (auto [spinBox, label] : _imp->dimensionWidgets) spinBox->setValue(value);
        for (int i = 0; i < count; ++i) newValues[i] = valueAccordingToType(true, i, value);
        if (newValues == oldValues) return;
        pushValueEdit(-1, oldValues, newValues);
        if (!isGuiRemoved()) updateExtraGui(newValues);
    } else {
        _imp->dimensionWidgets[0].first->setValue(value);
        newValues = oldValues;
        newValues[0] = valueAccordingToType(true, 0, value);
        if (newValues[0] == oldValues[0]) return;
        pushValueEdit(0, oldValues, newValues);
        if (!isGuiRemoved()) updateExtraGui({newValues[0]});
    }
}

void KnobGuiValue::onDimensionSwitchClicked(bool checked) {
    if (!_imp->foldButton) {
        if (_imp->slider) _imp->slider->hide();
        return;
    }
    _imp->openedForDisabled = false;
    _imp->foldButton->setDown(checked);
    _imp->foldButton->setChecked(checked);
    if (checked) {
        expandAllDimensions();
        return;
    }
    foldAllDimensions();
    const int count = int(_imp->dimensionWidgets.size());
    if (count <= 1 || !getKnob()) return;
    const KnobGuiPtr alive = shared_from_this();  // as for a field's edit
    // The other dimensions take the first one's value as one undoable edit, each in its own stored units. Only those
    // that change are set: the first, or one that holds that value already, takes no key at this frame.
    const double shown = _imp->dimensionWidgets[0].first->value();
    std::vector<double> oldValues(count), newValues(count);
    std::vector<int> changed;
    for (int i = 0; i < count; ++i) {
        oldValues[i] = valueUnderExpression(i);
        newValues[i] = i == 0 ? oldValues[0] : valueAccordingToType(true, i, shown);
        if (newValues[i] != oldValues[i]) changed.push_back(i);
    }
    if (changed.size() == 1) {
        pushValueEdit(changed.front(), oldValues, newValues, true);
    } else if (!changed.empty()) {
        pushDimensionsEdit(changed, oldValues, newValues);
    } else {
        // Nothing to set: each dimension holds that value already, though one may show another, kept by its bound.
        // Such a row opens again.
        showHeldValues();
    }
}

void KnobGuiValue::pushDimensionsEdit(const std::vector<int>& dimensions, const std::vector<double>& oldValues,
                                      const std::vector<double>& newValues) {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    const KnobGuiPtr self = std::static_pointer_cast<KnobGui>(shared_from_this());
    auto* command = new DimensionsEditCommand(knob);
    const bool isDouble = !_imp->doubleKnob.expired();
    for (int d : dimensions) {
        if (isDouble) {
            new KnobUndoCommand<double>(self, oldValues[d], newValues[d], d, false, command);
        } else {
            new KnobUndoCommand<int>(self, integerOf(oldValues[d]), integerOf(newValues[d]), d, false, command);
        }
    }
    pushUndoCommand(command);
    if (!isGuiRemoved()) showHeldValues();
}

void KnobGuiValue::onRectangleFormatButtonClicked() {
    if (!_imp->notationButton) return;
    _imp->widthHeightNotation = !_imp->widthHeightNotation;
    _imp->notationButton->setDown(_imp->widthHeightNotation);
    _imp->notationButton->setChecked(_imp->widthHeightNotation);
    if (_imp->dimensionWidgets.size() > 3) {
        if (Label* label = _imp->dimensionWidgets[2].second) label->setText(_imp->widthHeightNotation ? "w" : "r");
        if (Label* label = _imp->dimensionWidgets[3].second) label->setText(_imp->widthHeightNotation ? "h" : "t");
    }
    updateGUI(2);
    updateGUI(3);
}

void KnobGuiValue::onResetToDefaultRequested() {
    if (const KnobIPtr knob = getKnob()) pushUndoCommand(new RestoreDefaultsCommand(false, {knob}, -1));
}

// Doubles and integers

KnobGuiDouble::KnobGuiDouble(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGuiValue(knob, container), _knob(std::dynamic_pointer_cast<KnobDouble>(knob)) {}

KnobGui* KnobGuiDouble::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiDouble(knob, container);
}

bool KnobGuiDouble::isSliderDisabled() const {
    const auto knob = _knob.lock();
    return knob && knob->isSliderDisabled();
}

bool KnobGuiDouble::isAutoFoldDimensionsEnabled() const {
    const auto knob = _knob.lock();
    return knob && knob->canAutoFoldDimensions();
}

bool KnobGuiDouble::isRectangleType() const {
    const auto knob = _knob.lock();
    return knob && knob->isRectangle();
}

bool KnobGuiDouble::isSpatialType() const {
    const auto knob = _knob.lock();
    return knob && knob->getIsSpatial();
}

NormalizationPolicyEnum KnobGuiDouble::getNormalizationPolicy(int dimension) const {
    const auto knob = _knob.lock();
    return knob ? knob->getNormalizationPolicy(dimension) : eNormalizationPolicyNone;
}

double KnobGuiDouble::denormalize(int dimension, double time, double value) const {
    const auto knob = _knob.lock();
    return knob ? knob->denormalize(dimension, time, value) : value;
}

double KnobGuiDouble::normalize(int dimension, double time, double value) const {
    const auto knob = _knob.lock();
    return knob ? knob->normalize(dimension, time, value) : value;
}

void KnobGuiDouble::connectKnobSignalSlots() {
    if (const auto knob = _knob.lock()) {
        connect(knob.get(), &KnobDouble::incrementChanged, this, &KnobGuiValue::onIncrementChanged,
                Qt::UniqueConnection);
        connect(knob.get(), &KnobDouble::decimalsChanged, this, &KnobGuiValue::onDecimalsChanged,
                Qt::UniqueConnection);
    }
}

void KnobGuiDouble::disableSlider() {
    if (const auto knob = _knob.lock()) knob->disableSlider();
}

void KnobGuiDouble::getIncrements(std::vector<double>* increments) const {
    if (const auto knob = _knob.lock()) *increments = knob->getIncrements();
}

void KnobGuiDouble::getDecimals(std::vector<int>* decimals) const {
    if (const auto knob = _knob.lock()) *decimals = knob->getDecimals();
}

KnobGuiInt::KnobGuiInt(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGuiValue(knob, container), _knob(std::dynamic_pointer_cast<KnobInt>(knob)) {}

KnobGui* KnobGuiInt::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiInt(knob, container);
}

bool KnobGuiInt::isSliderDisabled() const {
    const auto knob = _knob.lock();
    return knob && knob->isSliderDisabled();
}

bool KnobGuiInt::isRectangleType() const {
    const auto knob = _knob.lock();
    return knob && knob->isRectangle();
}

void KnobGuiInt::connectKnobSignalSlots() {
    if (const auto knob = _knob.lock()) {
        connect(knob.get(), &KnobInt::incrementChanged, this, &KnobGuiValue::onIncrementChanged,
                Qt::UniqueConnection);
    }
}

void KnobGuiInt::disableSlider() {
    if (const auto knob = _knob.lock()) knob->disableSlider();
}

void KnobGuiInt::getIncrements(std::vector<double>* increments) const {
    if (const auto knob = _knob.lock()) increments->assign(knob->getIncrements().begin(), knob->getIncrements().end());
}

// The spin box of a dimension

KnobSpinBox::KnobSpinBox(QWidget* parent, SpinBoxTypeEnum type, const KnobGuiPtr& knob, int dimension)
    : SpinBox(parent, type), _knob(knob), _dimension(dimension) {
    // Made in the body, where `_dnd` is already empty: what it sets on the box sends events, which read it.
    _dnd = KnobWidgetDnD::create(knob, dimension, this);
}

KnobSpinBox::~KnobSpinBox() = default;

namespace {

bool isUndoOrRedo(const QKeyEvent* e) {
    return e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo);
}

}  // namespace

bool KnobSpinBox::event(QEvent* e) {
    // Undo and redo belong to the project once the field holds no typing of its own: the line edit's history would
    // bring back texts of values already committed, which the parameter no longer has.
    if (e->type() == QEvent::ShortcutOverride && isUndoOrRedo(static_cast<QKeyEvent*>(e)) &&
        !isEditedSinceValidation()) {
        e->ignore();
        return true;
    }
    return (_dnd && _dnd->handleEvent(e)) || SpinBox::event(e);
}

void KnobSpinBox::wheelEvent(QWheelEvent* e) {
    if (_dnd->mouseWheel(e)) {
        SpinBox::wheelEvent(e);
    } else {
        e->ignore();  // the panel scrolls
    }
}

void KnobSpinBox::keyPressEvent(QKeyEvent* e) {
    if (isUndoOrRedo(e)) {
        // Undo drops what was typed, and the field shows the parameter's value (or expression) again; without typing
        // the key is the project's (it reaches the field only when there is nothing to undo or redo).
        if (e->matches(QKeySequence::Undo) && isEditedSinceValidation()) {
            discardTyping();
            if (const KnobGuiPtr gui = _knob.lock()) gui->updateGUI(_dimension);
            showExpression();
            selectAll();
            e->accept();
        } else {
            e->ignore();
        }
        return;
    }
    const bool isReturn = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (isReturn && prepareExpressionCommit()) {
        selectAll();
        e->accept();
        return;
    }
    if (isReturn && !isEditedSinceValidation()) {
        // Nothing typed is no edit: the parameter keeps its value (an animated one gets no key at this frame), and
        // the text of an expression shown here never becomes the value under it.
        selectAll();
        e->accept();
        return;
    }
    const bool refused = isReturn && (isReadOnly() || !isEnabled());
    const bool typed = isReturn && isEditedSinceValidation();
    SpinBox::keyPressEvent(e);
    if (refused || (typed && !isEditedSinceValidation())) {
        // The typing was dropped, or it was no number and the field went back to its last value, which a script may
        // have changed meanwhile: the field shows what the parameter holds now, all of it selected as after Return.
        if (const KnobGuiPtr gui = _knob.lock()) gui->updateGUI(_dimension);
        if (typed) selectAll();
    }
    if (isReturn && !isEditedSinceValidation()) {
        // Still in the field: it shows the expression that drives the dimension now, as on taking the focus.
        if (showExpression()) selectAll();
    }
}

void KnobSpinBox::focusInEvent(QFocusEvent* e) {
    SpinBox::focusInEvent(e);
    showExpression();
}

bool KnobSpinBox::showExpression() {
    const KnobGuiPtr gui = _knob.lock();
    const KnobIPtr knob = gui ? gui->getKnob() : KnobIPtr();
    const std::string expression = knob && hasFocus() ? knob->getExpression(_dimension) : std::string();
    if (expression.empty()) {
        _shownExpression.clear();
        return false;
    }
    const QString shown = QString::fromStdString(expression);
    if (expression == _shownExpression && text() == shown) return true;  // the cursor stays where it is
    setText(shown);
    setCursorPosition(std::max(0, text().size() - 1));
    // Leaving without typing must not turn the expression's text into a value.
    takeReferenceText();
    _shownExpression = expression;
    return true;
}

void KnobSpinBox::focusOutEvent(QFocusEvent* e) {
    prepareExpressionCommit();
    _shownExpression.clear();
    SpinBox::focusOutEvent(e);
    if (const KnobGuiPtr gui = _knob.lock()) {
        if (!isEditedSinceValidation()) gui->updateGUI(_dimension);
    }
}

bool KnobSpinBox::takesSteps() const {
    const KnobGuiPtr gui = _knob.lock();
    const KnobIPtr knob = gui ? gui->getKnob() : KnobIPtr();
    if (!knob) return true;
    // A folded field edits every dimension at once.
    const auto* valueGui = dynamic_cast<const KnobGuiValue*>(gui.get());
    const bool folded = valueGui && !valueGui->getAllDimensionsVisible();
    for (int i = 0; i < knob->getDimension(); ++i) {
        if ((folded || i == _dimension) && knob->hasExpression(i)) return false;
    }
    return true;
}

KnobSpinBox::ExpressionTyping KnobSpinBox::expressionTyping() const {
    if (_shownExpression.empty() || !isEditedSinceValidation()) return ExpressionTyping::eNone;
    const KnobGuiPtr gui = _knob.lock();
    const KnobIPtr knob = gui ? gui->getKnob() : KnobIPtr();
    // The expression changed meanwhile (undone, cleared from the menu): the text is read as typed.
    if (!knob || knob->getExpression(_dimension) != _shownExpression) return ExpressionTyping::eNone;
    const QString typed = text().trimmed();
    // Emptied, the field gives no new expression: clearing one is the menu's job.
    if (typed.isEmpty() || typed == QString::fromStdString(_shownExpression).trimmed()) {
        return ExpressionTyping::eUnchanged;
    }
    return typed.startsWith(QLatin1Char('=')) ? ExpressionTyping::eNone : ExpressionTyping::eEdited;
}

bool KnobSpinBox::prepareExpressionCommit() {
    switch (expressionTyping()) {
        case ExpressionTyping::eNone:
            return false;
        case ExpressionTyping::eUnchanged:
            // The expression stays as it is, and the value under it too: the field shows the expression again.
            discardTyping();
            setText(QString::fromStdString(_shownExpression));
            takeReferenceText();
            return true;
        case ExpressionTyping::eEdited:
            // The field edits the expression it shows: the text is not a value to set under it.
            setText(QLatin1Char('=') + text());
            return false;
    }
    return false;
}

// Typed arithmetic and expressions

NumericKnobValidator::NumericKnobValidator(const SpinBox* spinBox, const KnobGuiPtr& knobGui)
    : _spinBox(spinBox), _knobGui(knobGui) {}

bool NumericKnobValidator::validateInput(const QString& text, double* value) const {
    const KnobGuiPtr gui = _knobGui.lock();
    const auto* valueGui = dynamic_cast<const KnobGuiValue*>(gui.get());
    int dimension = 0;
    if (valueGui) dimension = valueGui->getAllDimensionsVisible() ? valueGui->getDimensionForSpinBox(_spinBox) : -1;
    *value = 0;
    QString typed = text.simplified();
    bool setsExpression = false;
    if (typed.startsWith(QLatin1Char('='))) {
        typed.remove(0, 1);
        typed = typed.trimmed();
        setsExpression = true;
    }
    const KnobIPtr knob = gui ? gui->getKnob() : KnobIPtr();
    if (typed.isEmpty() || !knob) {
        // An emptied field is no edit: it shows its last value again and sets nothing (an animated parameter would
        // get a key at this frame).
        *value = _spinBox->getLastValidValueBeforeValidation();
        return false;
    }
    // Arithmetic works in every field, an expression only for a parameter that a script reaches (a node's).
    const KnobHolder* holder = knob->getHolder();
    if (setsExpression && (!holder || !holder->getScriptLocation())) return false;
    // The text runs as Python: pasted from another program, it runs only once the user agrees.
    if (_spinBox->holdsTextFromElsewhere() &&
        Dialogs::questionDialog(
            QCoreApplication::translate("NumericKnobValidator", "Paste").toStdString(),
            QCoreApplication::translate("NumericKnobValidator",
                                        "The text in the field was pasted from another program, and it runs as "
                                        "Python code:\n\n%1\n\nRun it?")
                .arg(text.simplified())
                .toStdString(),
            false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNo) != eStandardButtonYes) {
        return false;
    }
    double number = 0.;
    try {
        // A text typed halfway may loop: it is stopped, and counts as invalid.
        const PythonTimeLimit limit{kTypedScriptTimeLimit};
        // The number itself, not its text: 12345678*1 or 1/3 keep every digit. It is run for the field's own
        // dimension, so that a text that reads `dimension` gives what it will give there as an expression.
        number = tryAsNumber(*knob, typed.toStdString(), std::max(dimension, 0));
        if (limit.expired()) return false;
    } catch (...) {
        return false;
    }
    // The field takes no infinity, nor a number it cannot hold (an integer past an int's range): refused here, before
    // an expression that gives one is set.
    if (!std::isfinite(number)) return false;
    const double held = _spinBox->getType() == SpinBox::eSpinBoxTypeInt ? std::trunc(number) : number;
    if (held < _spinBox->getMinimum() || held > _spinBox->getMaximum()) return false;
    if (setsExpression) {
        if (auto* numbers = dynamic_cast<KnobGuiValue*>(gui.get())) numbers->noteValuesBeforeExpression();
        gui->pushUndoCommand(new SetExpressionCommand(knob, false, dimension, typed.toStdString()));
    }
    *value = number;
    return true;
}

}  // namespace Ombrix
