#include "gui/app/GuiAppInstance.h"

#include <QPointer>

#include "gui/window/Gui.h"

namespace Ombrix {

class GuiAppInstancePrivate {
public:
    QPointer<Gui> gui;
};

GuiAppInstance::GuiAppInstance(int appID) : AppInstance(appID), _imp(std::make_unique<GuiAppInstancePrivate>()) {}

GuiAppInstance::~GuiAppInstance() {
    delete _imp->gui.data();
}

Gui* GuiAppInstance::getGui() const {
    return _imp->gui.data();
}

void GuiAppInstance::loadInternal(const CLArgs& args, bool makeEmptyInstance) {
    _imp->gui = new Gui(std::static_pointer_cast<GuiAppInstance>(shared_from_this()));
    _imp->gui->createGui();
    _imp->gui->show();
    AppInstance::loadInternal(args, makeEmptyInstance);
}

void GuiAppInstance::aboutToQuit() {
    AppInstance::aboutToQuit();
    delete _imp->gui.data();
}

void GuiAppInstance::createNodeGui(const NodePtr& /*node*/, const NodePtr& /*multiInstanceParent*/,
                                   const CreateNodeArgs& /*args*/) {}

void GuiAppInstance::loadProjectGui(bool isAutosave, boost::archive::xml_iarchive& archive) {
    if (Gui* gui = getGui()) gui->loadProjectGui(isAutosave, archive);
}

void GuiAppInstance::saveProjectGui(boost::archive::xml_oarchive& archive) {
    if (Gui* gui = getGui()) gui->saveProjectGui(archive);
}

}  // namespace Ombrix
