#pragma once

#include <mutex>

#include "engine/node/Node.h"

namespace Ombrix {

/// A node that uses two of its many inputs at a time, A and B: a viewer above all.
class InspectorNode : public Node {
    Q_OBJECT

public:
    using Node::Node;

    int getPreferredInput() const override;
    int getPreferredInputForConnection() const override;
    /// A viewer moves a node that it already has on another input.
    bool connectInput(const NodePtr& input, int inputNumber) override;

    /// -1 for a side that has no input. Any thread.
    void getActiveInputs(int& a, int& b) const;
    void setInputA(int inputNb);
    void setInputB(int inputNb);
    /// Makes a connected input the A or the B side, and renders.
    void setActiveInputAndRefresh(int inputNb, bool isASide);
    /// Follows a change of that input's connection.
    void refreshActiveInputs(int inputNbChanged, bool isASide);

Q_SIGNALS:
    void refreshOptionalState();
    void activeInputsChanged();

private:
    struct ActiveInputs {
        int a = -1;
        int b = -1;
    };

    int getPreferredInputInternal(bool connected) const;
    void setActiveInput(int ActiveInputs::*side, int inputNb);

    mutable std::mutex _activeInputsMutex;
    ActiveInputs _activeInputs;
};

}  // namespace Ombrix
