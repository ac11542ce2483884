#pragma once

#include <QFrame>
#include <memory>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// The panel of a parameter holder (a node, the project, a script's panel) in the properties bin: a header, then
/// the holder's pages as tabs of parameter rows. Main thread.
class DockablePanel : public QFrame {
    Q_OBJECT

public:
    DockablePanel(Gui* gui, KnobHolder* holder, QWidget* parent = nullptr);
    ~DockablePanel() override;

    Gui* getGui() const { return _gui; }
    KnobHolder* getHolder() const { return _holder; }

private:
    Gui* _gui;
    KnobHolder* _holder;
};

}  // namespace Ombrix
