#pragma once

#include <QDialog>
#include <QMutex>
#include <memory>
#include <string>

#include "engine/knobs/core/KnobHolder.h"
#include "engine/scripting/UserParamHolder.h"
#include "gui/GuiFwd.h"

class QVBoxLayout;

namespace Scripting {

class Param;

/// The parameters of a script's dialog or panel, with no node behind them. Tells the Python function named by
/// setParamChangedCallback() of every change, as `callback("paramName", app1, userEdited)`; whatever goes wrong
/// with the callback ends as a message in the script editor. Changes come on any thread.
class DialogParamHolder : public Ombrix::NamedKnobHolder {
    Q_OBJECT

public:
    /// `uniqueID` is the name scripts know the holder by: the panel's script name, empty for a dialog.
    DialogParamHolder(const QString& uniqueID, const Ombrix::AppInstancePtr& app, UserParamHolder* owner);
    ~DialogParamHolder() override;

    /// An empty name stops the calls. Any thread.
    void setParamChangedCallback(const QString& callback);
    /// The owner is going: no change is passed on to it, nor to the callback, any more.
    void forgetOwner();
    std::string getScriptName_mt_safe() const override;
    /// The project keeps a panel's values by its id, but links by node names only.
    bool isFoundByScriptNameAtLoad() const override { return false; }

protected:
    void initializeKnobs() override {}
    bool onKnobValueChanged(Ombrix::KnobI* knob, Ombrix::ValueChangedReasonEnum reason, double time,
                            Ombrix::ViewSpec view, bool originatedFromMainThread) override;

private:
    const std::string _uniqueID;
    mutable QMutex _callbackMutex;
    std::string _callback;
    UserParamHolder* _owner;
};

/// Why `widget` cannot go inside `holder`, a script's dialog or panel; empty when it can. It cannot when it is `holder`
/// or holds it: it would hold itself, and the toolkit would walk that loop of parents forever. Nor when it is one of
/// the window's own parts or lies inside one (a panel of the program's such as the node graph or a viewer, a pane, a
/// floating window, the main window): it would leave its place, and be deleted with the dialog or panel. Nor when it is
/// a script's panel that is a tab of a pane, which would go on listing it with nothing in its place.
std::string whyNotHeld(const QWidget* holder, const QWidget* widget);

/// The user parameters of a script's dialog or panel, laid out in `widget`: a panel of them without a header at the
/// top of a column that also takes the script's own widgets. Main thread.
class DialogParams {
public:
    /// `owner` is told of the holder now, and that it is gone when these go.
    DialogParams(Ombrix::Gui* gui, const QString& uniqueID, UserParamHolder* owner, QWidget* widget);
    ~DialogParams();

    DialogParamHolder* holder() const { return _holder.get(); }
    Ombrix::DockablePanel* panel() const { return _panel; }
    /// The widget's own column, which holds the parameters' column.
    QVBoxLayout* mainLayout() const { return _mainLayout; }
    /// Index 0 is above the parameters. A null widget is ignored. A widget that whyNotHeld() refuses is refused with
    /// std::invalid_argument, and stays where it was.
    void insertWidget(int index, QWidget* widget);
    void addWidget(QWidget* widget);
    /// A new handle owned by the caller, or null.
    Param* getParam(const QString& scriptName) const;
    /// Turns off the viewer's picking into the colours of these parameters.
    void endColourPicking() const;

private:
    void refuseHolderOf(QWidget* widget) const;

    UserParamHolder* const _owner;
    QWidget* const _widget;
    /// Shared, so that a change that a callback deletes the dialog or panel in finishes with its holder alive.
    std::shared_ptr<DialogParamHolder> _holder;
    QVBoxLayout* _mainLayout = nullptr;
    Ombrix::DockablePanel* _panel = nullptr;
    QVBoxLayout* _centerLayout = nullptr;
};

/// A script's modal dialog: parameters made through the `UserParamHolder` operations, above or between widgets of
/// the script's own, and the given buttons. It belongs to the window. Main thread.
class PyModalDialog : public QDialog, public UserParamHolder {
    Q_OBJECT

public:
    /// `buttons` are StandardButtonEnum flags; only those with a button of their own show.
    explicit PyModalDialog(Ombrix::Gui* gui, int buttons = 0x400 | 0x400000);
    ~PyModalDialog() override;

    /// For the program's own dialogs, which make parameters on it directly.
    DialogParamHolder* getKnobsHolder() const;
    /// Index 0 is above the parameters. A null widget is ignored.
    void insertWidget(int index, QWidget* widget);
    /// Below the parameters, above the buttons.
    void addWidget(QWidget* widget);
    void setParamChangedCallback(const QString& callback);
    /// A new handle owned by the caller, or null.
    Param* getParam(const QString& scriptName) const;

protected:
    /// A dialog that is done, or hidden by its script, no longer takes colours from the viewer.
    void hideEvent(QHideEvent* event) override;

private:
    DialogParams _params;
};

}  // namespace Scripting
