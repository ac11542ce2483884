#include "gui/window/StyleSheet.h"

#include <QApplication>
#include <QFile>
#include <QPalette>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "gui/window/Gui.h"
#include "gui/window/StandardPanes.h"

static void initWindowResourcesOutsideNamespace() {
    Q_INIT_RESOURCE(window);
}

namespace Ombrix {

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
    QString text = header + templateText;
    for (const QString& color : colors) text = text.arg(color);
    return text;
}

void Gui::loadStyleSheet() {
    initWindowResources();
    const std::array<QString, 11> colors = styleSheetColorsFromPreferences();
    QPalette palette = QApplication::palette();
    const auto set = [&palette](QPalette::ColorRole role, const QString& color) {
        palette.setBrush(QPalette::All, role, QBrush(QColor(color)));
    };
    // QColor reads "rgb(r,g,b)" as CSS does.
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
    QApplication::setPalette(palette);

    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    const std::string userFile = settings ? settings->getUserStyleSheetFilePath() : std::string();
    const QString path =
        userFile.empty() ? QStringLiteral(":/Resources/Stylesheets/mainstyle.qss") : QString::fromStdString(userFile);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Dialogs::errorDialog(tr("Stylesheet").toStdString(),
                             (tr("Failure to load stylesheet file ") + path).toStdString(), false);
        return;
    }
    const QString family = appPTR && !appPTR->getAppFont().isEmpty() ? appPTR->getAppFont() : QApplication::font().family();
    const int size = appPTR ? appPTR->getAppFontSize() : QApplication::font().pointSize();
    qApp->setStyleSheet(fillStyleSheet(family, size, QString::fromUtf8(file.readAll()), colors));
}

void Gui::reloadStylesheet() {
    loadStyleSheet();
    if (ScriptEditor* editor = getScriptEditor()) editor->reloadHighlighter();
}

}  // namespace Ombrix
