/*
 * Lets a header name engine classes, and hold or pass shared and weak pointers to them, without
 * including their definitions. The declarations come first, the aliases build on them, and the
 * containers at the end build on the aliases, so a new entry has to keep that order. An incomplete
 * class is enough to copy, store or destroy a std::shared_ptr, because the deleter was fixed when
 * the pointer was made. Creating the object, calling its methods or casting between these pointers
 * still needs the header that defines the class.
 */
#pragma once

// Forward declarations and pointer aliases of the classes that the engine's rooms hand to each other.

#include <list>
#include <memory>
#include <vector>

namespace Ombrix {

// A name has to be declared in the namespace that defines it; otherwise the declaration introduces
// a second, unrelated class. The keyword should match the definition too, as the Microsoft ABI
// mangles `class` and `struct` differently.
class AbortableRenderInfo;
class AppInstance;
class AppManager;
class Bezier;
class CLArgs;
class CreateNodeArgs;
class Curve;
class EffectInstance;
class Format;
class HostOverlayKnobs;
class Image;
class ImageParams;
class ImagePlaneDesc;
// Nothing here tells the compiler how the knob classes derive from each other. Passing a
// KnobBoolPtr where a KnobIPtr is expected therefore compiles only where the definition of
// KnobBool is included.
class KnobBool;
class KnobButton;
class KnobChoice;
class KnobColor;
class KnobDouble;
class KnobFile;
class KnobGroup;
class KnobGuiI;
class KnobHelper;
class KnobHolder;
// KnobsVec holds shared pointers to this type, so a knob lives at least as long as a vector that
// lists it. A KnobIWPtr does not prolong its life and has to be locked, and the result tested,
// before use.
class KnobI;
class KnobInt;
class KnobLayers;
class KnobOutputFile;
class KnobPage;
class KnobParametric;
class KnobPath;
class KnobSeparator;
class KnobSerialization;
class KnobString;
class KnobTable;
// The two list aliases differ in ownership: NodesList keeps its nodes alive, while an entry of
// NodesWList may have expired and gives a null pointer from lock().
class Node;
class NodeCollection;
class NodeGraphI;
class NodeGroup;
class NodeGuiI;
class NodeMetadata;
class NodeSerialization;
class OSGLContext;
class OpenGLViewerI;
class OutputEffectInstance;
class OverlaySupport;
class ParallelRenderArgs;
class Plugin;
class PluginMemory;
class PrecompNode;
class Project;
// The rectangles have no pointer alias. With the declaration alone they can be named by reference
// or pointer, or in a function's declaration, but a member or a local variable of the type needs
// its full definition.
class RectD;
class RectI;
class RenderEngine;
class RenderStats;
class RotoContext;
class RotoDrawableItem;
class RotoItem;
class RotoLayer;
class RotoStrokeItem;
class Settings;
class TimeLine;
class TrackMarker;
class TrackerContext;
// No alias is declared for this one, so a shared pointer to it is spelled out or deduced where it
// is used.
class ViewerInstance;

using AbortableRenderInfoPtr = std::shared_ptr<AbortableRenderInfo>;
using AppInstancePtr = std::shared_ptr<AppInstance>;
using BezierPtr = std::shared_ptr<Bezier>;
using CurvePtr = std::shared_ptr<Curve>;
using EffectInstancePtr = std::shared_ptr<EffectInstance>;
using HostOverlayKnobsPtr = std::shared_ptr<HostOverlayKnobs>;
using ImagePtr = std::shared_ptr<Image>;
using ImageParamsPtr = std::shared_ptr<ImageParams>;
using KnobBoolPtr = std::shared_ptr<KnobBool>;
using KnobButtonPtr = std::shared_ptr<KnobButton>;
using KnobChoicePtr = std::shared_ptr<KnobChoice>;
using KnobColorPtr = std::shared_ptr<KnobColor>;
using KnobDoublePtr = std::shared_ptr<KnobDouble>;
using KnobFilePtr = std::shared_ptr<KnobFile>;
using KnobGroupPtr = std::shared_ptr<KnobGroup>;
using KnobHelperPtr = std::shared_ptr<KnobHelper>;
using KnobIPtr = std::shared_ptr<KnobI>;
using KnobIntPtr = std::shared_ptr<KnobInt>;
using KnobLayersPtr = std::shared_ptr<KnobLayers>;
using KnobOutputFilePtr = std::shared_ptr<KnobOutputFile>;
using KnobPagePtr = std::shared_ptr<KnobPage>;
using KnobParametricPtr = std::shared_ptr<KnobParametric>;
using KnobPathPtr = std::shared_ptr<KnobPath>;
using KnobSeparatorPtr = std::shared_ptr<KnobSeparator>;
using KnobSerializationPtr = std::shared_ptr<KnobSerialization>;
using KnobStringPtr = std::shared_ptr<KnobString>;
using KnobTablePtr = std::shared_ptr<KnobTable>;
using NodePtr = std::shared_ptr<Node>;
using NodeCollectionPtr = std::shared_ptr<NodeCollection>;
using NodeGroupPtr = std::shared_ptr<NodeGroup>;
using NodeGuiIPtr = std::shared_ptr<NodeGuiI>;
using NodeSerializationPtr = std::shared_ptr<NodeSerialization>;
using OSGLContextPtr = std::shared_ptr<OSGLContext>;
using OutputEffectInstancePtr = std::shared_ptr<OutputEffectInstance>;
using ParallelRenderArgsPtr = std::shared_ptr<ParallelRenderArgs>;
using PluginMemoryPtr = std::shared_ptr<PluginMemory>;
using PrecompNodePtr = std::shared_ptr<PrecompNode>;
using ProjectPtr = std::shared_ptr<Project>;
using RenderEnginePtr = std::shared_ptr<RenderEngine>;
using RenderStatsPtr = std::shared_ptr<RenderStats>;
using RotoContextPtr = std::shared_ptr<RotoContext>;
using RotoDrawableItemPtr = std::shared_ptr<RotoDrawableItem>;
using RotoItemPtr = std::shared_ptr<RotoItem>;
using RotoLayerPtr = std::shared_ptr<RotoLayer>;
using RotoStrokeItemPtr = std::shared_ptr<RotoStrokeItem>;
using SettingsPtr = std::shared_ptr<Settings>;
using TimeLinePtr = std::shared_ptr<TimeLine>;
using TrackMarkerPtr = std::shared_ptr<TrackMarker>;
using TrackerContextPtr = std::shared_ptr<TrackerContext>;

using AbortableRenderInfoWPtr = std::weak_ptr<AbortableRenderInfo>;
using AppInstanceWPtr = std::weak_ptr<AppInstance>;
using EffectInstanceWPtr = std::weak_ptr<EffectInstance>;
using KnobBoolWPtr = std::weak_ptr<KnobBool>;
using KnobButtonWPtr = std::weak_ptr<KnobButton>;
using KnobChoiceWPtr = std::weak_ptr<KnobChoice>;
using KnobColorWPtr = std::weak_ptr<KnobColor>;
using KnobDoubleWPtr = std::weak_ptr<KnobDouble>;
using KnobFileWPtr = std::weak_ptr<KnobFile>;
using KnobGroupWPtr = std::weak_ptr<KnobGroup>;
using KnobIWPtr = std::weak_ptr<KnobI>;
using KnobIntWPtr = std::weak_ptr<KnobInt>;
using KnobLayersWPtr = std::weak_ptr<KnobLayers>;
using KnobOutputFileWPtr = std::weak_ptr<KnobOutputFile>;
using KnobPageWPtr = std::weak_ptr<KnobPage>;
using KnobParametricWPtr = std::weak_ptr<KnobParametric>;
using KnobPathWPtr = std::weak_ptr<KnobPath>;
using KnobSeparatorWPtr = std::weak_ptr<KnobSeparator>;
using KnobStringWPtr = std::weak_ptr<KnobString>;
using KnobTableWPtr = std::weak_ptr<KnobTable>;
using NodeWPtr = std::weak_ptr<Node>;
using NodeCollectionWPtr = std::weak_ptr<NodeCollection>;

using KnobsVec = std::vector<KnobIPtr>;
using NodesList = std::list<NodePtr>;
using NodesWList = std::list<NodeWPtr>;

}  // namespace Ombrix
