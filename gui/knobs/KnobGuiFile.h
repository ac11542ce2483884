#pragma once

#include <QDateTime>
#include <functional>
#include <map>
#include <string>

#include "engine/base/time/SequenceTime.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/PathField.h"

namespace Ombrix {

class Button;
class KnobLineEdit;
template <typename T>
class Knob;

/// What the input- and output-file widgets share: a path field, a browse button and a button that acts on the file
/// itself, the path actions of the right-click menu (absolute, relative to the project, simplified), and the look of
/// each state. Every change of the path is one value command. Main thread.
class KnobGuiFileField : public KnobGui {
    Q_OBJECT

public:
    ~KnobGuiFileField() override;

    KnobIPtr getKnob() const override;
    bool shouldAddStretch() const override { return false; }
    void addRightClickMenuEntries(QMenu* menu) override;
    KnobLineEdit* lineEdit() const { return _lineEdit; }
    Button* browseButton() const { return _openFileButton; }

    /// What the file dialog answers (start directory, save or open, sequences offered; chosen file out); a test may
    /// stand in for the user.
    using FileDialog = std::function<bool(const QString& start, bool save, bool sequences, QString* chosen)>;
    static void setFileDialogForTests(FileDialog dialog);

    /// The path typed in the field, when editing finishes.
    virtual void onTextEdited() = 0;
    /// The browse button.
    virtual void onButtonClicked() = 0;

public Q_SLOTS:
    void onMakeAbsoluteTriggered();
    void onMakeRelativeTriggered();
    void onSimplifyTriggered();

protected:
    /// `text` is the edited parameter as a string; null when `knob` is not of the widget's type.
    KnobGuiFileField(const KnobIPtr& knob, KnobGuiContainerI* container, std::weak_ptr<Knob<std::string>> text);

    /// Adds the path field and the browse button to `layout`, then, when the parameter has a holder, the button that
    /// acts on the file, with the tooltip `fileButtonTip`. Returns that button (null without a holder).
    Button* buildRow(QHBoxLayout* layout, const QString& fileButtonTip);
    /// Runs the file dialog from `start`, with the reader's or writer's formats as filters when `imageFilters` is
    /// set. On a choice, remembers its directory for the next dialog and returns true.
    bool chooseFile(const QString& start, bool save, bool imageFilters, bool sequences, QString* chosen);
    /// The path that a file dropped onto the field put there, committed as typed text is.
    void takeDroppedPath();
    /// Pushes the value command from `oldValue` to `newValue`.
    void pushPath(const std::string& oldValue, const std::string& newValue);
    /// The parameter's value in dimension 0 and the current view; empty when the parameter is gone.
    std::string currentPath() const;

    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool readOnly, int dimension) override;
    void setDirty(bool dirty) override;
    void reflectAnimationLevel(int dimension, AnimationLevelEnum level) override;
    void reflectExpressionState(int dimension, bool hasExpression) override;
    void updateToolTip() override;

    KnobLineEdit* _lineEdit = nullptr;
    Button* _openFileButton = nullptr;
    /// The button that acts on the file (reload or rewrite); null without a holder.
    Button* _fileButton = nullptr;
    QString _lastOpened;

private:
    void changePath(PathChange change);

    std::weak_ptr<Knob<std::string>> _text;
};

/// The widget of an input file: a path field, a browse button and a reload button. It remembers when each file it
/// named was last modified, and tells, when asked, whether a file changed on disk since.
class KnobGuiFile : public KnobGuiFileField {
    Q_OBJECT

public:
    KnobGuiFile(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiFile() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    void updateGUI(int dimension) override;

    /// True when the file that the parameter names at `time` changed on disk since it was recorded; with
    /// `errorAndAbortRender` the node then shows an error and its renders restart.
    bool checkFileModificationAndWarn(double time, bool errorAndAbortRender);

public Q_SLOTS:
    void onTextEdited() override;
    void onButtonClicked() override;
    void onReloadClicked();
    void open_file();
    void onTimelineFrameChanged(SequenceTime time, int reason);

protected:
    void createWidget(QHBoxLayout* layout) override;

private:
    bool checkInternal(bool doCheck, double time, bool errorAndAbortRender);

    Button* _reloadButton = nullptr;
    std::map<std::string, QDateTime> _lastModificationDates;
    std::weak_ptr<KnobFile> _knob;
};

/// The check behind `KnobGuiFile::checkFileModificationAndWarn`, on dates by file path that the caller keeps: the
/// first sight of a file notes its date and answers false; with `doCheck`, a date that differs from the noted one
/// makes the reader forget its images (and, with `errorAndAbortRender`, show an error and restart its renders),
/// replaces every noted date by the new one and answers true. False with the preference that tells of changes off.
bool checkInputFileChange(const KnobFilePtr& knob, double time, bool doCheck, bool errorAndAbortRender,
                          std::map<std::string, QDateTime>* dates);

/// The widget of an output file: a path field, a browse button that chooses where to save, and a rewrite button.
class KnobGuiOutputFile : public KnobGuiFileField {
    Q_OBJECT

public:
    KnobGuiOutputFile(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiOutputFile() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    void updateGUI(int dimension) override;

public Q_SLOTS:
    void onTextEdited() override;
    void onButtonClicked() override;
    void onRewriteClicked();
    /// The save dialog, offering sequences when `sequences` is set.
    void open_file(bool sequences);

protected:
    void createWidget(QHBoxLayout* layout) override;

private:
    Button* _rewriteButton = nullptr;
    std::weak_ptr<KnobOutputFile> _knob;
};

}  // namespace Ombrix
