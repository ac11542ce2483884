#include "gui/curves/CurveAscii.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTextDocument>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/animation/Curve.h"
#include "engine/app/Dialogs.h"
#include "engine/knobs/value/Knob.h"
#include "engine/app/AppManager.h"
#include "gui/app/services/GuiManagerServices.h"
#include "gui/curves/CurveEditorUndoCommands.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/curves/CurveWidgetPrivate.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SpinBox.h"

namespace Ombrix {

// ---- File format -------------------------------------------------------------------------------------------------

std::string asciiCurveText(const std::map<int, CurveGuiPtr>& columns, double start, double increment, int count) {
    std::string text;
    if (count <= 0) return text;
    const int last = columns.empty() ? -1 : columns.rbegin()->first;
    for (int i = 0; i < count; ++i) {
        const double x = i * increment + start;
        for (int j = 0; j <= last; ++j) {
            const auto found = columns.find(j);
            text += found == columns.end() ? std::string("0")
                                           : QString::number(found->second->evaluate(true, x), 'f', 10).toStdString();
            if (j < last) text += ' ';
        }
        text += '\n';
    }
    return text;
}

bool parseAsciiCurveLine(const QString& line, std::vector<double>* fields) {
    fields->clear();
    QString text = line.trimmed();
    // White space before the closing underscore belongs to it, as around any other.
    if (text.endsWith(QLatin1Char('_'))) text = text.chopped(1).trimmed();
    if (text.isEmpty()) return true;
    // White space around an underscore belongs to the separator.
    static const QRegularExpression separator(QStringLiteral("\\s*_\\s*|\\s+"));
    for (const QString& field : text.split(separator)) {
        bool ok = false;
        const double value = field.toDouble(&ok);
        // "nan" and "inf" read as numbers, but would give the curve keys that no frame can be computed from.
        if (!ok || !std::isfinite(value)) return false;
        fields->push_back(value);
    }
    return true;
}

namespace {

bool evaluateNumber(const QString& text, double* value) {
    std::string error;
    const std::string script = "ret = float(" + text.toStdString() + ")";
    return Knob<double>::evaluateExpression(script, value, &error);
}

bool isIntegerText(const QString& text) {
    bool ok = false;
    text.trimmed().toLongLong(&ok);
    return ok;
}

}  // namespace

bool asciiCurveLineCount(const QString& start, const QString& end, const QString& increment, int* count) {
    double v = 0;
    const bool integral = isIntegerText(start) && isIntegerText(end) && isIntegerText(increment);
    const std::string division = integral ? "//(" : "/(";
    std::string error;
    const std::string script = "ret = float(1+((" + end.toStdString() + ")-(" + start.toStdString() + "))" +
                               division + increment.toStdString() + "))";
    if (!Knob<double>::evaluateExpression(script, &v, &error) || !std::isfinite(v)) {
        *count = 0;
        return false;
    }
    // Rounding up would write a sample past the end when the increment does not divide the range: the last line is
    // the last sample at or before the end. The slack keeps the end's own line when the division of decimal texts
    // falls a hair short of the whole number (0.7 / 0.1).
    const double lines = std::floor(v + 1e-12 * std::max(1., std::abs(v)));
    *count = int(std::clamp(lines, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    return true;
}

// ---- Dialog ------------------------------------------------------------------------------------------------------

namespace {

const char* settingsKey(bool isExport) {
    return isExport ? "CurveWidgetExportDialog" : "CurveWidgetImportDialog";
}

QWidget* makeRow(QWidget* parent, QVBoxLayout* main, QHBoxLayout** layout) {
    auto* row = new QWidget(parent);
    *layout = new QHBoxLayout(row);
    main->addWidget(row);
    return row;
}

QString richToolTip(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace

ImportExportCurveDialog::ImportExportCurveDialog(bool isExportDialog, const std::vector<CurveGuiPtr>& curves, Gui* gui,
                                                 QWidget* parent)
    : QDialog(parent), _isExportDialog(isExportDialog), _gui(gui) {
    double xstart = -std::numeric_limits<double>::infinity(), xend = std::numeric_limits<double>::infinity();
    for (const CurveGuiPtr& curve : curves) {
        if (const CurvePtr internal = curve->getInternalCurve()) {
            const CurveRange range = internal->getXRange();
            xstart = std::max(xstart, range.first);
            xend = std::min(xend, range.second);
        }
    }
    if (std::isinf(xstart) && xstart < 0) xstart = std::min(0., xend - 1);
    if (std::isinf(xend) && xend > 0) xend = std::max(xstart + 1, 1.);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 3, 0, 0);
    main->setSpacing(2);
    QHBoxLayout* layout;
    QWidget* row = makeRow(this, main, &layout);
    layout->addWidget(new Label(QCoreApplication::translate("ImportExportCurveDialog", "File:"), row));
    _fileLineEdit = new LineEdit(row);
    _fileLineEdit->setPlaceholderText(QCoreApplication::translate("ImportExportCurveDialog", "File path..."));
    _fileLineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(_fileLineEdit);
    auto* fileButton = new Button(row);
    if (auto* services = dynamic_cast<GuiManagerServices*>(appPTR)) {
        QPixmap icon;
        services->getIcon(OMBRIX_PIXMAP_OPEN_FILE, &icon);
        fileButton->setIcon(QIcon(icon));
    }
    connect(fileButton, &QPushButton::clicked, this, &ImportExportCurveDialog::open_file);
    layout->addWidget(fileButton);

    row = makeRow(this, main, &layout);
    layout->addWidget(new Label(QCoreApplication::translate("ImportExportCurveDialog", "X start value:"), row));
    _startLineEdit = new LineEdit(row);
    _startLineEdit->setText(QString::number(xstart, 'g', 10));
    _startLineEdit->setToolTip(richToolTip(QCoreApplication::translate(
        "ImportExportCurveDialog", "The X of the first value in the ASCII file. This can be a python expression.")));
    layout->addWidget(_startLineEdit);

    row = makeRow(this, main, &layout);
    layout->addWidget(new Label(QCoreApplication::translate("ImportExportCurveDialog", "X increment:"), row));
    _incrLineEdit = new LineEdit(row);
    _incrLineEdit->setText(xstart == 0 && xend == 1 ? QStringLiteral("1./255") : QStringLiteral("1"));
    _incrLineEdit->setToolTip(richToolTip(QCoreApplication::translate(
        "ImportExportCurveDialog",
        "The X increment between two consecutive values. This can be a python expression.")));
    layout->addWidget(_incrLineEdit);

    if (isExportDialog) {
        row = makeRow(this, main, &layout);
        auto* label = new Label(QCoreApplication::translate("ImportExportCurveDialog", "X end value:"), row);
        label->setFont(QApplication::font());
        layout->addWidget(label);
        _endLineEdit = new LineEdit(row);
        _endLineEdit->setText(QString::number(xend, 'g', 10));
        _endLineEdit->setToolTip(richToolTip(QCoreApplication::translate(
            "ImportExportCurveDialog", "The X of the last value in the ASCII file. This can be a python expression.")));
        layout->addWidget(_endLineEdit);
    }

    for (size_t i = 0; i < curves.size(); ++i) {
        CurveColumnRow column;
        column.curve = curves[i];
        column.widget = makeRow(this, main, &column.layout);
        column.label =
            new Label(QCoreApplication::translate("ImportExportCurveDialog", "%1 column:").arg(curves[i]->getName()),
                      column.widget);
        column.label->setFont(QApplication::font());
        // The name is a parameter's label, which a plug-in gives: shown as it is written, never as markup.
        column.label->setTextFormat(Qt::PlainText);
        column.layout->addWidget(column.label);
        column.spin = new SpinBox(column.widget, SpinBox::eSpinBoxTypeInt);
        column.spin->setMinimum(INT_MIN);
        column.spin->setMaximum(INT_MAX);
        column.spin->setValue(int(i) + 1);
        column.layout->addWidget(column.spin);
        _curveColumns.push_back(column);
    }

    auto* buttons = new DialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    main->addWidget(buttons);

    const QByteArray state = QSettings().value(QLatin1String(settingsKey(isExportDialog))).toByteArray();
    if (!state.isEmpty()) restoreState(state);
}

ImportExportCurveDialog::~ImportExportCurveDialog() {
    QSettings().setValue(QLatin1String(settingsKey(_isExportDialog)), saveState());
}

QByteArray ImportExportCurveDialog::saveState() const {
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << _fileLineEdit->text();
    return data;
}

void ImportExportCurveDialog::restoreState(const QByteArray& state) {
    QDataStream stream(state);
    if (stream.atEnd()) return;
    QString path;
    stream >> path;
    _fileLineEdit->setText(path);
}

void ImportExportCurveDialog::open_file() {
    // Every file, no sequence grouping; "*" is the filter of any extension.
    SequenceFileDialog dialog(this, {"*"}, false,
                              _isExportDialog ? SequenceFileDialog::eFileDialogModeSave
                                              : SequenceFileDialog::eFileDialogModeOpen,
                              std::string(), _gui, false);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string path = _isExportDialog ? dialog.filesToSave() : dialog.selectedFiles();
    if (!path.empty()) _fileLineEdit->setText(QString::fromUtf8(path.c_str()));
}

QString ImportExportCurveDialog::getFilePath() const {
    return _fileLineEdit->text();
}

double ImportExportCurveDialog::getXStart(bool* ok) const {
    double v = 0;
    const bool good = evaluateNumber(_startLineEdit->text(), &v);
    if (ok) *ok = good;
    return good ? v : 0.;
}

double ImportExportCurveDialog::getXIncrement(bool* ok) const {
    double v = 0;
    const bool good = evaluateNumber(_incrLineEdit->text(), &v);
    if (ok) *ok = good;
    return good ? v : 0.01;
}

int ImportExportCurveDialog::getXCount(bool* ok) const {
    int count = 0;
    const bool good =
        _endLineEdit && asciiCurveLineCount(_startLineEdit->text(), _endLineEdit->text(), _incrLineEdit->text(), &count);
    if (ok) *ok = good;
    return good ? count : 0;
}

bool ImportExportCurveDialog::getCurveColumns(std::map<int, CurveGuiPtr>* columns) const {
    for (const CurveColumnRow& row : _curveColumns) {
        const double number = row.spin->value();
        if (!(number >= 1 && number <= double(std::numeric_limits<int>::max())) || std::floor(number) != number) {
            columns->clear();
            return false;
        }
        columns->emplace(int(number) - 1, row.curve);
    }
    return true;
}

// ---- The view's two operations -----------------------------------------------------------------------------------

namespace {

/// The visible parameter curves, or empty after telling the user why there are none to use. An import takes only
/// the curves whose keys may change: those of a linked or disabled parameter stay as they are.
std::vector<CurveGuiPtr> asciiCurves(const std::list<CurveGuiPtr>& curves, bool forImport) {
    std::vector<CurveGuiPtr> taken;
    bool frozen = false;
    for (const CurveGuiPtr& curve : curves) {
        auto* knobCurve = dynamic_cast<KnobCurveGui*>(curve.get());
        if (!knobCurve || !curve->isVisible()) continue;
        if (dynamic_cast<Knob<std::string>*>(knobCurve->getInternalKnob().get())) {
            Dialogs::warningDialog(
                QCoreApplication::translate("CurveWidget", "Curve Editor").toStdString(),
                QCoreApplication::translate("CurveWidget", "String curves cannot be imported/exported.").toStdString());
            return {};
        }
        if (forImport && CurveWidgetPrivate::isFrozenCurve(curve)) {
            frozen = true;
            continue;
        }
        taken.push_back(curve);
    }
    if (taken.empty() && frozen) {
        Dialogs::warningDialog(
            QCoreApplication::translate("CurveWidget", "Curve Editor").toStdString(),
            QCoreApplication::translate("CurveWidget",
                                        "The curves shown belong to linked or disabled parameters, whose keys cannot "
                                        "change.")
                .toStdString());
    } else if (taken.empty()) {
        Dialogs::warningDialog(
            QCoreApplication::translate("CurveWidget", "Curve Editor").toStdString(),
            QCoreApplication::translate("CurveWidget", "You must have a curve on the editor first.").toStdString());
    }
    return taken;
}

/// The first curve whose keys need whole times, when the sampling is not whole; null otherwise.
CurveGuiPtr curveRefusingFractions(const std::vector<CurveGuiPtr>& curves, double start, double increment) {
    if (std::floor(start) == start && std::floor(increment) == increment) return nullptr;
    for (const CurveGuiPtr& curve : curves)
        if (curve->areKeyFramesTimeClampedToIntegers()) return curve;
    return nullptr;
}

/// Whether every curve has a column of the file, after telling the user under `title` why not when one has none.
bool columnsUsable(const std::string& title, bool columnsOk) {
    if (!columnsOk) {
        Dialogs::errorDialog(
            title, QCoreApplication::translate(
                       "CurveWidget", "One of the curve column index is not a valid index for the given file.")
                       .toStdString());
    }
    return columnsOk;
}

/// Whether the X fields can place the lines, after telling the user under `title` why not when they can't.
bool xFieldsUsable(const std::string& title, const std::vector<CurveGuiPtr>& curves, bool evaluated, double start,
                   double increment) {
    // A mistyped field would otherwise place the lines at made-up times.
    if (!evaluated || !std::isfinite(start) || !std::isfinite(increment)) {
        Dialogs::errorDialog(
            title, QCoreApplication::translate("CurveWidget", "The X fields could not be evaluated.").toStdString());
        return false;
    }
    if (const CurveGuiPtr refusing = curveRefusingFractions(curves, start, increment)) {
        Dialogs::warningDialog(
            title, QCoreApplication::translate("CurveWidget", "%1 doesn't support X values that are not integers.")
                       .arg(refusing->getName())
                       .toStdString());
        return false;
    }
    return true;
}

}  // namespace

void CurveWidget::exportCurveToAscii() {
    const std::vector<CurveGuiPtr> curves = asciiCurves(_imp->curves, false);
    if (curves.empty()) return;
    ImportExportCurveDialog dialog(true, curves, _imp->gui, this);
    if (dialog.exec() != QDialog::Accepted) return;
    bool startOk, countOk, incrOk;
    const double start = dialog.getXStart(&startOk);
    const int count = dialog.getXCount(&countOk);
    const double increment = dialog.getXIncrement(&incrOk);
    std::map<int, CurveGuiPtr> columns;
    const bool columnsOk = dialog.getCurveColumns(&columns);
    const std::string title = QCoreApplication::translate("CurveWidget", "Curve Export").toStdString();
    if (!xFieldsUsable(title, curves, startOk && countOk && incrOk, start, increment)) return;
    if (!columnsUsable(title, columnsOk)) return;
    if (count <= 0) {
        Dialogs::errorDialog(
            title, QCoreApplication::translate("CurveWidget", "There is nothing to export: the X range holds no value.")
                       .toStdString());
        return;
    }
    if (count > kMaxAsciiCurveExportLines) {
        Dialogs::errorDialog(title, QCoreApplication::translate(
                                        "CurveWidget", "The X range holds %1 values: at most %2 lines can be "
                                                       "exported. Choose a larger X increment.")
                                        .arg(count)
                                        .arg(kMaxAsciiCurveExportLines)
                                        .toStdString());
        return;
    }
    // Every column up to the highest number is written, "0" where no curve is given it: a mistyped number would
    // make lines of thousands of millions of them.
    const qint64 written = columns.empty() ? 0 : qint64(columns.rbegin()->first) + 1;
    if (written * count > kMaxAsciiCurveExportValues) {
        Dialogs::errorDialog(title, QCoreApplication::translate(
                                        "CurveWidget", "The file would hold %1 columns of %2 values: at most %3 "
                                                       "values can be exported. Choose lower column numbers or a "
                                                       "larger X increment.")
                                        .arg(written)
                                        .arg(count)
                                        .arg(kMaxAsciiCurveExportValues)
                                        .toStdString());
        return;
    }
    const std::string text = asciiCurveText(columns, start, increment, count);
    if (qint64(text.size()) > kMaxAsciiCurveExportBytes) {
        Dialogs::errorDialog(title, QCoreApplication::translate(
                                        "CurveWidget", "The file would be larger than %1 MB, which is the most that "
                                                       "can be imported. Choose lower column numbers or a larger X "
                                                       "increment.")
                                        .arg(kMaxAsciiCurveExportBytes / (1024 * 1024))
                                        .toStdString());
        return;
    }
    // Written beside the file and renamed over it, so that a failure leaves the file as it was.
    QSaveFile file(dialog.getFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        file.cancelWriting();
        Dialogs::errorDialog(title, QCoreApplication::translate("CurveWidget", "The file %1 could not be written: %2")
                                        .arg(dialog.getFilePath(), file.errorString())
                                        .toStdString());
    }
}

void CurveWidget::importCurveFromAscii() {
    const std::vector<CurveGuiPtr> curves = asciiCurves(_imp->curves, true);
    if (curves.empty()) return;
    ImportExportCurveDialog dialog(false, curves, _imp->gui, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string title = QCoreApplication::translate("CurveWidget", "Curve Import").toStdString();
    const QString path = dialog.getFilePath();
    if (!QFile::exists(path)) {
        Dialogs::warningDialog(title, QCoreApplication::translate("CurveWidget", "File not found.").toStdString());
        return;
    }
    bool startOk, incrOk;
    const double start = dialog.getXStart(&startOk);
    const double increment = dialog.getXIncrement(&incrOk);
    std::map<int, CurveGuiPtr> columns;
    const bool columnsOk = dialog.getCurveColumns(&columns);
    if (!xFieldsUsable(title, curves, startOk && incrOk, start, increment)) return;
    if (!columnsUsable(title, columnsOk)) return;
    // Read as it is: a text mode would drop every carriage return, those that end a line too.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Dialogs::errorDialog(title,
                             QCoreApplication::translate("CurveWidget", "The file could not be read.").toStdString());
        return;
    }
    std::map<CurveGuiPtr, std::vector<double>> values;
    const auto tooLarge = [&] {
        Dialogs::errorDialog(title, QCoreApplication::translate(
                                        "CurveWidget", "The file is too large: at most %1 lines and %2 MB can be "
                                                       "imported.")
                                        .arg(kMaxAsciiCurveImportLines)
                                        .arg(kMaxAsciiCurveImportBytes / (1024 * 1024))
                                        .toStdString());
    };
    qint64 bytesRead = 0;
    int lines = 0;
    // Never much more than the budget in memory, even for a file of one endless line: a line longer than the budget
    // is cut just past it, which the count below refuses. The one buffer serves every line; a buffer of the budget's
    // size made for each of them would cost the whole budget per line.
    QByteArray buffer(int(kMaxAsciiCurveImportBytes + 2), Qt::Uninitialized);
    while (!file.atEnd()) {
        const qint64 read = file.readLine(buffer.data(), buffer.size());
        if (read < 0) {
            Dialogs::errorDialog(
                title, QCoreApplication::translate("CurveWidget", "The file could not be read.").toStdString());
            return;
        }
        bytesRead += read;
        if (bytesRead > kMaxAsciiCurveImportBytes) {
            tooLarge();
            return;
        }
        // A line ends at a line feed, a carriage return and line feed, or a lone carriage return, as in files of
        // older systems.
        for (const QString& part : QString::fromUtf8(buffer.constData(), int(read)).split(QLatin1Char('\r'))) {
            const QString line = part.trimmed();
            if (line.isEmpty()) continue;
            if (++lines > kMaxAsciiCurveImportLines) {
                tooLarge();
                return;
            }
            std::vector<double> fields;
            if (!parseAsciiCurveLine(line, &fields)) {
                Dialogs::errorDialog(
                    title, QCoreApplication::translate("CurveWidget", "The file could not be read.").toStdString());
                return;
            }
            if (fields.size() < columns.size()) {
                Dialogs::errorDialog(title, QCoreApplication::translate(
                                                "CurveWidget", "The file contains less curves than what you selected.")
                                                .toStdString());
                return;
            }
            for (const auto& column : columns) {
                if (column.first < 0 || column.first >= int(fields.size())) {
                    columnsUsable(title, false);
                    return;
                }
                values[column.second].push_back(fields[size_t(column.first)]);
            }
        }
    }
    std::map<CurveGuiPtr, std::vector<KeyFrame>> keyed;
    for (const auto& entry : values) {
        std::vector<KeyFrame>& keys = keyed[entry.first];
        double x = start;
        for (double v : entry.second) {
            // Lines at the same time would replace one another, and the curve would keep only the last of them.
            if (!keys.empty() && x == keys.back().getTime()) {
                Dialogs::errorDialog(
                    title,
                    QCoreApplication::translate(
                        "CurveWidget", "The X increment is too small: several lines would be placed at the same time.")
                        .toStdString());
                return;
            }
            // A start and increment near the largest double run past it: no key can stand at an infinite time.
            if (!std::isfinite(x)) {
                Dialogs::errorDialog(
                    title, QCoreApplication::translate(
                               "CurveWidget", "The X increment is too large: some lines would be placed beyond the "
                                              "largest time.")
                               .toStdString());
                return;
            }
            keys.emplace_back(x, v, 0., 0., eKeyframeTypeLinear);
            x += increment;
        }
    }
    // A curve of whole frames keeps its keys on the frames of the time line, as a drag does. The lines run one way
    // in time, so the first and the last key bound them all.
    const auto onFrames = [](double time) {
        return time >= double(std::numeric_limits<int>::min()) && time <= double(std::numeric_limits<int>::max());
    };
    for (const auto& entry : keyed) {
        if (entry.second.empty() || !entry.first->areKeyFramesTimeClampedToIntegers()) continue;
        if (onFrames(entry.second.front().getTime()) && onFrames(entry.second.back().getTime())) continue;
        Dialogs::errorDialog(title, QCoreApplication::translate(
                                        "CurveWidget", "Some lines would be placed beyond the frames of the time "
                                                       "line, from %1 to %2.")
                                        .arg(std::numeric_limits<int>::min())
                                        .arg(std::numeric_limits<int>::max())
                                        .toStdString());
        return;
    }
    // One import, one step, however many curves it fills; a file without a value fills none and leaves no step.
    if (!keyed.empty()) {
        auto* import = new QUndoCommand(QCoreApplication::translate("CurveWidget", "Import curve from ASCII file"));
        for (const auto& entry : keyed) new SetKeysCommand(this, entry.first, entry.second, import);
        pushUndoCommand(import);
    }
    _imp->selectedKeyFrames.clear();
    _imp->showSelectedKeysBox = false;
    update();
}

}  // namespace Ombrix
