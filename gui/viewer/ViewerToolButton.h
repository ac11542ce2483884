#pragma once

#include <functional>

#include <QToolButton>

namespace Ombrix {

/// The button of one role in a node's viewer tool bar. Its actions are the role's tools and its default action the
/// tool on its face. A click selects the role with that tool, a click on the selected role steps to its next tool,
/// and a long press (300 ms), a right click or a Meta-click opens the menu of all its tools. The `triggered` signal
/// reports the tool chosen; the actions themselves are not triggered. The "isSelected" property, read by the style
/// sheet, marks the current role. Main thread.
class ViewerToolButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(bool isSelected READ getIsSelected WRITE setIsSelected)

public:
    explicit ViewerToolButton(QWidget* parent = nullptr);
    ~ViewerToolButton() override;

    /// Selects the role (puts the button down) with its default tool, or, when it is selected already, makes the
    /// next tool the default one. Also run by the role's keyboard shortcut.
    void handleSelection();

    bool getIsSelected() const { return _isSelected; }
    /// Restyles and repaints only on a change.
    void setIsSelected(bool selected);

public Q_SLOTS:
    void handleLongPress();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    /// Keys go on to the pane: a button that took the focus with a click must not take Space (the pane's full
    /// screen key) or Return to open its menu.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    /// Runs `open`, which shows the menu, and gives the button back the down state that closing the menu took away:
    /// the selected role stays selected whether or not a tool is picked.
    void openMenu(const std::function<void()>& open);

    bool _isSelected = false;
    bool _releasedSincePress = false;
};

}  // namespace Ombrix
