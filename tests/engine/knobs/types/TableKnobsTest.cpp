/*
 * Checks knobs that keep a table as one string of tagged cells. Each edit goes through that
 * string, so the tests write rows and then look at the raw text, the decoded rows or both.
 */
#include "tests/engine/knobs/KnobFixture.h"

namespace Ombrix::Test {
namespace {

using Table = KnobTable::Table;

class TableKnobs : public KnobFixture {
protected:
    static Table rowsOf(const KnobTable& knob) {
        Table rows;
        knob.getTable(&rows);
        return rows;
    }

    const KnobPathPtr paths = holder.add<KnobPath>("paths");
};

TEST_F(TableKnobs, CellsAreStoredAsEscapedElements) {
    // Escaping goes byte by byte: É is C3 89 in UTF-8, and the second byte alone becomes a
    // character reference. Decoding must join them again.
    const Table rows = {{"Project", "/a&b"}, {"É\n", ""}};
    paths->setTable(rows);
    EXPECT_EQ(paths->getValue(),
              "<Name>Project</Name><Value>/a&amp;b</Value><Name>\xC3&#x89;&#xA;</Name><Value></Value>");
    EXPECT_EQ(rowsOf(*paths), rows);
}

TEST_F(TableKnobs, DecodingSkipsExtraCellsDropsAShortRowAndRefusesAnOpenCell) {
    const auto layers = holder.add<KnobLayers>("layers");
    // The table has two columns, so the third cell gets an empty tag and is skipped on reading,
    // and the row with one cell is dropped.
    layers->setTable({{"Color", "R G B", "extra"}, {"Short"}});
    EXPECT_EQ(layers->getValue(), "<Name>Color</Name><Channels>R G B</Channels><>extra</><Name>Short</Name>");
    EXPECT_EQ(rowsOf(*layers), (Table{{"Color", "R G B"}}));

    // Appending has to decode the present rows first, so it throws before the stored text is
    // touched.
    layers->setValue("<Name>Color");
    EXPECT_THAT(
        [&] {
            layers->appendRow({"a", "b"});
        },
        throwsText<std::logic_error>(
            "layers table is wrongly encoded, check your project file or report an issue to the developers"));
    EXPECT_EQ(layers->getValue(), "<Name>Color");
}

TEST_F(TableKnobs, RowsAreEditedByIndexAndAStringListHasNoPaths) {
    paths->setAsStringList(true);
    paths->setTableSingleCol({"b", "x"});
    paths->insertRowSingleCol(0, "a");
    // Index -1 appends, giving a, b, x, c. Removing 2 drops x, and 3 is then past the end and
    // ignored.
    paths->insertRowSingleCol(-1, "c");
    paths->removeRow(2);
    paths->removeRow(3);
    paths->appendPath("/tmp");
    EXPECT_EQ(rowsOf(*paths), (Table{{"a"}, {"b"}, {"c"}}));

    std::list<std::string> directories;
    paths->getPaths(&directories);
    EXPECT_THAT(directories, IsEmpty());
}

TEST_F(TableKnobs, AddedPathsGetTheFirstFreeName) {
    paths->appendPath("/a");
    paths->appendPath("/b");
    EXPECT_EQ(paths->getValue(), "/b");

    paths->setMultiPath(true);
    paths->setTable({{"Path1", "/a"}});
    // Append skips a path already listed, so /b gets Path0, the first free name; prepend adds its
    // duplicate as Path2.
    paths->appendPath("/a");
    paths->appendPath("/b");
    paths->prependPath("/a");
    EXPECT_EQ(rowsOf(*paths), (Table{{"Path2", "/a"}, {"Path1", "/a"}, {"Path0", "/b"}}));
    EXPECT_FALSE(paths->isCellEnabled(0, 1, {"OCIO", "/a"}));
    EXPECT_TRUE(paths->isCellEnabled(0, 1, {"ocio", "/a"}));
}

}  // namespace
}  // namespace Ombrix::Test
