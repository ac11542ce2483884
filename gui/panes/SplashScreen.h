#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace Ombrix {

/// A window that draws an image and a status line over it, centred on the screen. It draws only and takes no input.
class SplashWindow : public QWidget {
public:
    ~SplashWindow() override;

    /// Replaces the status line and shows it at once, while the work goes on.
    void updateText(const QString& text);

protected:
    explicit SplashWindow(Qt::WindowFlags flags);
    /// Takes `pixmap` as the image, sizes the window to it, shows it and centres it on the screen.
    void present(const QPixmap& pixmap);
    /// Paints the style's background and the image; the caller draws the texts on top.
    void paintImage(QPainter& painter);
    const QString& statusText() const { return _text; }

private:
    QPixmap _pixmap;
    QString _text;
};

/// The start-up window: an image with a status line and the version.
class SplashScreen : public SplashWindow {
    Q_OBJECT

public:
    /// Shows the image of `filePath`, centred on the screen.
    explicit SplashScreen(const QString& filePath);
    ~SplashScreen() override;

    QString getVersionText() const { return _versionString; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _versionString;
};

/// The window that tells which project is being opened, with a status line.
class LoadProjectSplashScreen : public SplashWindow {
    Q_OBJECT

public:
    explicit LoadProjectSplashScreen(const QString& projectName);
    ~LoadProjectSplashScreen() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _projectName;
};

}  // namespace Ombrix
