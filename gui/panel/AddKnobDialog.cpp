/*
 * Builds the dialog that adds a user parameter to a panel's holder or edits an existing one, and
 * checks the input before anything changes. The constructor creates the rows once, fills them from
 * the edited parameter if there is one, then hides those that do not suit the type. One index, the
 * position in the type list, links the type table, the visibility table and the lookup from a
 * parameter's class, so the three must stay in the same order. Choosing a page refills the group
 * list, and choosing a type changes which rows are visible. On OK the name is checked first, then
 * the parameter is edited in place or created, and the dialog closes only if that succeeds. The
 * widgets and the edited parameter live in the private object that the methods share.
 */
#include "gui/panel/AddKnobDialog.h"
#include "gui/panel/AddKnobDialogPrivate.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "engine/app/Dialogs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/python/ScriptNames.h"
#include "engine/python/Variables.h"
#include "gui/panel/DockablePanel.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SpinBox.h"

namespace Ombrix {

namespace {

// One entry of the type list: the text shown in the combo box and the number of values the type
// holds. The dimension decides how many default value boxes a numeric type is given.
struct TypeRow {
    const char* text;
    int dimension;
};

// The position of a row is its ParamDataTypeEnum value, and the same numbers appear as case labels
// in visibilityOf and as results of getChoiceIndexFromKnobType. Inserting or moving a row means
// changing those two as well: "Color RGBA" is row 7, which is case 7 there and the result for a
// four-dimensional KnobColor.
constexpr TypeRow kTypes[] = {
    {"Integer", 1},      {"Integer 2D", 2},  {"Integer 3D", 3},       {"Floating Point", 1},
    {"Floating Point 2D", 2}, {"Floating Point 3D", 3}, {"Color RGB", 3}, {"Color RGBA", 4},
    {"Choice (Pulldown)", 1}, {"Checkbox", 1}, {"Label", 1},          {"Text Input", 1},
    {"Input File", 1},   {"Output File", 1}, {"Directory", 1},        {"Group", 1},
    {"Page", 1},         {"Button", 1},      {"Separator", 1},
};

/// What each type shows, in the order of the visibility table.
struct Visibility {
    // The rows of visibilityOf and visibilityOfAnyParameter fill these flags by position, not by
    // name. A flag added or moved here shifts the meaning of the values after it, often without a
    // compile error, so both functions must change together with this list.
    bool label, toolTip, animates, evaluate, hide, menuItems, minMax, startNewLine, multiLine, richText, sequence,
        multiPath, grpAsTab, parent, page;
    // The sign decides whether the default value row is shown at all; a value of 0 or more also
    // picks the kind of editor: number boxes, text line or check box.
    int defaults;  ///< -1 none, else a DefaultValueType
};

// Maps a type index to the rows its parameters use. Anything outside 0 to 17 falls into the
// separator's row, so the caller must check the range first, as onTypeCurrentIndexChanged does.
constexpr Visibility visibilityOf(int type) {
    //                          lbl  tip  anim eval hide menu rng  nl   ml   rich seq  mp   tab  grp  page default
    switch (type) {
        case 0: case 1: case 2:
            return {true, true, true, true, true, false, true, true, false, false, false, false, false, true, true, eDefaultValueTypeInt};
        case 3: case 4: case 5: case 6: case 7:
            // Colours share the row of the floating point types, since their defaults are numbers
            // too. The count of boxes comes from dataTypeDim instead: type 3 gets one box, type 7
            // gets four.
            return {true, true, true, true, true, false, true, true, false, false, false, false, false, true, true, eDefaultValueTypeDouble};
        case 8:
            // The default of a menu is typed as text, the id of one of its options, although the
            // parameter itself stores an index.
            return {true, true, true, true, true, true, false, true, false, false, false, false, false, true, true, eDefaultValueTypeString};
        case 9:
            return {true, true, true, true, true, false, false, true, false, false, false, false, false, true, true, eDefaultValueTypeBool};
        case 10:
            return {false, true, false, false, true, false, false, true, false, false, false, false, false, true, true, eDefaultValueTypeString};
        case 11:
            return {true, true, true, true, true, false, false, false, true, true, false, false, false, true, true, eDefaultValueTypeString};
        case 12: case 13:
            return {true, true, false, true, true, false, false, false, false, false, true, false, false, true, true, eDefaultValueTypeString};
        case 14:
            return {true, true, false, true, true, false, false, false, false, false, false, true, false, true, true, eDefaultValueTypeString};
        case 15:
            // A group offers a page but no parent group, so this dialog does not nest one group in
            // another.
            return {true, true, false, false, true, false, false, false, false, false, false, false, true, false, true, -1};
        case 16:
            // A page is a top-level container: it goes into neither a group nor another page, and
            // has no value that could be animated, rendered or given a default.
            return {true, false, false, false, false, false, false, false, false, false, false, false, false, false, false, -1};
        case 17:
            return {true, true, false, false, false, false, false, true, false, false, false, false, false, true, true, -1};
        default:  // 18, the separator
            return {true, true, false, false, false, false, false, false, false, false, false, false, false, true, true, -1};
    }
}

/// What an edit offers for a parameter of a class that has no type in the list (a parametric curve that a script
/// made): the rows that apply to any parameter, and no field that would change nothing.
Visibility visibilityOfAnyParameter(const KnobI& knob) {
    // The animation flag is asked of the parameter itself, as there is no type index to derive it
    // from. Ranges, menu items and the default value stay hidden because nothing here knows how
    // such a class stores them.
    return {true, true, knob.canAnimate(), true, true, false, false, true, false, false, false, false, false, true, true, -1};
}

}  // namespace

// A null knob means add mode, otherwise the dialog edits that parameter. The selected page and
// group names only preselect the lists in add mode; an edit takes both from the parameter's own
// place. The order of the blocks matters: the group list must exist before the page slot fills it,
// and every row must exist before the type slot shows or hides it.
AddKnobDialog::AddKnobDialog(DockablePanel* panel, const KnobIPtr& knob, const std::string& selectedPageName,
                             const std::string& selectedGroupName, QWidget* parent)
    : QDialog(parent), _imp(std::make_unique<AddKnobDialogPrivate>()) {
    AddKnobDialogPrivate& d = *_imp;
    d.dialog = this;
    d.panel = panel;
    // Both start as the edited parameter, or null when adding. editSnapshot is what later code
    // tests to know that this is an edit, while currentKnob is what getKnob returns and what a
    // failed creation resets.
    d.currentKnob = knob;
    d.editSnapshot = knob;

    if (knob) {
        // The follower may be any of the listeners.
        KnobI::ListenerDimsMap listeners;
        // Looks for a parameter that has this one as its alias master. Having a listener is not
        // enough, since other listeners may merely depend on the value, so the master is compared.
        // The entries are weak pointers, and one whose parameter is gone locks to null and is
        // skipped.
        knob->getListeners(listeners);
        for (const auto& entry : listeners) {
            const KnobIPtr listener = entry.first.lock();
            if (listener && listener->getAliasMaster() == knob) {
                d.aliasFollower = listener;
                break;
            }
        }
    }

    // Null when the panel's holder is not an effect; the titles then leave the node name out. For
    // a node Blur1 they read "Add Parameter to Blur1", or "Edit Parameter Blur1.size" for its
    // parameter size.
    auto* effect = dynamic_cast<EffectInstance*>(panel->getHolder());
    if (!knob) {
        QString title = QCoreApplication::translate("AddKnobDialog", "Add Parameter");
        if (effect)
            title +=
                QCoreApplication::translate("AddKnobDialog", " to ") + QString::fromStdString(effect->getScriptName());
        setWindowTitle(title);
    } else {
        QString title = QCoreApplication::translate("AddKnobDialog", "Edit Parameter ");
        if (effect) title += QString::fromStdString(effect->getScriptName()) + '.';
        setWindowTitle(title + QString::fromStdString(knob->getName()));
    }

    d.vLayout = new QVBoxLayout(this);
    d.vLayout->setContentsMargins(0, 0, 15, 0);
    d.mainContainer = new QWidget(this);
    d.mainLayout = new QFormLayout(d.mainContainer);
    d.mainLayout->setLabelAlignment(Qt::AlignVCenter | Qt::AlignRight);
    d.mainLayout->setFormAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    d.mainLayout->setSpacing(3);
    d.mainLayout->setContentsMargins(0, 0, 15, 0);
    d.vLayout->addWidget(d.mainContainer);

    // Script name
    {
        // The blocks below share one pattern: the container holds the fields side by side, the
        // first label goes into the form's left column through addRow, and any further label is a
        // child of the container and sits between the fields.
        QWidget* row = d.makeRowContainer(true);
        d.nameLabel = d.makeLabel("Script name:", this);
        d.nameLineEdit = new LineEdit(row);
        d.nameLineEdit->setToolTip(wrappedToolTip(QCoreApplication::translate(
            "AddKnobDialog", "The name of the parameter as it will be used in Python scripts")));
        if (knob) d.nameLineEdit->setText(QString::fromStdString(knob->getName()));
        row->layout()->addWidget(d.nameLineEdit);
        // The cast relies on makeRowContainer having installed a QHBoxLayout, because addStretch
        // is not part of QLayout. The stretch takes the spare width, which keeps the fields packed
        // to the left.
        static_cast<QHBoxLayout*>(row->layout())->addStretch();
        d.mainLayout->addRow(d.nameLabel, row);
    }
    // Label, Hide, Start new line
    {
        QWidget* row = d.makeRowContainer(false);
        d.labelLabel = d.makeLabel("Label:", this);
        d.labelLineEdit = new LineEdit(row);
        d.labelLineEdit->setToolTip(wrappedToolTip(QCoreApplication::translate(
            "AddKnobDialog", "The label of the parameter as displayed on the graphical user interface")));
        if (knob) d.labelLineEdit->setText(QString::fromStdString(knob->getLabel()));
        row->layout()->addWidget(d.labelLineEdit);
        d.hideLabel = d.makeLabel("Hide:", row);
        row->layout()->addWidget(d.hideLabel);
        d.hideBox = d.makeCheck(
            row, QCoreApplication::translate("AddKnobDialog",
                                             "If checked the parameter will not be visible on the user interface"));
        if (knob) d.hideBox->setChecked(knob->getIsSecret());
        d.startNewLineLabel = d.makeLabel("Start new line:", row);
        row->layout()->addWidget(d.startNewLineLabel);
        d.startNewLineBox = d.makeCheck(
            row, QCoreApplication::translate(
                     "AddKnobDialog", "If unchecked the parameter will be on the same line as the previous parameter"));
        // The flag that decides whether a parameter starts a new line is held by the sibling
        // before it. With children a, b and c, the box for c shows the flag of b. The first child,
        // a parameter outside any container and a new parameter have no such sibling to read, so
        // the box starts checked.
        bool newLine = true;
        if (knob) {
            if (auto container = std::dynamic_pointer_cast<KnobContainer>(knob->getParentKnob())) {
                const KnobsVec children = container->getChildren();
                const auto it = std::find(children.begin(), children.end(), knob);
                if (it != children.end() && it != children.begin()) newLine = (*(it - 1))->isNewLineActivated();
            }
        }
        d.startNewLineBox->setChecked(newLine);
        static_cast<QHBoxLayout*>(row->layout())->addStretch();
        d.mainLayout->addRow(d.labelLabel, row);
    }
    // Type or Animates, Render on change
    {
        QWidget* row = d.makeRowContainer(false);
        // The type can be chosen only while adding. An edit creates neither the combo box nor its
        // label, so typeChoice has to be tested before use, and "Animates:" moves into the left
        // column in place of "Type:".
        if (!knob) {
            d.typeLabel = d.makeLabel("Type:", this);
            d.typeChoice = new ComboBox(row);
            d.typeChoice->setToolTip(
                wrappedToolTip(QCoreApplication::translate("AddKnobDialog", "The data type of the parameter.")));
            // Items are added in enum order, so the active index of the combo box can be used
            // directly as a ParamDataTypeEnum.
            for (int type = 0; type < eParamDataTypeCount; ++type)
                d.typeChoice->addItem(
                    QCoreApplication::translate("AddKnobDialog", dataTypeString(ParamDataTypeEnum(type))));
            row->layout()->addWidget(d.typeChoice);
            d.animatesLabel = d.makeLabel("Animates:", row);
            row->layout()->addWidget(d.animatesLabel);
        } else {
            d.animatesLabel = d.makeLabel("Animates:", this);
        }
        d.animatesCheckbox = d.makeCheck(
            row, QCoreApplication::translate("AddKnobDialog",
                                             "When checked this parameter will be able to animate with keyframes."));
        if (knob) d.animatesCheckbox->setChecked(knob->isAnimationEnabled());
        d.evaluatesLabel = d.makeLabel("Render on change:", row);
        row->layout()->addWidget(d.evaluatesLabel);
        d.evaluatesOnChange = d.makeCheck(
            row, QCoreApplication::translate(
                     "AddKnobDialog",
                     "If checked, when the value of this parameter changes a new render will be triggered."));
        if (knob) d.evaluatesOnChange->setChecked(knob->getEvaluateOnChange());
        static_cast<QHBoxLayout*>(row->layout())->addStretch();
        d.mainLayout->addRow(knob ? d.animatesLabel : d.typeLabel, row);
    }
    // ToolTip
    d.tooltipLabel = d.makeLabel("ToolTip:", this);
    d.tooltipArea = new QTextEdit(this);
    d.tooltipArea->setToolTip(wrappedToolTip(QCoreApplication::translate(
        "AddKnobDialog", "The help tooltip that will appear when hovering the parameter with the mouse.")));
    if (knob) d.tooltipArea->setPlainText(QString::fromStdString(knob->getHintToolTip()));
    d.mainLayout->addRow(d.tooltipLabel, d.tooltipArea);
    // Menu items
    d.menuItemsLabel = d.makeLabel("Menu items:", this);
    d.menuItemsArea = new QTextEdit(this);
    d.menuItemsArea->setToolTip(wrappedToolTip(QCoreApplication::translate(
        "AddKnobDialog",
        "The entries of the drop-down menu. \nEach line defines a new menu entry. You can specify a specific "
        "help tooltip for each entry by separating the entry text from the help with the following characters "
        "on the line: <?> \n\ne.g.: Special function<?>Will use our very own special function.")));
    // The casts from here on also serve add mode: casting a null pointer yields null, so the field
    // keeps its initial state and no separate test of knob is needed.
    if (auto choice = std::dynamic_pointer_cast<KnobChoice>(knob)) {
        QString text;
        // Writes one line per option, in the order of the entries, in the format the tool tip
        // above describes, so that what is read back from the text has the same form as what a
        // user types.
        for (const ChoiceOption& option : choice->getEntries_mt_safe()) text += menuItemLine(option) + '\n';
        d.menuItemsArea->setPlainText(text);
    }
    d.mainLayout->addRow(d.menuItemsLabel, d.menuItemsArea);
    // The check boxes of single rows
    auto checkRow = [&](const char* label, const QString& toolTip, Label** labelOut, QCheckBox** boxOut) {
        // Creates one form row with a single check box and stores both widgets through the given
        // pointers, which point at members of the private object. The box must exist before the
        // casts below set its state.
        QWidget* row = d.makeRowContainer(false);
        *labelOut = d.makeLabel(label, this);
        *boxOut = d.makeCheck(row, toolTip);
        d.mainLayout->addRow(*labelOut, row);
    };
    checkRow(
        "Multi-line:", QCoreApplication::translate("AddKnobDialog", "Should this text be multi-line or single-line?"),
        &d.multiLineLabel, &d.multiLine);
    checkRow("Rich text:",
             QCoreApplication::translate(
                 "AddKnobDialog",
                 "If checked, the text area will be able to use rich text encoding with a sub-set of html.\n This "
                 "property is only valid for multi-line input text only."),
             &d.richTextLabel, &d.richText);
    checkRow(
        "Use sequence dialog:",
        QCoreApplication::translate(
            "AddKnobDialog", "If checked the file dialog for this parameter will be able to decode image sequences."),
        &d.sequenceDialogLabel, &d.sequenceDialog);
    checkRow(
        "Multiple paths:",
        QCoreApplication::translate(
            "AddKnobDialog", "If checked the parameter will be a table where each entry points to a different path."),
        &d.multiPathLabel, &d.multiPath);
    checkRow(
        "Group as tab:", QCoreApplication::translate("AddKnobDialog", "If checked the group will be a tab instead."),
        &d.groupAsTabLabel, &d.groupAsTab);
    if (auto k = std::dynamic_pointer_cast<KnobString>(knob)) {
        d.multiLine->setChecked(k->isMultiLine());
        // Rich text counts only together with multi-line, so a single-line parameter shows the box
        // unchecked even if its own rich text flag is set.
        d.richText->setChecked(k->isMultiLine() && k->usesRichText());
    }
    if (auto k = std::dynamic_pointer_cast<KnobFile>(knob)) d.sequenceDialog->setChecked(k->isSequenceInput());
    if (auto k = std::dynamic_pointer_cast<KnobOutputFile>(knob)) d.sequenceDialog->setChecked(k->isSequenceOutput());
    if (auto k = std::dynamic_pointer_cast<KnobPath>(knob)) d.multiPath->setChecked(k->isMultiPath());
    if (auto k = std::dynamic_pointer_cast<KnobGroup>(knob)) d.groupAsTab->setChecked(k->isTab());
    // A parameter keeps these once it has them: the boxes say so rather than let an edit ignore them.
    for (QCheckBox* oneWay : {d.multiLine, d.sequenceDialog, d.groupAsTab})
        if (knob && oneWay->isChecked()) oneWay->setEnabled(false);
    // Ranges
    {
        QWidget* row = d.makeRowContainer(true);
        d.minLabel = d.makeLabel("Minimum:", this);
        const QString minTip = QCoreApplication::translate(
            "AddKnobDialog",
            "Set the minimum value for the parameter. Even though the user might input a value "
            "higher or lower than the specified min/max range, internally the real value will "
            "be clamped to this interval.");
        const QString maxTip = QCoreApplication::translate(
            "AddKnobDialog",
            "Set the maximum value for the parameter. Even though the user might input a value "
            "higher or lower than the specified min/max range, internally the real value will "
            "be clamped to this interval.");
        d.minBox = d.makeSpin(row, minTip, AddKnobDialogPrivate::widestRangeText());
        d.maxLabel = d.makeLabel("Maximum:", row);
        row->layout()->addWidget(d.maxLabel);
        d.maxBox = d.makeSpin(row, maxTip, AddKnobDialogPrivate::widestRangeText());
        static_cast<QHBoxLayout*>(row->layout())->addStretch();
        d.mainLayout->addRow(d.minLabel, row);
    }
    {
        QWidget* row = d.makeRowContainer(true);
        d.dminLabel = d.makeLabel("Display Minimum:", this);
        d.dminBox = d.makeSpin(
            row, QCoreApplication::translate("AddKnobDialog",
                                             "Set the display minimum value for the parameter. This is a hint that is "
                                             "typically used to set the range of the slider."),
            AddKnobDialogPrivate::widestRangeText());
        d.dmaxLabel = d.makeLabel("Display Maximum:", row);
        row->layout()->addWidget(d.dmaxLabel);
        d.dmaxBox = d.makeSpin(
            row, QCoreApplication::translate("AddKnobDialog",
                                             "Set the display maximum value for the parameter. This is a hint that is "
                                             "typically used to set the range of the slider."),
            AddKnobDialogPrivate::widestRangeText());
        static_cast<QHBoxLayout*>(row->layout())->addStretch();
        d.mainLayout->addRow(d.dminLabel, row);
    }
    // Puts the four limits into their boxes and records what the boxes then hold. The values are
    // read back rather than copied from the arguments, because a box may round or limit what it is
    // given; a comparison with the record then tells a user's change apart from such rounding.
    // Only dimension 0 of a parameter is shown.
    auto showRange = [&](double mn, double mx, double dmn, double dmx) {
        AddKnobDialogPrivate::showRangeValue(d.minBox, mn);
        AddKnobDialogPrivate::showRangeValue(d.maxBox, mx);
        AddKnobDialogPrivate::showRangeValue(d.dminBox, dmn);
        AddKnobDialogPrivate::showRangeValue(d.dmaxBox, dmx);
        d.shownRange[0] = d.minBox->value();
        d.shownRange[1] = d.maxBox->value();
        d.shownRange[2] = d.dminBox->value();
        d.shownRange[3] = d.dmaxBox->value();
    };
    if (auto k = std::dynamic_pointer_cast<KnobDouble>(knob))
        showRange(k->getMinimum(0), k->getMaximum(0), k->getDisplayMinimum(0), k->getDisplayMaximum(0));
    else if (auto k = std::dynamic_pointer_cast<KnobInt>(knob))
        showRange(k->getMinimum(0), k->getMaximum(0), k->getDisplayMinimum(0), k->getDisplayMaximum(0));
    else if (auto k = std::dynamic_pointer_cast<KnobColor>(knob))
        showRange(k->getMinimum(0), k->getMaximum(0), k->getDisplayMinimum(0), k->getDisplayMaximum(0));
    // Default value
    {
        QWidget* row = d.makeRowContainer(true);
        d.defaultValueLabel = d.makeLabel("Default value:", this);
        d.default0 = d.makeSpin(row, QCoreApplication::translate(
                                         "AddKnobDialog", "Set the default value for the parameter (dimension 0)."));
        d.default1 = d.makeSpin(row, QCoreApplication::translate(
                                         "AddKnobDialog", "Set the default value for the parameter (dimension 1)."));
        d.default2 = d.makeSpin(row, QCoreApplication::translate(
                                         "AddKnobDialog", "Set the default value for the parameter (dimension 2)."));
        d.default3 = d.makeSpin(row, QCoreApplication::translate(
                                         "AddKnobDialog", "Set the default value for the parameter (dimension 3)."));
        // Starts the number boxes at 0, which is what a new parameter offers as its default; an
        // edit overwrites the dimensions its parameter has further down.
        for (int i = 0; i < 4; ++i) d.defaultBox(i)->setValue(0.);
        d.defaultStr = new LineEdit(row);
        d.defaultStr->setToolTip(
            wrappedToolTip(QCoreApplication::translate("AddKnobDialog", "Set the default value for the parameter.")));
        row->layout()->addWidget(d.defaultStr);
        d.defaultBool =
            d.makeCheck(row, QCoreApplication::translate("AddKnobDialog", "Set the default value for the parameter."));
        d.defaultBool->setFixedSize(22, 22);
        static_cast<QHBoxLayout*>(row->layout())->addStretch();
        d.mainLayout->addRow(d.defaultValueLabel, row);
    }
    if (auto k = std::dynamic_pointer_cast<KnobChoice>(knob)) {
        // A menu that a script made without options has no default option yet: the line stays empty.
        const std::vector<ChoiceOption> options = k->getEntries_mt_safe();
        // The stored default is an index into the options while the line shows the option's id:
        // with the ids "box" and "gauss", a default of 1 shows "gauss". An index outside the list,
        // as with an empty menu, is not used to read an entry.
        const int byDefault = k->getDefaultValue(0);
        if (byDefault >= 0 && byDefault < static_cast<int>(options.size()))
            d.defaultStr->setText(QString::fromStdString(options[byDefault].id));
    } else if (auto k = std::dynamic_pointer_cast<KnobDoubleBase>(knob)) {
        // The limit of 4 is the number of boxes. A colour with alpha fills all four, a 2-D
        // parameter the first two, and the others keep the 0 set above.
        for (int i = 0; i < std::min(k->getDimension(), 4); ++i) d.defaultBox(i)->setValue(k->getDefaultValue(i));
    } else if (auto k = std::dynamic_pointer_cast<KnobIntBase>(knob)) {
        for (int i = 0; i < std::min(k->getDimension(), 3); ++i) d.defaultBox(i)->setValue(k->getDefaultValue(i));
    } else if (auto k = std::dynamic_pointer_cast<KnobBool>(knob)) {
        d.defaultBool->setChecked(k->getDefaultValue(0));
    } else if (auto k = std::dynamic_pointer_cast<KnobStringBase>(knob)) {
        d.defaultStr->setText(QString::fromStdString(k->getDefaultValue(0)));
    }

    // Group and page
    for (const auto& entry : panel->getKnobsMapping()) {
        // The panel's map holds weak pointers, so an entry may outlive its parameter. Only user
        // parameters are gathered, which keeps the groups that belong to the node itself out of
        // the list.
        const KnobIPtr k = entry.first.lock();
        if (!k || !k->isUserKnob()) continue;
        if (auto g = std::dynamic_pointer_cast<KnobGroup>(k)) d.userGroups.push_back(g);
    }
    // Without any user group the row is not created and parentGroup stays null, so every use of it
    // has to test the pointer first.
    if (!d.userGroups.empty()) {
        QWidget* row = d.makeRowContainer(false);
        d.parentGroupLabel = d.makeLabel("Group:", this);
        d.parentGroup = new ComboBox(row);
        d.parentGroup->setToolTip(wrappedToolTip(QCoreApplication::translate(
            "AddKnobDialog", "The name of the group under which this parameter will appear.")));
        row->layout()->addWidget(d.parentGroup);
        d.mainLayout->addRow(d.parentGroupLabel, row);
    }
    {
        QWidget* row = d.makeRowContainer(false);
        d.parentPageLabel = d.makeLabel("Page:", this);
        d.parentPage = new ComboBox(row);
        d.parentPage->setToolTip(wrappedToolTip(
            QCoreApplication::translate("AddKnobDialog", "The tab under which this parameter will appear.")));
        row->layout()->addWidget(d.parentPage);
        d.mainLayout->addRow(d.parentPageLabel, row);
        // The slot writes into the group list, which is why the page row is built after the group
        // row.
        connect(d.parentPage, qOverload<int>(&ComboBox::currentIndexChanged), this,
                &AddKnobDialog::onPageCurrentIndexChanged);
        for (const KnobIPtr& k : panel->getHolder()->getKnobs()) {
            auto page = std::dynamic_pointer_cast<KnobPage>(k);
            if (page && page->isUserKnob()) {
                // Pages are appended to userPages and to the combo box in the same step, so an
                // index in the one is an index in the other. The page slot depends on this when it
                // turns the combo index into a page.
                d.userPages.push_back(page);
                d.parentPage->addItem(QString::fromStdString(page->getName()));
            }
        }
    }
    int pageIndex = -1;
    {
        // An edit finds its page by identity, through the top-level page of the parameter, whereas
        // add mode looks for the name the caller passed in. If neither matches, pageIndex stays
        // -1.
        const KnobPagePtr top = knob ? knob->getTopLevelPage() : nullptr;
        int i = 0;
        for (const KnobPagePtr& page : d.userPages) {
            if ((knob && page == top) || (!knob && !selectedPageName.empty() && page->getName() == selectedPageName)) {
                pageIndex = i;
                // Set without a signal, since the slot is called once below, after the search,
                // whether or not a page was found.
                d.parentPage->setCurrentIndex_no_emit(i);
                break;
            }
            ++i;
        }
    }
    // A parameter on no page of the list shows none, so that choosing the first one is a choice.
    if (knob && pageIndex == -1) d.parentPage->setCurrentText_no_emit(QString());
    // Fills the group list for the starting page. Add mode without a match falls back to page 0,
    // while an edit without one passes -1 and gets only the "-" entry. With no user page at all, 0
    // is out of range too and gives the same result.
    onPageCurrentIndexChanged(pageIndex == -1 && !knob ? 0 : pageIndex);
    if (d.parentGroup) {
        if (knob) {
            const KnobPagePtr top = knob->getTopLevelPage();
            // The group is preselected only if it is a user group lying on the same top-level page
            // as the parameter; any other parent leaves the list at its "-" entry.
            auto* parentGroup = dynamic_cast<KnobGroup*>(knob->getParentKnob().get());
            if (top && parentGroup && parentGroup->getTopLevelPage() == top &&
                std::any_of(d.userGroups.begin(), d.userGroups.end(),
                            [&](const KnobGroupPtr& g) { return g.get() == parentGroup; })) {
                const int index = d.parentGroup->itemIndex(QString::fromStdString(parentGroup->getName()));
                if (index >= 0) d.parentGroup->setCurrentIndex(index);
            }
        } else {
            // The list holds only groups of the page chosen above, so a group name from another
            // page is not found, and the negative index leaves the selection as it is.
            const int index = d.parentGroup->itemIndex(QString::fromStdString(selectedGroupName));
            if (index >= 0) d.parentGroup->setCurrentIndex(index);
        }
    }

    auto* buttons = new DialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // OK leads to onOkClicked instead of QDialog::accept, so the dialog can stay open with the
    // user's input when a check fails.
    connect(buttons, &QDialogButtonBox::accepted, this, &AddKnobDialog::onOkClicked);
    d.vLayout->addWidget(buttons);

    if (d.typeChoice)
        connect(d.typeChoice, qOverload<int>(&ComboBox::currentIndexChanged), this,
                &AddKnobDialog::onTypeCurrentIndexChanged);
    // Applies the visibility for the starting type, because connecting a signal does not report
    // the current index. An edit has no combo box and derives the index from the parameter's
    // class; a class outside the list gives eParamDataTypeCount.
    onTypeCurrentIndexChanged(knob ? getChoiceIndexFromKnobType(knob.get()) : d.typeChoice->activeIndex());
    if (knob) {
        // Records the group, page and defaults as the edit first shows them. This comes last so
        // that the record includes the selections made above and any rounding by the boxes.
        d.shownGroup = d.getSelectedGroup();
        d.shownPage = d.getSelectedPage();
        for (int i = 0; i < 4; ++i) d.shownDefaults[i] = d.defaultBox(i)->value();
    }
}

// Defined here because deleting the private object through its smart pointer needs
// AddKnobDialogPrivate to be a complete type.
AddKnobDialog::~AddKnobDialog() = default;

// Returns the edited parameter, or in add mode the one that OK created. It is null before that and
// after a failed creation.
KnobIPtr AddKnobDialog::getKnob() const { return _imp->currentKnob; }

void AddKnobDialog::setVisibleType(bool visible) {
    AddKnobDialogPrivate::setShown(visible, {_imp->typeChoice, _imp->typeLabel});
}

// Has no effect on an edit, where the type is fixed. In add mode the call may emit
// currentIndexChanged, unlike the _no_emit variants, and so also updates which rows are visible.
void AddKnobDialog::setType(ParamDataTypeEnum type) {
    if (_imp->typeChoice) _imp->typeChoice->setCurrentIndex(type);
}

// Returns null for a value outside the list, including eParamDataTypeCount, so callers that do not
// loop over the valid range must test the result.
const char* AddKnobDialog::dataTypeString(ParamDataTypeEnum type) {
    return type >= 0 && type < eParamDataTypeCount ? kTypes[type].text : nullptr;
}

// Falls back to 1 for a value outside the list, which covers an edited parameter whose class has
// no type there.
int AddKnobDialog::dataTypeDim(ParamDataTypeEnum type) {
    return type >= 0 && type < eParamDataTypeCount ? kTypes[type].dimension : 1;
}

// Turns a parameter's class and dimension back into its row of the type table. Integers map to n -
// 1, so 3 dimensions give 2; doubles map to 2 + n, so 3 dimensions give 5; colours give 6 or 7. A
// null pointer, an unknown class or a dimension with no row gives eParamDataTypeCount, which
// onTypeCurrentIndexChanged treats as unlisted.
int AddKnobDialog::getChoiceIndexFromKnobType(KnobI* knob) {
    if (!knob) return eParamDataTypeCount;
    const int n = knob->getDimension();
    if (dynamic_cast<KnobInt*>(knob)) return n >= 1 && n <= 3 ? n - 1 : eParamDataTypeCount;
    if (dynamic_cast<KnobDouble*>(knob)) return n >= 1 && n <= 3 ? 2 + n : eParamDataTypeCount;
    if (dynamic_cast<KnobColor*>(knob)) return n == 3 ? 6 : n == 4 ? 7 : eParamDataTypeCount;
    if (dynamic_cast<KnobChoice*>(knob)) return 8;
    if (dynamic_cast<KnobBool*>(knob)) return 9;
    if (auto* s = dynamic_cast<KnobString*>(knob)) return s->isLabel() ? 10 : 11;
    if (dynamic_cast<KnobFile*>(knob)) return 12;
    if (dynamic_cast<KnobOutputFile*>(knob)) return 13;
    if (dynamic_cast<KnobPath*>(knob)) return 14;
    if (dynamic_cast<KnobGroup*>(knob)) return 15;
    if (dynamic_cast<KnobPage*>(knob)) return 16;
    if (dynamic_cast<KnobButton*>(knob)) return 17;
    if (dynamic_cast<KnobSeparator*>(knob)) return 18;
    return eParamDataTypeCount;
}

// Rebuilds the group list for the page at this index. An index outside the pages, such as -1,
// leaves only the "-" entry, which stands for no group.
void AddKnobDialog::onPageCurrentIndexChanged(int index) {
    AddKnobDialogPrivate& d = *_imp;
    if (!d.parentGroup) return;
    d.parentGroup->clear();
    d.parentGroup->addItem(QStringLiteral("-"));
    // Holds the groups behind the entries after "-", so entry i + 1 of the combo box is
    // listedGroups[i]. Both are cleared and filled together; changing one alone would make a
    // selection point at the wrong group.
    d.listedGroups.clear();
    if (index < 0 || index >= static_cast<int>(d.userPages.size())) return;
    const KnobPagePtr page = *std::next(d.userPages.begin(), index);
    for (const KnobGroupPtr& g : d.userGroups) {
        if (!d.held(*g) || g->getTopLevelPage() != page) continue;
        d.listedGroups.push_back(g);
        d.parentGroup->addItem(QString::fromStdString(g->getName()));
    }
}

// Shows the rows that suit the type at this index and hides the others. It runs on each change of
// the type list and once from the constructor, and needs all the widgets to exist.
void AddKnobDialog::onTypeCurrentIndexChanged(int index) {
    AddKnobDialogPrivate& d = *_imp;
    d.setVisiblePage(index != eParamDataTypePage);
    d.setVisibleLabel(index != eParamDataTypeLabel);
    const bool listed = index >= 0 && index < eParamDataTypeCount;
    // An unlisted index has a meaning only for an edit, where the parameter itself supplies what
    // the table cannot. Without one there is nothing to base the rows on.
    if (!listed && !d.editSnapshot) return;
    Visibility v = listed ? visibilityOf(index) : visibilityOfAnyParameter(*d.editSnapshot);
    if (d.aliasFollower) {
        // A copy takes its properties from the parameter that follows it.
        v.toolTip = true;
        // What the follower dictates is hidden here whatever the type's row says; the tool tip,
        // the line break, the group and the page stay available because they belong to the copy
        // itself.
        v.animates = v.evaluate = v.hide = v.menuItems = false;
        v.startNewLine = true;
        v.multiLine = v.richText = v.sequence = v.multiPath = v.grpAsTab = false;
        v.parent = v.page = true;
    }
    d.setVisibleToolTipEdit(v.toolTip);
    d.setVisibleAnimates(v.animates);
    d.setVisibleEvaluate(v.evaluate);
    d.setVisibleHide(v.hide);
    d.setVisibleMenuItems(v.menuItems);
    // The integer types are the first three of the list, so indices 0 to 2 show whole numbers in
    // the range boxes; an unlisted class has a larger index and does not.
    d.showRangeAsIntegers(index <= eParamDataTypeInteger3D);
    d.setVisibleMinMax(v.minMax);
    d.setVisibleStartNewLine(v.startNewLine);
    d.setVisibleMultiLine(v.multiLine);
    d.setVisibleRichText(v.richText);
    d.setVisibleSequence(v.sequence);
    d.setVisibleMultiPath(v.multiPath);
    d.setVisibleGrpAsTab(v.grpAsTab);
    d.setVisibleParent(v.parent);
    d.setVisiblePage(v.page);
    d.setVisibleDefaultValues(v.defaults >= 0, v.defaults, dataTypeDim(ParamDataTypeEnum(index)));
}

// Runs the checks in turn, and each failed name check shows a message and returns with the dialog
// still open, so the user can correct the input. Nothing on the holder is changed until all of
// them have passed, and accept is reached only after the edit or creation ended without an
// exception.
void AddKnobDialog::onOkClicked() {
    AddKnobDialogPrivate& d = *_imp;
    if (d.editSnapshot) {
        // A script may take the parameter away while the dialog is open: there is nothing left to edit.
        const KnobsVec knobs = d.holder()->getKnobs();
        if (std::find(knobs.begin(), knobs.end(), d.editSnapshot) == knobs.end()) {
            // The script may take the dialog with the node while the message waits.
            const QPointer<AddKnobDialog> self = this;
            Dialogs::errorDialog(
                QCoreApplication::translate("AddKnobDialog", "Error").toStdString(),
                QCoreApplication::translate("AddKnobDialog", "The parameter %1 no longer exists.")
                    .arg(QString::fromStdString(d.editSnapshot->getName()))
                    .toStdString(),
                false);
            // After the message only self may be used: if the dialog was deleted meanwhile, d
            // refers to freed memory, and the guarded pointer has become null.
            if (self) reject();
            return;
        }
    }
    const QString name = d.nameLineEdit->text();
    // The empty test comes first so that name[0] is not read from an empty string. Together with
    // the loop below, "size_2" passes, while "2size" fails on its first character and "my size" on
    // the space.
    bool valid = !name.isEmpty() && name[0].isLetter();
    for (const QChar c : name) valid = valid && (c == '_' || c.isLetterOrNumber());
    const std::string utf8 = name.toStdString();
    // The name is the one scripts and expressions write after a dot: one that the parameter would not keep as
    // typed (a letter outside ASCII is dropped, "None" becomes "pNone") or a word Python keeps for itself would
    // leave the user with another name than his, or one no expression can write. The name that a script gave the
    // edited parameter stays its own while the user leaves it as it is.
    valid = valid && Python::makeNameScriptFriendly(utf8) == utf8 && !Python::isPythonKeyword(utf8);
    // Accepts an unchanged name despite the rules above. It stands before the search for
    // duplicates, so uniqueness is still required of that name.
    if (d.currentKnob && d.currentKnob->getName() == utf8) valid = true;
    KnobHolder* holder = d.holder();
    // Names must be unique within the holder. The edited parameter is skipped, as it would
    // otherwise clash with itself whenever its name is kept.
    for (const KnobIPtr& k : holder->getKnobs())
        if (k != d.currentKnob && k->getName() == utf8) valid = false;
    if (!valid) {
        Dialogs::errorDialog(QCoreApplication::translate("AddKnobDialog", "Error").toStdString(),
                             QCoreApplication::translate(
                                 "AddKnobDialog",
                                 "A parameter must have a unique script name composed only of characters from "
                                 "[a - z / A- Z] and digits [0 - 9]. This name cannot contain spaces for scripting "
                                 "purposes.")
                                 .toStdString(),
                             false);
        return;
    }
    // Scripts reach both the nodes inside a group and the group's own parameters by name through
    // the group, so a parameter named Blur1 would collide with a node Blur1 inside it.
    if (auto* group = dynamic_cast<NodeGroup*>(holder)) {
        for (const NodePtr& node : group->getNodes()) {
            if (node->getScriptName() == utf8) {
                Dialogs::errorDialog(QCoreApplication::translate("AddKnobDialog", "Error").toStdString(),
                                     QCoreApplication::translate(
                                         "AddKnobDialog",
                                         "A parameter on a group cannot have the same script-name as a node within the "
                                         "group for scripting purposes.")
                                         .toStdString(),
                                     false);
                return;
            }
        }
    }

    // The node's scripts reach its own things through attributes too (a roto node's "roto"): a parameter may not
    // take such a name, and its refusal must leave the attribute where it is.
    if (const std::optional<ScriptLocation> location = holder->getScriptLocation();
        location && !location->nodeName.empty() && (!d.currentKnob || d.currentKnob->getName() != utf8)) {
        // Builds the full attribute path to look up: with the application name app1, the node path
        // Blur1 and the parameter name size it is app1.Blur1.size. An edit that keeps its name
        // skips this test, because the parameter's own attribute may already be defined there and
        // would be taken for a clash.
        const std::string path = location->appName + '.' + location->nodePath() + '.' + utf8;
        if (Python::isVariableDefined(path)) {
            Dialogs::errorDialog(
                QCoreApplication::translate("AddKnobDialog", "Error while creating parameter").toStdString(),
                QCoreApplication::translate("AddKnobDialog", "A Python attribute with the name %1 already exists.")
                    .arg(QString::fromStdString(path))
                    .toStdString(),
                false);
            return;
        }
    }

    // From here on an exception is the only way to fail: both branches report an error by
    // throwing, and the handler shows its text and keeps the dialog open.
    const bool editing = bool(d.editSnapshot);
    try {
        if (editing) {
            d.editInPlace();
        } else {
            d.createKnobFromSelection(d.typeChoice->activeIndex(), -1);
        }
    } catch (const std::exception& e) {
        // A failed creation must leave no current parameter. Otherwise getKnob would return it,
        // and the next OK would treat its name as already accepted and skip it in the search for
        // duplicates. An edit keeps its parameter, which still exists.
        if (!editing) d.currentKnob.reset();
        Dialogs::errorDialog(
            QCoreApplication::translate("AddKnobDialog", "Error while creating parameter").toStdString(), e.what(),
            false);
        return;
    }
    // The line break is stored on the sibling before the parameter, so this runs once the
    // parameter has its place. An edit whose type hides the box leaves that sibling alone; a new
    // parameter always applies the box, hidden or not.
    if (d.startNewLineBox->isVisibleTo(this) || !editing) d.setNewLineOfPrevious(d.currentKnob);
    accept();
}

// Lists the labels of the rows now offered. isVisibleTo asks whether a label would show if the
// dialog did, so the result is also right before the dialog is opened. The order follows the
// widget tree and need not match the rows on screen.
QStringList AddKnobDialog::visibleFieldLabels() const {
    QStringList labels;
    for (Label* label : findChildren<Label*>())
        if (label->isVisibleTo(this)) labels << label->text();
    return labels;
}

// Finds the input widget for a label by exact comparison with the texts below. The result is null
// for an unknown label, and also for a known one whose widget was not created, such as "Type:" in
// an edit or "Group:" when there is no user group.
QWidget* AddKnobDialog::fieldOf(const QString& rowLabel) const {
    const AddKnobDialogPrivate& d = *_imp;
    // "Default value:" stands for the first number box only. The other editors of that row have no
    // label of their own, so they have keys that appear nowhere in the dialog and are written
    // without a colon.
    const std::pair<const char*, QWidget*> rows[] = {
        {"Script name:", d.nameLineEdit},     {"Label:", d.labelLineEdit},         {"Hide:", d.hideBox},
        {"Start new line:", d.startNewLineBox}, {"Type:", d.typeChoice},            {"Animates:", d.animatesCheckbox},
        {"Render on change:", d.evaluatesOnChange}, {"ToolTip:", d.tooltipArea},   {"Menu items:", d.menuItemsArea},
        {"Multi-line:", d.multiLine},         {"Rich text:", d.richText},          {"Use sequence dialog:", d.sequenceDialog},
        {"Multiple paths:", d.multiPath},     {"Group as tab:", d.groupAsTab},     {"Minimum:", d.minBox},
        {"Maximum:", d.maxBox},               {"Display Minimum:", d.dminBox},     {"Display Maximum:", d.dmaxBox},
        {"Default value:", d.default0},       {"Default value 1", d.default1},     {"Default value 2", d.default2},
        {"Default value 3", d.default3},      {"Default text", d.defaultStr},      {"Default check", d.defaultBool},
        {"Group:", d.parentGroup},            {"Page:", d.parentPage},
    };
    for (const auto& [label, widget] : rows)
        if (rowLabel == QLatin1String(label)) return widget;
    return nullptr;
}

}  // namespace Ombrix
