#pragma once

#include <QDateTime>
#include <functional>
#include <map>
#include <string>

#include "gui/knobs/KnobGui.h"

namespace Ombrix {

class Button;
class KnobLineEdit;

/// The widget of an input file: a path field, a browse button and a reload button. It remembers when each file it
/// named was last modified, and tells, when asked, whether a file changed on disk since. Main thread.
class KnobGuiFile : public KnobGui {
    Q_OBJECT

public:
    KnobGuiFile(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiFile() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    KnobIPtr getKnob() const override;
    bool shouldAddStretch() const override { return false; }
    void updateGUI(int dimension) override;
    void addRightClickMenuEntries(QMenu* menu) override;
    KnobLineEdit* lineEdit() const { return _lineEdit; }
    Button* browseButton() const { return _openFileButton; }

    /// True when the file that the parameter names at `time` changed on disk since it was recorded; with
    /// `errorAndAbortRender` the node then shows an error and its renders restart.
    bool checkFileModificationAndWarn(double time, bool errorAndAbortRender);

    /// What the file dialog answers (start directory in, chosen file out); a test may stand in for the user.
    using FileDialog = std::function<bool(const QString& start, bool save, QString* chosen)>;
    static void setFileDialogForTests(FileDialog dialog);

public Q_SLOTS:
    void onTextEdited();
    void onButtonClicked();
    void onReloadClicked();
    void open_file();
    void onMakeAbsoluteTriggered();
    void onMakeRelativeTriggered();
    void onSimplifyTriggered();

protected:
    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool readOnly, int dimension) override;
    void setDirty(bool dirty) override;
    void createWidget(QHBoxLayout* layout) override;
    void reflectAnimationLevel(int dimension, AnimationLevelEnum level) override;
    void reflectExpressionState(int dimension, bool hasExpression) override;
    void updateToolTip() override;

private:
    bool checkInternal(bool doCheck, double time, bool errorAndAbortRender);
    void pushPath(const std::string& oldValue, const std::string& newValue);
    void transformPath(int which);

    KnobLineEdit* _lineEdit = nullptr;
    Button* _openFileButton = nullptr;
    Button* _reloadButton = nullptr;
    QString _lastOpened;
    std::map<std::string, QDateTime> _lastModificationDates;
    std::weak_ptr<KnobFile> _knob;
};

/// The widget of an output file: a path field, a browse button that chooses where to save, and a rewrite button.
class KnobGuiOutputFile : public KnobGui {
    Q_OBJECT

public:
    KnobGuiOutputFile(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiOutputFile() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    KnobIPtr getKnob() const override;
    bool shouldAddStretch() const override { return false; }
    void updateGUI(int dimension) override;
    void addRightClickMenuEntries(QMenu* menu) override;
    KnobLineEdit* lineEdit() const { return _lineEdit; }
    Button* browseButton() const { return _openFileButton; }

public Q_SLOTS:
    void onTextEdited();
    void onButtonClicked();
    void onRewriteClicked();
    void open_file(bool sequences);
    void onMakeAbsoluteTriggered();
    void onMakeRelativeTriggered();
    void onSimplifyTriggered();

protected:
    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool readOnly, int dimension) override;
    void setDirty(bool dirty) override;
    void createWidget(QHBoxLayout* layout) override;
    void reflectAnimationLevel(int dimension, AnimationLevelEnum level) override;
    void reflectExpressionState(int dimension, bool hasExpression) override;
    void updateToolTip() override;

private:
    void pushPath(const std::string& oldValue, const std::string& newValue);
    void transformPath(int which);

    KnobLineEdit* _lineEdit = nullptr;
    Button* _openFileButton = nullptr;
    Button* _rewriteButton = nullptr;
    QString _lastOpened;
    std::weak_ptr<KnobOutputFile> _knob;
};

}  // namespace Ombrix
