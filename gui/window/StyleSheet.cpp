#include "gui/window/StyleSheet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QThread>
#include <QWidget>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "gui/window/Gui.h"
#include "gui/window/StandardPanes.h"

// The toolkit keeps the application's style sheet text in a static member of its private application class (the
// symbol is exported for its own modules). Only that member is declared here: a move under StyleKeepingMove hides
// the text for the length of one reparenting, so that the toolkit takes the widget's style as unchanged. The parsed
// sheet that styles the widgets stays in the toolkit's cache meanwhile and nothing is polished from the text.
class QApplicationPrivate {
public:
    static QString styleSheet;
};

static void initWindowResourcesOutsideNamespace() {
    Q_INIT_RESOURCE(window);
}

namespace Ombrix {

namespace {

/// How much of a disabled icon shows.
constexpr double kDisabledIconOpacity = 0.35;

class ProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const override {
        const QPixmap generated = QProxyStyle::generatedIconPixmap(mode, pixmap, option);
        if (mode != QIcon::Disabled || generated.isNull()) return generated;
        QPixmap faint(generated.size());
        faint.setDevicePixelRatio(generated.devicePixelRatio());
        faint.fill(Qt::transparent);
        QPainter painter(&faint);
        painter.setOpacity(kDisabledIconOpacity);
        painter.drawPixmap(0, 0, generated);
        return faint;
    }
};

}  // namespace

void installProgramStyle() {
    QStyle* current = QApplication::style();
    // Under a style sheet the application's style is the sheet's, which keeps the style it was set over as a child.
    if (!current || dynamic_cast<ProgramStyle*>(current)) return;
    for (const QObject* child : current->children()) {
        if (dynamic_cast<const ProgramStyle*>(child)) return;
    }
    QApplication::setStyle(new ProgramStyle(current->objectName()));
}

void initWindowResources() {
    static const bool done = (initWindowResourcesOutsideNamespace(), true);
    (void)done;
}

int colorComponentTo8Bit(double value) {
    if (value <= 0) return 0;
    if (value >= 1) return 255;
    return static_cast<int>(static_cast<float>(value) * 255.f + 0.5f);
}

QString styleSheetColor(double r, double g, double b) {
    return QStringLiteral("rgb(%1,%2,%3)")
        .arg(colorComponentTo8Bit(r))
        .arg(colorComponentTo8Bit(g))
        .arg(colorComponentTo8Bit(b));
}

std::array<QString, 11> styleSheetColorsFromPreferences() {
    using Getter = void (Settings::*)(double*, double*, double*) const;
    const Getter getters[] = {&Settings::getSelectionColor, &Settings::getBaseColor,         &Settings::getRaisedColor,
                              &Settings::getSunkenColor,    &Settings::getTextColor,         &Settings::getInterpolatedColor,
                              &Settings::getKeyframeColor,  nullptr,                         &Settings::getExprColor,
                              &Settings::getAltTextColor,   nullptr};
    const double defaults[11][3] = {{0.95, 0.54, 0},   {0.19, 0.19, 0.19}, {0.28, 0.28, 0.28}, {0.12, 0.12, 0.12},
                                    {0.78, 0.78, 0.78}, {0.34, 0.46, 0.6}, {0.08, 0.38, 0.97}, {0, 0, 0},
                                    {0.7, 0.78, 0.39}, {0.6, 0.6, 0.6},    {1, 191. / 255, 120. / 255}};
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    std::array<QString, 11> colors;
    for (int i = 0; i < 11; ++i) {
        double r = defaults[i][0], g = defaults[i][1], b = defaults[i][2];
        if (getters[i] && settings) ((*settings).*getters[i])(&r, &g, &b);
        colors[i] = styleSheetColor(r, g, b);
    }
    colors[7] = QStringLiteral("rgb(0,0,0)");
    colors[10] = QStringLiteral("rgb(255,191,120)");
    return colors;
}

QString fillStyleSheet(const QString& fontFamily, int fontSize, const QString& templateText,
                       const std::array<QString, 11>& colors) {
    QString header = QStringLiteral(
                         "QWidget { font-family: \"%1\"; font-size: %2pt; }\n"
                         "QListView { font-family: \"%1\"; font-size: %2pt; }\n"
                         "QComboBox::drop-down { font-family: \"%1\"; font-size: %2pt; }\n"
                         "QInputDialog { font-family: \"%1\"; font-size: %2pt; }\n")
                         .arg(fontFamily)
                         .arg(fontSize);
    // Each placeholder takes its own colour: a user's template that leaves one out keeps the others' colours, and
    // any other "%" and digits (an escaped name in a url) stay as written.
    QString text;
    text.reserve(templateText.size() + 512);
    for (int i = 0; i < templateText.size(); ++i) {
        const QChar c = templateText.at(i);
        int digits = 0;
        while (c == QLatin1Char('%') && digits < 2 && i + 1 + digits < templateText.size() &&
               templateText.at(i + 1 + digits).isDigit()) {
            ++digits;
        }
        const int number = digits > 0 ? templateText.mid(i + 1, digits).toInt() : 0;
        if (number >= 1 && number <= static_cast<int>(colors.size())) {
            text += colors[number - 1];
            i += digits;
        } else {
            text += c;
        }
    }
    return header + text;
}

void Gui::loadStyleSheet() {
    initWindowResources();
    installProgramStyle();  // first: a new style sets the palette again
    const std::array<QString, 11> colors = styleSheetColorsFromPreferences();
    QPalette palette = QApplication::palette();
    // The colours are written for the style sheet, as "rgb(r,g,b)", which QColor does not read: a colour taken from
    // such a text would be invalid, and every role of the palette black, the links of every text browser among them.
    const auto set = [&palette](QPalette::ColorRole role, const QString& color) {
        const bool rgb = color.startsWith(QLatin1String("rgb(")) && color.endsWith(QLatin1Char(')'));
        const QStringList parts = rgb ? color.mid(4, color.size() - 5).split(QLatin1Char(',')) : QStringList();
        const QColor parsed = parts.size() == 3 ? QColor(parts[0].toInt(), parts[1].toInt(), parts[2].toInt())
                                                : QColor(color);
        palette.setBrush(QPalette::All, role, QBrush(parsed));
    };
    set(QPalette::Window, colors[3]);
    set(QPalette::WindowText, colors[4]);
    set(QPalette::Base, colors[1]);
    set(QPalette::Text, colors[4]);
    set(QPalette::Button, colors[1]);
    set(QPalette::ButtonText, colors[4]);
    set(QPalette::Light, colors[2]);
    set(QPalette::Dark, colors[3]);
    set(QPalette::Mid, colors[1]);
    set(QPalette::BrightText, colors[4]);
    set(QPalette::Link, colors[0]);
    set(QPalette::LinkVisited, colors[0]);
    if (palette != QApplication::palette()) QApplication::setPalette(palette);

    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    const std::string userFile = settings ? settings->getUserStyleSheetFilePath() : std::string();
    const QString path =
        userFile.empty() ? QStringLiteral(":/Resources/Stylesheets/mainstyle.qss") : QString::fromStdString(userFile);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Dialogs::errorDialog(
            QCoreApplication::translate("Gui", "Stylesheet").toStdString(),
            (QCoreApplication::translate("Gui", "Failure to load stylesheet file ") + path).toStdString(), false);
        return;
    }
    const QString family = appPTR && !appPTR->getAppFont().isEmpty() ? appPTR->getAppFont() : QApplication::font().family();
    const int size = appPTR ? appPTR->getAppFontSize() : QApplication::font().pointSize();
    const QString sheet = fillStyleSheet(family, size, QString::fromUtf8(file.readAll()), colors);
    if (sheet != qApp->styleSheet()) {
        qApp->setStyleSheet(sheet);
        return;
    }
    // Restyling goes through every widget, which takes seconds in a large project: a colour that the sheet does not
    // hold (the time line's, the curve editor's...) is read where it is drawn, and only a redraw is needed.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->isVisible()) widget->update();
    }
}

bool styleSheetIgnoresAncestry(const QString& sheet) {
    // Each selector is the text before a rule's "{" at the top level, up to the previous "}" or ","; a combinator
    // is a blank, ">", "+" or "~" between two parts of it, outside attribute brackets and quotes.
    QString selector;
    int depth = 0;
    QChar quote;
    int bracket = 0;
    const auto combines = [](const QString& text) {
        const QString trimmed = text.trimmed();
        int inBracket = 0;
        QChar inQuote;
        for (const QChar c : trimmed) {
            if (!inQuote.isNull()) {
                if (c == inQuote) inQuote = QChar();
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) inQuote = c;
            else if (c == QLatin1Char('[')) ++inBracket;
            else if (c == QLatin1Char(']')) --inBracket;
            else if (inBracket == 0 && (c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char('+') ||
                                        c == QLatin1Char('~')))
                return true;
        }
        return false;
    };
    for (int i = 0; i < sheet.size(); ++i) {
        const QChar c = sheet[i];
        if (c == QLatin1Char('/') && i + 1 < sheet.size() && sheet[i + 1] == QLatin1Char('*')) {
            const int end = sheet.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0) break;
            i = end + 1;
            selector += QLatin1Char(' ');
            continue;
        }
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            if (depth == 0) selector += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            if (depth == 0) selector += c;
            continue;
        }
        if (depth > 0) {
            if (c == QLatin1Char('{')) ++depth;
            else if (c == QLatin1Char('}')) --depth;
            continue;
        }
        if (c == QLatin1Char('[')) ++bracket;
        else if (c == QLatin1Char(']')) --bracket;
        if (bracket == 0 && (c == QLatin1Char(',') || c == QLatin1Char('{'))) {
            if (combines(selector)) return false;
            selector.clear();
            if (c == QLatin1Char('{')) depth = 1;
            continue;
        }
        if (c == QLatin1Char('}')) {
            selector.clear();
            continue;
        }
        selector += c;
    }
    return true;
}

namespace {

/// The verdict of styleSheetIgnoresAncestry on the application's sheet, kept for the text it was given on.
bool applicationSheetIgnoresAncestry(const QString& sheet) {
    static QString checked;
    static bool ignores = false;
    if (sheet != checked) {
        checked = sheet;
        ignores = styleSheetIgnoresAncestry(sheet);
    }
    return ignores;
}

}  // namespace

namespace {

/// The sheet that the move under way holds aside; null while none is. Moves do not nest: one that begins while the
/// text is held aside finds it empty and holds nothing.
const QString* heldSheet = nullptr;

}  // namespace

StyleKeepingMove::StyleKeepingMove(const QWidget* widget) {
    // An unpolished widget costs nothing to polish, and its polish would need the text.
    if (!widget || !widget->testAttribute(Qt::WA_WState_Polished) || !qApp) return;
    if (QThread::currentThread() != qApp->thread()) return;
    if (QApplicationPrivate::styleSheet.isEmpty()) return;
    if (!applicationSheetIgnoresAncestry(QApplicationPrivate::styleSheet)) return;
    _sheet = QApplicationPrivate::styleSheet;
    _style = QApplication::style();
    QApplicationPrivate::styleSheet = QString();
    _active = true;
    heldSheet = &_sheet;
}

StyleKeepingMove::~StyleKeepingMove() {
    if (!_active) return;
    heldSheet = nullptr;
    // A sheet given meanwhile fills the text again, and taking the sheet away gives the application another style:
    // either way the text now in place is the one that holds.
    if (QApplicationPrivate::styleSheet.isEmpty() && QApplication::style() == _style) {
        QApplicationPrivate::styleSheet = _sheet;
    }
}

StyleSheetInPlace::StyleSheetInPlace() {
    if (!heldSheet || !qApp || QThread::currentThread() != qApp->thread()) return;
    if (!QApplicationPrivate::styleSheet.isEmpty()) return;
    QApplicationPrivate::styleSheet = *heldSheet;
    _restored = true;
}

StyleSheetInPlace::~StyleSheetInPlace() {
    // A sheet given meanwhile is the one that holds.
    if (_restored && heldSheet && QApplicationPrivate::styleSheet == *heldSheet) {
        QApplicationPrivate::styleSheet = QString();
    }
}

void reparentKeepingStyle(QWidget* widget, QWidget* parent) {
    if (!widget) return;
    const StyleKeepingMove keeping(widget);
    widget->setParent(parent);
}

void Gui::reloadStylesheet() {
    if (ScriptEditor* editor = getScriptEditor()) editor->reloadHighlighter();
}

}  // namespace Ombrix
