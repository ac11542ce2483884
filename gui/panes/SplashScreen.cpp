/*
 * Draws the two splash windows shown while the application starts or opens a project. Each
 * constructor settles its texts and image first and then hands the image to present(), which
 * sizes, shows and centres the window. Later status changes go through updateText(), and each
 * subclass's paintEvent() lays the image down with paintImage() before drawing its texts over it.
 */
#include "gui/panes/SplashScreen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

#include "engine/app/Version.h"
#include "gui/app/GuiAppInstance.h"

namespace Ombrix {

namespace {

void centreOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the window stays where it is. A 600 by 320 window on a 1920 by 1080
    // screen goes to (960 - 300, 540 - 160) = (660, 380).
    if (!screen) return;
    const QRect area = screen->geometry();
    window->move(area.width() / 2 - window->width() / 2, area.height() / 2 - window->height() / 2);
}

}  // namespace

SplashWindow::SplashWindow(Qt::WindowFlags flags) : QWidget(nullptr, flags) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

SplashWindow::~SplashWindow() = default;

void SplashWindow::updateText(const QString& text) {
    _text = text;
    // update() only queues a repaint; events are let through next so that it can be handled while
    // the caller's work still occupies the thread.
    update();
    GuiAppInstance::letEventsThroughFromCommand();
}

void SplashWindow::present(const QPixmap& pixmap) {
    _pixmap = pixmap;
    // The size must be set before centring, which reads the window's width and height.
    resize(_pixmap.size());
    show();
    centreOnScreen(this);
}

void SplashWindow::paintImage(QPainter& painter) {
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.drawPixmap(0, 0, _pixmap);
}

SplashScreen::SplashScreen(const QString& filePath)
    : SplashWindow(Qt::ToolTip | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
    _versionString = QCoreApplication::translate("SplashScreen", "v%1 - %2 %3")
                         .arg(QString::fromLatin1(kVersionString), kDevelopmentStatus, QString());
    // Told apart from the main window by the desktop and by tests.
    setWindowTitle(QCoreApplication::translate("SplashScreen", "%1 starting").arg(kApplicationName));
    present(QPixmap(filePath));
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintImage(painter);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(120, 100), statusText());
    painter.drawText(QPointF(20, 450), _versionString);
}

LoadProjectSplashScreen::LoadProjectSplashScreen(const QString& projectName)
    : SplashWindow(Qt::SplashScreen), _projectName(projectName) {
    QPixmap pixmap(QStringLiteral(":Resources/Images/loadProjectSplashscreen.png"));
    if (pixmap.isNull()) {
        // Without its image the window still shows what is being opened, on a plain ground.
        pixmap = QPixmap(600, 320);
        // A pixmap made from a size alone has undefined contents until it is filled.
        pixmap.fill(QColor(34, 34, 34));
    }
    present(pixmap);
}

LoadProjectSplashScreen::~LoadProjectSplashScreen() = default;

void LoadProjectSplashScreen::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintImage(painter);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(250, 250), statusText());
    const QString loading = QCoreApplication::translate("LoadProjectSplashScreen", "Loading ");
    // The name starts after the measured width of the translated word, so it follows in any
    // language: a width of 60 puts it at x = 365, 5 past the end of the word drawn from 300.
    const int width = painter.fontMetrics().horizontalAdvance(loading);
    painter.drawText(QPointF(width + 305, 150), _projectName);
    painter.setPen(QColor(243, 137, 0, 255));
    painter.drawText(QPointF(300, 150), loading);
}

}  // namespace Ombrix
