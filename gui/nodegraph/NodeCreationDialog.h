#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "engine/app/plugins/Plugin.h"
#include "gui/widgets/LineEdit.h"

class QListView;
class QStringListModel;
class QVBoxLayout;

namespace Ombrix {

/// A line edit with a popup that lists the entries whose match text holds the typed characters in order, the
/// heaviest first. Main thread.
class CompleterLineEdit : public LineEdit {
    Q_OBJECT

public:
    /// Entries keyed by weight: (match text, display text).
    CompleterLineEdit(const std::multimap<int, std::pair<QString, QString>>& entries, bool closeDialogOnChoice,
                      QDialog* parent);
    CompleterLineEdit(const QStringList& displayWords, const QStringList& matchWords, bool closeDialogOnChoice,
                      QDialog* parent);
    ~CompleterLineEdit() override;

    QListView* getView() const { return _popupView; }
    /// The display texts that the popup lists now.
    QStringList getListedEntries() const;

Q_SIGNALS:
    void itemCompletionChosen();

public Q_SLOTS:
    void filterText(const QString& txt);
    void setTextFromIndex(const QModelIndex& index);
    void showCompleter();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void init();
    void fitPopupToRows();
    void fitWidthToEntries();
    /// Puts the list under the field, or above it when the screen has more room there.
    void placePopup();
    void finishDialog(bool accepted);

    QDialog* _dialog;
    QListView* _popupView;
    QStringListModel* _popupModel;
    std::multimap<int, std::pair<QString, QString>> _entries;
    bool _closeDialogOnChoice;
};

/// The frameless box, centred on the cursor, in which the user types part of a plug-in's name to create it.
/// Main thread.
class NodeCreationDialog : public QDialog {
    Q_OBJECT

public:
    NodeCreationDialog(const QString& initialPluginID, QWidget* parent);
    ~NodeCreationDialog() override;

    /// The plug-in ID that the text names exactly, with its major version; empty when none. With `accepted`, the
    /// plug-in's use count grows.
    QString getNodeName(int* major, bool accepted = true) const;
    void finish(bool accepted);
    CompleterLineEdit* getLineEdit() const { return _lineEdit; }

Q_SIGNALS:
    void dialogFinished(bool accepted);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QVBoxLayout* _layout;
    CompleterLineEdit* _lineEdit;
    PluginsMap _plugins;
    bool _finished = false;
};

/// The settings key of a plug-in's use count.
QString nodeCreationWeightKey(const QString& pluginID, int major);

}  // namespace Ombrix
