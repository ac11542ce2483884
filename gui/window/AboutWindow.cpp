/*
 * Builds the About dialog, a set of tabs filled from the program's embedded Qt resources,
 * build-time constants and queries made while it runs. The constructor does the whole layout and
 * hands most pages to one helper, while the library page is filled by a method of its own and the
 * licence page pairs a list with a text pane. The list's labels are the link between the
 * constructor and the selection slot: the constructor cuts them out of resource file names, and
 * the slot rebuilds the file name from the label. A change to how either side treats names has to
 * be made in both.
 */
#include "gui/window/AboutWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <thread>

#include "engine/app/AppManager.h"
#include "engine/app/Version.h"
#include "engine/base/gl/GLRenderer.h"
#include "engine/base/gl/OSGLContext.h"
#include "engine/python/Interpreter.h"

namespace Ombrix {

namespace {

const char* const kWebsite = "https://ombrix.org";
// The links below append "/tree/..." and "/commit/..." to this, so it carries no slash at its end.
const char* const kRepository = "https://git.ombrix.org/ombrix";
const char* const kIssueTracker = "https://ombrix.org/issues";

/// The plug-in bundles delivered with the program, built from its own source tree.
struct PluginSet {
    const char* name;
    // Relative to the root of the repository and without a leading slash: it is placed after the
    // branch in a link's address.
    const char* folder;
};

const PluginSet kPluginSets[] = {
    {"Pelkan", "plugins/pelkan"},
    {"Kelvo", "plugins/kelvo"},
};

// Answers an empty string when the resource cannot be opened, so a text that was not built in
// leaves its page blank and the dialog still opens. The bytes are taken as UTF-8.
QString readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(file.readAll());
}

// Describes the compiler that built this very source file, since the preprocessor makes the
// choice. Clang has to be tested first: it defines __GNUC__ as well, and would otherwise be
// reported as GCC.
QString compilerDescription() {
#if defined(__clang__)
    QString text = QStringLiteral("Clang %1.%2.%3").arg(__clang_major__).arg(__clang_minor__).arg(__clang_patchlevel__);
#elif defined(__GNUC__)
    QString text = QStringLiteral("GCC %1.%2.%3").arg(__GNUC__).arg(__GNUC_MINOR__).arg(__GNUC_PATCHLEVEL__);
#else
    QString text = QStringLiteral("an unknown compiler");
#endif
#ifdef _OPENMP
    // The macro holds the year and month of the supported OpenMP specification as one number, so
    // that number is what the text shows, not a version such as 4.5.
    text += QStringLiteral(" with OpenMP %1").arg(_OPENMP);
#else
    text += QStringLiteral(" without OpenMP");
#endif
    return text;
}

// Asks the running interpreter through a small script. sys.version goes on with build details
// after the number, so the script prints its first word, and the line break that print() adds is
// trimmed here. The script is not run unless the interpreter is up, because the test before it
// ends the condition early.
QString pythonVersion() {
    std::string error, output;
    if (Python::isInterpreterRunning() &&
        Python::interpretPythonScript("import sys\nprint(sys.version.split()[0])\n", &error, &output)) {
        // An interpreter whose output goes nowhere that can be read tells nothing; the major version still holds.
        const QString version = QString::fromStdString(output).trimmed();
        if (!version.isEmpty()) return version;
    }
    return QStringLiteral("3");
}

// The tab widget owns the browser; the pointer is returned for a caller that fills the page later.
// setText() decides by itself whether a text is HTML or plain, so both kinds can be passed, but
// Markdown is not rendered as such. With `externalLinks`, a clicked link goes to the desktop's
// browser instead of being loaded into this page.
QTextBrowser* addBrowserTab(QTabWidget* tabs, const QString& title, const QString& text, bool externalLinks) {
    auto* browser = new QTextBrowser(tabs);
    browser->setOpenExternalLinks(externalLinks);
    browser->setText(text);
    tabs->addTab(browser, title);
    return browser;
}

}  // namespace

// Assembles the first page as HTML, paragraph by paragraph. A non-empty `customBuild` replaces the
// version line, and `status` also selects the closing note.
QString AboutWindow::aboutText(const QString& status, const QString& customBuild) {
    const QString application = QString::fromLatin1(kApplicationName);
    QString text;
    if (!customBuild.isEmpty()) {
        text = QStringLiteral("<p>%1 custom build for %2 %3.</p>").arg(application, customBuild, QString());
    } else {
        // The build number follows the status with no space between: status "RC" with build number
        // 2 reads "RC2". A build number of 0 is left out.
        text = QStringLiteral("<p>%1 version %2 %3%4.</p>")
                   .arg(application, QString::fromLatin1(kVersionString), status,
                        kBuildNumber > 0 ? QString::number(kBuildNumber) : QString());
    }
    // The conversion escapes characters such as < and &, which would otherwise be read as markup
    // once this plain text joins the HTML around it.
    text += Qt::convertFromPlainText(readResource(QStringLiteral(":LICENSE_SHORT.txt")), Qt::WhiteSpaceNormal);
    // The arguments are filled in after the translation: the lookup needs the source text with its
    // markers intact, and a translation may place the markers in another order.
    text += QStringLiteral("<p>%1</p>")
                .arg(QCoreApplication::translate(
                         "AboutWindow", "See the <a href=\"%2\">%1 website</a> for more information on this software.")
                         .arg(application, QString::fromLatin1(kWebsite)));
    // A build with no branch name links to the tag named after the version instead. The same value
    // serves the plug-in links further down.
    const QString branch = QString::fromLatin1(getGitBranch()).isEmpty()
                               ? QStringLiteral("tags/") + QString::fromLatin1(kVersionString)
                               : QString::fromLatin1(getGitBranch());
    const QString commit = QString::fromLatin1(getGitCommit());
    // The marker %2 stands twice in the format, so one argument gives both the address and the
    // visible text.
    const QString branchLink = QStringLiteral("<a href=\"%1/tree/%2\">%2</a>").arg(QString::fromLatin1(kRepository), branch);
    // The address needs the full commit hash, while the reader sees its first seven characters.
    const QString commitLink =
        QStringLiteral("<a href=\"%1/commit/%2\">%3</a>").arg(QString::fromLatin1(kRepository), commit, commit.left(7));
    text += QStringLiteral("<p>%1</p>")
                .arg(QCoreApplication::translate(
                         "AboutWindow",
                         "This software was compiled from the source code branch %1 at version %2 using %3 targetting "
                         "%4 for %5.")
                         .arg(branchLink, commitLink, compilerDescription(), QStringLiteral("Intel x86-64"),
                              QStringLiteral("Linux")));
    for (const PluginSet& set : kPluginSets) {
        const QString setLink = QStringLiteral("<a href=\"%1/tree/%2/%3\">%4</a>")
                                    .arg(QString::fromLatin1(kRepository), branch, QString::fromLatin1(set.folder),
                                         QString::fromLatin1(set.name));
        // The bundles are built with the program, so their version is the program's.
        text +=
            QStringLiteral("<p>%1</p>")
                .arg(QCoreApplication::translate("AboutWindow", "The bundled %1 plugins were compiled from version %2.")
                         .arg(setLink, commitLink));
    }
    const QString tracker =
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(QString::fromLatin1(kIssueTracker), QCoreApplication::translate("AboutWindow", "issue tracker"));
    // The comparisons are exact, including case, and at most one note is added. A status that
    // matches none of them ends the text without a note.
    if (status == QLatin1String("Devel")) {
        text += QStringLiteral("<p>%1</p>")
                    .arg(QCoreApplication::translate(
                             "AboutWindow",
                             "Note: This is a development version, which probably contains bugs. If you feel like "
                             "reporting a bug, please do so on the %1.")
                             .arg(tracker));
    } else if (status == QLatin1String("Snapshot")) {
        text +=
            QStringLiteral("<p>%1</p>")
                .arg(QCoreApplication::translate(
                         "AboutWindow",
                         "Note: This is an official snapshot version, compiled on the Ombrix build farm, and it may "
                         "still contain bugs. If you feel like reporting a bug, please do so on the %1.")
                         .arg(tracker));
    } else if (status == QLatin1String("Alpha")) {
        text += QStringLiteral("<p>%1</p>")
                    .arg(QCoreApplication::translate(
                             "AboutWindow",
                             "Note: This software is currently in alpha version, meaning there are missing features, "
                             "bugs and untested stuffs. If you feel like reporting a bug, please do so on the %1.")
                             .arg(tracker));
    } else if (status == QLatin1String("Beta")) {
        text += QStringLiteral("<p>%1</p>")
                    .arg(QCoreApplication::translate(
                             "AboutWindow",
                             "Note: This software is currently under beta testing, meaning there are  bugs and "
                             "untested stuffs. If you feel like reporting a bug, please do so on the %1.")
                             .arg(tracker));
    } else if (status == QLatin1String("RC")) {
        text += QCoreApplication::translate(
            "AboutWindow",
            "The version of this sofware is a release candidate, which means it has the potential of becoming "
            "the future stable release but might still have some bugs.");
    }
    return text;
}

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QCoreApplication::translate("AboutWindow", "About %1").arg(QString::fromLatin1(kApplicationName)));
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    const QPixmap pixmap(QStringLiteral(":/Resources/Images/ombrixIcon256_linux.png"));
    // The label stays empty when the image cannot be loaded; scaling a null pixmap would just log
    // a warning.
    if (!pixmap.isNull()) icon->setPixmap(pixmap.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    layout->addWidget(icon);
    _tabs = new QTabWidget(this);
    layout->addWidget(_tabs);
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->addStretch();
    auto* close = new QPushButton(QCoreApplication::translate("AboutWindow", "Close"), row);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    rowLayout->addWidget(close);
    layout->addWidget(row);

    addBrowserTab(_tabs, QCoreApplication::translate("AboutWindow", "About"),
                  aboutText(QString::fromLatin1(kDevelopmentStatus), QString()), true);
    addBrowserTab(_tabs, QCoreApplication::translate("AboutWindow", "Changelog"),
                  readResource(QStringLiteral(":CHANGELOG.md")), true);
    // Created empty and stored first, because updateLibrariesVersions() writes through this
    // member.
    _librariesBrowser = addBrowserTab(_tabs, QCoreApplication::translate("AboutWindow", "Libraries"), QString(), true);
    updateLibrariesVersions();
    addBrowserTab(_tabs, QCoreApplication::translate("AboutWindow", "Contributors"),
                  readResource(QStringLiteral(":CONTRIBUTORS.txt")), false);
    addBrowserTab(_tabs, QCoreApplication::translate("AboutWindow", "License"),
                  readResource(QStringLiteral(":LICENSE.txt")), false);

    auto* licenses = new QWidget(_tabs);
    auto* licensesLayout = new QVBoxLayout(licenses);
    licensesLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, licenses);
    _licenseList = new QTableWidget(0, 1, splitter);
    _licenseList->setShowGrid(false);
    _licenseList->setSelectionMode(QAbstractItemView::SingleSelection);
    _licenseList->setSelectionBehavior(QAbstractItemView::SelectRows);
    _licenseList->horizontalHeader()->hide();
    _licenseList->verticalHeader()->hide();
    _licenseList->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _licenseList->horizontalHeader()->setStretchLastSection(true);
    _licenseBrowser = new QTextBrowser(splitter);
    _licenseBrowser->setOpenExternalLinks(false);
    splitter->addWidget(_licenseList);
    splitter->addWidget(_licenseBrowser);
    // When the splitter is resized, the text pane takes about four parts of the width for each
    // part the list takes.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 4);
    licensesLayout->addWidget(splitter);
    _tabs->addTab(licenses, QStringLiteral("Third-Party components"));

    QStringList names;
    for (const QString& entry : QDir(QStringLiteral(":")).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        // The hyphen matters: it keeps LICENSE.txt and LICENSE_SHORT.txt, which the dialog shows
        // elsewhere, out of the list.
        if (!entry.startsWith(QLatin1String("LICENSE-"))) continue;
        if (entry == QLatin1String("LICENSE-README.md")) {
            // The listing is unsorted, so the README is moved to the front by hand: A, README, B
            // becomes README, A, B.
            names.prepend(entry);
        } else {
            names.append(entry);
        }
    }
    _licenseList->setRowCount(names.size());
    // Stays -1 when there is no README; then no row is selected at the start and the text pane
    // opens empty.
    int readmeRow = -1;
    for (int i = 0; i < names.size(); ++i) {
        QString label = names[i];
        // "LICENSE-Foo.txt" becomes "Foo". The extension is lost here and onSelectionChanged()
        // puts back .md for the README and .txt for the rest, so a licence added to the resources
        // needs the .txt ending for its row to show a text.
        label.remove(QStringLiteral("LICENSE-")).remove(QStringLiteral(".txt")).remove(QStringLiteral(".md"));
        auto* item = new QTableWidgetItem(label);
        // Leaves out the editable flag: the label doubles as a key to the file, and an edited one
        // would no longer lead to it.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        _licenseList->setItem(i, 0, item);
        if (label == QLatin1String("README")) readmeRow = i;
    }
    // Connected before the first row is selected below, so that this selection already loads the
    // README's text.
    connect(_licenseList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AboutWindow::onSelectionChanged);
    if (readmeRow >= 0) _licenseList->selectRow(readmeRow);
    resize(720, 560);
}

// Composes the whole page anew and replaces the old text, so a repeated call does not pile up
// entries. It blocks the caller until the OpenGL query has finished.
void AboutWindow::updateLibrariesVersions() {
    // Filled in two steps: this arg() takes the lowest marker, %1, and the call that follows takes
    // %2 to %7 in order. The order of the arguments there must match the order of the names here.
    QString text = QStringLiteral("<p>Python %1</p><p>Qt %2</p><p>Boost %3</p><p>Cairo %4</p><p>md4c %5</p>"
                                  "<p>Ceres %6</p><p>Eigen %7</p>")
                       .arg(pythonVersion());
    if (appPTR) {
        text = text.arg(appPTR->getQtVersion(), appPTR->getBoostVersion(), appPTR->getCairoVersion(),
                        appPTR->getHoedownVersion(), appPTR->getCeresVersion(), appPTR->getEigenVersion());
    } else {
        // With no application object, Qt can still report its own version. The empty strings are
        // needed to use up the other markers, which would otherwise appear literally as "%3" and
        // so on.
        text = text.arg(QString::fromLatin1(qVersion()), QString(), QString(), QString(), QString(), QString());
    }
    // On a thread of its own: the context that a viewer of this thread left current belongs to the window system's
    // OpenGL, beside which no offscreen context of the renderers can be made current, so that none would be listed.
    std::list<OpenGLRendererInfo> renderers;
    // Joining at once keeps the captured local list alive for as long as the thread writes to it,
    // and means that the list is read below only after the writing is done.
    std::thread([&renderers] { OSGLContext::getGPUInfos(renderers); }).join();
    if (!renderers.empty()) {
        text += QStringLiteral("<h3>") + QCoreApplication::translate("AboutWindow", "OpenGL renderers:") +
                QStringLiteral("</h3>");
        for (const OpenGLRendererInfo& renderer : renderers) {
            text += QStringLiteral("<p>") +
                    QCoreApplication::translate("AboutWindow", "%1 from %2")
                        .arg(QString::fromStdString(renderer.rendererString),
                             QString::fromStdString(renderer.vendorString)) +
                    QStringLiteral("<br />") +
                    QCoreApplication::translate("AboutWindow", "OpenGL version %1 with GLSL version %2")
                        .arg(QString::fromStdString(renderer.versionString),
                             QString::fromStdString(renderer.shadingLanguageVersion)) +
                    QStringLiteral("</p>");
        }
    }
    _librariesBrowser->setText(text);
}

// `newSelection` holds what has just become selected, not the whole selection. As the list allows
// a single row and has one column, its first index identifies the licence to show.
void AboutWindow::onSelectionChanged(const QItemSelection& newSelection, const QItemSelection& /*oldSelection*/) {
    if (newSelection.indexes().isEmpty()) {
        _licenseBrowser->clear();
        return;
    }
    QTableWidgetItem* item = _licenseList->item(newSelection.indexes().front().row(), 0);
    if (!item) return;
    const QString name = item->text();
    // Reverses the shortening done in the constructor: "Foo" gives ":/LICENSE-Foo.txt" and
    // "README" gives ":/LICENSE-README.md".
    const QString path = QStringLiteral(":/LICENSE-") + name + (name == QLatin1String("README") ? ".md" : ".txt");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    _licenseBrowser->setText(QString::fromUtf8(file.readAll()));
}

}  // namespace Ombrix
