#pragma once

#include <QMenu>

namespace Ombrix {

/// The program's pop-up menu, in the application font. Main thread.
class Menu : public QMenu {
    Q_OBJECT

public:
    explicit Menu(QWidget* parent = nullptr);
    Menu(const QString& title, QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
};

/// A menu that shows the tool tip of the item under the pointer, as plain text, unless it only repeats the item's
/// text.
class MenuWithToolTips : public Menu {
    Q_OBJECT

public:
    explicit MenuWithToolTips(QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
};

}  // namespace Ombrix
