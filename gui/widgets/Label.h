#pragma once

#include <QLabel>

namespace Ombrix {

/// The program's text label: the application font, and the style property "altered" that draws the text of a
/// parameter still at its default in the altered colour. Main thread.
class Label : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool altered READ getAltered WRITE setAltered)

public:
    Label(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    explicit Label(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    bool getAltered() const { return _altered; }
    /// Does nothing when `canAlter()` is false or the value is unchanged; otherwise restyles.
    void setAltered(bool altered);
    /// False freezes the altered state.
    virtual bool canAlter() const { return true; }
    /// Applies the style sheet again so that its property selectors see the current values.
    void refreshStyle();

private:
    bool _altered = false;
};

}  // namespace Ombrix
