// Arranges the knobs of a plug-in's parameters.

#include <QCoreApplication>
#include <algorithm>
#include <iostream>
#include <list>

#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobSeparator.h"
#include "engine/ofx/params/ContainerParams.h"
#include "engine/ofx/params/ParamCreation.h"

namespace Ombrix {
namespace {

namespace Param = OFX::Host::Param;

// Pairs the knob of one page with the parameters to show on it, in display order. The parameters
// stay owned by their set, so the pointers hold only while that set lives.
struct PageOrdered {
    KnobPagePtr page;
    // A std::list, because adoptUnlistedParams keeps an iterator into it while it inserts; a
    // vector's iterator would not survive that.
    std::list<const Param::Instance*> paramsOrdered;

    auto find(const Param::Instance* param) { return std::find(paramsOrdered.begin(), paramsOrdered.end(), param); }
    bool lists(const Param::Instance* param) { return find(param) != paramsOrdered.end(); }
};

/// Null for no parameter, for one without a knob, and for a knob of another class.
template <typename K = KnobI>
std::shared_ptr<K> knobOf(const Param::Instance* param) {
    const auto* adapter = dynamic_cast<const OfxParamToKnob*>(param);
    return adapter ? std::dynamic_pointer_cast<K>(adapter->getKnob()) : nullptr;
}

// Groups pass this test and go on pages like other knobs, while a page cannot be put on another
// page. A parameter without a knob has nothing to place.
bool goesOnAPage(const Param::Instance* param) {
    return knobOf(param) && !knobOf<KnobPage>(param);
}

/// Adds the knob, then the separator that it asks for.
void place(const KnobIPtr& knob, KnobContainer& container, EffectInstance& effect) {
    container.addKnob(knob);
    if (!knob->isSeparatorActivated()) return;

    // The separator goes in right after its knob, so it follows it in the same container. For a
    // knob named "size" it is called "size_separator".
    const auto separator = findOrCreateKnob<KnobSeparator>(*knob->getHolder(), knob->getName() + "_separator", {});
    effect.addKnob(separator);
    container.addKnob(separator);
}

void fillGroups(EffectInstance& effect, const Param::SetInstance& params) {
    for (const Param::Instance* param : params.getParamList()) {
        // A parameter without a parent is not an error here: it waits for fillPages.
        if (!param->getParentInstance() || !goesOnAPage(param)) continue;
        if (const auto group = knobOf<KnobGroup>(param->getParentInstance())) {
            place(knobOf(param), *group, effect);
        } else {
            std::cerr << effect.getPluginID() << ": Warning: attempting to set a parent which is not a group. ("
                      << param->getName() << ")" << std::endl;
        }
    }
}

/// Never empty.
std::vector<PageOrdered> declaredPages(EffectInstance& effect, const Param::SetInstance& params) {
    std::vector<PageOrdered> pages;
    for (const Param::Instance* param : params.getParamList()) {
        const auto* page = dynamic_cast<const OfxPageInstance*>(param);
        if (!page) continue;
        PageOrdered& ordered = pages.emplace_back(PageOrdered{knobOf<KnobPage>(page), {}});
        for (const auto& [position, child] : page->getChildren()) {
            if (goesOnAPage(child)) ordered.paramsOrdered.push_back(child);
        }
    }
    if (pages.empty()) {
        // With no page declared, one empty page stands in. adoptUnlistedParams then puts each
        // parameter with a knob on it, in declaration order.
        const QString label = QCoreApplication::translate("OfxImageEffectInstance", "Settings");
        pages.push_back({KnobFactory::createKnob<KnobPage>(&effect, label), {}});
    }
    return pages;
}

/// A parameter that no page lists joins the first page, behind the one that was declared before it there.
void adoptUnlistedParams(std::vector<PageOrdered>& pages, const Param::SetInstance& params) {
    PageOrdered& first = pages.front();
    // Insertion goes in front of `next` and leaves it valid. With A and C on the first page and A,
    // B, C, D declared, finding A moves `next` to C, B goes before C, finding C moves `next` to
    // the end, and D lands there. An unlisted parameter declared ahead of the listed ones starts
    // at the end of the page.
    auto next = first.paramsOrdered.end();
    for (const Param::Instance* param : params.getParamList()) {
        if (!goesOnAPage(param)) continue;
        if (first.lists(param)) {
            next = std::next(first.find(param));
        } else if (std::none_of(pages.begin(), pages.end(), [=](PageOrdered& page) { return page.lists(param); })) {
            first.paramsOrdered.insert(next, param);
        }
    }
}

void fillPages(EffectInstance& effect, const std::vector<PageOrdered>& pages) {
    for (const PageOrdered& ordered : pages) {
        for (const Param::Instance* param : ordered.paramsOrdered) {
            // A knob that already has a parent, such as the group that fillGroups gave it, is
            // skipped, even though its parameter is in the page's list.
            if (const KnobIPtr knob = knobOf(param); !knob->getParentKnob()) place(knob, *ordered.page, effect);
        }
    }
}

void fillViewerToolArea(EffectInstance& effect, OFX::Host::ImageEffect::Instance& instance) {
    const OFX::Host::Property::Set& properties = instance.getProps();
    for (int i = 0; i < properties.getDimension(kOmbrixOfxParamPropInViewerContextParamsOrder); ++i) {
        const std::string& name = properties.getStringProperty(kOmbrixOfxParamPropInViewerContextParamsOrder, i);
        // A name that matches no parameter, or one without a knob, is passed over and the rest
        // keep their order.
        if (const KnobIPtr knob = knobOf(instance.getParam(name))) effect.addKnobToViewerUI(knob);
    }
}

}  // namespace

void layOutOfxParams(EffectInstance& effect, OFX::Host::ImageEffect::Instance& instance) {
    // Groups must be filled before pages, since fillPages recognises grouped knobs by their
    // parent. Unlisted parameters must be adopted before the pages are filled, or they would
    // appear nowhere.
    fillGroups(effect, instance);
    std::vector<PageOrdered> pages = declaredPages(effect, instance);
    adoptUnlistedParams(pages, instance);
    fillPages(effect, pages);
    fillViewerToolArea(effect, instance);
}

}  // namespace Ombrix
