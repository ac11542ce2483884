#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace Ombrix {

/// The start-up window: an image with a status line and the version. It draws only and takes no input.
class SplashScreen : public QWidget {
    Q_OBJECT

public:
    /// Shows the image of `filePath`, centred on the screen.
    explicit SplashScreen(const QString& filePath);
    ~SplashScreen() override;

    /// Replaces the status line and shows it at once, while start-up goes on.
    void updateText(const QString& text);
    QString getVersionText() const { return _versionString; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap _pixmap;
    QString _text;
    QString _versionString;
};

/// The window that tells which project is being opened, with a status line.
class LoadProjectSplashScreen : public QWidget {
    Q_OBJECT

public:
    explicit LoadProjectSplashScreen(const QString& projectName);
    ~LoadProjectSplashScreen() override;

    void updateText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap _pixmap;
    QString _text;
    QString _projectName;
};

}  // namespace Ombrix
