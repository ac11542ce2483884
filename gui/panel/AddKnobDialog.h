#pragma once

#include <vector>

#include <QDialog>
#include <memory>
#include <string>

#include "gui/GuiFwd.h"

namespace Ombrix {

class AddKnobDialogPrivate;

/// The modal dialog that adds a user parameter to a panel's holder, or edits one of the holder's user parameters.
/// For the chosen type it shows only the fields that apply. OK either reports one error and stays open with its
/// fields, or accepts with getKnob() designating the parameter. An edit changes the parameter in place, so that its
/// values, keys, links and the expressions that read it stay; a failed or cancelled edit leaves it as it was.
/// Main thread.
class AddKnobDialog : public QDialog {
    Q_OBJECT

public:
    enum ParamDataTypeEnum {
        eParamDataTypeInteger = 0,
        eParamDataTypeInteger2D,
        eParamDataTypeInteger3D,
        eParamDataTypeFloatingPoint,
        eParamDataTypeFloatingPoint2D,
        eParamDataTypeFloatingPoint3D,
        eParamDataTypeColorRGB,
        eParamDataTypeColorRGBA,
        eParamDataTypeChoice,
        eParamDataTypeCheckbox,
        eParamDataTypeLabel,
        eParamDataTypeTextInput,
        eParamDataTypeInputFile,
        eParamDataTypeOutputFile,
        eParamDataTypeDirectory,
        eParamDataTypeGroup,
        eParamDataTypePage,
        eParamDataTypeButton,
        eParamDataTypeSeparator,
        eParamDataTypeCount
    };

    /// A null `knob` adds a parameter, preselecting the page and group of those script names.
    AddKnobDialog(DockablePanel* panel, const KnobIPtr& knob, const std::string& selectedPageName,
                  const std::string& selectedGroupName, QWidget* parent = nullptr);
    ~AddKnobDialog() override;

    KnobIPtr getKnob() const;
    void setVisibleType(bool visible);
    void setType(ParamDataTypeEnum type);

    /// The type's name in the type list, untranslated; null for a value that names no type.
    static const char* dataTypeString(ParamDataTypeEnum type);
    static int dataTypeDim(ParamDataTypeEnum type);
    static int getChoiceIndexFromKnobType(KnobI* knob);

    /// The names of the fields shown now, by their row labels ("Script name:", "Hide:", ...), for the window's
    /// owner and for tests.
    QStringList visibleFieldLabels() const;
    /// The dialog's own widget of a row, by its label; null when there is none.
    QWidget* fieldOf(const QString& rowLabel) const;

public Q_SLOTS:
    void onPageCurrentIndexChanged(int index);
    void onTypeCurrentIndexChanged(int index);
    void onOkClicked();

private:
    std::unique_ptr<AddKnobDialogPrivate> _imp;
};

/// `expression` with every whole-identifier reference to the parameter `oldName` renamed: "gain", and "<owner>.gain"
/// where the owner is one of `owners`, the words that name the parameter's node where the expression runs ("thisNode"
/// on that node, "thisGroup" on a node inside it, its script name, or a path such as "thisNode.Blur1" on the group
/// that holds it), and the quoted name in "<owner>.getParam('gain')"; not "gainMax", "other.gain" or other text in
/// quotes.
/// The bare "gain" only with `bareNames`, for an expression of the parameter's own holder.
std::string renameParameterInExpression(const std::string& expression, const std::string& oldName,
                                        const std::string& newName, const std::vector<std::string>& owners,
                                        bool bareNames = true);

}  // namespace Ombrix
