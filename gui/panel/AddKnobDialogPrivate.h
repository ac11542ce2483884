#pragma once

// The state of the user parameter dialog, shared by its window and by the edits that its fields make.

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QTextEdit>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobTypes.h"
#include "gui/panel/AddKnobDialog.h"
#include "gui/panel/DockablePanel.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SpinBox.h"

class QFormLayout;
class QVBoxLayout;

namespace Ombrix {

enum DefaultValueType { eDefaultValueTypeInt, eDefaultValueTypeDouble, eDefaultValueTypeBool, eDefaultValueTypeString };

/// A tool tip that wraps: plain text turned into rich text.
inline QString wrappedToolTip(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

/// The line of the menu items field that shows `option`: its ID, then "<?>" and its help when it has one. A line
/// break of either shows as a space, so that the option stays on its one line.
QString menuItemLine(const ChoiceOption& option);

class AddKnobDialogPrivate {
public:
    AddKnobDialog* dialog = nullptr;
    KnobIPtr currentKnob;
    /// The edited parameter as it was when the dialog opened.
    KnobIPtr editSnapshot;
    KnobIPtr aliasFollower;
    DockablePanel* panel = nullptr;

    QVBoxLayout* vLayout = nullptr;
    QWidget* mainContainer = nullptr;
    QFormLayout* mainLayout = nullptr;

    Label* nameLabel = nullptr;
    LineEdit* nameLineEdit = nullptr;
    Label* labelLabel = nullptr;
    LineEdit* labelLineEdit = nullptr;
    Label* hideLabel = nullptr;
    QCheckBox* hideBox = nullptr;
    Label* startNewLineLabel = nullptr;
    QCheckBox* startNewLineBox = nullptr;
    Label* typeLabel = nullptr;
    ComboBox* typeChoice = nullptr;
    Label* animatesLabel = nullptr;
    QCheckBox* animatesCheckbox = nullptr;
    Label* evaluatesLabel = nullptr;
    QCheckBox* evaluatesOnChange = nullptr;
    Label* tooltipLabel = nullptr;
    QTextEdit* tooltipArea = nullptr;
    Label* menuItemsLabel = nullptr;
    QTextEdit* menuItemsArea = nullptr;
    Label* multiLineLabel = nullptr;
    QCheckBox* multiLine = nullptr;
    Label* richTextLabel = nullptr;
    QCheckBox* richText = nullptr;
    Label* sequenceDialogLabel = nullptr;
    QCheckBox* sequenceDialog = nullptr;
    Label* multiPathLabel = nullptr;
    QCheckBox* multiPath = nullptr;
    Label* groupAsTabLabel = nullptr;
    QCheckBox* groupAsTab = nullptr;
    Label* minLabel = nullptr;
    SpinBox* minBox = nullptr;
    Label* maxLabel = nullptr;
    SpinBox* maxBox = nullptr;
    Label* dminLabel = nullptr;
    SpinBox* dminBox = nullptr;
    Label* dmaxLabel = nullptr;
    SpinBox* dmaxBox = nullptr;
    Label* defaultValueLabel = nullptr;
    SpinBox* default0 = nullptr;
    SpinBox* default1 = nullptr;
    SpinBox* default2 = nullptr;
    SpinBox* default3 = nullptr;
    LineEdit* defaultStr = nullptr;
    QCheckBox* defaultBool = nullptr;
    Label* parentGroupLabel = nullptr;
    ComboBox* parentGroup = nullptr;
    Label* parentPageLabel = nullptr;
    ComboBox* parentPage = nullptr;

    /// Kept alive while the dialog is open: a script may remove them meanwhile.
    std::list<KnobGroupPtr> userGroups;
    std::list<KnobPagePtr> userPages;
    /// The groups that the group choice lists after its "-", in its order.
    std::vector<KnobGroupPtr> listedGroups;

    /// The range shown when editing, to tell whether the user changed it.
    double shownRange[4] = {0, 0, 0, 0};
    /// What the default boxes read when the edit dialog opened: a box the user left alone keeps the default as it
    /// is, with digits that the box does not show.
    double shownDefaults[4] = {0, 0, 0, 0};
    /// The group and page shown when editing, to tell whether the user chose another place.
    KnobGroup* shownGroup = nullptr;
    KnobPagePtr shownPage;

    KnobHolder* holder() const { return panel->getHolder(); }
    /// Whether `knob` is still one of the holder's: a script may have removed it since the dialog opened.
    bool held(const KnobI& knob) const { return knob.getHolder() == holder(); }
    bool adding() const { return !editSnapshot; }
    SpinBox* defaultBox(int d) const {
        SpinBox* boxes[] = {default0, default1, default2, default3};
        return d >= 0 && d < 4 ? boxes[d] : nullptr;
    }

    QWidget* makeRowContainer(bool zeroMargins) {
        auto* w = new QWidget(dialog);
        auto* layout = new QHBoxLayout(w);
        layout->setContentsMargins(0, 0, zeroMargins ? 0 : 15, 0);
        return w;
    }
    QCheckBox* makeCheck(QWidget* container, const QString& toolTip) {
        auto* box = new QCheckBox(container);
        box->setToolTip(wrappedToolTip(toolTip));
        container->layout()->addWidget(box);
        return box;
    }
    Label* makeLabel(const QString& text, QWidget* parent) {
        return new Label(QCoreApplication::translate("AddKnobDialog", text.toUtf8().constData()), parent);
    }
    /// The widest text a range box shows whole: the lowest double in the form `showRangeValue` gives it.
    static QString widestRangeText() { return QString::number(-DBL_MAX, 'g', 17); }
    /// A decimal box sized to show `widest` whole; by default the extreme integers, with which the integer
    /// parameters start.
    SpinBox* makeSpin(QWidget* container, const QString& toolTip,
                      const QString& widest = QString::number(INT_MIN) + QStringLiteral(".0")) {
        auto* box = new SpinBox(container, SpinBox::eSpinBoxTypeDouble);
        box->setToolTip(wrappedToolTip(toolTip));
        box->ensurePolished();
        const QMargins margins = box->textMargins() + box->contentsMargins();
        const int width = box->fontMetrics().horizontalAdvance(widest) + margins.left() +
                          margins.right() + 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) +
                          4;
        box->setMinimumWidth(std::max(box->minimumWidth(), width));
        box->setMaximumWidth(std::max(box->maximumWidth(), width));
        container->layout()->addWidget(box);
        return box;
    }

    /// Shows `value` in a range box. A number too long for the box in fixed notation (the unbounded range of a
    /// decimal parameter reaches 309 digits) is shown in the shortest exponent form that reads back exactly.
    static void showRangeValue(SpinBox* box, double value) {
        box->setValue(value);
        if (box->text().size() <= QString::number(INT_MIN).size() + 2) return;
        for (int digits = 1; digits <= 17; ++digits) {
            const QString compact = QString::number(value, 'g', digits);
            if (compact.toDouble() == value) {
                box->setText(compact);
                return;
            }
        }
    }

    /// The range boxes of an integer parameter write their values as integers; they still take decimals, which the
    /// parameter gets truncated.
    void showRangeAsIntegers(bool integers) {
        const int decimals = integers ? 0 : 2;
        for (SpinBox* box : {minBox, maxBox, dminBox, dmaxBox}) {
            if (!box || box->getDecimals() == decimals) continue;
            const double value = box->value();
            box->decimals(decimals);
            box->clear();  // the value is written again, with the new decimals
            showRangeValue(box, value);
        }
    }

    static void setShown(bool visible, std::initializer_list<QWidget*> widgets) {
        for (QWidget* w : widgets)
            if (w) w->setVisible(visible);
    }
    void setChecked(QCheckBox* box, bool checked) {
        if (adding()) box->setChecked(checked);
    }

    void setVisiblePage(bool v) { setShown(v, {parentPage, parentPageLabel}); }
    void setVisibleLabel(bool v) { setShown(v, {labelLineEdit, labelLabel}); }
    void setVisibleToolTipEdit(bool v) { setShown(v, {tooltipArea, tooltipLabel}); }
    void setVisibleAnimates(bool v) {
        setShown(v, {animatesCheckbox, animatesLabel});
        setChecked(animatesCheckbox, v);
    }
    void setVisibleEvaluate(bool v) {
        setShown(v, {evaluatesOnChange, evaluatesLabel});
        setChecked(evaluatesOnChange, v);
    }
    void setVisibleHide(bool v) {
        setShown(v, {hideBox, hideLabel});
        setChecked(hideBox, false);
    }
    void setVisibleMenuItems(bool v) { setShown(v, {menuItemsArea, menuItemsLabel}); }
    void setVisibleMinMax(bool v) {
        setShown(v, {minBox, minLabel, maxBox, maxLabel, dminBox, dminLabel, dmaxBox, dmaxLabel});
        if (!adding()) return;
        minBox->setValue(INT_MIN);
        maxBox->setValue(INT_MAX);
        dminBox->setValue(0.);
        const int type = typeChoice ? typeChoice->activeIndex() : -1;
        dmaxBox->setValue(type == 6 || type == 7 ? 1. : 100.);
    }
    void setVisibleStartNewLine(bool v) {
        setShown(v, {startNewLineBox, startNewLineLabel});
        setChecked(startNewLineBox, true);
    }
    void setVisibleMultiLine(bool v) {
        setShown(v, {multiLine, multiLineLabel});
        setChecked(multiLine, false);
    }
    void setVisibleMultiPath(bool v) {
        setShown(v, {multiPath, multiPathLabel});
        setChecked(multiPath, false);
    }
    void setVisibleRichText(bool v) {
        setShown(v, {richText, richTextLabel});
        setChecked(richText, false);
    }
    void setVisibleSequence(bool v) {
        setShown(v, {sequenceDialog, sequenceDialogLabel});
        setChecked(sequenceDialog, false);
    }
    void setVisibleGrpAsTab(bool v) {
        setShown(v, {groupAsTab, groupAsTabLabel});
        setChecked(groupAsTab, false);
    }
    void setVisibleParent(bool v) {
        if (parentGroup) setShown(v, {parentGroup, parentGroupLabel});
    }
    void setVisibleDefaultValues(bool visible, int type, int dimensions) {
        if (!visible) {
            setShown(false, {defaultStr, default0, default1, default2, default3, defaultValueLabel, defaultBool});
            return;
        }
        defaultValueLabel->setVisible(true);
        if (type == eDefaultValueTypeInt || type == eDefaultValueTypeDouble) {
            setShown(false, {defaultStr, defaultBool});
            if (dimensions >= 1 && dimensions <= 4)
                for (int d = 0; d < 4; ++d) defaultBox(d)->setVisible(d < dimensions);
            for (int d = 0; d < 4; ++d)
                defaultBox(d)->setType(type == eDefaultValueTypeDouble ? SpinBox::eSpinBoxTypeDouble
                                                                       : SpinBox::eSpinBoxTypeInt);
        } else if (type == eDefaultValueTypeString) {
            setShown(true, {defaultStr});
            setShown(false, {default0, default1, default2, default3, defaultBool});
        } else {
            setShown(false, {defaultStr, default0, default1, default2, default3});
            setShown(true, {defaultBool});
        }
    }

    KnobGroup* getSelectedGroup() const {
        if (!parentGroup || !parentGroup->isVisibleTo(dialog)) return nullptr;
        // The entry the user chose, whatever a script has renamed since; "-" is none.
        const int i = parentGroup->activeIndex() - 1;
        if (i < 0 || i >= static_cast<int>(listedGroups.size())) return nullptr;
        const KnobGroupPtr& g = listedGroups[i];
        return held(*g) ? g.get() : nullptr;
    }
    KnobPagePtr getSelectedPage() const {
        if (!parentPage || !parentPage->isVisibleTo(dialog)) return nullptr;
        const int i = parentPage->activeIndex();
        if (i < 0 || i >= static_cast<int>(userPages.size())) return nullptr;
        const KnobPagePtr& p = *std::next(userPages.begin(), i);
        return held(*p) ? p : nullptr;
    }

    /// The choice's default index from the default line; throws std::invalid_argument when no option has that ID.
    int choiceDefaultIndex(const std::vector<ChoiceOption>& options) const {
        const std::string wanted = defaultStr->text().toStdString();
        for (size_t i = 0; i < options.size(); ++i)
            if (options[i].id == wanted) return static_cast<int>(i);
        throw std::invalid_argument("\"" + wanted + "\" does not exist in the defined menu items");
    }

    /// Without `resetValues` the new defaults leave the current values and keys alone.
    template <typename T>
    void applyRangeAndDefaults(Knob<T>& knob, bool applyRange, bool resetValues = true) {
        const int n = knob.getDimension();
        // The boxes hold decimals: an integer parameter takes them truncated, and within the integers, so that a
        // maximum typed beyond them stays the largest integer rather than wrap to the smallest.
        const auto value = [](double v) {
            if constexpr (std::is_integral_v<T>) {
                if (std::isnan(v)) return T(0);
                v = std::clamp(std::trunc(v), double(std::numeric_limits<T>::min()),
                               double(std::numeric_limits<T>::max()));
            }
            return static_cast<T>(v);
        };
        if (applyRange) {
            // Editing, a bound the user left as shown keeps what each dimension had, as a default does.
            const auto bound = [&](const SpinBox* box, int shown, T own) {
                return !resetValues && box->value() == shownRange[shown] ? own : value(box->value());
            };
            // A bound kept from a dimension gives way to the other bound of its pair that the user set across it.
            const auto uncross = [&](T& low, T& high, int lowShown, int highShown, const SpinBox* lowBox,
                                     const SpinBox* highBox) {
                if (low <= high || resetValues) return;
                if (highBox->value() != shownRange[highShown]) low = high;
                else if (lowBox->value() != shownRange[lowShown]) high = low;
            };
            std::vector<T> mins, maxs, displayMins, displayMaxs;
            for (int d = 0; d < n; ++d) {
                mins.push_back(bound(minBox, 0, knob.getMinimum(d)));
                maxs.push_back(bound(maxBox, 1, knob.getMaximum(d)));
                displayMins.push_back(bound(dminBox, 2, knob.getDisplayMinimum(d)));
                displayMaxs.push_back(bound(dmaxBox, 3, knob.getDisplayMaximum(d)));
                uncross(mins.back(), maxs.back(), 0, 1, minBox, maxBox);
                uncross(displayMins.back(), displayMaxs.back(), 2, 3, dminBox, dmaxBox);
            }
            knob.setMinimumsAndMaximums(mins, maxs);
            knob.setDisplayMinimumsAndMaximums(displayMins, displayMaxs);
        }
        for (int d = 0; d < std::min(n, 4); ++d) {
            if (!resetValues && defaultBox(d)->value() == shownDefaults[d]) continue;
            const T byDefault = value(defaultBox(d)->value());
            if (resetValues)
                knob.setDefaultValue(byDefault, d);
            else
                knob.setDefaultValueWithoutApplying(byDefault, d);
        }
    }

    bool rangeChangedSinceShown() const {
        return minBox->value() != shownRange[0] || maxBox->value() != shownRange[1] ||
               dminBox->value() != shownRange[2] || dmaxBox->value() != shownRange[3];
    }

    void placeKnob(const KnobIPtr& knob, int type, int indexInParent) {
        if (KnobGroup* group = getSelectedGroup()) {
            auto shared = std::static_pointer_cast<KnobGroup>(group->shared_from_this());
            if (indexInParent == -1)
                shared->addKnob(knob);
            else
                shared->insertKnob(indexInParent, knob);
        } else if (type != AddKnobDialog::eParamDataTypePage && parentPage) {
            // A project keeps a user parameter only on a user page: one whose page a script took away while the
            // dialog was open goes on the holder's user page, where a script's own parameters go.
            KnobPagePtr page = getSelectedPage();
            if (!page && adding()) page = holder()->getOrCreateUserPageKnob();
            if (page) {
                if (indexInParent == -1)
                    page->addKnob(knob);
                else
                    page->insertKnob(indexInParent, knob);
                panel->setPageActiveIndex(page);
            }
        }
    }

    KnobIPtr createKnobFromSelection(int type, int indexInParent);
    /// Applies the fields to the edited parameter itself. Throws, having restored what it changed, when the
    /// parameter refuses its new name.
    void editInPlace();
    void setNewLineOfPrevious(const KnobIPtr& knob) const;
};

}  // namespace Ombrix
