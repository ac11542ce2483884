#pragma once

#include <QDialog>
#include <QItemSelection>

class QTabWidget;
class QTextBrowser;
class QTableWidget;

namespace Ombrix {

/// The about dialog: the version and build, the changelog, the libraries in use, the contributors, the licence and
/// the licences of the other libraries. Main thread.
class AboutWindow : public QDialog {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent);

    /// Rebuilds the libraries tab, with the OpenGL renderers found now.
    void updateLibrariesVersions();
    QTabWidget* getTabWidget() const { return _tabs; }

    /// The text of the about tab, for a development status and a custom build name.
    static QString aboutText(const QString& status, const QString& customBuild);

public Q_SLOTS:
    void onSelectionChanged(const QItemSelection& newSelection, const QItemSelection& oldSelection);

private:
    QTabWidget* _tabs;
    QTextBrowser* _librariesBrowser;
    QTableWidget* _licenseList;
    QTextBrowser* _licenseBrowser;
};

}  // namespace Ombrix
