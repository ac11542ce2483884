#include "gui/panes/SplashScreen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

#include "engine/app/Version.h"

namespace Ombrix {

namespace {

void centreOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    window->move(area.width() / 2 - window->width() / 2, area.height() / 2 - window->height() / 2);
}

void drawBackground(QWidget* widget, QPainter& painter, const QPixmap& pixmap) {
    QStyleOption option;
    option.initFrom(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
    painter.drawPixmap(0, 0, pixmap);
}

}  // namespace

SplashScreen::SplashScreen(const QString& filePath)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
    _versionString = tr("v%1 - %2 %3").arg(QString::fromLatin1(kVersionString), kDevelopmentStatus, QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    _pixmap.load(filePath);
    resize(_pixmap.size());
    // Told apart from the main window by the desktop and by tests.
    setWindowTitle(tr("%1 starting").arg(kApplicationName));
    show();
    centreOnScreen(this);
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::updateText(const QString& text) {
    _text = text;
    update();
    QCoreApplication::processEvents();
}

void SplashScreen::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    drawBackground(this, painter, _pixmap);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(120, 100), _text);
    painter.drawText(QPointF(20, 450), _versionString);
}

LoadProjectSplashScreen::LoadProjectSplashScreen(const QString& projectName)
    : QWidget(nullptr, Qt::SplashScreen), _projectName(projectName) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    _pixmap.load(QStringLiteral(":Resources/Images/loadProjectSplashscreen.png"));
    if (_pixmap.isNull()) {
        // Without its image the window still shows what is being opened, on a plain ground.
        _pixmap = QPixmap(600, 320);
        _pixmap.fill(QColor(34, 34, 34));
    }
    resize(_pixmap.size());
    show();
    centreOnScreen(this);
}

LoadProjectSplashScreen::~LoadProjectSplashScreen() = default;

void LoadProjectSplashScreen::updateText(const QString& text) {
    _text = text;
    update();
    QCoreApplication::processEvents();
}

void LoadProjectSplashScreen::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    drawBackground(this, painter, _pixmap);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(250, 250), _text);
    const QString loading = tr("Loading ");
    const int width = painter.fontMetrics().horizontalAdvance(loading);
    painter.drawText(QPointF(width + 305, 150), _projectName);
    painter.setPen(QColor(243, 137, 0, 255));
    painter.drawText(QPointF(300, 150), loading);
}

}  // namespace Ombrix
