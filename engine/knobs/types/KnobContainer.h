#pragma once

#include <string>
#include <vector>

#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// A page or a group: an ordered list of parameters, which their holder owns. Main thread.
class KnobContainer : public KnobBoolBase {
public:
    bool isContainer() const final { return true; }

    /// Both take the parameter out of its previous container. They ignore one that is already here, and a user
    /// parameter unless this container is the user's too. The index counts the children as getChildren() lists
    /// them; one past the end appends.
    void addKnob(const KnobIPtr& knob);
    void insertKnob(int index, const KnobIPtr& knob);

    /// Leaves the parameter's own link to its parent alone; KnobI::resetParent() undoes both.
    void removeKnob(const KnobI* knob);

    /// False if the parameter is already at that end. Throws std::invalid_argument if it is not a child.
    bool moveOneStepUp(const KnobI* knob);
    bool moveOneStepDown(const KnobI* knob);

    KnobsVec getChildren() const;

protected:
    /// `noun` names the kind of container in error messages.
    KnobContainer(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin, const char* noun);

private:
    using Children = std::vector<KnobIWPtr>;

    Children::iterator find(const KnobI* knob);
    /// A child that its holder deleted leaves an empty link here: indices and steps count only the living.
    void dropDeadChildren();
    bool moveBy(const KnobI* knob, int step);

    Children _children;
    const char* _noun;
};

}  // namespace Ombrix
