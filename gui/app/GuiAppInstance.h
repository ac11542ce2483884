#pragma once

#include <memory>

#include "engine/app/AppInstance.h"
#include "gui/GuiFwd.h"

namespace Ombrix {

class GuiAppInstancePrivate;

/// One project window: the GUI's answers to the engine's requests for dialogs, node items, viewers, progress and
/// paint strokes, most of them forwarded to the main window. Main thread, unless an operation says otherwise.
class GuiAppInstance : public AppInstance {
    Q_OBJECT

public:
    explicit GuiAppInstance(int appID);
    ~GuiAppInstance() override;

    /// The main window; null before load() has built it and after the instance has quit.
    Gui* getGui() const;

    bool isBackground() const override { return false; }
    void aboutToQuit() override;
    void createNodeGui(const NodePtr& node, const NodePtr& multiInstanceParent, const CreateNodeArgs& args) override;
    /// The GUI section of the project file, through the main window.
    void loadProjectGui(bool isAutosave, boost::archive::xml_iarchive& archive) override;
    void saveProjectGui(boost::archive::xml_oarchive& archive) override;

protected:
    void loadInternal(const CLArgs& args, bool makeEmptyInstance) override;

private:
    std::unique_ptr<GuiAppInstancePrivate> _imp;
};

}  // namespace Ombrix
