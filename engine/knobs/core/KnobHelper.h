#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/knobs/core/KnobI.h"

namespace Ombrix {

/// The base of the value types: the steps that they share to copy animation, to catch up after a render and to run
/// expressions. It also lets a plug-in's interact reach the parameter's widget; without one, all measures are zero.
class KnobHelper : public KnobI {
public:
    /// The reason for which each dimension changed. The first reason recorded for a dimension stays.
    using ModifiedDimensions = std::map<int, ValueChangedReasonEnum>;

    void swapOpenGLBuffers() override;
    void redraw() override;
    void getViewportSize(double& width, double& height) const override;
    void getPixelScale(double& xScale, double& yScale) const override;
    double getScreenPixelRatio() const override;
    void getBackgroundColour(double& r, double& g, double& b) const override;
    void saveOpenGLContext() override;
    void restoreOpenGLContext() override;
    RectD getViewportRect() const override;
    void getCursorPosition(double& x, double& y) const override;
    void toWidgetCoordinates(double* x, double* y) const override;
    void toCanonicalCoordinates(double* x, double* y) const override;
    int getWidgetFontHeight() const override;
    int getStringWidthForCurrentFont(const std::string& text) const override;

    /// Runs a whole script in the main module and converts what it assigns to `ret`. T is int, double, bool or
    /// std::string.
    template <typename T>
    static bool evaluateScript(const std::string& script, T* ret, std::string* error);

protected:
    KnobHelper(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);

    // Expressions. Caching and clamping are the caller's.

    /// Seeds the random numbers, runs the dimension's expression and converts the result to int, double, bool or
    /// std::string. Empty when the calling thread is already inside an expression of this parameter, when there is
    /// nothing to run, or when the run fails. Marks the expression valid or invalid accordingly. Takes the
    /// interpreter lock, so hold no other.
    template <typename T>
    std::optional<T> runExpression(double time, ViewIdx view, int dimension) const;
    /// The same for drawing a curve: a result that is not a number gives its truth value.
    std::optional<double> runExpressionAsNumber(double time, ViewIdx view, int dimension) const;
    virtual void cloneExpressionsResults(KnobI* /*other*/, int /*dimension*/, int /*otherDimension*/) {}

    // Steps of a copy, with -1 as in KnobI::clone. They report no value change.

    /// The (own, other's) dimensions that a copy concerns; none when `other` is null or a dimension is out of range.
    std::vector<std::pair<int, int>> pairDimensions(const KnobI* other, int dimension, int otherDimension) const;
    /// The keys inside `range` moved by `offset`; without a range every key, where it is, and the offset is ignored.
    void cloneCurves(KnobI* other, int offset, const OfxRangeD* range, int dimension, int otherDimension);
    /// With `updateGui` the removed and added keys are signalled.
    bool cloneCurvesAndCheckIfChanged(KnobI* other, bool updateGui, int dimension, int otherDimension);
    /// A source dimension without expression leaves this one's in place.
    void cloneExpressions(KnobI* other, int dimension, int otherDimension);
    bool cloneExpressionsAndCheckIfChanged(KnobI* other, int dimension, int otherDimension);
    virtual void cloneExtraData(KnobI* /*other*/, int /*dimension*/, int /*otherDimension*/) {}
    virtual void cloneExtraData(KnobI* /*other*/, double /*offset*/, const OfxRangeD* /*range*/, int /*dimension*/,
                                int /*otherDimension*/) {}
    virtual bool cloneExtraDataAndCheckIfChanged(KnobI* /*other*/, int /*dimension*/, int /*otherDimension*/) {
        return false;
    }

    /// Makes the keys of the curves, and of the widget's, designate the texts keyed at their times. Call it after
    /// adding a key, copying or loading. Does nothing for a type that animates no text.
    void renumberStringKeys();

    // Catching up after a render

    void setGuiCurveHasChanged(ViewSpec view, int dimension, bool changed);
    /// Marks the widget's curve as edited, by an edit made for `reason`: the first edit that marks it gives the reason
    /// that the parameter reports once its curve follows.
    void markGuiCurveChanged(int dimension, ValueChangedReasonEnum reason);
    bool hasGuiCurveChanged(ViewSpec view, int dimension) const;
    void setInternalCurveHasChanged(ViewSpec view, int dimension, bool changed);
    /// Takes over the curves that were edited in the widget.
    void cloneGuiCurvesIfNeeded(ModifiedDimensions& modifiedDimensions);
    /// Gives the widget the curves that deferred sets changed.
    void cloneInternalCurvesIfNeeded(ModifiedDimensions& modifiedDimensions);

private:
    void cloneOneCurve(KnobI* other, int offset, const OfxRangeD* range, int dimension, int otherDimension);
    bool cloneOneCurveAndCheckIfChanged(KnobI* other, bool updateGui, int dimension, int otherDimension);
    void cloneOneExpression(KnobI* other, int dimension, int otherDimension);
    template <typename T, typename Convert>
    std::optional<T> runAndConvert(double time, ViewIdx view, int dimension, Convert convert) const;
};

}  // namespace Ombrix
