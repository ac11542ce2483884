#pragma once

#include <list>
#include <set>
#include <string>

#include "tests/support/RecordingHolder.h"

namespace Ombrix::Test {

/// Nodes whose parameters scripts can read, with no application: `app1.<node>.<parameter>` has the few methods that
/// expressions need.
class ScriptedNodes {
public:
    class Node : public RecordingHolder {
    public:
        Node(ScriptedNodes& nodes, const std::string& name, std::string group);

        std::optional<ScriptLocation> getScriptLocation() const override;
        std::vector<std::string> getSiblingScriptNames() const override;
        std::uint64_t getRandomSeedHash() const override { return hash; }
        void declareKnobsToScripts() override;
        void onKnobDeleted(KnobI* knob) override;
        void setKnobHasInvalidExpression(const KnobIPtr& knob, bool invalid) override;
        void recheckApplicationExpressions() override;
        void logKnobError(const std::string& knobName, const QString&) override { loggedKnobs.push_back(knobName); }
        /// Only tells the nodes apart: there is no such object behind it.
        NodePtr getOwnerNode() const override {
            return {NodePtr(), reinterpret_cast<Ombrix::Node*>(const_cast<Node*>(this))};
        }

        std::uint64_t hash = 0;
        std::vector<std::string> loggedKnobs;

    private:
        std::string path() const;

        ScriptedNodes& _nodes;
        const std::string _group;
    };

    ScriptedNodes();

    /// `group` is the name of another node, or empty.
    Node& add(const std::string& name, const std::string& group = {});

    std::set<KnobIPtr> invalidKnobs;

private:
    std::list<Node> _nodes;
};

/// Throws with the traceback when the script fails.
void runScript(const std::string& script);

}  // namespace Ombrix::Test
