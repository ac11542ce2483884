#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "gui/GuiFwd.h"
#include "gui/curves/CurveTypes.h"

class QHBoxLayout;

namespace Ombrix {

class SpinBox;

/// The most lines an import reads, and the most bytes it reads in all: each line becomes a key of every curve, and
/// a file beyond these would hold the program up for minutes, or exhaust its memory, before its keys were set.
constexpr int kMaxAsciiCurveImportLines = 20000;
constexpr qint64 kMaxAsciiCurveImportBytes = 16 * 1024 * 1024;
/// The most lines an export writes, the most values (lines times columns) and the most bytes it writes in all: no
/// more than an import reads, so that every file the export writes reads back. A value takes two bytes at least.
constexpr int kMaxAsciiCurveExportLines = kMaxAsciiCurveImportLines;
constexpr qint64 kMaxAsciiCurveExportValues = kMaxAsciiCurveImportBytes / 2;
constexpr qint64 kMaxAsciiCurveExportBytes = kMaxAsciiCurveImportBytes;

/// The ASCII curve file: one line per sample, the column values in fixed notation with ten decimals, "0" for a
/// column without a curve, separated by single spaces. `columns` maps column index (from 0) to its curve; line i is
/// the sample at x = start + i × increment. Empty when `count` is 0 or less.
std::string asciiCurveText(const std::map<int, CurveGuiPtr>& columns, double start, double increment, int count);

/// The fields of one line: split at runs of white space and at underscores. False when a field is empty (a line
/// that begins with "_", two "_" in a row) or is not a finite number; one "_" at the end adds no field.
bool parseAsciiCurveLine(const QString& line, std::vector<double>* fields);

/// The number of lines for the X fields as typed. Integer texts divide as integers. False when a field does not
/// evaluate. A number of lines beyond the range of `int` gives its bound.
bool asciiCurveLineCount(const QString& start, const QString& end, const QString& increment, int* count);

/// Asks for the file, the x sampling (each field may be a Python expression) and the column of each curve, for the
/// ASCII export or import. Remembers the last file per direction in the settings store. Main thread.
class ImportExportCurveDialog : public QDialog {
    Q_OBJECT

public:
    ImportExportCurveDialog(bool isExportDialog, const std::vector<CurveGuiPtr>& curves, Gui* gui,
                            QWidget* parent = nullptr);
    ~ImportExportCurveDialog() override;

    QByteArray saveState() const;
    void restoreState(const QByteArray& state);

    QString getFilePath() const;
    /// The evaluated fields; `ok` false (and the default) when a field does not evaluate.
    double getXStart(bool* ok = nullptr) const;
    double getXIncrement(bool* ok = nullptr) const;
    int getXCount(bool* ok = nullptr) const;
    /// Each curve by its column index (from 0). False, with none given, when a column number is not one of a
    /// file's: below 1 or beyond the range of `int`.
    bool getCurveColumns(std::map<int, CurveGuiPtr>* columns) const;

    LineEdit* fileLineEdit() const { return _fileLineEdit; }
    LineEdit* startLineEdit() const { return _startLineEdit; }
    LineEdit* incrLineEdit() const { return _incrLineEdit; }
    LineEdit* endLineEdit() const { return _endLineEdit; }

public Q_SLOTS:
    void open_file();

private:
    struct CurveColumnRow {
        CurveGuiPtr curve;
        QWidget* widget;
        QHBoxLayout* layout;
        Label* label;
        SpinBox* spin;
    };

    bool _isExportDialog;
    Gui* _gui;
    LineEdit* _fileLineEdit = nullptr;
    LineEdit* _startLineEdit = nullptr;
    LineEdit* _incrLineEdit = nullptr;
    LineEdit* _endLineEdit = nullptr;
    std::vector<CurveColumnRow> _curveColumns;
};

}  // namespace Ombrix
