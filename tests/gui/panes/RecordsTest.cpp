/*
 * Checks the text form of the GUI records and the small rules that place and name panes. The
 * record tests build a project section or a layout in memory, write it as XML, sometimes edit that
 * text, then read it into a fresh record and compare fields or expect an exception. Most of them
 * start from the layout that fillLayout makes, and their searches depend on the order of its
 * windows and on its pane names. Two tests read hand-written text of older forms instead. The last
 * test uses no archive: it compares the results of plain functions with tables of worked values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "engine/serialization/archive/XmlArchive.h"
#include "gui/panes/PaneGeometry.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/panes/Splitter.h"

namespace Ombrix::Test {
namespace {

// Gives the whole archive as text, with the section as its root element, so that a test can edit
// it before handing it to readSection.
std::string writeSection(ProjectGuiSerialization& record) {
    return writeXmlArchive([&](XmlWriter& archive) { writeProjectGuiSection(archive, record); });
}

// Fills the caller's record and lets an exception from the archive pass through; the tests that
// expect a refusal depend on that.
void readSection(const std::string& text, ProjectGuiSerialization& record) {
    readXmlArchive(text, [&](XmlReader& archive) { readProjectGuiSection(archive, record); });
}

// `current` counts from zero within `tabs`: 1 with {"viewer1", "properties"} means "properties".
// The caller owns the record returned.
std::unique_ptr<PaneLayout> pane(const std::string& name, std::list<std::string> tabs, int current, bool anchor) {
    auto record = std::make_unique<PaneLayout>();
    record->name = name;
    record->tabs = std::move(tabs);
    record->currentIndex = current;
    record->isAnchor = anchor;
    return record;
}

/// A main window split in two, the right half split again, and a floating pane.
void fillLayout(GuiLayoutSerialization& layout) {
    // The order of the windows matters to the tests: they take the front one as the split window,
    // the second as the floating pane and the last as the panel.
    auto main = std::make_unique<ApplicationWindowSerialization>();
    main->isMainWindow = true;
    main->x = 10, main->y = 20, main->w = 1000, main->h = 700;
    main->splitter = std::make_unique<SplitterSerialization>();
    SplitterSerialization& outer = *main->splitter;
    // The sizes share out the window's length along the split: 420 + 580 is its width of 1000, and
    // the inner 300 + 400 is its height of 700.
    outer.sizes = "420 580";
    outer.orientation = 1;
    // A child holds either a pane or a splitter, so one pointer is set and the other stays null.
    // This pane is the first one written, and later tests look for it by that position in the
    // text.
    outer.children.emplace_back().pane = pane("pane1", {"viewer1", "properties"}, 1, true);
    auto inner = std::make_unique<SplitterSerialization>();
    inner->sizes = "300 400";
    inner->orientation = 2;
    inner->children.emplace_back().pane = pane("pane2", {"nodeGraph"}, 0, false);
    inner->children.emplace_back().pane = pane("pane3", {"curveEditor", "dopeSheetEditor"}, 1, false);
    outer.children.emplace_back().splitter = std::move(inner);
    layout.windows.push_back(std::move(main));
    auto floating = std::make_unique<ApplicationWindowSerialization>();
    floating->x = 500, floating->y = 300, floating->w = 400, floating->h = 300;
    floating->pane = pane("pane4", {"scriptEditor"}, 0, false);
    layout.windows.push_back(std::move(floating));
    // This window has neither a splitter nor a pane, just a panel's name, and its childType is not
    // set here; the round trip expects it to read back as eChildPanel.
    auto panel = std::make_unique<ApplicationWindowSerialization>();
    panel->panelName = kProjectSettingsPanelName;
    layout.windows.push_back(std::move(panel));
}

// Reads one filled section three ways: as it was written, with its layout alone as a layout file,
// and with its version numbers raised by one.
TEST(GuiRecords, ASectionReadsBackAsItWasWritten) {
    ProjectGuiSerialization record;
    NodeGuiSerialization group;
    group.fullyQualifiedName = "Group1";
    // The colour is set without touching colorWasFound, which the reader must turn on by itself
    // when it meets a colour in the text. The group gets no overlay colour while its child does,
    // so both forms pass through one archive.
    group.posX = 120.5, group.posY = -40, group.r = 0.3f, group.g = 0.6f, group.b = 0.9f, group.selected = true;
    auto inner = std::make_shared<NodeGuiSerialization>();
    inner->fullyQualifiedName = "Group1.Blur1";
    inner->hasOverlayColor = true;
    inner->overlayR = 0.25;
    group.children.push_back(inner);
    record.serializedNodes.push_back(group);
    ViewerData viewer;
    viewer.gain = 2.5;
    viewer.gamma = 0.8;
    viewer.fpsLocked = false;
    viewer.fps = 30;
    // The four numbers are the left, bottom, right and top edges, not a width and a height: x2 is
    // expected back as 3.
    viewer.userRoI = RectD(1, 2, 3, 4);
    record.viewersData["Group1.Viewer1"] = viewer;
    record.openedPanelsOrdered = {"Group1.Blur1", kProjectSettingsPanelName};
    record.scriptEditorInput = "print('hi')";
    fillLayout(record.layoutSerialization);

    const std::string text = writeSection(record);
    // Gamma goes under a second "Gain", and a node without an overlay colour writes none.
    const std::regex gain("<Gain>");
    // Two is right for just one viewer record, which writes its gain and its gamma; a second
    // viewer in this section would make it four.
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), gain), std::sregex_iterator()), 2);
    EXPECT_NE(text.find("<NumPyPanels>0</NumPyPanels>"), std::string::npos);
    // The current form writes no backdrops, although the section of version 8 in the next test
    // still has that element and must stay readable.
    EXPECT_EQ(text.find("<Backdrops"), std::string::npos);

    ProjectGuiSerialization back;
    readSection(text, back);
    // The reader takes this number from the text. The writer's own version is therefore 11, and
    // the raised text below must say 12; both places change when the section's version does.
    EXPECT_EQ(back.version, 11);
    ASSERT_EQ(back.serializedNodes.size(), 1u);
    const NodeGuiSerialization& node = back.serializedNodes.front();
    EXPECT_EQ(node.fullyQualifiedName, "Group1");
    EXPECT_EQ(node.posX, 120.5);
    EXPECT_TRUE(node.colorWasFound);
    EXPECT_FLOAT_EQ(node.g, 0.6f);
    EXPECT_TRUE(node.selected);
    EXPECT_FALSE(node.hasOverlayColor);
    ASSERT_EQ(node.children.size(), 1u);
    EXPECT_EQ(node.children.front()->fullyQualifiedName, "Group1.Blur1");
    EXPECT_TRUE(node.children.front()->hasOverlayColor);
    EXPECT_EQ(node.children.front()->overlayR, 0.25);
    // The result points into the map that was searched, so `back` has to outlive it.
    const ViewerData* restored = findViewerData(back.viewersData, "Group1.Viewer1");
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->gain, 2.5);
    // The comparison is exact, so the text must keep enough digits for 0.8 to come back as the
    // same double.
    EXPECT_EQ(restored->gamma, 0.8);
    EXPECT_EQ(restored->fps, 30);
    EXPECT_FALSE(restored->fpsLocked);
    EXPECT_EQ(restored->userRoI.x2, 3);
    EXPECT_EQ(back.openedPanelsOrdered, record.openedPanelsOrdered);
    EXPECT_EQ(back.scriptEditorInput, "print('hi')");

    const GuiLayoutSerialization& layout = back.layoutSerialization;
    ASSERT_EQ(layout.windows.size(), 3u);
    const ApplicationWindowSerialization& main = *layout.windows.front();
    EXPECT_TRUE(main.isMainWindow);
    EXPECT_EQ(main.w, 1000);
    ASSERT_NE(main.splitter, nullptr);
    EXPECT_EQ(main.splitter->sizes, "420 580");
    const SplitterSerialization& inner2 = *main.splitter->children[1].splitter;
    EXPECT_EQ(inner2.orientation, 2);
    EXPECT_EQ(inner2.children[1].pane->tabs, std::list<std::string>({"curveEditor", "dopeSheetEditor"}));
    EXPECT_EQ(inner2.children[1].pane->currentIndex, 1);
    EXPECT_TRUE(main.splitter->children[0].pane->isAnchor);
    EXPECT_EQ((*std::next(layout.windows.begin()))->pane->name, "pane4");
    EXPECT_EQ(layout.windows.back()->childType, ApplicationWindowSerialization::eChildPanel);
    EXPECT_EQ(layout.windows.back()->panelName, kProjectSettingsPanelName);

    // The layout file holds the same records.
    GuiLayoutSerialization file;
    // The first record's layout is written here, not the one read back, so a fault in the
    // section's reader cannot hide or cause one in the layout file.
    readLayoutFile(writeLayoutFile(record.layoutSerialization), file);
    EXPECT_EQ(file.windows.size(), 3u);

    // A section of a later program, each record one version ahead, reads as the current version does.
    std::string later;
    // Versions stand either in the attribute of a class description (groups 1 to 3) or in an
    // item_version element (groups 4 to 6). A version of 0 does not match and stays as it is. The
    // archive's own version in the root tag does not match either, since no class_id comes before
    // it.
    const std::regex versions(R"(( class_id="[0-9]+" tracking_level="[0-9]+" version=")([1-9][0-9]*)(")|)"
                              R"((<item_version>)([1-9][0-9]*)(</item_version>))");
    std::size_t last = 0;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), versions); match != std::sregex_iterator();
         ++match) {
        // Copies the text since the previous match unchanged, then the match with its number
        // raised: version="11" becomes version="12".
        later += text.substr(last, match->position() - last);
        const bool attribute = (*match)[1].matched;
        // The groups of the alternative that did not match are empty, and std::stoi throws on an
        // empty string, so the number must come from group 2 or 5 according to which side matched.
        const int version = std::stoi((*match)[attribute ? 2 : 5].str());
        later += (*match)[attribute ? 1 : 4].str() + std::to_string(version + 1) + (*match)[attribute ? 3 : 6].str();
        last = match->position() + match->length();
    }
    // The loop copies up to the last match and no further; without this the closing tags would be
    // lost.
    later += text.substr(last);
    // Proves that the versions were really raised; otherwise the checks below would just read the
    // current form a second time.
    ASSERT_NE(later.find("<ProjectGui class_id=\"0\" tracking_level=\"0\" version=\"12\">"), std::string::npos);
    ProjectGuiSerialization ahead;
    ASSERT_NO_THROW(readSection(later, ahead));
    EXPECT_EQ(ahead.serializedNodes.size(), 1u);
    EXPECT_EQ(ahead.serializedNodes.front().children.size(), 1u);
    // Stops the test here when the entry is missing, since the next line dereferences the same
    // lookup.
    ASSERT_NE(findViewerData(ahead.viewersData, "Group1.Viewer1"), nullptr);
    EXPECT_EQ(findViewerData(ahead.viewersData, "Group1.Viewer1")->gamma, 0.8);
    EXPECT_EQ(ahead.layoutSerialization.windows.size(), 3u);
    EXPECT_EQ(ahead.scriptEditorInput, "print('hi')");
}

// Fields that the old text lacks must take their defaults, and fields that it has must come from
// it even where the value is a plain 0.
TEST(GuiRecords, OldFormsReadWithTheirDefaults) {
    // A section of version 8: its viewer record is of version 8 and its node record of version 1.
    const std::string v8 = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<!DOCTYPE boost_serialization>
<boost_serialization signature="serialization::archive" version="17">
<ProjectGui class_id="0" tracking_level="0" version="8">
<NodesGui class_id="1" tracking_level="0" version="0"><count>1</count><item_version>1</item_version>
<item class_id="2" tracking_level="0" version="1"><Name>My Blur</Name><X_position>1</X_position><Y_position>2</Y_position><Preview_enabled>0</Preview_enabled></item>
</NodesGui>
<Gui_Layout class_id="3" tracking_level="0" version="2"><NbWindows>0</NbWindows></Gui_Layout>
<ViewersData class_id="4" tracking_level="0" version="0"><count>1</count><item_version>0</item_version>
<item class_id="5" tracking_level="0" version="0"><first>Viewer1</first><second class_id="6" tracking_level="0" version="8">
<zoomLeft>0</zoomLeft><zoomBottom>0</zoomBottom><zoomFactor>1</zoomFactor><UserRoIEnabled>0</UserRoIEnabled>
<UserRoI class_id="7" tracking_level="0" version="0"><Left>0</Left><Bottom>0</Bottom><Right>1</Right><Top>1</Top></UserRoI>
<ClippedToProject>1</ClippedToProject><AutoContrast>0</AutoContrast><Gain>2</Gain><ColorSpace>sRGB</ColorSpace>
<Channels>RGB</Channels><RenderScaleActivated>0</RenderScaleActivated><MipMapLevel>0</MipMapLevel>
<ZoomOrPanSinceFit>0</ZoomOrPanSinceFit><CompositingOP>0</CompositingOP><FrameRangeLocked>0</FrameRangeLocked>
<LeftToolbarVisible>1</LeftToolbarVisible><RightToolbarVisible>1</RightToolbarVisible><TopToolbarVisible>1</TopToolbarVisible>
<PlayerVisible>1</PlayerVisible><TimelineVisible>1</TimelineVisible><InfobarVisible>0</InfobarVisible>
<CheckerboardEnabled>1</CheckerboardEnabled><Fps>25</Fps><FpsLocked>1</FpsLocked></second></item>
</ViewersData>
<Histograms class_id="8" tracking_level="0" version="0"><count>0</count><item_version>0</item_version></Histograms>
<Backdrops class_id="9" tracking_level="0" version="0"><count>0</count><item_version>2</item_version></Backdrops>
<OpenedPanels><count>0</count><item_version>0</item_version></OpenedPanels>
</ProjectGui>
</boost_serialization>
)";
    ProjectGuiSerialization record;
    ASSERT_NO_THROW(readSection(v8, record));
    // The record keeps the version of the file it was read from, 8, and not the one that the
    // program would write.
    EXPECT_EQ(record.version, 8);
    const NodeGuiSerialization& node = record.serializedNodes.front();
    EXPECT_EQ(node.fullyQualifiedName, "My_Blur") << "old names take their script-friendly form";
    // A node item of version 1 holds a name, a position and the preview flag, with no colour at
    // all, so both colour flags must stay off.
    EXPECT_FALSE(node.colorWasFound);
    EXPECT_FALSE(node.hasOverlayColor);
    const ViewerData& viewer = record.viewersData.at("Viewer1");
    EXPECT_EQ(viewer.version, 8u);
    EXPECT_EQ(viewer.gain, 2);
    // This viewer has a single Gain element and no second one for gamma, so gamma is 1.0 while the
    // gain of 2 comes from the text. The bound, the choice and the full-frame flag below are
    // absent from the text too.
    EXPECT_EQ(viewer.gamma, 1.0);
    EXPECT_EQ(viewer.leftBound, 1);
    EXPECT_EQ(viewer.aChoice, -1);
    EXPECT_FALSE(viewer.isFullFrameProcessEnabled);
    // This one is no default: the text says 0 for it, as it says 25 for the frame rate.
    EXPECT_FALSE(viewer.infobarVisible);
    EXPECT_EQ(viewer.fps, 25);
    // A viewer inside a group finds a top-level entry of an older file by its last name.
    EXPECT_EQ(findViewerData(record.viewersData, "Group1.Viewer1"), &viewer);
    // Falling back to the last name still needs a match; a name found neither whole nor by its
    // last part gives null, not some other viewer's entry.
    EXPECT_EQ(findViewerData(record.viewersData, "Viewer2"), nullptr);
}

TEST(GuiRecords, OldPaneNamesAreConvertedAndOldLayoutsHoldNoWindows) {
    const std::string v1 = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<!DOCTYPE boost_serialization>
<boost_serialization signature="serialization::archive" version="17">
<Layout class_id="0" tracking_level="0" version="1">
<Gui_Layout class_id="1" tracking_level="0" version="0"><count>1</count><item_version>0</item_version>
<item class_id="2" tracking_level="0" version="0"><first>pane1</first><second class_id="3" tracking_level="1" version="4" object_id="_0">
<Tabs class_id="4" tracking_level="0" version="0"><count>2</count><item_version>0</item_version><item>NodeGraph</item><item>CurveEditor</item></Tabs>
<Index>1</Index><Name>pane1</Name><IsAnchor>1</IsAnchor></second></item></Gui_Layout>
<Splitters_states class_id="5" tracking_level="0" version="0"><count>0</count><item_version>0</item_version></Splitters_states>
</Layout>
</boost_serialization>
)";
    GuiLayoutSerialization layout;
    ASSERT_NO_THROW(readLayoutFile(v1, layout));
    // Version 1 stores a map of panes and a list of splitter states in place of windows. The panes
    // are kept apart in oldPanes under their names, and isOldForm tells which of the two forms was
    // read.
    EXPECT_TRUE(layout.windows.empty());
    EXPECT_TRUE(layout.isOldForm);
    ASSERT_EQ(layout.oldPanes.size(), 1u);
    // The old tab names "NodeGraph" and "CurveEditor" change their first letter to lower case, and
    // their order in the pane is kept.
    EXPECT_EQ(layout.oldPanes.at("pane1").tabs, std::list<std::string>({"nodeGraph", "curveEditor"}));
}

TEST(GuiRecords, AWindowMayNotShareTheContentOfAnotherRecord) {
    GuiLayoutSerialization layout;
    fillLayout(layout);
    std::string text = writeLayoutFile(layout);
    // Make the floating window's pane a reference to the first pane of the main window.
    std::smatch first;
    // The first object directly followed by a Tabs element is the first pane written, pane1,
    // because the main window comes first and that pane is its first child.
    ASSERT_TRUE(std::regex_search(text, first, std::regex(R"re(object_id="_(\d+)">\s*<Tabs>)re")));
    const std::string target = first[1];
    // A ChildType of 1 marks a window that holds a pane, and the floating window is the one such
    // window in this layout.
    const size_t floating = text.find("<ChildType>1</ChildType>");
    ASSERT_NE(floating, std::string::npos);
    // "<ChildType" itself begins with "<Child", so the search starts 10 characters on, past that
    // tag's name. The 8 added below is the length of "</Child>", which makes the replaced stretch
    // include the closing tag.
    const size_t start = text.find("<Child", floating + 10);
    const size_t end = text.find("</Child>", start) + 8;
    text.replace(start, end - start, "<Child class_id_reference=\"" + std::string("3") + "\" object_id_reference=\"_" + target + "\"></Child>");
    GuiLayoutSerialization forged;
    EXPECT_ANY_THROW(readLayoutFile(text, forged));
}

/// A splitter's child that names a record read before, in place of one of its own, is refused as a window's is: in a
/// layout file and in a project's GUI section alike.
TEST(GuiRecords, ASplittersChildMayNotShareTheContentOfAnotherRecord) {
    // Returns an empty string when a landmark is missing, and the callers assert on that:
    // GoogleTest's ASSERT macros return without a value, so they cannot stand in a lambda that
    // returns a string.
    const auto forge = [](std::string text) {
        // The inner splitter's first pane becomes a reference to the first pane read.
        std::smatch first;
        // Accepts a Tabs element with or without attributes, so that the same search serves the
        // layout file and the project section.
        if (!std::regex_search(text, first, std::regex(R"re(object_id="_(\d+)">\s*<Tabs[ >])re"))) return std::string();
        const size_t name = text.find("<Name>pane2</Name>");
        if (name == std::string::npos) return std::string();
        // Searching backwards from the name finds the pane's own opening tag, as no other "<Child"
        // lies between the two. A forward search from the start of the text would stop at an
        // earlier window's or splitter's element.
        const size_t start = text.rfind("<Child", name);
        const size_t end = text.find("</Child>", name) + 8;
        text.replace(start, end - start, "<Child object_id_reference=\"_" + first[1].str() + "\"></Child>");
        return text;
    };
    GuiLayoutSerialization layout;
    fillLayout(layout);
    const std::string layoutText = forge(writeLayoutFile(layout));
    ASSERT_FALSE(layoutText.empty());
    GuiLayoutSerialization readLayout;
    // The layout file must fail with a std::runtime_error; for the section below any exception
    // will do.
    EXPECT_THROW(readLayoutFile(layoutText, readLayout), std::runtime_error) << "a layout file";

    ProjectGuiSerialization section;
    fillLayout(section.layoutSerialization);
    const std::string sectionText = forge(writeSection(section));
    ASSERT_FALSE(sectionText.empty());
    ProjectGuiSerialization readBack;
    EXPECT_ANY_THROW(readSection(sectionText, readBack)) << "a project's GUI section";
}

/// A window's child is a splitter or a pane, by its "ChildType": a forged file whose child then names the class of
/// the other kind makes the archive build a record of that kind where the window expects its own.
TEST(GuiRecords, AWindowWhoseChildIsOfTheOtherKindIsRefused) {
    GuiLayoutSerialization layout;
    fillLayout(layout);
    const std::string text = writeLayoutFile(layout);
    // The floating pane's window is given a child of the other kind than its "ChildType" names.
    std::smatch ids;
    // The class numbers are read from the written text rather than fixed here, so the forged
    // children name the classes that this archive really describes.
    ASSERT_TRUE(std::regex_search(text, ids, std::regex(R"re(<ChildType>0</ChildType>\s*<Child class_id="(\d+)")re")));
    // Copied out because the next search reuses `ids`.
    const std::string splitterClass = ids[1];
    ASSERT_TRUE(std::regex_search(text, ids, std::regex(R"re(<Child class_id="(\d+)" tracking_level="1" version="5")re")));
    const std::string paneClass = ids[1];
    // A complete pane without tabs, hence the current index of -1. The fields are well formed, so
    // what is left to refuse is the kind of the child.
    const std::string paneFields = "<Tabs><count>0</count><item_version>0</item_version></Tabs><Index>-1</Index>"
                                   "<Name>forged</Name><IsAnchor>0</IsAnchor>";
    // A splitter needs two children, so the pane's fields are used twice, under object numbers of
    // their own.
    const std::string splitterFields = "<Sizes>1 1</Sizes><Orientation>1</Orientation>"
                                       "<ChildIsSplitter>0</ChildIsSplitter><Child object_id=\"_90\">" +
                                       paneFields + "</Child><ChildIsSplitter>0</ChildIsSplitter><Child object_id=\"_91\">" +
                                       paneFields + "</Child>";
    const struct {
        const char* what;
        const char* childType;
        std::string child;
    } cases[] = {
        {"a pane's window holding a splitter", "<ChildType>1</ChildType>",
         "<Child class_id_reference=\"" + splitterClass + "\" object_id=\"_80\">" + splitterFields + "</Child>"},
        {"a splitter's window holding a pane", "<ChildType>0</ChildType>",
         "<Child class_id_reference=\"" + paneClass + "\" object_id=\"_80\">" + paneFields + "</Child>"},
    };
    for (const auto& c : cases) {
        std::string forged = text;
        const size_t floating = forged.find("<ChildType>1</ChildType>");
        ASSERT_NE(floating, std::string::npos);
        const size_t start = forged.find("<Child", floating + 10);
        const size_t end = forged.find("</Child>", start) + 8;
        // The child lies after the ChildType element, so it is replaced first: changing its length
        // leaves `floating` valid for the second replacement.
        forged.replace(start, end - start, c.child);
        forged.replace(floating, std::strlen("<ChildType>1</ChildType>"), c.childType);
        GuiLayoutSerialization read;
        EXPECT_THROW(readLayoutFile(forged, read), std::runtime_error) << c.what;
    }
}

/// The class number that a window's child carries means nothing to its reader, which knows the kind from "ChildType":
/// one out of turn, or one that the text never described, reads as the record that follows, in a layout file and in
/// a project's GUI section alike.
TEST(GuiRecords, AWindowsChildReadsWhateverClassNumberItCarries) {
    // Both texts hold the same layout, so one set of edits and one check serve the layout file and
    // the project section.
    GuiLayoutSerialization layout;
    fillLayout(layout);
    const std::string text = writeLayoutFile(layout);
    ProjectGuiSerialization section;
    fillLayout(section.layoutSerialization);
    const std::string sectionText = writeSection(section);
    // The class number that follows the window's "ChildType", replaced.
    const auto withClassNumber = [](const std::string& from, const std::regex& child, const std::string& number) {
        // Replaces just the captured number and leaves the rest of the tag alone. Text without a
        // match comes back unchanged, which the ASSERT_NE in the loop turns into a failure. The
        // match refers to `from`, so the edit is made in a copy.
        std::smatch found;
        if (!std::regex_search(from, found, child)) return from;
        std::string forged = from;
        forged.replace(static_cast<size_t>(found.position(1)), static_cast<size_t>(found.length(1)), number);
        return forged;
    };
    // The first case changes a class_id, written where a class is described for the first time.
    // The second changes a class_id_reference: the main window's panes come earlier in the text,
    // so the floating pane merely refers to their class.
    const struct {
        const char* what;
        std::regex child;
        const char* number;
    } cases[] = {
        {"a splitter of a class described out of turn", std::regex(R"re(<ChildType>0</ChildType>\s*<Child class_id="(\d+)")re"),
         "9"},
        {"a pane of a class never described",
         std::regex(R"re(<ChildType>1</ChildType>\s*<Child class_id_reference="(\d+)")re"), "40"},
    };
    // An ASSERT that fails in here leaves this lambda and not the test, so the loop goes on to its
    // next step with the failure recorded.
    const auto expectAsWritten = [](const GuiLayoutSerialization& read, const char* what) {
        ASSERT_EQ(read.windows.size(), 3u) << what;
        ASSERT_TRUE(read.windows.front()->splitter) << what;
        EXPECT_EQ(read.windows.front()->splitter->sizes, "420 580") << what;
        ASSERT_TRUE((*std::next(read.windows.begin()))->pane) << what;
        EXPECT_EQ((*std::next(read.windows.begin()))->pane->name, "pane4") << what;
    };
    for (const auto& c : cases) {
        const std::string forged = withClassNumber(text, c.child, c.number);
        ASSERT_NE(forged, text) << c.what;
        GuiLayoutSerialization read;
        ASSERT_NO_THROW(readLayoutFile(forged, read)) << c.what;
        expectAsWritten(read, c.what);
        const std::string forgedSection = withClassNumber(sectionText, c.child, c.number);
        ASSERT_NE(forgedSection, sectionText) << c.what;
        ProjectGuiSerialization readBack;
        ASSERT_NO_THROW(readSection(forgedSection, readBack)) << c.what;
        expectAsWritten(readBack.layoutSerialization, c.what);
    }
}

TEST(GuiRecords, AWriterRefusesASplitterWithoutTwoChildren) {
    GuiLayoutSerialization layout;
    fillLayout(layout);
    // Removes the inner splitter with its two panes and leaves pane1 as the sole child. The error
    // must come while writing, before there is a text that could not be read back.
    layout.windows.front()->splitter->children.pop_back();
    EXPECT_THROW(writeLayoutFile(layout), std::runtime_error);
}

TEST(PaneRules, SizesTextZonesAndOutlines) {
    struct SizesCase {
        const char* text;
        QList<int> sizes;
    };
    // Two sizes above zero are kept. When one is zero, negative or no number, it counts as 0 and
    // the total is halved: "-300 500" gives 250 each, not the 100 that a plain sum would give, and
    // "7 0" gives 3 each, losing the odd pixel. "0 0" stays as it is, and fewer than two values
    // give an empty list. The last case halves 2147483647 without overflowing.
    for (const SizesCase& c : std::vector<SizesCase>{{"420 380", {420, 380}}, {"300 0", {150, 150}}, {"0 0", {0, 0}},
                                                      {"x 300", {150, 150}}, {"7 8", {7, 8}}, {"7 0", {3, 3}},
                                                      {"", {}}, {"12", {}}, {"-300 500", {250, 250}},
                                                      {"2147483647 -2147483648", {1073741823, 1073741823}}}) {
        EXPECT_EQ(parseSplitterSizes(c.text), c.sizes) << c.text;
    }
    EXPECT_EQ(formatSplitterSizes({420, 380}), "420 380");
    // Only a pair of sizes has a text form in these cases; three give an empty text, which
    // parseSplitterSizes reads as an empty list.
    EXPECT_EQ(formatSplitterSizes({1, 2, 3}), "");

    struct ZoneCase {
        double x, y;
        TabWidget::DropRectType zone;
    };
    // The area is 100 by 100 and its far edge lies outside: x = 100 gives no zone, just as -1
    // does. The corner point (5, 5) is as near to the top as to the left, and the left wins.
    for (const ZoneCase& c : std::vector<ZoneCase>{{5, 5, TabWidget::eDropRectLeftHalf},
                                                   {95, 50, TabWidget::eDropRectRightHalf},
                                                   {50, 5, TabWidget::eDropRectTopHalf},
                                                   {50, 95, TabWidget::eDropRectBottomHalf},
                                                   {50, 50, TabWidget::eDropRectAll},
                                                   {100, 50, TabWidget::eDropRectNone},
                                                   {-1, 50, TabWidget::eDropRectNone}}) {
        EXPECT_EQ(dropZoneAt(c.x, c.y, 100, 100), c.zone) << c.x << "," << c.y;
    }
    // A QRect made from two points includes both. The right half therefore covers columns 101 to
    // 197, which is 97 columns, as many as the left half's 1 to 97.
    EXPECT_EQ(dropRectOutline(TabWidget::eDropRectRightHalf, 200, 100), QRect(QPoint(101, 1), QPoint(197, 97)));
    EXPECT_EQ(dropRectOutline(TabWidget::eDropRectLeftHalf, 200, 100), QRect(QPoint(1, 1), QPoint(97, 97)));
    EXPECT_EQ(dropRectOutline(TabWidget::eDropRectAll, 200, 100), QRect(QPoint(1, 1), QPoint(197, 97)));
    // The direction picks the width or the height, and each part is half of it rounded down: 801
    // gives 400 and 400, and the odd pixel goes to neither.
    EXPECT_EQ(splitSizes(QSize(801, 600), Qt::Horizontal), QList<int>({400, 400}));
    EXPECT_EQ(splitSizes(QSize(800, 600), Qt::Vertical), QList<int>({300, 300}));

    QImage tab(80, 10, QImage::Format_ARGB32);
    // The tab is filled with an alpha of 100 so that the check of pixel (79, 0) can show the drag
    // image making it opaque while keeping its colour.
    tab.fill(qRgba(10, 20, 30, 100));
    QImage panel(300, 50, QImage::Format_ARGB32);
    panel.fill(qRgb(200, 100, 50));
    const QImage drag = composeDragImage(tab, panel, false);
    // The tab sits on top of the panel: the wider of 80 and 300 gives the width, and 10 + 50 gives
    // the height.
    EXPECT_EQ(drag.size(), QSize(300, 60));
    EXPECT_EQ(drag.pixel(79, 0), qRgba(10, 20, 30, 255));
    // Column 80 is the first one right of the tab, where the strip above the panel is
    // half-transparent black. The panel itself starts at row 10, below the tab.
    EXPECT_EQ(drag.pixel(80, 0), 0x80000000u);
    EXPECT_EQ(drag.pixel(0, 10), qRgb(200, 100, 50));
    // With the flag set both sides are halved, from 300 by 60 to 150 by 30.
    EXPECT_EQ(composeDragImage(tab, panel, true).size(), QSize(150, 30));

    // A floating window opens at the place it came from, as far as the screen holds it whole.
    struct PlaceCase {
        QRect from;
        QSize size;
        QPoint place;
    };
    const QRect screen(0, 0, 1600, 1000);
    // A window that would stick out is pushed back: 1600 - 400 gives x = 1200 and 1000 - 300 gives
    // y = 700. One larger than the screen goes to the screen's top left corner, since 1600 - 2000
    // would put its left edge at -400.
    for (const PlaceCase& c : std::vector<PlaceCase>{{{300, 200, 400, 300}, {400, 300}, {300, 200}},
                                                     {{1500, 900, 400, 300}, {400, 300}, {1200, 700}},
                                                     {{-50, -20, 400, 300}, {400, 300}, {0, 0}},
                                                     {{300, 200, 2000, 1200}, {2000, 1200}, {0, 0}}}) {
        EXPECT_EQ(floatingWindowPlace(c.from, c.size, screen), c.place) << c.from.x() << "," << c.from.y();
    }
    // The limits are in the coordinates of the screen passed in: on one that starts at x = 1600, a
    // left edge of 1700 is already inside and stays.
    EXPECT_EQ(floatingWindowPlace({1700, 100, 10, 10}, {400, 300}, {1600, 0, 1280, 1024}), QPoint(1700, 100));

    for (const char* name : {"pane1", "_x", "Viewer_2"}) EXPECT_TRUE(isPlainIdentifier(name)) << name;
    // A dot is refused here, unlike in isDottedIdentifier, as are an empty name, a leading digit,
    // a space, a quote and a line break.
    for (const char* name : {"", "1pane", "pane')\nimport os", "a.b", "pane 1"}) EXPECT_FALSE(isPlainIdentifier(name));
}

}  // namespace
}  // namespace Ombrix::Test
