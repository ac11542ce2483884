#pragma once

#include <QMutex>
#include <QString>
#include <QWidget>
#include <list>
#include <memory>

#include "engine/scripting/UserParamHolder.h"
#include "gui/GuiFwd.h"
#include "gui/panes/PanelWidget.h"

class QVBoxLayout;

namespace Scripting {

class DialogParamHolder;
class DialogParams;
class GuiApp;
class Param;

/// A script's own tab of the panes, optionally with user parameters above its widgets. A Python subclass keeps its
/// own data with the project: it calls onUserDataChanged() whenever that changes, and gets the text that `save`
/// returned then back through `restore` when the project opens. The script name is unique among the window's tabs.
/// A panel of a window belongs to it, as a widget made with a parent does, and its Python object lives as long as the
/// panel. Main thread, but save_serialization_thread().
class PyPanel : public QWidget, public UserParamHolder, public Ombrix::PanelWidget {
    Q_OBJECT

public:
    /// A panel of no window (null `app`) is a plain widget that no pane or project knows: panes and registrations
    /// refuse it.
    PyPanel(const QString& scriptName, const QString& label, bool useUserParameters, GuiApp* app);
    ~PyPanel() override;

    QString getPanelScriptName() const;
    QString getPanelLabel() const;
    /// Renames the tab too when the panel sits in a pane.
    void setPanelLabel(const QString& label);

    /// A new handle owned by the caller; null without user parameters or that parameter.
    Param* getParam(const QString& scriptName) const;
    /// One new handle per parameter scripts have a class for, in the holder's order.
    std::list<Param*> getParams() const;
    void setParamChangedCallback(const QString& callback);
    /// Index 0 is above the parameters. Nothing without user parameters, or for a null widget.
    void insertWidget(int index, QWidget* widget);
    void addWidget(QWidget* widget);

    /// Keeps what save() returns now for the next project save. A save that fails keeps the previous text.
    void onUserDataChanged();
    /// The text kept by onUserDataChanged(). Any thread; calls no Python.
    QString save_serialization_thread() const;

    virtual void restore(const QString& data);
    virtual QString save();

    /// For the project loader: the panel keeps `data` as its own until its script changes it, then restore() runs.
    void restoreFromProject(const QString& data);
    /// For the project loader, which restores saved values.
    DialogParamHolder* getKnobsHolder() const;
    /// The label, for the thread that saves the project.
    QString getPanelLabel_mt_safe() const;
    /// A script took the panel out of its pane: as a closed one, it no longer takes colours from the viewer.
    void onRemovedFromPane();

protected:
    /// A Python `save` that raised or returned no text says so here, so that the kept text stays.
    void markSaveFailed();

    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    /// A closed panel no longer takes colours from the viewer.
    void onTabClosed() override;

private:
    /// None without user parameters.
    std::unique_ptr<DialogParams> _params;
    /// Guards the serialisation and the label's copy for the thread that saves the project.
    mutable QMutex _serializationMutex;
    QString _serialization;
    QString _label;
    bool _saveFailed = false;
};

/// A script's handle on a pane. It does not own the pane; once the pane is closed or gone every operation does
/// nothing and answers its default. Main thread.
class PyTabWidget {
public:
    explicit PyTabWidget(Ombrix::TabWidget* pane);
    ~PyTabWidget();

    /// True when added; the panel becomes the current tab. Only panels of this pane's window are taken.
    bool appendTab(PyPanel* panel);
    /// At `index` without becoming current; an index out of range appends. Only panels of this pane's window.
    void insertTab(int index, PyPanel* panel);
    /// Only script panels; anything else is ignored.
    void removeTab(QWidget* tab);
    /// The tab leaves the pane and goes back to the window, hidden.
    void removeTab(int index);
    /// As the user's close of that tab.
    void closeTab(int index);
    QString getTabLabel(int index) const;
    int count();
    QWidget* currentWidget();
    void setCurrentIndex(int index);
    int getCurrentIndex() const;
    /// A new handle on the new pane, owned by the caller; null when none was made.
    PyTabWidget* splitHorizontally();
    PyTabWidget* splitVertically();
    /// The last pane of the window stays, with a message in the script editor.
    void closePane();
    void floatPane();
    void setNextTabCurrent();
    void floatCurrentTab();
    void closeCurrentTab();
    QString getScriptName() const;

    /// The pane while it exists, else null. For the program's own use.
    Ombrix::TabWidget* getInternalPane() const;

private:

    struct Pane;
    std::unique_ptr<Pane> _pane;
};

}  // namespace Scripting
