#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/EngineFwd.h"
#include "gui/GuiFwd.h"

namespace Ombrix {

class KnobGuiContainerI;
class LibraryBinary;

/// Makes the widget of a parameter from its type name. Each widget class gives a creator named "BuildKnobGui",
/// kept as the engine keeps its built-in creators. Main thread.
class KnobGuiFactory {
public:
    KnobGuiFactory();
    ~KnobGuiFactory();
    KnobGuiFactory(const KnobGuiFactory&) = delete;
    KnobGuiFactory& operator=(const KnobGuiFactory&) = delete;

    /// A new widget for the parameter, neither initialized nor laid out; null for a type without widget (a page).
    /// The caller owns it.
    KnobGui* createWidget(const KnobIPtr& knob, KnobGuiContainerI* container) const;

    /// The program's factory: a new widget for the parameter, or null.
    static KnobGuiPtr createGuiForKnob(const KnobIPtr& knob, KnobGuiContainerI* container);

private:
    void loadBultinKnobs();

    std::map<std::string, std::unique_ptr<LibraryBinary>> _builders;
};

}  // namespace Ombrix
