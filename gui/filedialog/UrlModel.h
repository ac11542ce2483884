#pragma once

// The two lists of folders beside the file dialog's file view: the favourites column and the look-in box. Main
// thread.

#include <QComboBox>
#include <QFileSystemModel>
#include <QListView>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QUrl>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gui/GuiFwd.h"

class QDragEnterEvent;

namespace Ombrix {

class SequenceFileDialog;

/// One row a folder URL; its name, icon and tool tip follow a QFileSystemModel. An empty path is "Computer".
class UrlModel : public QStandardItemModel {
    Q_OBJECT

public:
    static constexpr int kUrlRole = Qt::UserRole + 1;
    static constexpr int kEnabledRole = Qt::UserRole + 2;

    /// Folders equal to a variable's value are named "[" + name + "]".
    UrlModel(const std::map<std::string, std::string>& variables, QObject* parent);

    void setFileSystemModel(QFileSystemModel* model);
    void setUrls(const std::vector<QUrl>& urls);
    /// Inserts the folders at `row` (-1 at the end) as one block, in order. A folder already listed is skipped, or
    /// moved with `move`. What is not a local folder is left out.
    void addUrls(const std::vector<QUrl>& urls, int row, bool move);
    std::vector<QUrl> urls() const;
    void setUrl(const QModelIndex& index, const QUrl& url, const QModelIndex& dirIndex);
    QString mapUrlToDisplayName(const QString& path) const;
    void changed(const QString& path);
    /// "Computer" stays.
    void removeRowIndex(const QModelIndex& index);
    bool canDrop(QDragEnterEvent* event) const;

    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

public Q_SLOTS:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void layoutChanged();

private:
    QFileSystemModel* _fileSystemModel = nullptr;
    std::vector<std::pair<QModelIndex, QString>> _watching;
    std::map<std::string, std::string> _variables;
};

class FavoriteItemDelegate : public QStyledItemDelegate {
public:
    FavoriteItemDelegate() : QStyledItemDelegate(nullptr) {}
};

/// The favourites: a click asks for the folder, folders dragged in are added, entries dragged inside are moved.
class FavoriteView : public QListView {
    Q_OBJECT

public:
    FavoriteView(Gui* gui, QWidget* parent);
    ~FavoriteView() override;

    void setModelAndUrls(QFileSystemModel* model, const std::vector<QUrl>& urls);
    /// Selects the folder's row without asking for it.
    void selectUrl(const QUrl& url);
    UrlModel* urlModel() const { return _model; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void urlRequested(const QUrl& url);

public Q_SLOTS:
    void clicked(const QModelIndex& index);
    void removeEntry();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;

private:
    void onCurrentChanged(const QModelIndex& current, const QModelIndex&);

    Gui* _gui;
    UrlModel* _model = nullptr;
    FavoriteItemDelegate* _delegate = nullptr;
    QMetaObject::Connection _clickConnection;
};

/// The look-in box: the current folder; opened, its ancestors, "Computer" and the recent places.
class FileDialogComboBox : public QComboBox {
    Q_OBJECT

public:
    FileDialogComboBox(SequenceFileDialog* dialog, QWidget* parent);

    void setHistory(const QStringList& paths);
    const QStringList& history() const { return _history; }
    UrlModel* urlModel() const { return _model; }

    void showPopup() override;
    QSize sizeHint() const override;

public Q_SLOTS:
    void onCurrentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UrlModel* _model;
    SequenceFileDialog* _dialog;
    QStringList _history;
    bool _updateGeometry = false;
};

}  // namespace Ombrix
