#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/knobs/core/KnobSignalSlotHandler.h"

namespace Ombrix {

class OfxParamOverlayInteract;

/// The part of a parameter that describes it: texts, layout hints and flags, none of which involves its value or
/// another parameter. Layout hints and plain flags are set on the main thread; everything may be read from any.
/// A dimension out of range is ignored by the setters and reads as empty or false.
class KnobAttributes {
public:
    int getDimension() const { return _dimension; }
    bool isValidDimension(int dimension) const { return dimension >= 0 && dimension < _dimension; }

    /// Empty before the parameter is populated and after it is deleted.
    KnobSignalSlotHandlerPtr getSignalSlotHandler() const;
    void setSignalSlotHandler(KnobSignalSlotHandlerPtr handler);
    /// Emits a signal of the handler, when there is one: `notify(&KnobSignalSlotHandler::helpChanged)`.
    template <typename Signal, typename... Args>
    void notify(Signal signal, Args&&... args) const {
        if (const KnobSignalSlotHandlerPtr handler = getSignalSlotHandler()) {
            Q_EMIT((*handler).*signal)(std::forward<Args>(args)...);
        }
    }

    // Texts

    std::string getLabel() const;
    void setLabel(const std::string& label);
    void setLabel(const QString& label) { setLabel(label.toStdString()); }
    void setLabel(const char* label) { setLabel(std::string(label)); }
    void setIconLabel(const std::string& iconFilePath, bool pressed = false);
    /// Falls back on the icon of the other state.
    std::string getIconLabel(bool pressed = false) const;
    std::string getDimensionName(int dimension) const;
    void setDimensionName(int dimension, const std::string& name);
    std::string getHintToolTip() const;
    void setHintToolTip(const std::string& hint);
    void setHintToolTip(const QString& hint) { setHintToolTip(hint.toStdString()); }
    void setHintToolTip(const char* hint) { setHintToolTip(std::string(hint)); }
    bool isHintInMarkdown() const { return _hintIsMarkdown; }
    void setHintIsMarkdown(bool markdown) { _hintIsMarkdown = markdown; }

    // Layout in the settings panel

    bool isNewLineActivated() const { return _panelLayout.newLine; }
    void setAddNewLine(bool newLine) { _panelLayout.newLine = newLine; }
    bool isSeparatorActivated() const { return _panelLayout.separator; }
    void setAddSeparator(bool separator) { _panelLayout.separator = separator; }
    int getSpacingBetweenitems() const { return _panelLayout.spacing; }
    void setSpacingBetweenItems(int spacing) { _panelLayout.spacing = spacing; }

    // Layout in the viewer's toolbar

    std::string getInViewerContextLabel() const;
    void setInViewerContextLabel(const QString& label);
    bool getInViewerContextHasShortcut() const { return _inViewerContextHasShortcut; }
    void setInViewerContextCanHaveShortcut(bool shortcut) { _inViewerContextHasShortcut = shortcut; }
    int getInViewerContextItemSpacing() const { return _viewerLayout.spacing; }
    void setInViewerContextItemSpacing(int spacing) { _viewerLayout.spacing = spacing; }
    bool getInViewerContextAddSeparator() const { return _viewerLayout.separator; }
    void setInViewerContextAddSeparator(bool separator) { _viewerLayout.separator = separator; }
    bool getInViewerContextNewLineActivated() const { return _viewerLayout.newLine; }
    void setInViewerContextNewLineActivated(bool newLine) { _viewerLayout.newLine = newLine; }
    bool getInViewerContextSecret() const { return _inViewerContextSecret; }
    void setInViewerContextSecret(bool secret);

    // Enabled state. Setting a default also applies it.

    bool isEnabled(int dimension) const;
    void setEnabled(int dimension, bool enabled);
    void setAllDimensionsEnabled(bool enabled);
    bool isDefaultEnabled(int dimension) const;
    void setDefaultEnabled(int dimension, bool enabled);
    void setDefaultAllDimensionsEnabled(bool enabled);
    /// Whether a disabled group took this dimension from its child. Such a dimension is saved as enabled: the group
    /// takes it again when it loads disabled, and gives back only what it took.
    bool isDisabledByGroup(int dimension) const;
    void setDisabledByGroup(int dimension, bool taken);
    /// These two only tell the widgets; nothing is stored.
    void setIsFrozen(bool frozen);
    void setDirty(bool dirty);

    // Flags

    bool getIsPersistent() const { return _persistent; }
    void setIsPersistent(bool persistent) { _persistent = persistent; }
    bool getCanUndo() const { return _canUndo; }
    void setCanUndo(bool canUndo) { _canUndo = canUndo; }
    /// Whether a change makes the holder refresh its metadata.
    bool getIsMetadataSlave() const { return _metadataSlave; }
    void setIsMetadataSlave(bool slave) { _metadataSlave = slave; }
    bool isDeclaredByPlugin() const { return _declaredByPlugin; }
    bool isInstanceSpecific() const { return _instanceSpecific; }
    void setAsInstanceSpecific() { _instanceSpecific = true; }
    bool isDynamicallyCreated() const { return _dynamicallyCreated; }
    void setDynamicallyCreated() { _dynamicallyCreated = true; }
    bool isUserKnob() const { return _userKnob; }
    void setAsUserKnob(bool userKnob) { _userKnob = _dynamicallyCreated = userKnob; }

    // OpenFX

    std::shared_ptr<OfxParamOverlayInteract> getCustomInteract() const { return _customInteract; }
    void setCustomInteract(const std::shared_ptr<OfxParamOverlayInteract>& interact) { _customInteract = interact; }
    void* getOfxParamHandle() const { return _ofxParamHandle; }
    void setOfxParamHandle(void* handle) { _ofxParamHandle = handle; }

protected:
    /// Throws std::length_error for a negative dimension count.
    KnobAttributes(std::string label, int dimension, bool declaredByPlugin);
    ~KnobAttributes() = default;

private:
    struct Layout {
        bool newLine;
        bool separator;
        int spacing;
    };
    struct DimensionAttributes {
        std::string name;
        bool enabled = true;
        bool defaultEnabled = true;
        bool disabledByGroup = false;
    };

    const int _dimension;
    const bool _declaredByPlugin;

    mutable std::mutex _attributesMutex;  ///< guards the members down to the blank line
    KnobSignalSlotHandlerPtr _handler;
    std::string _label;
    std::string _inViewerContextLabel;
    std::string _hintToolTip;
    std::array<std::string, 2> _iconLabels;
    std::vector<DimensionAttributes> _dimensions;

    Layout _panelLayout{true, false, 0};
    Layout _viewerLayout{false, false, 5};
    std::atomic<bool> _inViewerContextSecret{false};
    bool _inViewerContextHasShortcut = false;
    bool _hintIsMarkdown = false;
    bool _persistent = true;
    bool _canUndo = true;
    bool _metadataSlave = false;
    bool _instanceSpecific = false;
    bool _dynamicallyCreated = false;
    bool _userKnob = false;
    std::shared_ptr<OfxParamOverlayInteract> _customInteract;
    void* _ofxParamHandle = nullptr;
};

}  // namespace Ombrix
