#pragma once

#include <QDialog>
#include <memory>

#include "gui/GuiFwd.h"

class QComboBox;

namespace Ombrix {

/// Asks which parameter of which node of the project another parameter should read. Modal.
class LinkToKnobDialog : public QDialog {
    Q_OBJECT

public:
    LinkToKnobDialog(const KnobGuiPtr& from, QWidget* parent);
    ~LinkToKnobDialog() override;

    /// The chosen parameter; null when none.
    KnobIPtr getSelectedKnobs() const;

private Q_SLOTS:
    void onNodeChosen(int index);

private:
    struct Private;
    std::unique_ptr<Private> _imp;
};

}  // namespace Ombrix
