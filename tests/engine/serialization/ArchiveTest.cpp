/*
 * Checks that projects, nodes and parameters are written in a fixed XML form, that archives of
 * older record versions still load, and that damaged ones are refused. Current records go through
 * write and read, or roundTrip for one knob, and are compared as text or by value. Older and
 * damaged archives are spelled in a short notation that archiveOf expands to XML. The order of
 * elements matters throughout, because the reader takes them in sequence, so a notation must list
 * fields in the order of the record version it states.
 */
#include <gmock/gmock.h>

#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/map.hpp>
#include <cmath>
#include <limits>
#include <regex>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/serialization/ProjectArchive.h"
#include "engine/serialization/archive/Records.h"

namespace Ombrix {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Wraps one record in an element named "Root", the name that read expects and that the notations
// for archiveOf start with.
template <typename Record>
std::string write(Record& record) {
    return writeXmlArchive([&](XmlWriter& archive) { element(archive, "Root", record); });
}

// The record is filled in place, so after an exception the caller can still see what had been read
// up to then.
template <typename Record>
void read(const std::string& text, Record& record) {
    readXmlArchive(text, [&](XmlReader& archive) { element(archive, "Root", record); });
}

/// The opening tags below the root, in order.
std::string elementNames(const std::string& text) {
    // A letter must follow the bracket, which leaves out closing tags as well as the declaration
    // and the doctype.
    const std::regex tag("<([A-Za-z][\\w.]*)");
    // Starts one character after the bracket of the root, so the root's own tag no longer matches
    // and the list begins with its first child.
    const std::string body = text.substr(text.find("<Root") + 1);
    std::string names;
    for (std::sregex_iterator match(body.begin(), body.end(), tag), end; match != end; ++match) {
        names += (names.empty() ? "" : " ") + (*match)[1].str();
    }
    return names;
}

/// An archive from a short notation: "Name=text" is a plain element, "Name:3{" opens the first record of a class, of
/// that version, "Name{" opens a later one, and "}" closes. "~" stands for a space.
std::string archiveOf(const std::string& notation) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<!DOCTYPE boost_serialization>\n"
        "<boost_serialization signature=\"serialization::archive\" version=\"9\">\n";
    std::vector<std::string> open;
    // Words are split at white space before "~" becomes a space, so a value may contain spaces but
    // no literal "~".
    std::istringstream words(notation);
    for (std::string word; words >> word;) {
        std::replace(word.begin(), word.end(), '~', ' ');
        // Cuts at the first of the three signs, so later ones may be part of a value. "Name:3{"
        // gives the name "Name" and the rest ":3{", from which the version "3" is taken below.
        const std::string name = word.substr(0, word.find_first_of("=:{"));
        const std::string rest = word.substr(name.size());
        // Has to be tested first, since this word leaves an empty rest. There must be an open
        // element to close, as the stack is not checked.
        if (word == "}") {
            xml += "</" + open.back() + ">\n";
            open.pop_back();
        } else if (rest[0] == '=') {
            xml += '<' + name + '>' + rest.substr(1) + "</" + name + ">\n";
        } else {
            const std::string version = rest[0] == ':' ? rest.substr(1, rest.size() - 2) : "";
            xml += '<' + name +
                   (version.empty() ? "" : " class_id=\"0\" tracking_level=\"0\" version=\"" + version + '"') + ">\n";
            open.push_back(name);
        }
    }
    // Elements that the notation leaves open stay open here. The test of deep nesting makes use of
    // that.
    return xml + "</boost_serialization>\n";
}

// Null is passed as the first argument, so the knob stands alone, without an effect or a project.
template <typename K>
std::shared_ptr<K> makeKnob(const char* name, int dimension = 1) {
    return KnobFactory::createKnob<K>(nullptr, name, dimension);
}

// Saves into one record and loads into a new one, so nothing but the text can carry a value
// across. The result is null if the reader made a knob of another type.
template <typename K>
std::shared_ptr<K> roundTrip(const std::shared_ptr<K>& knob) {
    KnobSerialization saved(knob);
    KnobSerialization loaded;
    read(write(saved), loaded);
    return std::dynamic_pointer_cast<K>(loaded.knob);
}

TEST(Archive, CollectionsHaveTheArchiveLibrarysOwnForm) {
    // The keys and values need escaping and contain a letter outside ASCII, so the two ways of
    // writing must also agree on those.
    std::map<std::string, std::string> inputs = {{"A", "Blur1"}, {"<B>", "é & \"x\""}};
    std::list<Format> formats = {Format(-1, 0, 720, 576, "PAL", 1.09)};
    const std::string native = writeXmlArchive([&](XmlWriter& archive) {
        element(archive, "Map", inputs);
        element(archive, "List", formats);
    });
    // The same data through collection instead of element has to give identical text, down to the
    // attributes.
    EXPECT_EQ(native, writeXmlArchive([&](XmlWriter& archive) {
                  collection(archive, "Map", inputs);
                  collection(archive, "List", formats);
              }));
    // No double is exactly 1.09. The seventeen decimals written are enough to read back the same
    // double.
    EXPECT_THAT(native, HasSubstr("<Pixel_aspect_ratio>1.09000000000000008e+00</Pixel_aspect_ratio>"));
}

TEST(Archive, RecordsAreWrittenInTheirStatedOrder) {
    NodeSerialization node;
    // An empty node lists the fields that are written in any case; optional parts such as
    // PythonModule's neighbours appear with no content of their own.
    EXPECT_EQ(
        elementNames(write(node)),
        "Plugin_label Plugin_script_name Plugin_id PythonModule PythonModuleVersion Plugin_major_version "
        "Plugin_minor_version KnobsCount Inputs_map count item_version KnobsAge MasterNode HasRotoContext "
        "HasTrackerContext MultiInstanceParent UserPagesCount PagesCount Children UserComponents count item_version "
        "CacheID");
    // The current version of a node record. A change of its fields also changes what the reader
    // must expect for this number.
    EXPECT_THAT(write(node), HasSubstr("tracking_level=\"0\" version=\"15\""));

    const auto point = makeKnob<KnobDouble>("center", 2);
    point->setAsUserKnob(true);
    // A key at time 1 with value 2.5 in dimension 0 alone. The first item therefore has a Curve
    // with one key, and the second goes from HasAnimation straight to Value.
    point->setValueAtTime(1, 2.5);
    KnobSerialization knob(point);
    EXPECT_EQ(
        elementNames(write(knob)),
        "Name Type Dimension Secret MasterIsAlias item Enabled HasAnimation Curve KeyFrameSet count item_version item "
        "Time Value InterpolationMethod LeftDerivative RightDerivative Value Default HasMaster Expression ExprHasRet "
        "item Enabled HasAnimation Value Default HasMaster Expression ExprHasRet UserKnob Label Help NewLine Evaluate "
        "Animates Persistent Min Max DMin DMax HasOverlayHandle");

    // A button is written without Value and Default, and as it is no user parameter, the record
    // ends at UserKnob.
    KnobSerialization button(makeKnob<KnobButton>("go"));
    EXPECT_EQ(
        elementNames(write(button)),
        "Name Type Dimension Secret MasterIsAlias item Enabled HasAnimation HasMaster Expression ExprHasRet UserKnob");

    const ProjectSerialization project;
    EXPECT_EQ(
        elementNames(write(project)),
        "VersionMajor VersionMinor VersionRev GitBranch GitCommit OS Bits NodesCollection NodesCount ProjectKnobsCount "
        "AdditionalFormats count item_version Timeline_current_time CreationDate");
}

TEST(Archive, ValuesSurviveExactly) {
    const auto color = makeKnob<KnobColor>("color", 4);
    const double infinity = std::numeric_limits<double>::infinity();
    // The sum is not the same double as 0.3, so writing too few digits would show.
    color->setValue(0.1 + 0.2, ViewSpec::all(), 0);
    // Infinity and NaN are values that C++ streams print but do not read back by default, so they
    // need handling of their own.
    color->setDefaultValueWithoutApplying(-infinity, 1);
    color->setDefaultValueWithoutApplying(std::nan(""), 2);
    // 1e-310 is below the smallest normal double and would turn into zero if such numbers were
    // flushed. The two derivatives differ, so a swap would be seen too.
    color->getCurve(ViewIdx(0), 3)->setKeyframes({KeyFrame(1.5, 1e-310, -2, 3, eKeyframeTypeBroken)}, false);
    const auto loaded = roundTrip(color);
    EXPECT_EQ(loaded->getValue(0), 0.1 + 0.2);
    EXPECT_EQ(loaded->getDefaultValue(1), -infinity);
    // NaN is not equal to itself, so a comparison would fail even after a correct load.
    EXPECT_TRUE(std::isnan(loaded->getDefaultValue(2)));
    KeyFrame key;
    ASSERT_TRUE(loaded->getCurve(ViewIdx(0), 3)->getKeyFrameWithTime(1.5, &key));
    EXPECT_EQ(
        std::make_tuple(key.getValue(), key.getLeftDerivative(), key.getRightDerivative(), key.getInterpolation()),
        std::make_tuple(1e-310, -2., 3., eKeyframeTypeBroken));

    const auto text = makeKnob<KnobString>("text");
    // Outer spaces, markup, an entity that must not be decoded twice, a carriage return, a
    // two-byte letter and the byte FF, which does not occur in UTF-8. XML readers tend to alter
    // several of these.
    const std::string awkward = "  <a href='x'>&amp;\r\n\t\xC3\x89\xFF ";
    // The later key is set first, so the order of keys has to come from their times. Time 25 is
    // past the last key and reads its text.
    text->setValueAtTime(20, "late");
    text->setValueAtTime(10, awkward);
    EXPECT_EQ(roundTrip(text)->getValueAtTime(10), awkward);
    EXPECT_EQ(roundTrip(text)->getValueAtTime(25), "late");
}

TEST(Archive, RotoAndTrackerTreesSurvive) {
    const auto bezier = std::make_shared<BezierSerialization>();
    bezier->vertices.emplace_back().featherPoint.rightY.value = 7;
    bezier->closed = true;
    const auto stroke = std::make_shared<RotoStrokeItemSerialization>();
    stroke->brushType = eRotoStrokeTypeSmear;
    stroke->subStrokes.emplace_back().pressure.addKeyFrame({0, 0.5});
    stroke->knobs.push_back(std::make_shared<KnobSerialization>(makeKnob<KnobInt>("size")));
    const auto layer = std::make_shared<RotoLayerSerialization>();
    layer->children = {bezier};

    NodeSerialization node;
    node.rotoContext = std::make_shared<RotoContextSerialization>();
    // The layer comes first and the stroke last, and the checks below find them by those
    // positions.
    node.rotoContext->baseLayer.children = {layer, stroke};
    node.trackerContext = std::make_shared<TrackerContextSerialization>();
    node.trackerContext->tracks.push_back({true, true, "Track 1", "track1", {}, {3, 9}});

    NodeSerialization loaded;
    read(write(node), loaded);
    // Compares the trees as text. A field that is neither written nor read would slip through, so
    // single values are checked afterwards.
    EXPECT_EQ(write(loaded), write(node));
    const auto& children = loaded.rotoContext->baseLayer.children;
    // Casting to a reference throws if the loaded object is of another class, so the casts also
    // check that the reader made the right kind of item.
    const auto& loadedLayer = dynamic_cast<RotoLayerSerialization&>(*children.front());
    EXPECT_EQ(
        dynamic_cast<BezierSerialization&>(*loadedLayer.children.front()).vertices.front().featherPoint.rightY.value,
        7);
    EXPECT_EQ(dynamic_cast<RotoStrokeItemSerialization&>(*children.back()).brushType, eRotoStrokeTypeSmear);
    EXPECT_THAT(loaded.trackerContext->tracks.front().userKeys, ElementsAre(3, 9));
}

TEST(OldArchive, ProjectsNodesAndFormats) {
    ProjectSerialization project;
    read(archiveOf(
             "Root:2{ OmbrixVersion=Ombrix~v1.2.3~from~git~branch~x NodesCount=1 item:6{ Plugin_label=my~blur "
             "Plugin_id=p Plugin_major_version=1 Plugin_minor_version=0 KnobsCount=0 Inputs_map:0{ count=2 "
             "item_version=0 item=Read~1 item= } KnobsAge=4 MasterNode=2nd HasRotoContext=0 MultiInstanceParent= "
             "UserPagesCount=0 Children=0 } ProjectKnobsCount=0 AdditionalFormats:0{ count=1 item_version=2 item:2{ "
             "RectD:0{ Left=-0.5 Bottom=0 Right=10.9 Top=5 } Pixel_aspect_ratio=2 Name=odd } } Timeline_current_time=7 "
             "Timeline_left_bound=1 Timeline_right_bound=9 NodeCounters:0{ count=0 item_version=0 } CreationDate=99 }"),
         project);
    // The file version is that of the root record. The revision 3 is taken from the text "v1.2.3",
    // as this version stores no separate numbers.
    EXPECT_EQ(
        std::make_tuple(project.fileVersion, project.writer.versionRevision, project.currentTime, project.creationDate),
        std::make_tuple(2u, 3, 7, 99));
    // The edges are cut to whole pixels towards zero: -0.5 becomes 0 and 10.9 becomes 10.
    EXPECT_EQ(project.additionalFormats.front(), Format(0, 0, 10, 5, "", 2));
    const NodeSerialization& node = *project.nodes.nodes.front();
    // This node version has a label but no script name, so the name is made from the label, with
    // "_" for the space.
    EXPECT_EQ(node.scriptName, "my_blur");
    // Names of other nodes are converted in the same way, or links would no longer match. "2nd"
    // starts with a digit and gets a "p" in front, while the empty input stays empty and keeps its
    // place in the list.
    EXPECT_EQ(node.masterNodeName, "p2nd");
    EXPECT_THAT(node.oldInputs, ElementsAre("Read_1", ""));

    NodeSerialization group;
    read(archiveOf("Root:10{ Plugin_label=G Plugin_script_name=G Plugin_id=velkafx.built-in.Group PythonModule=/m.py "
                   "Plugin_major_version=1 Plugin_minor_version=0 KnobsCount=0 Inputs_map:0{ count=0 item_version=0 } "
                   "KnobsAge=0 MasterNode= HasRotoContext=0 MultiInstanceParent= UserPagesCount=0 Children=0 "
                   "UserComponents:0{ count=1 item_version=1 item:1{ Layer=Depth Components:0{ count=1 item_version=0 "
                   "item=Z } "
                   "CompName=z } } }"),
         group);
    // The record names a module but has no version for it, and 1 is filled in.
    EXPECT_EQ(group.pythonModuleVersion, 1u);
    EXPECT_EQ(group.userComponents.front().getPlaneLabel(), "Depth");
}

TEST(OldArchive, AWriterNamedInTextIsOnlyRefusedWhenNewer) {
    struct Case {
        std::string text;
        int revision;
        bool refused;
    };
    // Revisions 14 and 15 lie on the two sides of the limit. The other texts do not yield a
    // revision, which gives -1, and they are accepted even where the number is as high as 9.
    for (const Case& c : {Case{"Ombrix~v2.3.14~from~git~branch~main", 14, false},
                          Case{"Ombrix~v2.3.15~from~git~branch~main", 15, true},
                          Case{"Ombrix~v1.9~from~git~branch~main", -1, false},
                          Case{"Ombrix~v9.0.0", -1, false}}) {
        // A new record for each case, so the revision checked at the end cannot stem from an
        // earlier one.
        ProjectSerialization project;
        const auto readIt = [&] {
            read(archiveOf("Root:5{ OmbrixVersion=" + c.text +
                           " NodesCollection:1{ NodesCount=0 } ProjectKnobsCount=0 AdditionalFormats:0{ count=0 "
                           "item_version=0 } Timeline_current_time=0 CreationDate=0 }"),
                 project);
        };
        if (c.refused) {
            EXPECT_THROW(readIt(), std::invalid_argument) << c.text;
        } else {
            EXPECT_NO_THROW(readIt()) << c.text;
        }
        EXPECT_EQ(project.writer.versionRevision, c.revision) << c.text << ": the writer is known before the refusal";
    }
}

TEST(OldArchive, Parameters) {
    KnobSerialization choice;
    read(archiveOf(
             "Root:4{ Name=mode Type=Choice Dimension=1 Secret=0 item:2{ Enabled=1 HasAnimation=0 Value=2 Label=over "
             "HasMaster=1 Master:1{ MasterDimension=0 MasterNodeName=N MasterKnobName=k } } }"),
         choice);
    // The label was stored inside the value's item in this version and is now found in the extra
    // data of the choice.
    EXPECT_EQ(std::get<ChoiceExtraData>(choice.extraData).choiceString, "over");
    EXPECT_EQ(choice.values[0].master.masterKnobName, "k");

    KnobSerialization center;
    // Shared by both dimensions. The results that follow it have a version in the first item
    // alone, since the second opens a later record of the same class.
    const std::string dimension = "Enabled=1 HasAnimation=0 Value=3 HasMaster=0 Expression=frame ExprHasRet=0 ";
    read(archiveOf(
             "Root:9{ Name=center Type=Double Dimension=2 Secret=1 item:5{ " + dimension +
             "ExprResults:0{ count=1 item_version=0 item:0{ first=1 second=1.5 } } } item{ " + dimension +
             "ExprResults{ count=0 item_version=0 } } SlavePtsNo=1 SlavePtNodeName=R SlavePtBezier=B SlavePtIndex=0 "
             "SlavePtIsFeather=0 OffsetTime=0 UserKnob=1 Label=C Help= NewLine=1 Evaluate=1 Animates=1 Persistent=1 "
             "Min=-1 Max=1 HasOverlayHandle=1 DefaultValue=0 DefaultValue=0 }"),
         center);
    // This field comes last but two, after cached expression results and the link to a point. It
    // has the right value only if the reader passes over those without losing its place.
    EXPECT_TRUE(center.useHostOverlay);
    EXPECT_EQ(center.values[1].expression, "frame");

    KnobSerialization file;
    read(archiveOf(
             "Root:4{ Name=filename Type=InputFile Dimension=1 Secret=0 item:2{ Enabled=1 HasAnimation=1 Curve:0{ "
             "KeyFrameSet:0{ count=1 item_version=0 item:0{ Time=1 Value=0 InterpolationMethod=0 LeftDerivative=0 "
             "RightDerivative=0 } } } Value=/v2/a_01_0007.exr HasMaster=0 } StringsAnimation:0{ count=1 item_version=0 "
             "item:0{ first=1 second=/v2/a_01_0001.exr } } }"),
         file);
    // The animated names become one pattern: the frame number that differs, 0001 and 0007, turns
    // into "####", while "v2" and "01" stay. The keys are then not needed.
    EXPECT_FALSE(file.knob->isAnimated(0));
    EXPECT_EQ(dynamic_cast<KnobFile&>(*file.knob).getValue(), "/v2/a_01_####.exr");
}

TEST(OldArchive, RotoAndTracks) {
    // Closes two elements, the key set and the one around it, so whoever uses it opens just the
    // outer one.
    const std::string noKeys = "KeyFrameSet{ count=0 item_version=0 } } ";
    // X holds a number but Y holds a curve where the number would be, and the point then reads 0
    // for y.
    std::string point =
        "X=1 X_animation:0{ KeyFrameSet:0{ count=0 item_version=0 } } Y{ " + noKeys + "Y_animation{ " + noKeys;
    for (const std::string name : {"Left_X", "Left_Y", "Right_X", "Right_Y"})
        point += name + "=2 " + name + "_animation{ " + noKeys;
    BezierCPSerialization cp;
    read(archiveOf("Root:2{ " + point + "OffsetTime=0 }"), cp);
    EXPECT_EQ(std::make_tuple(cp.x.value, cp.y.value, cp.rightY.value), std::make_tuple(1., 0., 2.));

    RotoContextSerialization context;
    // The inner layer gives -3 as its number of children, which has to be read as none. IsBezier=0
    // tells the reader that the child is a layer.
    read(
        archiveOf(
            "Root:1{ BaseLayer:1{ RotoItemSerialization:1{ Name=Base Activated=1 ParentLayer= Locked=0 } NumChildren=1 "
            "IsBezier=0 Item{ RotoItemSerialization{ Name=Inner Activated=1 ParentLayer=Base Locked=1 } NumChildren=-3 "
            "} } "
            "AutoKeying=1 RippleEdit=0 FeatherLink=1 Selection:0{ count=0 item_version=0 } Counters:0{ count=0 "
            "item_version=0 } }"),
        context);
    EXPECT_TRUE(dynamic_cast<RotoLayerSerialization&>(*context.baseLayer.children.front()).locked);

    TrackSerialization track;
    read(archiveOf("Root:1{ Enabled=1 ScriptName=t Label=T NbItems=0 NbUserKeys=1 UserKeys=5 }"), track);
    // This version has no field for pattern matching, so the track must come out without it.
    EXPECT_FALSE(track.isPatternMatching);
    EXPECT_THAT(track.userKeys, ElementsAre(5));
}

TEST(DamagedArchive, ForgedNumbersAreErrors) {
    // Leaves the root, the item and the curve open; the text in "rest" closes them again after the
    // key set.
    const std::string value =
        "Root:14{ Name=a Type=Double Dimension=1 Secret=0 MasterIsAlias=0 item:7{ Enabled=1 HasAnimation=1 Curve:0{ ";
    const std::string rest = "} } Value=0 Default=0 HasMaster=0 Expression= ExprHasRet=0 } UserKnob=0 }";
    // There is one key in the text whatever count is passed, so a larger count claims records that
    // do not exist.
    const auto withKeys = [&](const std::string& count, const std::string& type) {
        return archiveOf(value + "KeyFrameSet:0{ count=" + count +
                         " item_version=0 item:0{ Time=1 Value=0 InterpolationMethod=" + type +
                         " LeftDerivative=0 RightDerivative=0 } " + rest);
    };
    // The same text with sound numbers must load. Otherwise the failures below could come from the
    // notation and not from the forged number.
    KnobSerialization sound;
    ASSERT_NO_THROW(read(withKeys("1", "8"), sound));

    // Type 9 is one above the 8 just accepted. The huge count and dimension have to fail with an
    // exception and not by using up memory; a negative dimension and an unknown type are refused
    // as well.
    for (const std::string& text : {withKeys("1", "9"), withKeys("999999999999", "1"),
                                    archiveOf("Root:14{ Name=a Type=Int Dimension=2000000000 Secret=0 }"),
                                    archiveOf("Root:14{ Name=a Type=Int Dimension=-1 Secret=0 }"),
                                    archiveOf("Root:14{ Name=a Type=Unknown Dimension=1 Secret=0 }")}) {
        KnobSerialization record;
        EXPECT_ANY_THROW(read(text, record)) << text;
    }

    std::string nested = "Root:0{ ";
    // Opens a hundred thousand groups inside one another and closes none. The reader must stop
    // with an exception before such depth exhausts the stack.
    for (int i = 0; i < 100000; ++i)
        nested += "Name=g Label=g Secret=0 IsTab=0 IsOpened=0 NbChildren=1 Type=Group item{ ";
    GroupKnobSerialization group;
    EXPECT_THROW(read(archiveOf(nested), group), std::runtime_error);

    NodeSerialization newer;
    // One above the 15 that is written now. The record is empty, so this exception type shows that
    // the version is refused before a field is looked for.
    EXPECT_THROW(read(archiveOf("Root:16{ }"), newer), std::invalid_argument);
}

TEST(DamagedArchive, AFileCutShortAnywhereIsNeverRestored) {
    ProjectSerialization project;
    project.knobs.push_back(std::make_shared<KnobSerialization>(makeKnob<KnobString>("comments")));
    // Adds a GUI section after the project, so that cuts also fall behind the last project field.
    const std::string text = writeProjectArchive(project, [](XmlWriter& gui) { transfer(gui, "ProjectGui", 1); });

    int restores = 0;
    // The largest size leaves off just the final ">". White space after it is not cut, since
    // losing that does no harm.
    for (std::size_t size = 0; size <= text.rfind('>'); ++size) {
        ProjectSerialization record;
        // Parsing from the start for each length covers cuts inside tags, values and the closing
        // part. The callback stands for restoring the project, so it may run only once the text
        // has been found complete.
        EXPECT_ANY_THROW(readProjectArchive(text.substr(0, size), record, [&] { ++restores; })) << size;
    }
    EXPECT_EQ(restores, 0);

    ProjectSerialization record;
    // The callback reads nothing from the archive, and the call still has to succeed and run it
    // once.
    readProjectArchive(text, record, [&] { ++restores; });
    EXPECT_EQ(restores, 1) << "a reader without a GUI leaves the GUI's section unread";
}

}  // namespace
}  // namespace Ombrix
