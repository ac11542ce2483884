/*
 * Drives the host's property sets from both sides: through the C function table that a plug-in
 * calls with a raw handle, and through the host's own C++ accessors. A value written on one side
 * is read on the other, so the two views must share one store. The tests also cover what lies
 * around that store: parsing of defaults, statuses for bad arguments, chains and hooks that
 * redirect reads, and lookup by name while a set grows, changes or is moved.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "tests/hostsupport/FakeHost.h"

namespace Ombrix::Test {
namespace {

using namespace OFX::Host::Property;
using testing::ElementsAre;

// Members are built in this order: `suite` refers into `host`, and `handle` is taken from `set`,
// so neither may move above its source.
struct Properties : testing::Test {
    FakeHost host;
    const OfxPropertySuiteV1& suite = host.api.props();
    // Defaults are parsed leniently: " +7px" gives 7 in all four places. The second "rect" has
    // another type and must not displace the first. A dimension of 0 means variable length, and
    // such a property starts empty even with a default, as "list" does.
    Set set = {{"rect", eInt, 4, " +7px"},
               {"rect", eString, 1},
               {"one", eDouble, 1, "-1.5f"},
               {"list", eDouble, 0, "9"},
               {"texts", eString, 0}};
    OfxPropertySetHandle handle = set.getHandle();
};

TEST_F(Properties, AFixedListKeepsItsLengthAndAVariableOneFollowsTheWrites) {
    const int values[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(suite.propSetIntN(handle, "rect", 1, values), kOfxStatOK);
    // Writing one value leaves the other three at the default 7; a short write does not shorten a
    // fixed list.
    EXPECT_THAT(set.fetchIntProperty("rect")->getValues(), ElementsAre(1, 7, 7, 7));
    EXPECT_EQ(suite.propSetIntN(handle, "rect", 5, values), kOfxStatErrBadIndex);
    EXPECT_EQ(suite.propSetIntN(handle, "rect", 4, values), kOfxStatOK);
    int read[5] = {0, 0, 0, 0, -1};
    // Asking for five of four values succeeds, and the fifth place keeps its -1, so the status
    // does not tell a caller how many were written.
    EXPECT_EQ(suite.propGetIntN(handle, "rect", 5, read), kOfxStatOK);
    EXPECT_THAT(read, ElementsAre(1, 2, 3, 4, -1));
    suite.propReset(handle, "rect");
    EXPECT_THAT(set.fetchIntProperty("rect")->getValues(), ElementsAre(7, 7, 7, 7));

    EXPECT_EQ(suite.propSetDouble(handle, "one", 1, 2), kOfxStatErrBadIndex);
    EXPECT_EQ(set.getDoubleProperty("one"), -1.5);
    // Writing index 2 of the empty list makes it three long. The gap is filled with 0, not with
    // the default 9.
    suite.propSetDouble(handle, "list", 2, 5);
    EXPECT_THAT(set.fetchDoubleProperty("list")->getValues(), ElementsAre(0, 0, 5));
    host.api.setDoubles(handle, "list", {4});
    EXPECT_EQ(set.getDimension("list"), 1);
}

TEST_F(Properties, TextsThatWereReadCanBeWrittenBackInAnotherOrder) {
    host.api.setStrings(handle, "texts", {"a", "b"});
    char* read[2];
    suite.propGetStringN(handle, "texts", 2, read);
    // The pointers read may refer to the very strings being replaced, so the write has to copy its
    // input before storing. Overwriting the first text in place with "b" would make read[0] say
    // "b" too.
    host.api.setStrings(handle, "texts", {read[1], read[0], "c"});
    EXPECT_THAT(set.getStringValues("texts"), ElementsAre("b", "a", "c"));
}

TEST_F(Properties, TheSuiteAnswersBadArgumentsWithAStatus) {
    int number = 0;
    // Eight null pointers give the handle check readable memory that is not a set.
    void* notASet[8] = {};
    EXPECT_EQ(suite.propGetInt(nullptr, "rect", 0, &number), kOfxStatErrBadHandle);
    EXPECT_EQ(suite.propGetInt(reinterpret_cast<OfxPropertySetHandle>(notASet), "rect", 0, &number),
              kOfxStatErrBadHandle);
    EXPECT_EQ(suite.propGetInt(handle, "rect", 0, nullptr), kOfxStatErrBadHandle);
    EXPECT_EQ(suite.propGetInt(handle, nullptr, 0, &number), kOfxStatErrValue);
    EXPECT_EQ(suite.propGetInt(handle, "absent", 0, &number), kOfxStatErrUnknown);
    // A property of another type is answered just like an absent one.
    EXPECT_EQ(suite.propGetInt(handle, "one", 0, &number), kOfxStatErrUnknown);
    EXPECT_EQ(suite.propGetInt(handle, "rect", -1, &number), kOfxStatErrBadIndex);
    EXPECT_EQ(suite.propSetIntN(handle, "rect", -1, &number), kOfxStatErrValue);
    EXPECT_EQ(suite.propSetString(handle, "texts", 0, nullptr), kOfxStatErrValue);
    // One null text refuses the whole write: "a" is not stored either, and the length stays 0.
    EXPECT_EQ(host.api.setStrings(handle, "texts", {"a", nullptr}), kOfxStatErrValue);
    EXPECT_EQ(set.getDimension("texts"), 0);
}

TEST_F(Properties, OnlyTheHostsOwnAccessorsRefuseNaN) {
    EXPECT_THROW(set.setDoubleProperty("one", NAN), Exception);
    // The suite stores NaN and hands it back, so the host's getter has to check again on reading;
    // the check in its setter is not enough.
    EXPECT_EQ(suite.propSetDouble(handle, "one", 0, NAN), kOfxStatOK);
    EXPECT_TRUE(std::isnan(host.api.getDouble(handle, "one")));
    EXPECT_THROW(set.getDoubleProperty("one"), Exception);
}

TEST_F(Properties, ReadsFollowTheChainAndTheHooksButWritesAndCopiesDoNot) {
    struct Hook : GetHook {
        double getDoubleProperty(const std::string&, int index) const override { return 10 + index; }
        int getDimension(const std::string&) const override { return 2; }
    } hook;
    set.setGetHook("list", &hook);
    Set front = {{"rect", eString, 1}};
    front.setChainedSet(&set);

    // The front set has no "list", so the read goes on to `set`, whose hook answers 10 + 1.
    EXPECT_EQ(host.api.getDouble(front.getHandle(), "list", 1), 11);
    EXPECT_EQ(front.getIntProperty("rect"), 0) << "the first property of a name hides those behind it";
    EXPECT_EQ(suite.propSetDouble(front.getHandle(), "one", 0, 1), kOfxStatErrUnknown);
    // A copy takes the stored values, here none, and not the two that the hook reports.
    EXPECT_EQ(Set(set).getDimension("list"), 0);
    // Resetting a hooked property stores the hook's values, so a copy made afterwards does hold 10
    // and 11.
    suite.propReset(handle, "list");
    EXPECT_THAT(Set(set).fetchDoubleProperty("list")->getValues(), ElementsAre(10, 11));
}

TEST_F(Properties, EachNameFindsItsOwnPropertyWhileTheSetGrowsAndChanges) {
    // Names of one length that end alike, as lookups that remember where a name was found cannot tell apart.
    std::vector<std::string> names;
    for (char first = 'a'; first <= 'z'; ++first) names.push_back(first + std::string("Prop"));
    Set grown;
    const auto expectFound = [&](std::size_t from, int offset) {
        for (std::size_t i = from; i < names.size(); ++i) {
            EXPECT_EQ(grown.getIntProperty(names[i]), static_cast<int>(i) + offset) << names[i];
        }
    };
    // Added from the back: each addition moves the places of every name found before it.
    for (std::size_t i = names.size(); i-- > 0;) {
        grown.createProperty({names[i].c_str(), eInt, 1});
        grown.setIntProperty(names[i], static_cast<int>(i));
        expectFound(i, 0);
        // This name was never added but shares length and ending with the others, so a remembered
        // place must be checked against the full name.
        EXPECT_EQ(grown.fetchProperty("_Prop"), nullptr);
    }
    // A property replaced under its name is the one found, and one of another type is no longer an integer.
    auto replacement = std::make_unique<Int>("mProp", 1, 100);
    // Ownership passes to the set with the move; the raw pointer is kept only to compare identity.
    Int* const replaced = replacement.get();
    grown.addProperty(std::move(replacement));
    EXPECT_EQ(grown.fetchProperty("mProp"), replaced);
    EXPECT_EQ(grown.getIntProperty("mProp"), 100);
    grown.addProperty(std::make_unique<Double>("mProp", 1, 2.5));
    EXPECT_EQ(grown.fetchIntProperty("mProp"), nullptr);
    EXPECT_EQ(grown.getDoubleProperty("mProp"), 2.5);
    names.erase(names.begin() + ('m' - 'a'));

    // A set taken over by another: the new one finds everything, the old one nothing.
    Set moved(std::move(grown));
    // With "mProp" erased, the later names no longer sit at the index stored as their value, so
    // only presence is compared.
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_NE(moved.fetchProperty(names[i]), nullptr) << names[i];
        EXPECT_EQ(grown.fetchProperty(names[i]), nullptr) << names[i];
    }
}

}  // namespace
}  // namespace Ombrix::Test
