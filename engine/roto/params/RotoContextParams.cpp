/*
 * Builds the pages and parameters of a roto or roto-paint panel from one static table and then
 * answers lookups on them. Each table row gives a script name, knob class, label, size, page,
 * flags and an optional configure function. The constructor walks the rows in order, and for each
 * it creates the knob, names it, configures it, applies the flags, puts it on its page and records
 * a weak entry. Page queries, name lookups and ownership tests all scan that entry list and lock
 * the weak pointers as they go, so a released knob drops out by itself. Row order matters, because
 * the transform handles are looked up by name among the entries already recorded.
 */
#include "engine/roto/params/RotoContextParams.h"

#include <QCoreApplication>
#include <functional>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobSeparator.h"
#include "engine/node/Node.h"

namespace Ombrix {
namespace {

// Looks text up under the fixed "RotoContext" translation context, so catalogue entries for these
// strings have to be filed under that name. Without a matching entry Qt hands back the source
// text.
std::string tr(const char* text) { return QCoreApplication::translate("RotoContext", text).toStdString(); }

// The values double as indices into the constructor's list of pages, so this order must match the
// order of the labels there: ePageStroke is 2 and picks the third label, "Stroke".
enum Page { ePageGeneral, ePageShape, ePageStroke, ePageClone, ePageTransform };

// Bits combined with | in a row and read by applyFlags. The enum is unscoped with an unsigned
// base, so combinations convert to Row::flags without a cast. A bit that is absent leaves the knob
// as its class created it.
enum Flag : unsigned {
    kOffByDefault = 1 << 0,  ///< disabled now and after a reset to defaults
    kOff = 1 << 1,           ///< disabled now only
    kNotSaved = 1 << 2,
    kNotAnimated = 1 << 3,
    kSameRow = 1 << 4,
    kNewRow = 1 << 5,
    // Hidden in a shapes-only context; kHiddenIfPaint is the reverse. Both end in the same setter,
    // so a row should carry at most one of them.
    kHiddenIfShapes = 1 << 6,
    kHiddenIfPaint = 1 << 7,
};

// Picks the concrete knob class in createOfClass. It must agree with the class that the row's
// configure function casts to.
enum KnobClass { eDouble, eColor, eChoice, eInt, eBool, eButton, eSeparator };

using Configure = std::function<void(KnobI&, bool isPaint)>;

// One parameter as plain data. Text is held as untranslated literals and translated only when a
// context is built; a null configure means that the flags alone are enough.
struct Row {
    const char* name;
    KnobClass type;
    const char* label;
    int dims;
    Page page;
    unsigned flags;
    const char* hint;
    Configure configure;
};

// Turns id and hint pairs into menu entries with an empty label field. A null or empty hint
// becomes an empty string without going through translation. The order given is the index order
// that setDefaultValue refers to.
std::vector<ChoiceOption> options(const std::vector<std::pair<const char*, const char*>>& idsAndHints) {
    std::vector<ChoiceOption> result;
    for (const auto& [id, hint] : idsAndHints) result.push_back({id, "", hint && *hint ? tr(hint) : std::string()});
    return result;
}

// Sets one default per dimension, starting at dimension 0. The list should not be longer than the
// row's dims. The list is captured by value because the returned function lives on in the static
// table.
Configure doubleDefaults(std::vector<double> defaults) {
    return [defaults](KnobI& knob, bool) {
        // A cast to a reference throws std::bad_cast when the knob is of another class, so a row
        // whose type and configure function disagree fails at construction instead of being
        // skipped. The other helpers rely on the same behaviour.
        auto& d = dynamic_cast<KnobDouble&>(knob);
        for (std::size_t i = 0; i < defaults.size(); ++i) d.setDefaultValue(defaults[i], int(i));
    };
}

// Hard limits, display limits and default for a knob of one dimension; no dimension index is
// passed. The two ranges may differ: feather fall-off accepts 0.001 to 5 but displays 0.2 to 5.
Configure doubleRange(double def, double min, double max, double displayMin, double displayMax) {
    return [=](KnobI& knob, bool) {
        auto& d = dynamic_cast<KnobDouble&>(knob);
        d.setMinimum(min);
        d.setMaximum(max);
        d.setDisplayMinimum(displayMin);
        d.setDisplayMaximum(displayMax);
        d.setDefaultValue(def);
    };
}

Configure boolDefault(bool value) {
    return [value](KnobI& knob, bool) { dynamic_cast<KnobBool&>(knob).setDefaultValue(value); };
}

// Sets only the display range, on every dimension, and leaves the hard limits alone. A rotation
// shown as -180 to 180 is therefore not limited to those values by this function.
Configure displayRange(double min, double max) {
    return [=](KnobI& knob, bool) {
        auto& d = dynamic_cast<KnobDouble&>(knob);
        for (int i = 0; i < d.getDimension(); ++i) {
            d.setDisplayMinimum(min, i);
            d.setDisplayMaximum(max, i);
        }
    };
}

// Shared by the clone and shape scales: both axes display 0.1 to 10 and default to 1, the scale
// that changes nothing. It calls the functions the other helpers return, passing on the same knob
// and isPaint.
Configure scaleDefaults() {
    return [](KnobI& knob, bool isPaint) {
        displayRange(0.1, 10)(knob, isPaint);
        doubleDefaults({1, 1})(knob, isPaint);
    };
}

Configure translateIncrement() {
    return [](KnobI& knob, bool) { dynamic_cast<KnobDouble&>(knob).setIncrement(10, 0); };
}

// The normalized flag makes 0.5, 0.5 mean halfway along each axis and not half a pixel.
Configure centerDefaults() {
    return [](KnobI& knob, bool isPaint) {
        dynamic_cast<KnobDouble&>(knob).setDefaultValuesAreNormalized(true);
        doubleDefaults({0.5, 0.5})(knob, isPaint);
    };
}

// Index 0, the default, is "XY". Both skew order rows use this function, so the clone and shape
// menus keep the same indices.
Configure skewOrder() {
    return [](KnobI& knob, bool) {
        auto& c = dynamic_cast<KnobChoice&>(knob);
        c.setDefaultValue(0);
        c.populateChoices(options({{"XY", ""}, {"YX", ""}}));
    };
}

// Builds eleven entries: "foreground", "background", then "background 2" to "background 10". The
// position in the list is the choice's value, so a new source inserted in the middle would shift
// the ones after it and could move the default.
std::vector<ChoiceOption> sourceTypeOptions() {
    std::vector<ChoiceOption> result = {
        {"foreground", "", tr("The painted result at this point in the hierarchy.")},
        {"background", "", tr("The original image unpainted connected to bg.")}};
    // The number in the id runs one ahead of the input named in the hint: n = 2 gives "background
    // 2" with a hint about bg1, and n = 10 gives "background 10" with bg9.
    for (int n = 2; n <= 10; ++n)
        result.push_back({"background " + std::to_string(n), "",
                          QCoreApplication::translate("RotoContext", "The original image unpainted connected to bg%1.")
                              .arg(n - 1)
                              .toStdString()});
    return result;
}

/// The same ten filters, in the same order, as the items' own `cloneFilter`, so that the link by index holds.
std::vector<ChoiceOption> cloneFilterOptions() {
    const std::pair<const char*, const char*> rows[] = {
        {"Impulse", "(nearest neighbor / box) Use original values."},
        {"Box", "Integrate the source image over the bounding box of the back-transformed pixel."},
        {"Bilinear", "(tent / triangle) Bilinear interpolation between original values."},
        {"Cubic", "(cubic spline) Some smoothing."},
        {"Keys", "(Catmull-Rom / Hermite spline) Some smoothing, plus minor sharpening (*)."},
        {"Simon", "Some smoothing, plus medium sharpening (*)."},
        {"Rifman", "Some smoothing, plus significant sharpening (*)."},
        {"Mitchell", "Some smoothing, plus blurring to hide pixelation (*+)."},
        {"Parzen", "(cubic B-spline) Greatest smoothing of all filters (+)."},
        {"Notch", "Flat smoothing (which tends to hide moire' patterns) (+)."}};
    std::vector<ChoiceOption> result;
    // The id is the label in lower case, so "Impulse" gets the id "impulse" and keeps its
    // capitalised form as the label. Renaming a label therefore changes the id too.
    for (const auto& [label, hint] : rows) result.push_back({QString(label).toLower().toStdString(), label, tr(hint)});
    return result;
}

// The table is built once, on the first call, and shared by every context. Nothing in it is
// translated at that point: the option lists are made inside the configure functions, which run
// anew for each context. Row order sets the creation order, the order within each page and the
// order of all(), so moving a row has effects beyond this table.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // General
        {"opacity", eDouble, "Opacity", 1, ePageGeneral, kOffByDefault | kNotSaved,
         "Controls the opacity of the selected shape(s).", doubleRange(1, 0, 1, 0, 1)},
        {"color", eColor, "Color", 3, ePageGeneral, kOffByDefault | kNotSaved,
         "The color of the shape. This parameter is used when the output components are set to RGBA.",
         [](KnobI& knob, bool) {
             auto& c = dynamic_cast<KnobColor&>(knob);
             // All three components default to 1, which is white.
             for (int i = 0; i < 3; ++i) c.setDefaultValue(1, i);
         }},
        {"lifeTime", eChoice, "Life Time", 1, ePageGeneral, kSameRow | kNotSaved | kOffByDefault | kNotAnimated,
         "Controls the life-time of the shape/stroke",
         [](KnobI& knob, bool isPaint) {
             auto& c = dynamic_cast<KnobChoice&>(knob);
             c.populateChoices(options(
                 {{"All", "All frames"},
                  {"Single", "Only for the specified frame"},
                  {"From start", "From the start of the sequence up to the specified frame"},
                  {"To end", "From the specified frame to the end of the sequence"},
                  {"Custom", "Use the Activated parameter animation to control the life-time of the shape/stroke "
                             "using keyframes"}}));
             // An index into the list just above: 1 is "Single" for paint and 0 is "All" for
             // shapes. Reordering the options means changing these numbers too.
             c.setDefaultValue(isPaint ? 1 : 0);
         }},
        {"lifeTimeFrame", eInt, "Frame", 1, ePageGeneral, kHiddenIfShapes | kOffByDefault | kSameRow | kNotAnimated,
         "Use this to specify the frame when in mode Single/From start/To end", nullptr},
        {"activated", eBool, "Activated", 1, ePageGeneral, kNewRow | kHiddenIfPaint | kOffByDefault | kNotSaved,
         "Controls whether the selected shape(s) should be rendered or not.Note that you can animate this parameter "
         "so you can activate/deactive the shape throughout the time.",
         boolDefault(true)},
        // Shape
        {"feather", eDouble, "Feather", 1, ePageShape, kOffByDefault | kNotSaved,
         "Controls the distance of feather (in pixels) to add around the selected shape(s)",
         [](KnobI& knob, bool) {
             // There is a hard minimum of 0 but no hard maximum is set here; 500 bounds only the
             // displayed range. That is why this row does not use doubleRange, which always sets
             // both limits.
             auto& d = dynamic_cast<KnobDouble&>(knob);
             d.setMinimum(0);
             d.setDisplayMinimum(0);
             d.setDisplayMaximum(500);
             d.setDefaultValue(1.5);
         }},
        {"featherFallOff", eDouble, "Feather fall-off", 1, ePageShape, kOffByDefault | kNotSaved,
         "Controls the rate at which the feather is applied on the selected shape(s).",
         doubleRange(1, 0.001, 5, 0.2, 5)},
        // Clone
        {"sourceType", eChoice, "Source", 1, ePageClone, kOffByDefault,
         "Source color used for painting the stroke when the Reveal/Clone tools are used.",
         [](KnobI& knob, bool) {
             auto& c = dynamic_cast<KnobChoice&>(knob);
             // Index 1 is "background" in the list from sourceTypeOptions.
             c.setDefaultValue(1);
             c.populateChoices(sourceTypeOptions());
         }},
        {"cloneTranslate", eDouble, "Translate", 2, ePageClone, kOffByDefault, "", translateIncrement()},
        {"cloneRotate", eDouble, "Rotate", 1, ePageClone, kOffByDefault, "", displayRange(-180, 180)},
        {"cloneScale", eDouble, "Scale", 2, ePageClone, kSameRow | kOffByDefault, "", scaleDefaults()},
        {"cloneUniform", eBool, "Uniform", 1, ePageClone, kOffByDefault | kNotAnimated, "", boolDefault(true)},
        {"cloneSkewx", eDouble, "Skew X", 1, ePageClone, kOffByDefault, "", displayRange(-1, 1)},
        {"cloneSkewy", eDouble, "Skew Y", 1, ePageClone, kOffByDefault, "", displayRange(-1, 1)},
        {"cloneSkewOrder", eChoice, "Skew Order", 1, ePageClone, kOffByDefault | kNotAnimated, "", skewOrder()},
        {"cloneCenter", eDouble, "Center", 2, ePageClone, kOffByDefault | kSameRow, "", centerDefaults()},
        {"resetCloneCenter", eButton, "Reset Center", 1, ePageClone, kOff, "Reset the clone transform center",
         nullptr},
        {"resetCloneTransform", eButton, "Reset Transform", 1, ePageClone, kOff,
         "Reset the clone transform to an identity", nullptr},
        {"cloneFilter", eChoice, "Filter", 1, ePageClone, kOffByDefault | kSameRow,
         "Filtering algorithm - some filters may produce values outside of the initial range (*) or modify the "
         "values even if there is no movement (+).",
         [](KnobI& knob, bool) {
             auto& c = dynamic_cast<KnobChoice&>(knob);
             c.populateChoices(cloneFilterOptions());
             // Index 3 is "Cubic", counting from "Impulse" at 0.
             c.setDefaultValue(3);
         }},
        {"blackOutside", eBool, "Black Outside", 1, ePageClone, kOffByDefault,
         "Fill the area outside the source image with black", boolDefault(true)},
        {"timeOffset", eInt, "Clone time offset", 1, ePageClone, kOffByDefault | kNotSaved | kSameRow,
         "When the Clone tool is used, this determines depending on the time offset mode the source frame to clone. "
         "When in absolute mode, this is the frame number of the source, when in relative mode, this is an offset "
         "relative to the current frame.",
         [](KnobI& knob, bool) {
             auto& i = dynamic_cast<KnobInt&>(knob);
             // Only the display range is set, so offsets outside -100 to 100 are not ruled out
             // here. Absolute mode needs that, as the value is then a frame number.
             i.setDisplayMinimum(-100);
             i.setDisplayMaximum(100);
         }},
        {"timeOffsetMode", eChoice, "Mode", 1, ePageClone, kOffByDefault | kNotSaved,
         "Time offset mode: when in absolute mode, this is the frame number of the source, when in relative mode, "
         "this is an offset relative to the current frame.",
         [](KnobI& knob, bool) {
             dynamic_cast<KnobChoice&>(knob).populateChoices(options({{"Relative", ""}, {"Absolute", ""}}));
         }},
        // Stroke
        {"brushSize", eDouble, "Brush Size", 1, ePageStroke, kOffByDefault | kNotSaved,
         "This is the diameter of the brush in pixels. Shift + drag on the viewer to modify this value",
         [](KnobI& knob, bool) {
             auto& d = dynamic_cast<KnobDouble&>(knob);
             d.setMinimum(1);
             d.setMaximum(1000);
             d.setDefaultValue(25);
         }},
        {"brushSpacing", eDouble, "Brush Spacing", 1, ePageStroke, kOffByDefault | kNotSaved,
         "Spacing between stamps of the paint brush",
         [](KnobI& knob, bool) {
             auto& d = dynamic_cast<KnobDouble&>(knob);
             d.setMinimum(0);
             d.setMaximum(1);
             d.setDefaultValue(0.1);
         }},
        {"brushHardness", eDouble, "Brush Hardness", 1, ePageStroke, kOffByDefault | kNotSaved,
         "Fall off of the brush effect from the center to the edge",
         [](KnobI& knob, bool) {
             auto& d = dynamic_cast<KnobDouble&>(knob);
             d.setMinimum(0);
             d.setMaximum(1);
             d.setDefaultValue(0.2);
         }},
        {"brushEffect", eDouble, "Brush effect", 1, ePageStroke, kOffByDefault | kNotSaved,
         "The strength of the effect",
         [](KnobI& knob, bool) {
             auto& d = dynamic_cast<KnobDouble&>(knob);
             d.setMinimum(0);
             d.setMaximum(100);
             d.setDefaultValue(15);
         }},
        {"pressureAlters", eSeparator, "Pressure alters", 1, ePageStroke, 0, "", nullptr},
        {"pressureOpacity", eBool, "Opacity", 1, ePageStroke, kNotAnimated | kSameRow | kOffByDefault | kNotSaved,
         "Alters the opacity of the paint brush proportionate to changes in pen pressure", boolDefault(true)},
        {"pressureSize", eBool, "Size", 1, ePageStroke, kNotAnimated | kSameRow | kOffByDefault | kNotSaved,
         "Alters the size of the paint brush proportionate to changes in pen pressure", boolDefault(false)},
        {"pressureHardness", eBool, "Hardness", 1, ePageStroke, kNotAnimated | kNewRow | kOffByDefault | kNotSaved,
         "Alters the hardness of the paint brush proportionate to changes in pen pressure", boolDefault(false)},
        {"buildUp", eBool, "Build-up", 1, ePageStroke, kNotAnimated | kNewRow | kOffByDefault | kNotSaved,
         "When checked, the paint stroke builds up when painted over itself", boolDefault(false)},
        {"strokeVisiblePortion", eDouble, "Visible portion", 2, ePageStroke, kOffByDefault | kNotSaved,
         "Defines the range of the stroke that should be visible: 0 is the start of the stroke and 1 the end.",
         [](KnobI& knob, bool isPaint) {
             auto& d = dynamic_cast<KnobDouble&>(knob);
             // Dimension 0 defaults to 0 and dimension 1 to 1, so the whole stroke shows until one
             // end is moved. Both ends are also limited to the range 0 to 1.
             doubleDefaults({0, 1})(knob, isPaint);
             d.setMinimumsAndMaximums({0, 0}, {1, 1});
             d.setDimensionName(0, "start");
             d.setDimensionName(1, "end");
         }},
        // Transform
        {"translate", eDouble, "Translate", 2, ePageTransform, kOffByDefault, "", translateIncrement()},
        {"rotate", eDouble, "Rotate", 1, ePageTransform, kOffByDefault, "", displayRange(-180, 180)},
        {"scale", eDouble, "Scale", 2, ePageTransform, kSameRow | kOffByDefault, "", scaleDefaults()},
        {"uniform", eBool, "Uniform", 1, ePageTransform, kOffByDefault | kNotAnimated, "", boolDefault(true)},
        {"skewx", eDouble, "Skew X", 1, ePageTransform, kOffByDefault, "", displayRange(-1, 1)},
        {"skewy", eDouble, "Skew Y", 1, ePageTransform, kOffByDefault, "", displayRange(-1, 1)},
        {"skewOrder", eChoice, "Skew Order", 1, ePageTransform, kOffByDefault | kNotAnimated, "", skewOrder()},
        {"center", eDouble, "Center", 2, ePageTransform, kOffByDefault | kSameRow, "", centerDefaults()},
        {"resetTransformCenter", eButton, "Reset Center", 1, ePageTransform, kOff, "Reset the transform center",
         nullptr},
        {"RotoTransformInteractive", eBool, "Interactive", 1, ePageTransform, kOff,
         "When check, modifying the transform will directly render the shape in the viewer. When unchecked, "
         "modifications are applied when releasing the mouse button.",
         boolDefault(true)},
        {"extraMatrix", eDouble, "Extra Matrix", 9, ePageTransform, kOffByDefault,
         "This matrix gets concatenated to the transform resulting from the parameter above.",
         [](KnobI& knob, bool) {
             auto& d = dynamic_cast<KnobDouble&>(knob);
             // The nine values form a 3 by 3 matrix whose diagonal sits at 0, 4 and 8. Setting
             // those to 1 gives the identity, provided the other six start at 0, so the extra
             // matrix has no effect by default.
             for (int i : {0, 4, 8}) d.setDefaultValue(1, i);
         }},
        {"resetTransform", eButton, "Reset Transform", 1, ePageTransform, kOff, "Reset the transform to an identity",
         nullptr},
    };
    return table;
}

// Maps the table's class tag to the factory call for that knob class.
KnobIPtr createOfClass(KnobClass type, KnobHolder* holder, const std::string& label, int dims) {
    switch (type) {
        case eDouble: return KnobFactory::createKnob<KnobDouble>(holder, label, dims);
        case eColor: return KnobFactory::createKnob<KnobColor>(holder, label, dims);
        case eChoice: return KnobFactory::createKnob<KnobChoice>(holder, label, dims);
        case eInt: return KnobFactory::createKnob<KnobInt>(holder, label, dims);
        case eBool: return KnobFactory::createKnob<KnobBool>(holder, label, dims);
        case eButton: return KnobFactory::createKnob<KnobButton>(holder, label, dims);
        case eSeparator: return KnobFactory::createKnob<KnobSeparator>(holder, label, dims);
    }
    // Reached only for a value with no case above. The constructor uses the result without testing
    // it, so a new KnobClass value needs its own case here.
    return nullptr;
}

// Applies a row's bits to a knob that is already configured. Where two bits drive the same setter,
// the later test wins: kNewRow over kSameRow, and kHiddenIfPaint over kHiddenIfShapes. No row in
// the table combines either pair.
void applyFlags(KnobI& knob, unsigned flags, bool isPaint) {
    if (flags & kNotAnimated) knob.setAnimationEnabled(false);
    if (flags & kSameRow) knob.setAddNewLine(false);
    if (flags & kNewRow) knob.setAddNewLine(true);
    if (flags & kNotSaved) knob.setIsPersistent(false);
    // Both hiding flags write the state either way. In a paint context lifeTimeFrame is explicitly
    // shown and activated is hidden; in a shapes-only context it is the other way round.
    if (flags & kHiddenIfShapes) knob.setSecretByDefault(!isPaint);
    if (flags & kHiddenIfPaint) knob.setSecretByDefault(isPaint);
    if (flags & kOffByDefault) knob.setDefaultAllDimensionsEnabled(false);
    if (flags & kOff) knob.setAllDimensionsEnabled(false);
}

}  // namespace

// Links a script name and page to a weakly held knob. The name is a copy of the row's name, and
// get() compares against that copy without asking the knob.
struct RotoContextParams::Entry {
    std::string name;
    KnobIWPtr knob;
    Page page;
};

RotoContextParams::RotoContextParams(KnobHolder* holder, const NodePtr& node, bool isPaint) {
    std::vector<KnobPagePtr> pages;
    // Same order as the Page enum, since pages[row.page] below relies on it. The page knobs get no
    // entry, so all(), get() and owns() do not cover them.
    for (const char* label : {"General", "Shape", "Stroke", "Clone", "Transform"}) {
        pages.push_back(KnobFactory::createKnob<KnobPage>(holder, tr(label), 1));
        // Only the label follows the language: scripts and saved projects find the page by the same name everywhere.
        pages.back()->setName(label, false);
    }

    for (const Row& row : rows()) {
        const KnobIPtr knob = createOfClass(row.type, holder, tr(row.label), row.dims);
        knob->setName(row.name, false);
        knob->setHintToolTip(*row.hint ? tr(row.hint) : std::string());
        // Rows with a null configure make an empty std::function, and calling one would throw
        // std::bad_function_call.
        if (row.configure) row.configure(*knob, isPaint);
        applyFlags(*knob, row.flags, isPaint);
        pages[row.page]->addKnob(knob);
        // Must come before the handle setup below, because get() finds only knobs that have been
        // recorded here.
        _entries.push_back({row.name, knob, row.page});

        // The clone handle is added partway through the loop, once this row is reached. By then
        // the eight clone parameters it needs, from cloneTranslate to cloneCenter, have entries.
        // If one of those rows were moved below this one, its get() would return null and the
        // handle would be given a null parameter.
        if (node && std::string(row.name) == "resetCloneTransform") {
            node->addTransformInteract(get<KnobDouble>("cloneTranslate"), get<KnobDouble>("cloneScale"),
                                       get<KnobBool>("cloneUniform"), get<KnobDouble>("cloneRotate"),
                                       get<KnobDouble>("cloneSkewx"), get<KnobDouble>("cloneSkewy"),
                                       get<KnobChoice>("cloneSkewOrder"), get<KnobDouble>("cloneCenter"), nullptr,
                                       nullptr);
        }
    }
    // The shape handle waits for the end of the loop, as it also needs RotoTransformInteractive,
    // which comes after the transform parameters in the table. The typed get() also gives null if
    // a row's class no longer matches the one requested here.
    if (node) {
        node->addTransformInteract(get<KnobDouble>("translate"), get<KnobDouble>("scale"), get<KnobBool>("uniform"),
                                   get<KnobDouble>("rotate"), get<KnobDouble>("skewx"), get<KnobDouble>("skewy"),
                                   get<KnobChoice>("skewOrder"), get<KnobDouble>("center"), nullptr,
                                   get<KnobBool>("RotoTransformInteractive"));
    }
}

// Defined here and not in the header because destroying the vector needs the complete Entry type,
// which the header only declares.
RotoContextParams::~RotoContextParams() = default;

namespace {
// Gathers the live knobs whose entry passes the test, in creation order. Entries whose knob is
// gone are skipped, so the result holds no null pointers but may be shorter than the table. The
// entry list is a template parameter because Entry is a private nested type that a free function
// cannot name.
template <typename Entries, typename Pred>
std::vector<KnobIPtr> collect(const Entries& entries, Pred pred) {
    std::vector<KnobIPtr> result;
    for (const auto& entry : entries)
        if (pred(entry))
            if (KnobIPtr knob = entry.knob.lock()) result.push_back(std::move(knob));
    return result;
}
}  // namespace

// The test accepts every entry, yet collect still leaves out knobs that have been released.
std::vector<KnobIPtr> RotoContextParams::all() const {
    return collect(_entries, [](const Entry&) { return true; });
}
std::vector<KnobIPtr> RotoContextParams::clonePage() const {
    return collect(_entries, [](const Entry& e) { return e.page == ePageClone; });
}
std::vector<KnobIPtr> RotoContextParams::strokePage() const {
    return collect(_entries, [](const Entry& e) { return e.page == ePageStroke; });
}
std::vector<KnobIPtr> RotoContextParams::shapePage() const {
    return collect(_entries, [](const Entry& e) { return e.page == ePageShape; });
}

namespace {
// Compares addresses and never dereferences knob. An entry whose knob is gone locks to null, so a
// new object that happens to reuse the old address is not mistaken for it.
template <typename Entries>
bool onPage(const Entries& entries, const KnobI* knob, Page page) {
    for (const auto& entry : entries)
        if (entry.page == page && entry.knob.lock().get() == knob) return true;
    return false;
}
}  // namespace

bool RotoContextParams::isOnClonePage(const KnobI* knob) const { return onPage(_entries, knob, ePageClone); }
bool RotoContextParams::isOnStrokePage(const KnobI* knob) const { return onPage(_entries, knob, ePageStroke); }
bool RotoContextParams::isOnShapePage(const KnobI* knob) const { return onPage(_entries, knob, ePageShape); }

// Stops at the first entry with that name, so script names must stay unique in the table; a
// repeated one could never be reached from here. The match is exact and case-sensitive, as in
// "RotoTransformInteractive". The typed overload in the class builds on this one.
KnobIPtr RotoContextParams::get(const std::string& scriptName) const {
    for (const Entry& entry : _entries)
        if (entry.name == scriptName) return entry.knob.lock();
    return nullptr;
}

// Searches all pages. The test on knob is needed because a released entry locks to null, which
// would otherwise compare equal to a null argument and report it as owned.
bool RotoContextParams::owns(const KnobI* knob) const {
    for (const Entry& entry : _entries)
        if (knob && entry.knob.lock().get() == knob) return true;
    return false;
}

}  // namespace Ombrix
