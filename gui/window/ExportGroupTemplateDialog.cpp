/*
 * Collects the description of a Python plug-in in a form and writes the exported script to a
 * chosen directory. The constructor builds the rows and, for a group, fills them from what its
 * node already holds. OK runs the checks and questions, has the collection export its script into
 * a string, and only then writes the file. The questions let other events run, so whatever they
 * could invalidate is tested again afterwards. The dialog closes as accepted only once the file is
 * committed.
 */
#include "gui/window/ExportGroupTemplateDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/python/ScriptNames.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"

namespace Ombrix {

// Compares the whole text, so a typed description identical to the place-holder also counts as
// none.
QString PlaceHolderTextEdit::getText() const {
    const QString text = toPlainText();
    return text == _placeHolder ? QString() : text;
}

// Empties a field that still shows the hint, so that typing does not append to it; a real
// description is left alone. The base class runs last and does its usual focus handling on the
// final text.
void PlaceHolderTextEdit::focusInEvent(QFocusEvent* event) {
    if (!_placeHolder.isNull()) {
        const QString text = toPlainText();
        if (text.isEmpty() || text == _placeHolder) {
            clear();
            // What the user types next has the field's own colour, not the place-holder's.
            setCurrentCharFormat(QTextCharFormat());
        }
    }
    QTextEdit::focusInEvent(event);
}

// The one place that puts the hint into the field: a field that starts empty shows it only after
// the focus has been there and left.
void PlaceHolderTextEdit::focusOutEvent(QFocusEvent* event) {
    if (!_placeHolder.isEmpty() && toPlainText().isEmpty()) {
        // Shown halfway between the text and the field's colours: in the text's own colour the example would read as
        // a description that the export writes, which it does not.
        const QColor text = palette().color(QPalette::Text);
        const QColor base = palette().color(QPalette::Base);
        QTextCharFormat hint;
        // Black text (0) on a white base (255) gives 127 in each channel, a mid grey; a dark theme
        // gets its own midpoint in the same way.
        hint.setForeground(QColor((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                                  (text.blue() + base.blue()) / 2));
        setPlainText(_placeHolder);
        // The text must be in place first, as the format is applied to the characters that this
        // selection covers.
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        all.setCharFormat(hint);
    }
    QTextEdit::focusOutEvent(event);
}

namespace {

// Turns a plain tip into rich text, which wraps when long; the conversion also escapes characters
// that would otherwise read as markup.
QString tip(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

/// Through the window when there is one, so that the box belongs to it.
void error(Gui* gui, const QString& message) {
    const std::string title = QCoreApplication::translate("ExportGroupTemplateDialog", "Error").toStdString();
    if (gui) {
        gui->errorDialog(title, message.toStdString(), false);
    } else {
        Dialogs::errorDialog(title, message.toStdString(), false);
    }
}

// Callers compare the reply with eStandardButtonYes alone, so any other result counts as a no.
StandardButtonEnum ask(Gui* gui, const QString& title, const QString& message) {
    const StandardButtons buttons = eStandardButtonYes | eStandardButtonNo;
    if (gui) return gui->questionDialog(title.toStdString(), message.toStdString(), false, buttons, eStandardButtonNoButton);
    return Dialogs::questionDialog(title.toStdString(), message.toStdString(), false, buttons, eStandardButtonNoButton);
}

}  // namespace

// Fields are created first and filled last. For the project's top level nothing is filled in: the
// fields keep their place-holders and the version stays 1.
ExportGroupTemplateDialog::ExportGroupTemplateDialog(NodeCollection* collection, Gui* gui, QWidget* parent)
    : QDialog(parent), _collection(collection), _gui(gui) {
    auto* grid = new QGridLayout(this);
    // Puts the label in column 0 and the field in column 1. A span of 2 stretches the field over
    // column 2 as well; the directory row uses 1 to leave that column to the browse button.
    const auto row = [&](int r, const QString& text, QWidget* field, const QString& toolTip, bool labelTip,
                         int span) {
        auto* label = new QLabel(text, this);
        grid->addWidget(label, r, 0);
        grid->addWidget(field, r, 1, 1, span);
        field->setToolTip(tip(toolTip));
        if (labelTip) label->setToolTip(tip(toolTip));
    };
    _id = new LineEdit(this);
    _id->setPlaceholderText(QStringLiteral("org.organization.pyplugs.XXX"));
    row(0, QCoreApplication::translate("ExportGroupTemplateDialog", "Unique ID"), _id,
        QCoreApplication::translate(
            "ExportGroupTemplateDialog",
            "The unique ID is used by %1 to identify the plug-in in various places in the application.\nGenerally, "
            "this contains domain and sub-domains names such as velkafx.group.XXX.\nIf two plug-ins or more happen to "
            "have the same ID, they will be gathered by version.\nIf two plug-ins or more have the same ID and "
            "version, the first loaded in the search-paths will take precedence over the other.")
            .arg(QStringLiteral("Ombrix")),
        false, 2);
    _label = new LineEdit(this);
    _label->setPlaceholderText(QStringLiteral("MyPlugin"));
    row(1, QCoreApplication::translate("ExportGroupTemplateDialog", "Label"), _label,
        QCoreApplication::translate("ExportGroupTemplateDialog",
                                    "Set the label of the group as the user will see it in the user interface."),
        true, 2);
    // Comes with Return or when the field loses the focus, not on every key, so the ID is not
    // filled from a half-typed label.
    connect(_label, &QLineEdit::editingFinished, this, &ExportGroupTemplateDialog::onLabelEditingFinished);
    _grouping = new LineEdit(this);
    _grouping->setPlaceholderText(QStringLiteral("Color/Transform"));
    row(2, QCoreApplication::translate("ExportGroupTemplateDialog", "Grouping"), _grouping,
        QCoreApplication::translate(
            "ExportGroupTemplateDialog",
            "The grouping of the plug-in specifies where the plug-in will be located in the menus, e.g. "
            "\"Color/Transform\", or \"Draw\". Each sub-level must be separated by a '/'."),
        true, 2);
    _version = new SpinBox(this, SpinBox::eSpinBoxTypeInt);
    _version->setMinimum(1);
    // Versions count from 1: the field starts there rather than show, and write, a 0 that it refuses when typed.
    _version->setValue(1);
    row(3, QCoreApplication::translate("ExportGroupTemplateDialog", "Version"), _version,
        QCoreApplication::translate(
            "ExportGroupTemplateDialog",
            "The version can be incremented when changing the behaviour of the plug-in. If a user is using and old "
            "version of this plug-in in a project, if a newer version of this plug-in is available, upon opening the "
            "project a dialog will ask whether the plug-in should update to the newer version in the project or not."),
        true, 1);
    _icon = new LineEdit(this);
    _icon->setPlaceholderText(QStringLiteral("Label.png"));
    row(4, QCoreApplication::translate("ExportGroupTemplateDialog", "Icon relative path"), _icon,
        QCoreApplication::translate(
            "ExportGroupTemplateDialog",
            "Set here the file path of an optional icon to identify the plug-in. The path is relative to the Python "
            "script."),
        true, 2);
    _description = new PlaceHolderTextEdit(this);
    _description->setPlaceHolderText(
        QCoreApplication::translate("ExportGroupTemplateDialog", "This plug-in can be used to produce XXX effect..."));
    row(5, QCoreApplication::translate("ExportGroupTemplateDialog", "Description"), _description,
        QCoreApplication::translate(
            "ExportGroupTemplateDialog",
            "Set here the (optional) plug-in description that the user will see when clicking the \"?\" button on the "
            "settings panel of the node."),
        false, 2);
    _directory = new LineEdit(this);
    row(6, QCoreApplication::translate("ExportGroupTemplateDialog", "Directory"), _directory,
        QCoreApplication::translate("ExportGroupTemplateDialog",
                                    "Specify here the directory where to export the Python script."),
        true, 1);
    auto* browse = new Button(QIcon(QStringLiteral(":/Resources/Images/open_file.png")), QString(), this);
    browse->setIconSize(QSize(18, 18));
    // A click on the button leaves the keyboard focus in the field being edited.
    browse->setFocusPolicy(Qt::NoFocus);
    browse->setFixedSize(22, 22);
    grid->addWidget(browse, 6, 2);
    connect(browse, &QPushButton::clicked, this, &ExportGroupTemplateDialog::onButtonClicked);
    _buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    grid->addWidget(_buttons, 7, 0, 1, 3);
    connect(_buttons, &QDialogButtonBox::accepted, this, &ExportGroupTemplateDialog::onOkClicked);
    connect(_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The cast gives null for the project's top level. _isGroup is set even if the group has no
    // node: the weak pointer then stays empty and onOkClicked reports the group as gone.
    if (auto* group = dynamic_cast<NodeGroup*>(collection)) {
        _isGroup = true;
        if (const NodePtr node = group->getNode()) {
            _groupNode = node;
            _id->setText(QString::fromStdString(node->getPyPlugID()));
            _label->setText(QString::fromStdString(node->getPyPlugLabel()));
            _description->setPlainText(QString::fromStdString(node->getPyPlugDescription()));
            // The field's minimum is 1, so a node whose major version is 0 is offered as version
            // 1.
            _version->setValue(std::max(1, node->getMajorVersion()));
            std::list<std::string> grouping;
            node->getPyPlugGrouping(&grouping);
            QStringList parts;
            for (const std::string& part : grouping) parts.push_back(QString::fromStdString(part));
            // The parts "Color" and "Transform" become "Color/Transform", the form the user types.
            _grouping->setText(parts.join(QLatin1Char('/')));
            QString icon = QString::fromStdString(node->getPyPlugIconFilePath());
            // Keeps the file name only: "icons/Blur.png" becomes "Blur.png". Without a slash
            // lastIndexOf gives -1, and mid(0) keeps the whole text.
            icon = icon.mid(icon.lastIndexOf(QLatin1Char('/')) + 1);
            // This name counts as no icon chosen, so it is not written into the export as the
            // plug-in's own.
            if (icon == QLatin1String("group_icon.png")) icon.clear();
            _icon->setText(icon);
            const QString module = QString::fromStdString(node->getPluginPythonModule());
            const int slash = module.lastIndexOf(QLatin1Char('/'));
            // Drops the last part of the module path: "/plugs/Blur" gives "/plugs". A module
            // without a slash is taken whole.
            _directory->setText(slash < 0 ? module : module.left(slash));
        }
    }
    resize(400, sizeHint().height());
}

ExportGroupTemplateDialog::~ExportGroupTemplateDialog() = default;

// Offers the label as the ID, but only while the ID is empty: an ID already typed or loaded is
// kept, and later changes of the label do not follow through to it.
void ExportGroupTemplateDialog::onLabelEditingFinished() {
    if (_id->text().isEmpty()) _id->setText(_label->text());
}

// Lets the user pick the directory, starting from the last one used for plug-ins. Cancelling, or
// an empty choice, changes neither the field nor that remembered directory.
void ExportGroupTemplateDialog::onButtonClicked() {
    const QString start = _gui ? _gui->getLastPluginDirectory() : QString();
    SequenceFileDialog dialog(this, {}, false, SequenceFileDialog::eFileDialogModeDir, start.toStdString(), _gui,
                              false);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString directory = QString::fromStdString(dialog.selectedDirectory());
    if (directory.isEmpty()) return;
    _directory->setText(directory);
    // What is remembered is the directory the dialog was browsing, which need not be the one
    // selected.
    if (_gui) _gui->updateLastPluginDirectory(dialog.currentDirectory().absolutePath());
}

// Field checks come first, then the link check and the questions, then the repeated checks, the
// export and the write. Each early return leaves the dialog open with the fields as typed, so the
// user can correct them and press OK again.
void ExportGroupTemplateDialog::onOkClicked() {
    // Checked again after the questions below: while one waits for its answer, a script may take the group out.
    const auto groupIsGone = [this] {
        // The project's top level has no node to lose, so this test never stops its export.
        if (!_isGroup) return false;
        // The lock keeps the node alive during the test. A destroyed node gives null, and one that
        // still exists but is deactivated counts as gone too.
        const NodePtr node = _groupNode.lock();
        // Compared by address only: the collection may be gone with its node.
        if (node && node->isActivated() &&
            dynamic_cast<NodeCollection*>(node->getEffectInstance().get()) == _collection) {
            return false;
        }
        error(_gui, QCoreApplication::translate("ExportGroupTemplateDialog",
                                                "The group is no longer in the project: there is nothing to export."));
        return true;
    };
    if (groupIsGone()) return;
    QString directory = _directory->text();
    // Lets "/plugs/" match a search path stored as "/plugs". A lone "/" becomes empty and is
    // refused below.
    if (directory.endsWith(QLatin1Char('/'))) directory.chop(1);
    if (directory.isEmpty() || !QDir(directory).exists()) {
        error(_gui, QCoreApplication::translate("ExportGroupTemplateDialog",
                                                "You must specify a directory to save the script"));
        return;
    }
    if (_label->text().isEmpty()) {
        error(_gui,
              QCoreApplication::translate("ExportGroupTemplateDialog", "You must specify a label to name the script"));
        return;
    }
    // From here on this name, not the typed text, is used: for the file, in the overwrite question
    // and as the label passed to the export.
    const QString pluginLabel = QString::fromStdString(Python::makeNameScriptFriendly(_label->text().toStdString()));
    // A label of dropped characters only would name the script ".py".
    if (pluginLabel.isEmpty()) {
        error(_gui,
              QCoreApplication::translate("ExportGroupTemplateDialog", "You must specify a label to name the script"));
        return;
    }
    if (_id->text().isEmpty()) {
        error(_gui, QCoreApplication::translate("ExportGroupTemplateDialog",
                                                "You must specify a unique ID to identify the script"));
        return;
    }
    // Resolved once, so that the checks, the question and the write all mean the same file even if
    // the working directory changes in between.
    const QString absoluteDirectory = QDir(directory).absolutePath();
    const QString path = absoluteDirectory + QLatin1Char('/') + pluginLabel + QStringLiteral(".py");
    // A link of that name would have the script written wherever it leads: only a link that stays in the directory
    // is written through. Checked again just before the write, as one may be put there while a question waits.
    const auto linkLeadsOut = [&] {
        const QFileInfo link(path);
        if (!link.isSymLink()) return false;
        // Follows the link to its real end. A link to a missing file gives an empty path, which is
        // refused like one that leads out.
        const QString target = link.canonicalFilePath();
        // The closing slash matters: with "/plugs/" a target in "/plugs-old/" does not pass as
        // being inside.
        const QString inside = QFileInfo(absoluteDirectory).canonicalFilePath() + QLatin1Char('/');
        if (!target.isEmpty() && target.startsWith(inside)) return false;
        error(_gui, QCoreApplication::translate("ExportGroupTemplateDialog",
                                                "%1 is a link to %2, which lies outside the directory: nothing was "
                                                "written.")
                        .arg(path, link.symLinkTarget()));
        return true;
    };
    if (linkLeadsOut()) return;
    // Asked exactly when the file to be written is there: on a case-sensitive file system a name that differs in
    // case only is another file, which the export leaves alone. Asked again before the write when the file came
    // while the next question waited.
    bool overwriteAgreed = false;
    // True means stop. A yes is kept in overwriteAgreed, so the second call before the export does
    // not ask about the same file again.
    const auto keepsExistingFile = [&] {
        if (overwriteAgreed || !QFileInfo(path).isFile()) return false;
        const StandardButtonEnum reply =
            ask(_gui, QCoreApplication::translate("ExportGroupTemplateDialog", "Existing plug-in"),
                QCoreApplication::translate(
                    "ExportGroupTemplateDialog",
                    "A group plug-in with the name \"%1\" already exists would you like to overwrite it?")
                    .arg(pluginLabel));
        // Only a plain yes replaces a plug-in: a question closed without an answer keeps it.
        overwriteAgreed = reply == eStandardButtonYes;
        return !overwriteAgreed;
    };
    if (keepsExistingFile()) return;
    bool inSearchPath = false;
    if (appPTR) {
        // Both forms are compared, as the user may have typed a relative directory: "plugs" would
        // not equal a listed "/home/plugs", but its absolute form does.
        for (QString searchPath : appPTR->getAllNonOFXPluginsPaths()) {
            if (searchPath.endsWith(QLatin1Char('/'))) searchPath.chop(1);
            if (searchPath == directory || searchPath == absoluteDirectory) inSearchPath = true;
        }
    }
    if (!inSearchPath) {
        // Only decides whether the path is added to the settings: after a no, the export still
        // goes on.
        const StandardButtonEnum reply =
            ask(_gui, QCoreApplication::translate("ExportGroupTemplateDialog", "Plug-in path"),
                QCoreApplication::translate(
                    "ExportGroupTemplateDialog",
                    "Directory \"%1\" is not in the group plug-in search path, would you like to add it?")
                    .arg(directory));
        // Stored absolute, so that it still names this directory when the program starts elsewhere.
        if (reply == eStandardButtonYes && appPTR && appPTR->getCurrentSettings()) {
            appPTR->getCurrentSettings()->appendPythonGroupsPath(absoluteDirectory.toStdString());
        }
    }
    // The order counts: the first test may open a question, during which the group could go. The
    // group is therefore tested last, with nothing waiting between that and the use of the raw
    // _collection pointer.
    if (keepsExistingFile() || groupIsGone()) return;
    QString output;
    // The script is built wholly in memory, so an exception here is shown to the user before any
    // file has been touched.
    try {
        _collection->exportGroupToPython(_id->text(), pluginLabel, _description->getText(), _icon->text(),
                                         _grouping->text(), int(_version->value()), output);
    } catch (const std::exception& e) {
        error(_gui, QString::fromUtf8(e.what()));
        return;
    }
    if (linkLeadsOut()) return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing plug-in as it was.
    QSaveFile file(path);
    // Text mode writes the platform's line ends, so on Windows each "\n" becomes "\r\n".
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        error(_gui, QCoreApplication::translate("ExportGroupTemplateDialog", "Cannot open ") + path);
        return;
    }
    const QByteArray bytes = output.toUtf8();
    // A short write returns before commit, and the destructor of the file then discards the
    // temporary one. Commit itself may still fail, for example when the disk is full, and is
    // reported the same way.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error(_gui, QCoreApplication::translate("ExportGroupTemplateDialog", "Cannot write ") + path);
        return;
    }
    accept();
}

}  // namespace Ombrix
