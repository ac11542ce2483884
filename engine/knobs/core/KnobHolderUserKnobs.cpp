// The parameters that users and scripts add to a holder.

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobTypes.h"

namespace Ombrix {
namespace {

// The parameter is built with its label and named afterwards through setName, which may alter the
// requested name to suit scripts or to keep it unique. The user mark must be set before the holder
// declares its parameters to scripts, so that the declaration finds both the final name and the
// mark.
template <typename K>
std::shared_ptr<K> create(KnobHolder& holder, const std::string& name, const std::string& label, int dimension,
                          bool userKnob) {
    const std::shared_ptr<K> knob = KnobFactory::createKnob<K>(&holder, label, dimension, false);
    knob->setName(name);
    knob->setAsUserKnob(userKnob);
    if (userKnob) holder.declareKnobsToScripts();
    return knob;
}

// A parameter that already has this name is returned as it is: label, dimension and userKnob are
// then ignored, so asking for 3 dimensions can give back one with 2. If the existing parameter is
// not a K, the cast yields null and nothing is created, so callers must be ready for a null
// result.
template <typename K>
std::shared_ptr<K> findOrCreate(KnobHolder& holder, const std::string& name, const std::string& label, int dimension,
                                bool userKnob) {
    const KnobIPtr existing = holder.getKnobByName(name);
    return existing ? std::dynamic_pointer_cast<K>(existing) : create<K>(holder, name, label, dimension, userKnob);
}

}  // namespace

// This and the other create methods below go through findOrCreate, so calling one twice with the
// same name gives the same parameter. Kinds that take no dimension argument have exactly one.
KnobBoolPtr KnobHolder::createBoolKnob(const std::string& name, const std::string& label, bool userKnob) {
    return findOrCreate<KnobBool>(*this, name, label, 1, userKnob);
}

KnobIntPtr KnobHolder::createIntKnob(const std::string& name, const std::string& label, int dimension, bool userKnob) {
    return findOrCreate<KnobInt>(*this, name, label, dimension, userKnob);
}

KnobDoublePtr KnobHolder::createDoubleKnob(const std::string& name, const std::string& label, int dimension,
                                           bool userKnob) {
    return findOrCreate<KnobDouble>(*this, name, label, dimension, userKnob);
}

KnobColorPtr KnobHolder::createColorKnob(const std::string& name, const std::string& label, int dimension,
                                         bool userKnob) {
    return findOrCreate<KnobColor>(*this, name, label, dimension, userKnob);
}

KnobChoicePtr KnobHolder::createChoiceKnob(const std::string& name, const std::string& label, bool userKnob) {
    return findOrCreate<KnobChoice>(*this, name, label, 1, userKnob);
}

KnobStringPtr KnobHolder::createStringKnob(const std::string& name, const std::string& label, bool userKnob) {
    return findOrCreate<KnobString>(*this, name, label, 1, userKnob);
}

KnobFilePtr KnobHolder::createFileKnob(const std::string& name, const std::string& label, bool userKnob) {
    return findOrCreate<KnobFile>(*this, name, label, 1, userKnob);
}

KnobOutputFilePtr KnobHolder::createOuptutFileKnob(const std::string& name, const std::string& label, bool userKnob) {
    return findOrCreate<KnobOutputFile>(*this, name, label, 1, userKnob);
}

KnobPathPtr KnobHolder::createPathKnob(const std::string& name, const std::string& label, bool userKnob) {
    return findOrCreate<KnobPath>(*this, name, label, 1, userKnob);
}

KnobGroupPtr KnobHolder::createGroupKnob(const std::string& name, const std::string& label, bool userKnob) {
    return findOrCreate<KnobGroup>(*this, name, label, 1, userKnob);
}

KnobPagePtr KnobHolder::createPageKnob(const std::string& name, const std::string& label, bool userKnob) {
    return findOrCreate<KnobPage>(*this, name, label, 1, userKnob);
}

KnobButtonPtr KnobHolder::createButtonKnob(const std::string& name, const std::string& label, bool userKnob) {
    return findOrCreate<KnobButton>(*this, name, label, 1, userKnob);
}

KnobSeparatorPtr KnobHolder::createSeparatorKnob(const std::string& name, const std::string& label, bool userKnob) {
    return findOrCreate<KnobSeparator>(*this, name, label, 1, userKnob);
}

// The curve count is passed as the dimension, so each curve is one dimension of the parameter: 3
// curves make dimensions 0, 1 and 2.
KnobParametricPtr KnobHolder::createParametricKnob(const std::string& name, const std::string& label, int curveCount,
                                                   bool userKnob) {
    return findOrCreate<KnobParametric>(*this, name, label, curveCount, userKnob);
}

// When there are several user pages, the first in the holder's order wins. The static cast holds
// because getUserPages collects nothing but pages.
KnobPagePtr KnobHolder::getUserPageKnob() const {
    std::list<KnobPage*> pages;
    getUserPages(pages);
    return pages.empty() ? nullptr : std::static_pointer_cast<KnobPage>(pages.front()->shared_from_this());
}

KnobPagePtr KnobHolder::getOrCreateUserPageKnob() {
    if (KnobPagePtr page = getUserPageKnob()) return page;
    // Calls create directly, not findOrCreate: if a parameter that is no user page already holds
    // this name, setName adds a number to the new page's name instead of the call ending in null.
    // The label is translated, while the script name is the same in every language.
    return create<KnobPage>(*this, "userOmbrix", tr("User").toStdString(), 1, true);
}

// Appends to the caller's list without clearing it. The pointers do not own the pages, so they
// must not be kept beyond the pages' lives.
void KnobHolder::getUserPages(std::list<KnobPage*>& pages) const {
    for (const KnobIPtr& knob : getKnobs_mt_safe()) {
        auto* page = dynamic_cast<KnobPage*>(knob.get());
        if (page && page->isUserKnob()) pages.push_back(page);
    }
}

}  // namespace Ombrix
