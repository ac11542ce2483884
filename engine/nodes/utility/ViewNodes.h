#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/effect/BuiltinEffect.h"

namespace Ombrix {

/// The base of the nodes that route the views of a project without touching a pixel.
class ViewRoutingNode : public BuiltinEffect<EffectInstance> {
public:
    ViewRoutingNode(const NodePtr& node, BuiltinIdentity identity);

    bool isViewAware() const override { return true; }
    bool supportsTiles() const override { return true; }

protected:
    virtual void onProjectViewsChanged() = 0;
    std::vector<std::string> projectViewNames() const;
};

/// Assembles one input per project view into a stream with all views. The inputs are in reverse view order.
class JoinViewsNode : public ViewRoutingNode {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<JoinViewsNode>(node); }

    explicit JoinViewsNode(const NodePtr& node);

    int getNInputs() const override;
    std::string getInputLabel(int inputNb) const override;
    bool isInputOptional(int /*inputNb*/) const override { return true; }
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override;

    void initializeKnobs() override { onProjectViewsChanged(); }
    bool isIdentity(double time, const RenderScale& scale, const RectI& roi, ViewIdx view, double* inputTime,
                    ViewIdx* inputView, int* inputNb) override;

private:
    /// Each view index keeps the node that supplied it.
    void onProjectViewsChanged() override;

    mutable std::mutex _labelsMutex;
    std::vector<std::string> _inputLabels;
};

/// Outputs one chosen view of its input, whichever view is asked for.
class OneViewNode : public ViewRoutingNode {
    Q_OBJECT

public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<OneViewNode>(node); }

    explicit OneViewNode(const NodePtr& node);

    int getNInputs() const override { return 1; }
    std::string getInputLabel(int /*inputNb*/) const override { return "Source"; }
    void addAcceptedComponents(int inputNb, PlaneList* planes) override;

    void initializeKnobs() override;
    bool isIdentity(double time, const RenderScale& scale, const RectI& roi, ViewIdx view, double* inputTime,
                    ViewIdx* inputView, int* inputNb) override;
    NeededFramesMap getFramesNeeded(double time, ViewIdx view) override;

private:
    /// Keeps the selected view by its name, and falls back to the first.
    void onProjectViewsChanged() override;
    void listViews(const std::vector<std::string>& names);
    /// The first view when the value names none of the project's views, as a script may set it.
    ViewIdx chosenView(double time) const;

    KnobChoicePtr _view;
};

}  // namespace Ombrix
