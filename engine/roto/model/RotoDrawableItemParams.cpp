/*
 * Builds the fixed set of parameters that a drawable roto item carries, each with its name, label,
 * hint, limits and default. The constructor works through one row per parameter: make creates the
 * knob, runs the row's set-up function on it, appends it to the shared list and returns the typed
 * pointer that goes into the member. The small lambdas range, choice and flag produce set-up
 * functions for the common cases, while other rows write their own. Because the list grows as the
 * rows run, the order of the rows is the order of the list. The clone filter options are built by
 * a free function so that the default index can be worked out from the same list.
 */
#include "engine/roto/model/RotoDrawableItemParams.h"

#include <QCoreApplication>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"

namespace Ombrix {

namespace {

// Looks text up under the fixed context "RotoDrawableItem", so labels and hints that go through
// here share one translation context. Script names and option ids must not go through it, because
// they have to stay the same in every language.
std::string tr(const char* text) {
    return QCoreApplication::translate("RotoDrawableItem", text).toStdString();
}

/// Creates, names and populates one parameter and appends it to the list. `setUp` applies the row's settings.
template <typename K, typename SetUp>
std::shared_ptr<K> make(std::list<KnobIPtr>* knobs, const char* name, const char* label, int dimensions,
                        const char* hint, SetUp setUp) {
    // The null first argument means that the knob starts without a holder. The label is translated
    // here, while the name passed to setName below is used untranslated.
    std::shared_ptr<K> knob = KnobFactory::createKnob<K>(nullptr, tr(label), dimensions, true);
    knob->setName(name, false);
    // Rows that pass "" get no tooltip, and a null hint is accepted as well.
    if (hint && *hint) knob->setHintToolTip(tr(hint));
    // The settings are applied before the knob joins the list, so the list receives it already
    // configured.
    setUp(*knob);
    knobs->push_back(knob);
    return knob;
}

// Sets one default per dimension, counting from 0: {0., 1.} gives dimension 0 the value 0 and
// dimension 1 the value 1. The list must not be longer than the knob's number of dimensions, and
// dimensions beyond its end are left untouched.
template <typename T, typename K>
void defaults(K& knob, std::initializer_list<T> values) {
    int dimension = 0;
    for (const T& value : values) knob.setDefaultValue(value, dimension++);
}

// Makes options from ids alone, without a translated label or hint. The position in the list is
// the index that a default refers to, so inserting or reordering ids changes which option that
// default selects.
std::vector<ChoiceOption> plainOptions(std::initializer_list<const char*> ids) {
    std::vector<ChoiceOption> options;
    for (const char* id : ids) options.emplace_back(id);
    return options;
}

// Set-up for rows that keep whatever values createKnob gave the knob. The generic parameter lets
// one lambda serve every knob type.
const auto none = [](auto&) {};

// Held as plain text and translated only when make uses it, since a constant is initialised before
// the application can have installed a translator.
constexpr char kOperatorHint[] =
    "The compositing operator controls how this shape is merged with the shapes that have already been rendered.\n"
    "The roto mask is initialised as black and transparent, then each shape is drawn in the selected order, with the "
    "selected color and operator.\n"
    "Finally, the mask is composed with the source image, if connected, using the 'over' operator.\n"
    "See https://www.cairographics.org/operators/ for a full description of the available operators.";

}  // namespace

// The first field of each entry is the untranslated id, which cloneFilterDefault compares; the
// other two are translated for display. The marks (*) and (+) in the hints are explained by the
// hint of the cloneFilter parameter, so the two texts have to be changed together.
std::vector<ChoiceOption> cloneFilterOptions() {
    return {
        {"impulse", tr("Impulse"), tr("(nearest neighbor / box) Use original values.")},
        {"box", tr("Box"), tr("Integrate the source image over the bounding box of the back-transformed pixel.")},
        {"bilinear", tr("Bilinear"), tr("(tent / triangle) Bilinear interpolation between original values.")},
        {"cubic", tr("Cubic"), tr("(cubic spline) Some smoothing.")},
        {"keys", tr("Keys"), tr("(Catmull-Rom / Hermite spline) Some smoothing, plus minor sharpening (*).")},
        {"simon", tr("Simon"), tr("Some smoothing, plus medium sharpening (*).")},
        {"rifman", tr("Rifman"), tr("Some smoothing, plus significant sharpening (*).")},
        {"mitchell", tr("Mitchell"), tr("Some smoothing, plus blurring to hide pixelation (*+).")},
        {"parzen", tr("Parzen"), tr("(cubic B-spline) Greatest smoothing of all filters (+).")},
        {"notch", tr("Notch"), tr("Flat smoothing (which tends to hide moire' patterns) (+).")},
    };
}

// Searches by id instead of fixing a number, so the default survives a reordering of the options.
// With the present list, impulse is 0, box 1 and bilinear 2, so the result is 3.
int cloneFilterDefault() {
    const std::vector<ChoiceOption> options = cloneFilterOptions();
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].id == "cubic") return static_cast<int>(i);
    }
    // Without an entry called "cubic" the first option becomes the default, which is still a valid
    // index for a list that isn't empty.
    return 0;
}

// The rows run in the constructor body, after the list member has been constructed, so they can
// append to it from the first row on.
RotoDrawableItemParams::RotoDrawableItemParams(bool isStroke) {
    std::list<KnobIPtr>* list = &knobs;
    // Returns a set-up function that keeps the value limits apart from the display limits. The
    // inner lambda captures by value because it outlives the parameters of this call.
    const auto range = [](double min, double max, double displayMin, double displayMax) {
        return [=](KnobDouble& k) {
            k.setMinimum(min);
            k.setMaximum(max);
            k.setDisplayMinimum(displayMin);
            k.setDisplayMaximum(displayMax);
        };
    };
    // The options are moved into the returned function, which therefore owns them. They are
    // populated before the default is set, so that the index refers to an existing entry.
    const auto choice = [](std::vector<ChoiceOption> options, int defaultIndex) {
        return [options = std::move(options), defaultIndex](KnobChoice& k) {
            k.populateChoices(options);
            k.setDefaultValue(defaultIndex);
        };
    };
    // Animation is only ever switched off here; with `animates` true the knob keeps the setting it
    // was created with.
    const auto flag = [](bool value, bool animates) {
        return [=](KnobBool& k) {
            if (!animates) k.setAnimationEnabled(false);
            k.setDefaultValue(value);
        };
    };

    opacity = make<KnobDouble>(list, "opacity", "Opacity", 1, "Controls the opacity of the selected shape(s).",
                               [&](KnobDouble& k) {
                                   range(0., 1., 0., 1.)(k);
                                   k.setDefaultValue(1.);
                               });
    // Only the lower end is a value limit. The 500 bounds the display alone, so this row sets no
    // maximum for the feather distance.
    feather = make<KnobDouble>(list, "feather", "Feather", 1,
                               "Controls the distance of feather (in pixels) to add around the selected shape(s)",
                               [](KnobDouble& k) {
                                   k.setMinimum(0.);
                                   k.setDisplayMinimum(0.);
                                   k.setDisplayMaximum(500.);
                                   k.setDefaultValue(1.5);
                               });
    // The value may go down to 0.001 while the display starts at 0.2. The positive minimum keeps
    // zero out of the range.
    featherFallOff = make<KnobDouble>(list, "featherFallOff", "Feather fall-off", 1,
                                      "Controls the rate at which the feather is applied on the selected shape(s).",
                                      [&](KnobDouble& k) {
                                          range(0.001, 5., 0.2, 5.)(k);
                                          k.setDefaultValue(1.);
                                      });
    // The index follows the option order: 1 is "Single" for a stroke and 0 is "All" for a shape.
    lifeTime =
        make<KnobChoice>(list, "lifeTime", "Life Time", 1, "Controls the life-time of the shape/stroke",
                         choice(plainOptions({"All", "Single", "From start", "To end", "Custom"}), isStroke ? 1 : 0));
    // This row comes before activated, although the struct declares the two members the other way
    // round. The list follows the rows, so moving a row changes the order of saving, while moving
    // a member declaration doesn't.
    lifeTimeFrame = make<KnobInt>(list, "lifeTimeFrame", "Frame", 1,
                                  "Use this to specify the frame when in mode Single/From start/To end", none);
    activated = make<KnobBool>(list, "activated", "Activated", 1,
                               "Controls whether the selected shape(s) should be rendered or not.Note that you can "
                               "animate this parameter so you can activate/deactive the shape throughout the time.",
                               flag(true, true));
    color = make<KnobColor>(list, "color", "Color", 3,
                            "The color of the shape. This parameter is used when the output components are set to "
                            "RGBA.",
                            [](KnobColor& k) {
                                defaults<double>(k, {1., 1., 1.});
                            });
    // Only the name, label and hint are set in this row; neither options nor a default are given
    // here. The name is "operator", not the member's name, and the same holds for rows such as
    // "uniform" and "strokeVisiblePortion", so a search by name needs the string.
    compositingOperator = make<KnobChoice>(list, "operator", "Operator", 1, kOperatorHint, none);
    translate = make<KnobDouble>(list, "translate", "Translate", 2, "", none);
    rotate = make<KnobDouble>(list, "rotate", "Rotate", 1, "", none);
    // Scale needs an explicit 1 in both dimensions, since a factor of 0 would collapse the shape
    // to nothing.
    scale = make<KnobDouble>(list, "scale", "Scale", 2, "", [](KnobDouble& k) { defaults<double>(k, {1., 1.}); });
    scaleUniform = make<KnobBool>(list, "uniform", "Uniform", 1, "", flag(true, true));
    skewX = make<KnobDouble>(list, "skewx", "Skew X", 1, "", none);
    skewY = make<KnobDouble>(list, "skewy", "Skew Y", 1, "", none);
    skewOrder = make<KnobChoice>(list, "skewOrder", "Skew Order", 1, "", choice(plainOptions({"XY", "YX"}), 0));
    center = make<KnobDouble>(list, "center", "Center", 2, "", none);
    // Nine values of a 3x3 matrix, with ones at indices 0, 4 and 8. This is the identity, so
    // concatenating it leaves the transform as it was until someone edits it.
    extraMatrix = make<KnobDouble>(list, "extraMatrix", "Extra Matrix", 9,
                                   "This matrix gets concatenated to the transform resulting from the parameter above.",
                                   [](KnobDouble& k) {
                                       defaults<double>(k, {1., 0., 0., 0., 1., 0., 0., 0., 1.});
                                   });
    // The minimum of 1 stops the diameter from shrinking below one pixel.
    brushSize = make<KnobDouble>(list, "brushSize", "Brush Size", 1,
                                 "This is the diameter of the brush in pixels. Shift + drag on the viewer to modify "
                                 "this value",
                                 [](KnobDouble& k) {
                                     k.setMinimum(1.);
                                     k.setMaximum(1000.);
                                     k.setDefaultValue(25.);
                                 });
    brushSpacing = make<KnobDouble>(list, "brushSpacing", "Brush Spacing", 1,
                                    "Spacing between stamps of the paint brush", [](KnobDouble& k) {
                                        k.setMinimum(0.);
                                        k.setMaximum(1.);
                                        k.setDefaultValue(0.1);
                                    });
    brushHardness = make<KnobDouble>(list, "brushHardness", "Brush Hardness", 1,
                                     "Fall off of the brush effect from the center to the edge", [](KnobDouble& k) {
                                         k.setMinimum(0.);
                                         k.setMaximum(1.);
                                         k.setDefaultValue(0.2);
                                     });
    brushEffect =
        make<KnobDouble>(list, "brushEffect", "Brush effect", 1, "The strength of the effect", [](KnobDouble& k) {
            k.setMinimum(0.);
            k.setMaximum(100.);
            k.setDefaultValue(15.);
        });
    // Of the three pressure switches only this one starts on. None of them can be animated, nor
    // can buildUp below.
    pressureOpacity = make<KnobBool>(list, "pressureOpacity", "Opacity", 1,
                                     "Alters the opacity of the paint brush proportionate to changes in pen pressure",
                                     flag(true, false));
    pressureSize = make<KnobBool>(list, "pressureSize", "Size", 1,
                                  "Alters the size of the paint brush proportionate to changes in pen pressure",
                                  flag(false, false));
    pressureHardness = make<KnobBool>(list, "pressureHardness", "Hardness", 1,
                                      "Alters the hardness of the paint brush proportionate to changes in pen pressure",
                                      flag(false, false));
    buildUp = make<KnobBool>(list, "buildUp", "Build-up", 1,
                             "When checked, the paint stroke builds up when painted over itself", flag(true, false));
    // Dimension 0 is the start and dimension 1 the end, each limited to 0 to 1. The defaults 0 and
    // 1 show the whole stroke.
    visiblePortion = make<KnobDouble>(
        list, "strokeVisiblePortion", "Visible portion", 2,
        "Defines the range of the stroke that should be visible: 0 is the start of the stroke and 1 the end.",
        [](KnobDouble& k) {
            k.setMinimumsAndMaximums({0., 0.}, {1., 1.});
            defaults<double>(k, {0., 1.});
        });
    // The clone transform repeats the labels of the shape transform above, such as "Translate" and
    // "Rotate". The "clone" prefix in the names is what tells the two sets apart.
    cloneTranslate = make<KnobDouble>(list, "cloneTranslate", "Translate", 2, "", none);
    cloneRotate = make<KnobDouble>(list, "cloneRotate", "Rotate", 1, "", none);
    cloneScale = make<KnobDouble>(list, "cloneScale", "Scale", 2, "", [](KnobDouble& k) {
        defaults<double>(k, {1., 1.});
    });
    cloneUniform = make<KnobBool>(list, "cloneUniform", "Uniform", 1, "", flag(true, true));
    cloneSkewX = make<KnobDouble>(list, "cloneSkewx", "Skew X", 1, "", none);
    cloneSkewY = make<KnobDouble>(list, "cloneSkewy", "Skew Y", 1, "", none);
    cloneSkewOrder =
        make<KnobChoice>(list, "cloneSkewOrder", "Skew Order", 1, "", choice(plainOptions({"XY", "YX"}), 0));
    cloneCenter = make<KnobDouble>(list, "cloneCenter", "Center", 2, "", none);
    // Calls cloneFilterOptions once for the list and once more inside cloneFilterDefault; the
    // index fits because both calls return the same order.
    cloneFilter = make<KnobChoice>(list, "cloneFilter", "Filter", 1,
                                   "Filtering algorithm - some filters may produce values outside of the initial range "
                                   "(*) or modify the values even if there is no movement (+).",
                                   choice(cloneFilterOptions(), cloneFilterDefault()));
    blackOutside = make<KnobBool>(list, "blackOutside", "Black Outside", 1,
                                  "Fill the area outside the source image with black", flag(true, true));
    // Foreground is index 0 and background index 1; the loop then adds "background 2" at index 2
    // up to "background 10" at index 10. So from 2 on the index equals the number in the id,
    // eleven options in all, and the default 1 is the plain "background".
    std::vector<ChoiceOption> sources = plainOptions({"foreground", "background"});
    for (int i = 2; i <= 10; ++i) sources.emplace_back("background " + std::to_string(i));
    sourceType = make<KnobChoice>(list, "sourceType", "Source", 1,
                                  "Source color used for painting the stroke when the Reveal/Clone tools are used.",
                                  choice(sources, 1));
    // The row sets display limits only. In absolute mode the value is a frame number, which may
    // well lie outside -100 to 100.
    timeOffset = make<KnobInt>(list, "timeOffset", "Clone time offset", 1,
                               "When the Clone tool is used, this determines depending on the time offset mode the "
                               "source frame to clone. When in absolute mode, this is the frame number of the source, "
                               "when in relative mode, this is an offset relative to the current frame.",
                               [](KnobInt& k) {
                                   k.setDisplayMinimum(-100);
                                   k.setDisplayMaximum(100);
                               });
    // Index 0, "Relative", is the default, so timeOffset is read as a distance from the current
    // frame unless the mode is changed.
    timeOffsetMode =
        make<KnobChoice>(list, "timeOffsetMode", "Mode", 1,
                         "Time offset mode: when in absolute mode, this is the frame number of the source, "
                         "when in relative mode, this is an offset relative to the current frame.",
                         choice(plainOptions({"Relative", "Absolute"}), 0));
}

}  // namespace Ombrix
