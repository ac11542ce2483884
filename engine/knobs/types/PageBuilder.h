#pragma once

#include <QString>
#include <memory>
#include <string>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobPage.h"

namespace Ombrix {

/// What sets a parameter that a PageBuilder creates apart; joined with `|`.
enum KnobTrait : unsigned {
    kKnobAnimated = 1 << 0,
    kKnobNoRender = 1 << 1,  ///< A change asks for no new render.
    kKnobSameLine = 1 << 2,  ///< The next parameter shares the line.
    kKnobNotSaved = 1 << 3,
    kKnobReadOnly = 1 << 4,
    kKnobHidden = 1 << 5,
};

/// Creates a page of a holder, then the parameters on it.
class PageBuilder {
public:
    PageBuilder(KnobHolder& holder, const char* name, const QString& label)
        : _holder(holder), _page(KnobFactory::createKnob<KnobPage>(&holder, label)) {
        _page->setName(name);
    }

    /// Creates a parameter that is on no page yet, for a group to take.
    template <typename K>
    std::shared_ptr<K> create(const char* name, const QString& label, const QString& hint = {}, unsigned traits = 0,
                              int dimension = 1) {
        auto knob = KnobFactory::createKnob<K>(&_holder, label, dimension);
        knob->setName(name);
        knob->setHintToolTip(hint);
        if (!(traits & kKnobAnimated)) knob->setAnimationEnabled(false);
        if (traits & kKnobNoRender) knob->setEvaluateOnChange(false);
        if (traits & kKnobSameLine) knob->setAddNewLine(false);
        if (traits & kKnobNotSaved) knob->setIsPersistent(false);
        if (traits & kKnobReadOnly) knob->setDefaultAllDimensionsEnabled(false);
        if (traits & kKnobHidden) knob->setSecretByDefault(true);
        return knob;
    }

    template <typename K>
    std::shared_ptr<K> add(const char* name, const QString& label, const QString& hint = {}, unsigned traits = 0,
                           int dimension = 1) {
        auto knob = create<K>(name, label, hint, traits, dimension);
        _page->addKnob(knob);
        return knob;
    }

private:
    KnobHolder& _holder;
    KnobPagePtr _page;
};

}  // namespace Ombrix
