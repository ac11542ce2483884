#pragma once

#include <QObject>
#include <memory>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// The widgets of one parameter in a panel: its label, its fields for each dimension and its right-click menu.
/// Each parameter type derives its own. Main thread.
class KnobGui : public QObject, public std::enable_shared_from_this<KnobGui> {
    Q_OBJECT

public:
    KnobGui(const KnobIPtr& knob, KnobGuiContainerHelper* container);
    ~KnobGui() override;

    KnobIPtr getKnob() const { return _knob.lock(); }
    KnobGuiContainerHelper* getContainer() const { return _container; }

private:
    std::weak_ptr<KnobI> _knob;
    KnobGuiContainerHelper* _container;
};

}  // namespace Ombrix
