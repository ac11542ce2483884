// The OmbrixEngine module as scripts meet it, through the real interpreter and a running engine.

#include <QDeadlineTimer>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/app/AppManager.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "engine/python/PythonGILLocker.h"
#include "tests/support/EngineTest.h"
#include "tests/support/FakeWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;

/// Gives scripts `E` (the module) and `raises(kind, call, ...)`, which answers the text of the exception that the
/// call raised, or None when it raised nothing.
class EngineModule : public EngineTest {
protected:
    // The base set-up runs first, because the script needs the interpreter ready. The names
    // defined here stay known to the later runPython and evalPython calls of a test, which is how
    // those scripts use E and raises without importing anything. raises catches just the given
    // kind: an exception of another type passes through and stops the script, so a wrong error
    // type cannot be taken for the expected one. Without keywords the call is made with positional
    // arguments alone.
    void SetUp() override {
        EngineTest::SetUp();
        runPython(R"(
import OmbrixEngine as E
def raises(kind, call, *args, **keywords):
    try:
        call(*args, **keywords) if keywords else call(*args)
    except kind as error:
        return str(error)
    return None
)");
    }
};

// Pins the inheritance that scripts can rely on through isinstance and issubclass, which types
// they may construct, and what an object made without an engine object behind it answers.
TEST_F(EngineModule, TypesMirrorTheClassesThatScriptsSee) {
    // The whole method resolution order is compared, so a base added, dropped or moved shows up,
    // not just a lost parent.
    EXPECT_EQ(evalPython("[t.__name__ for t in E.Effect.__mro__]"),
              "['Effect', 'Group', 'UserParamHolder', 'Object', 'object']");
    // Types such as App and IntParam refuse to be called, while a bare Group or UserParamHolder
    // can be made and answers with None or an empty list instead of raising. The rectangle check
    // uses "is": both spellings have to be one type object, or isinstance would depend on which
    // name a script used.
    runPython(R"(
assert issubclass(E.App, E.Group)
assert issubclass(E.BooleanParam, E.AnimatedParam) and issubclass(E.Int3DParam, E.Int2DParam)
assert issubclass(E.ColorParam, E.AnimatedParam) and not issubclass(E.ColorParam, E.DoubleParam)
assert issubclass(E.PathParam, E.StringParamBase) and issubclass(E.ButtonParam, E.Param)
assert E.RectD is E.Ombrix.RectD and E.RectI is E.Ombrix.RectI
for name in ('App', 'Effect', 'Param', 'IntParam', 'AppSettings'):
    assert raises(TypeError, getattr(E, name)) is not None, name
for made in (E.Group(), E.UserParamHolder(), E.PyCoreApplication(), E.ExprUtils(), E.RectD(), E.ColorTuple()):
    assert made is not None
assert E.Group().getNode('anything') is None and E.Group().getChildren() == []
assert E.UserParamHolder().createIntParam('a', 'A') is None
)");
}

// Scripts may store these values as plain numbers, so the numbers are part of the interface and
// not just the names.
TEST_F(EngineModule, EnumerationsKeepTheirNumbersAndButtonsCombine) {
    // Combining Yes and No gives 81920, which is 65536 + 16384, one bit for each button. The
    // inverse of NoButton is -1 because NoButton is 0 and inverting 0 sets each bit. A combination
    // without the Ok bit has to be false when tested, and StatusEnum(3) has to convert back to 3.
    // Members are reachable both on the enumeration and on the type that encloses it, as the same
    // object.
    runPython(R"(
O = E.Ombrix
assert O.eOrientationHorizontal == 1 and O.eOrientationVertical == 2 and O.eStatusReplyDefault == 14
assert O.OMBRIX_PIXMAP_APP_ICON == 220 and O.OMBRIX_PIXMAP_INTERP_CURVE_Z == 228
assert O.KeyframeTypeEnum.eKeyframeTypeLinear is O.eKeyframeTypeLinear
assert O.eMergeXOR == 38 and O.eValueChangedReasonRestoreDefault == 6
buttons = O.eStandardButtonYes | O.eStandardButtonNo
assert type(buttons).__name__ == 'StandardButtons' and int(buttons) == 81920
assert int(~O.eStandardButtonNoButton) == -1
assert not (buttons & O.eStandardButtonOk)
assert int(O.StatusEnum(3)) == 3
assert E.StringParam.eStringTypeMultiLine is E.StringParam.TypeEnum.eStringTypeMultiLine
)");
}

// RectD and RectI differ on purpose of the interface in how they treat touching edges and empty
// rectangles, so code that swaps one type for the other changes its results.
TEST_F(EngineModule, RectanglesFollowTheirOwnIntersectionRules) {
    // Rectangles that share the edge x = 10 intersect in a zero-width RectD from 10 to 10, but in
    // an all-zero RectI. Merging also differs: an empty RectI is skipped, giving (5, 5, 10, 10),
    // while an empty RectD still counts as the point at the origin, giving (0, 0, 10, 10). A RectD
    // after setupInfinity has no influence on a merge, so the result is the other rectangle.
    const std::pair<const char*, const char*> cases[] = {
        {"E.RectD(0, 0, 10, 10).intersect(E.RectD(10, 0, 20, 10))", "(10.0, 0.0, 10.0, 10.0)"},
        {"E.RectI(0, 0, 10, 10).intersect(E.RectI(10, 0, 20, 10))", "(0, 0, 0, 0)"},
        {"E.RectD(0, 0, 10, 10).intersect(20, 20, 30, 30)", "(0.0, 0.0, 0.0, 0.0)"},
        {"merged(E.RectI(0, 0, 0, 0), E.RectI(5, 5, 10, 10))", "(5, 5, 10, 10)"},
        {"merged(E.RectD(0, 0, 0, 0), E.RectD(5, 5, 10, 10))", "(0.0, 0.0, 10.0, 10.0)"},
        {"merged(infinity(), E.RectD(1, 2, 3, 4))", "(1.0, 2.0, 3.0, 4.0)"},
        {"moved(E.RectD(0, 0, 1, 1), 2, 3)", "(2.0, 3.0, 3.0, 4.0)"},
    };
    // merge and translate change the rectangle in place, so these helpers hand it back to let a
    // case be written as one expression. The infinity helper also checks that the state left by
    // setupInfinity counts as null and not as infinite, which is why it can serve as the start
    // value of a running merge.
    runPython(R"(
def edges(r): return (r.x1, r.y1, r.x2, r.y2)
def merged(a, b):
    a.merge(b)
    return a
def moved(r, dx, dy):
    r.translate(dx, dy)
    return r
def infinity():
    r = E.RectD()
    r.setupInfinity()
    assert r.isNull() and not r.isInfinite()
    return r
)");
    // Comparing the text of the tuple checks the number type as well as the value: a RectD prints
    // 10.0 where a RectI prints 10.
    for (const auto& [expression, expected] : cases) {
        EXPECT_EQ(evalPython("edges(" + std::string(expression) + ")"), expected) << expression;
    }
    // For a point the right edge is outside, so x = 2 is not in a square from 0 to 2, yet the
    // square contains a rectangle equal to itself. intersects follows the same split as intersect:
    // touching counts for RectD and not for RectI. A left edge at the smallest 32-bit integer, or
    // below it as -3e9 is, makes a rectangle infinite. Comparing with a number answers False
    // instead of raising.
    runPython(R"(
square = E.RectI(0, 0, 2, 2)
assert not square.contains(2, 1) and square.contains(1.5, 1.0) and square.contains(E.RectI(0, 0, 2, 2))
assert E.RectD(0, 0, 10, 10).intersects(E.RectD(10, 0, 20, 10)) and not E.RectI(0, 0, 10, 10).intersects(10, 0, 20, 10)
assert E.RectI(-2147483648, 0, 10, 10).isInfinite() and E.RectD(-3e9, 0, 10, 10).isInfinite()
assert E.RectD(1, 2, 3, 4) == E.RectD(1, 2, 3, 4) and not (E.RectD(1, 2, 3, 4) == 5) and E.RectD(0, 0, 2, 3).area() == 6.0
assert not hasattr(E.RectI, 'area') and not hasattr(E.RectI, 'setupInfinity')
assert raises(TypeError, E.RectD, 1, 2, 3) is not None
assert raises(TypeError, setattr, E.RectD(), 'x1', 'text') is not None
)");
}

// The rectangle types are reachable by two paths, at the top of the module and inside Ombrix, and
// the names they report have to follow the shorter one wherever a name is printed.
TEST_F(EngineModule, RectanglesAreNamedAtTheTopOfTheModuleAndMoveByWholeOffsets) {
    // The same name is checked in the type's own attributes, in repr and in the signature lists of
    // errors from the constructor and from translate. The last part shows that an offset is cut to
    // a whole number before it is added: 2.75 becomes 2, so x1 goes from 0.5 to 2.5 and x2 from 1
    // to 3. The coordinates themselves keep their fractions.
    runPython(R"(
for T in (E.RectD, E.RectI):
    name = 'OmbrixEngine.' + T.__name__
    assert T.__module__ == 'OmbrixEngine' and T.__qualname__ == T.__name__, T.__qualname__
    assert repr(T()).startswith('<' + name + ' object'), repr(T())
    wrong = raises(TypeError, T, 1, 2, 3)
    assert 'Ombrix.Rect' not in wrong and wrong.startswith("'" + name + "' called with wrong argument types:"), wrong
    assert name + '(' + T.__name__ + ')' not in wrong and '  ' + name + '(' + name + ')' in wrong, wrong
    moved = raises(TypeError, T(0, 0, 1, 1).translate, 'x', 1)
    assert moved.startswith("'" + name + ".translate' called") and moved.endswith(name + '.translate(int, int)'), moved
    assert E.Ombrix.RectD is E.RectD and E.Ombrix.RectI is E.RectI
# The offsets are whole numbers, as the int conversion makes them.
r = E.RectD(0.5, 0, 1, 1)
r.translate(2.75, 3)
assert (r.x1, r.y1, r.x2, r.y2) == (2.5, 3.0, 3.0, 4.0), (r.x1, r.y1, r.x2, r.y2)
)");
    // The signature of a method that returns a rectangle carries the type name as well, and must
    // not fall back to the path through Ombrix.
    EXPECT_THAT(evalPython("str(E.Effect.getRegionOfDefinition.__signature__)"),
                testing::AllOf(HasSubstr("OmbrixEngine.RectD"), testing::Not(HasSubstr("Ombrix.RectD"))));
}

// Follows one node from creation through keyframes to lookup by name, so that each handle a script
// can get leads to the same node and parameter.
TEST_F(EngineModule, ScriptsCreateNodesAndAnimateTheirParameters) {
    // The effect is registered before the script runs because createNode finds it by the
    // identifier test.Gain.
    registerEffect<GainEffect>();
    // With keys of 2.0 at 10 and 4.0 at 20, frame 15 lies halfway and gives 3.0. Once the key at
    // 10 is made constant, its value holds until the next key and frame 15 gives 2.0. getKeyTime
    // answers a pair whose first item tells whether the key exists, so index 5 gives (False, 0.0)
    // and raises nothing. The parameter is also reached as app1.Boost.amount, the form that
    // expressions use.
    runPython(R"(
name = E.StringNodeCreationProperty('Boost')
gain = app1.createNode('test.Gain', props={'CreateNodeArgsPropNodeInitialName': name})
assert type(gain) is E.Effect and gain.getScriptName() == 'Boost' and gain.getPluginID() == 'test.Gain'
amount = gain.getParam('amount')
assert type(amount) is E.DoubleParam and amount.getValue() == 1.0
amount.setValueAtTime(2.0, 10)
amount.set(4.0, 20)
assert amount.getNumKeys() == 2 and amount.getIsAnimated(dimension=0)
assert amount.getKeyTime(1, 0) == (True, 20.0) and amount.getKeyTime(5, 0) == (False, 0.0)
assert amount.getValueAtTime(15) == 3.0
assert amount.setInterpolationAtTime(10, E.Ombrix.eKeyframeTypeConstant) and amount.getValueAtTime(15) == 2.0
assert app1.getNode('Boost').getParam('amount').getScriptName() == 'amount'
assert app1.Boost.amount.getNumKeys() == 2
assert [c.getScriptName() for c in app1.getChildren()] == ['Boost']
assert 'amount' in [p.getScriptName() for p in gain.getParams()]
)");
}

TEST_F(EngineModule, ExpressionsReadOtherNodesParameters) {
    registerEffect<GainEffect>();
    // The follower is evaluated from the source each time it is read: 3.0 gives 6.0, and after the
    // source changes to 5.0 it gives 10.0 without the expression being set again. An expression
    // that does not parse makes setExpression answer False, so a script has to look at the result
    // and not wait for an exception.
    runPython(R"(
source = app1.createNode('test.Gain')
follower = app1.createNode('test.Gain')
source.getParam('amount').setValue(3.0)
expression = source.getScriptName() + '.amount.get() * 2'
assert follower.getParam('amount').setExpression(expression, False)
assert follower.getParam('amount').getExpression(0) == (expression, False)
assert follower.getParam('amount').getValue() == 6.0
source.getParam('amount').setValue(5.0)
assert follower.getParam('amount').getValue() == 10.0
assert not follower.getParam('amount').setExpression('undefinedName +', False)
)");
}

/// A name means a node only from where its reader stands: the namesake of a renamed node in another group keeps its
/// readers, whichever way they reach it.
TEST_F(EngineModule, ARenameRewritesTheReadsOfThatNodeAndNotThoseOfANamesakeInAnotherGroup) {
    registerEffect<GainEffect>();
    // inner takes the name of top, so one name n means two nodes. For outside, which stands at the
    // top level, plain n and app.n are top, and only the path through the group is inner. For
    // inside, which stands in the group, plain n is inner, as is thisGroup.n, while app.n is top.
    // The three renames then go one at a time, and after each of the first two both whole
    // expressions are compared, so a read changed by mistake shows as well as one left behind.
    runPython(R"(
group = app1.createNode('velkafx.built-in.Group')
top = app1.createNode('test.Gain')
inner = app1.createNode('test.Gain', group=group)
assert inner.setScriptName(top.getScriptName())
g, n = group.getScriptName(), top.getScriptName()
outside = app1.createNode('test.Gain').getParam('amount')
inside = app1.createNode('test.Gain', group=group).getParam('amount')
assert outside.setExpression(g + '.' + n + '.amount.get() + ' + n + '.amount.get() + app.' + n + '.amount.get()', False)
assert inside.setExpression('app.' + n + '.amount.get() + thisGroup.' + n + '.amount.get() + ' + n + '.amount.getValue()', False)
def expressions():
    return [outside.getExpression(0)[0].replace(g, 'G'), inside.getExpression(0)[0]]

assert top.setScriptName('Plate')
assert expressions() == ['G.' + n + '.amount.get() + Plate.amount.get() + app.Plate.amount.get()',
                         'app.Plate.amount.get() + thisGroup.' + n + '.amount.get() + ' + n + '.amount.getValue()'], expressions()
assert inner.setScriptName('Inner')
assert expressions() == ['G.Inner.amount.get() + Plate.amount.get() + app.Plate.amount.get()',
                         'app.Plate.amount.get() + thisGroup.Inner.amount.get() + Inner.amount.getValue()'], expressions()
assert group.setScriptName('Outer')
assert outside.getExpression(0)[0].startswith('Outer.Inner.amount.get() + '), outside.getExpression(0)
)");
}

// A script can hold handles longer than the node lives. These checks fix which calls on such
// handles raise, and the exact text, which names the parameter and the node.
TEST_F(EngineModule, HandlesOfADeletedNodeAndOfItsParameters) {
    registerEffect<GainEffect>();
    // slaveTo is tried with the dead parameter as its argument, since a live receiver must not
    // accept a dead one, and kept has to work normally afterwards. The node name in the message is
    // the latest one: Soft for a node renamed after the handle was taken, and the full path
    // Box.name for a node that went with its group. A few queries on a dead node, such as
    // getFrameRate, still answer, whereas those in the last loop raise.
    runPython(R"(
gain = app1.createNode('test.Gain')
amount = gain.getParam('amount')
name = gain.getScriptName()
survivor = app1.createNode('test.Gain')
kept = survivor.getParam('amount')
gain.destroy()
# A parameter of the deleted node takes no set and answers no get as if it were there.
lost = 'The parameter "amount" of the node "%s" no longer exists.' % name
for call in (amount.getScriptName, amount.getValue, lambda: amount.setValue(3.0), lambda: amount.set(3.0, 2),
             lambda: amount.setValueAtTime(3.0, 2), lambda: amount.setExpression('1', False),
             lambda: amount.getExpression(0), lambda: amount.getKeyTime(0, 0), amount.getNumKeys,
             lambda: amount.restoreDefaultValue(0), lambda: kept.slaveTo(amount, 0, 0)):
    assert raises(RuntimeError, call) == lost, call
kept.setValue(0.5)
assert kept.getValue() == 0.5 and kept.getScriptName() == 'amount'
# A node renamed after the handle was taken is named as it was last called.
renamed = app1.createNode('test.Gain')
level = renamed.getParam('amount')
assert renamed.setScriptName('Soft')
renamed.destroy()
assert raises(RuntimeError, level.getValue) == 'The parameter "amount" of the node "Soft" no longer exists.'
box = app1.createNode('velkafx.built-in.Group')
inner = app1.createNode('test.Gain', -1, box)
boxed = inner.getParam('amount')
innerName = inner.getScriptName()
assert box.setScriptName('Box')
box.destroy()
assert raises(RuntimeError, boxed.getValue) == 'The parameter "amount" of the node "Box.%s" no longer exists.' % innerName
assert gain.getFrameRate() == 24.0 and gain.getInput('Source') is None
# What only a live node could answer, or a change it would take, raises rather than pass for success.
gone = 'The node "%s" of this Effect no longer exists.' % name
for call in (gain.getScriptName, lambda: gain.getParam('amount'), gain.getParams, lambda: gain.getInput(0),
             lambda: gain.setLabel('late'), lambda: gain.createIntParam('late', 'Late'), gain.getPosition,
             gain.destroy, lambda: app1.createNode('test.Gain').connectInput(0, gain)):
    assert raises(RuntimeError, call) == gone, call
)");
}

// Separates three kinds of failure: an argument of the wrong type, a number too large for the
// parameter's type, and a request that is well formed but that the engine turns down.
TEST_F(EngineModule, WrongArgumentsRaiseTypeErrorAndEngineErrorsRuntimeError) {
    registerEffect<GainEffect>();
    // A repeated argument is an error, as when majorVersion is given both by position and by
    // keyword. An option index past the end gives an empty string, while an unknown default option
    // raises RuntimeError. For the integer limits, 2 ** 40 does not fit in 32 bits and -2 ** 63 -
    // 1 lies one below the 64-bit minimum. These errors name the method, except where Python's own
    // conversion has already set a text.
    runPython(R"(
gain = app1.createNode('test.Gain')
amount = gain.getParam('amount')
assert 'setValue' in raises(TypeError, amount.setValue, 'text')
assert raises(TypeError, amount.setHelp, 5) is not None
assert raises(TypeError, app1.createNode, 'test.Gain', props={'a': None}) is not None
assert raises(TypeError, app1.createNode, 'test.Gain', 1, None, {}, extra=1) is not None
assert 'majorVersion' in raises(TypeError, app1.createNode, 'test.Gain', 1, majorVersion=1)
assert raises(TypeError, amount.getValue, 0, dimension=0) is not None
assert raises(TypeError, amount.setInterpolationAtTime, 10.0, 1) is not None
menu = gain.createChoiceParam('menu', 'Menu')
menu.setOptions([('a', 'first'), ('b', 'second')])
assert menu.getOptions() == ['a', 'b'] and menu.getOption(2) == ''
assert 'unknown' in raises(RuntimeError, menu.setDefaultValue, 'unknown')
count = gain.createIntParam('count', 'Count')
tooBig = '(): an integer argument is out of the range of its type'
assert raises(OverflowError, count.setValue, 2 ** 40) == 'OmbrixEngine.IntParam.setValue' + tooBig
assert raises(OverflowError, count.getValueAtTime, 1.0, -2 ** 63 - 1) == 'OmbrixEngine.IntParam.getValueAtTime' + tooBig
assert raises(OverflowError, E.RectI, 2 ** 40, 0, 1, 1).endswith('RectI.__init__' + tooBig)
# An error that has its own text keeps it.
assert raises(OverflowError, amount.setValue, 10 ** 400) == 'Python int too large to convert to C long'
)");
}

// Keywords count toward a method's largest number of arguments; one that the method does not name is ignored.
TEST_F(EngineModule, KeywordsCountTowardTheLimitAndUnknownOnesAreIgnored) {
    registerEffect<GainEffect>();
    runPython(R"(
gain = app1.createNode('test.Gain')
amount = gain.getParam('amount')
writer = app1.getNode(gain.getScriptName())
)");
    // In the second case four positional arguments and one unknown keyword make five, one more
    // than createNode takes, so the call fails although the keyword alone would be ignored. The
    // same count refuses getNumKeys with 0 and other. The pluginID case shows that a required
    // argument has to be given by position: as a keyword it leaves the call short. randomInt with
    // equal bounds has a single possible answer, 4, whatever the seed.
    const std::pair<const char*, const char*> cases[] = {
        {"app1.createNode('test.Gain', unknownKw=1).getPluginID()", "test.Gain"},
        {"raises(TypeError, app1.createNode, 'test.Gain', 1, None, {}, extra=1)",
         "OmbrixEngine.App.createNode(): too many arguments"},
        {"raises(TypeError, app1.createNode, pluginID='test.Gain')",
         "OmbrixEngine.App.createNode(): not enough arguments"},
        {"amount.getIsEnabled(foo=1)", "True"},
        {"raises(TypeError, amount.getNumKeys, 0, other=1)", "OmbrixEngine.AnimatedParam.getNumKeys(): too many arguments"},
        {"0.0 <= amount.random(0.0, 1.0, seed=5) < 1.0", "True"},
        {"amount.randomInt(4, 4, seed=1)", "4"},
        {"raises(TypeError, amount.randomInt, 1, 3, 2.0, 4, seed=1)",
         "OmbrixEngine.Param.randomInt(): too many arguments"},
        {"app1.render([], frameStep=2)", "None"},
        {"E.BoolNodeCreationProperty(other=1).getValues()", "[]"},
        {"raises(TypeError, E.BoolNodeCreationProperty, True, other=1)",
         "OmbrixEngine.BoolNodeCreationProperty(): too many arguments"},
    };
    for (const auto& [expression, expected] : cases) EXPECT_EQ(evalPython(expression), expected) << expression;
}

// A value that does not fit the field raises its own error, and the field keeps what it held.
TEST_F(EngineModule, AttributesRefuseValuesOutOfTheirRangeAndObjectsThatWereNeverMade) {
    // Reading the field back after the failed assignment shows that it was not half written:
    // pair.y is still 5 and rect.x1 still 1.0. The value 10 ** 400 is used for the double because
    // it exceeds the largest double, about 1.8e308. The two subclasses skip the base constructor,
    // and both a read such as hash and a field assignment have to notice that and raise.
    runPython(R"(
pair, rect = E.Int2DTuple(), E.RectD(1, 2, 3, 4)
pair.y = 5
assert raises(OverflowError, setattr, pair, 'y', 2 ** 40) is not None and pair.y == 5
assert raises(OverflowError, setattr, rect, 'x1', 10 ** 400) is not None and rect.x1 == 1.0
assert raises(OverflowError, setattr, E.RectI(), 'x2', -2 ** 40) is not None
# An object whose base constructor never ran has no engine value behind it.
class Unmade(E.ImageLayer):
    def __init__(self):
        pass
assert 'not called' in raises(RuntimeError, hash, Unmade())
class UnmadePair(E.Int2DTuple):
    def __init__(self):
        pass
assert 'not called' in raises(RuntimeError, setattr, UnmadePair(), 'x', 1)
)");
}

// Errors list what scripts pass: a list, whatever it holds, and the whole-value setters' own signatures.
TEST_F(EngineModule, WrongArgumentErrorsNameTheSupportedSignatures) {
    registerEffect<GainEffect>();
    // The list with a plain string fails on its contents, yet the error still describes the
    // argument as a list. Double3DParam.set lists two forms, the second with a time after the
    // three values. In the loop, "or ''" turns a call that raised nothing into a failed assertion
    // that names the value, since searching in None would raise its own error. The layer check
    // then proves that the refused calls added no plane, before a tuple of names is accepted.
    runPython(R"(
gain = app1.createNode('test.Gain')
menu = gain.createChoiceParam('menu', 'Menu')
assert raises(TypeError, menu.setOptions, ['plain']).endswith('OmbrixEngine.ChoiceParam.setOptions(list)')
paths = gain.createPathParam('paths', 'Paths')
assert raises(TypeError, paths.setTable, 3).endswith('OmbrixEngine.PathParam.setTable(list)')
triple = gain.createDouble3DParam('triple', 'Triple')
assert raises(TypeError, triple.set, 1.5, 2.5, 'x').endswith(
    'Double3DParam.set(float, float, float)\n  OmbrixEngine.Double3DParam.set(float, float, float, float)')
# Lists of names are lists (or tuples) of str: a bare string is not its letters.
for method, call, names in (('addUserPlane', lambda n: gain.addUserPlane('vectors', n), ('XY', ['X', 2], {'X': 1})),
                            ('setPagesOrder', gain.setPagesOrder, ('Node', [None], {'Node'}))):
    for wrong in names:
        assert 'OmbrixEngine.Effect.' + method in (raises(TypeError, call, wrong) or ''), wrong
assert not [l for l in gain.getAvailableLayers(-1) if l.getLayerName() == 'vectors']
assert gain.addUserPlane('vectors', ('X', 'Y')) and gain.setPagesOrder(['Node']) is None
)");
}

// Covers what creation answers when the name is taken, how values come back as small tuple types,
// and how path tables handle odd cells.
TEST_F(EngineModule, UserParametersAreMadeOnTheNode) {
    registerEffect<GainEffect>();
    // Asking for an integer parameter under the name pair returns the existing one, with its two
    // dimensions, while asking for a double under that name gives None. In pair.set(1, 2, 10) the
    // last number is the time. Bytes in a table are read as UTF-8, and a cell that is not text
    // becomes an empty string. A bad row raises before anything is stored, so the table keeps its
    // old rows although the first new row was valid. The plug-in's own amount cannot be removed.
    runPython(R"(
gain = app1.createNode('test.Gain')
colour = gain.createColorParam('tint', 'Tint', True)
assert type(colour) is E.ColorParam and colour.getNumDimensions() == 4
colour.set(0.1, 0.2, 0.3, 0.4)
c = colour.get()
assert type(c) is E.ColorTuple and (c[0], c[3]) == (0.1, 0.4)
assert raises(TypeError, c.__getitem__, 4) is not None and raises(TypeError, len, c) is not None
pair = gain.createInt2DParam('pair', 'Pair')
pair.set(1, 2, 10)
assert (pair.get(10).x, pair.get(10).y) == (1, 2) and pair.getValueAtTime(10, dimension=1) == 2
assert gain.createIntParam('pair', 'Again').getNumDimensions() == 2
assert gain.createDoubleParam('pair', 'Other') is None
table = gain.createPathParam('paths', 'Paths')
table.setAsMultiPathTable()
table.setTable([['name', b'/a/\xc3\xa9'], ['other', 5]])
assert table.getTable() == [['name', '/a/\u00e9'], ['other', '']]
assert 'list of list' in raises(TypeError, table.setTable, [['kept'], 'row'])
assert table.getTable() == [['name', '/a/\u00e9'], ['other', '']]
assert gain.removeParam(table) and not gain.removeParam(None) and not gain.removeParam(gain.getParam('amount'))
)");
}

TEST_F(EngineModule, ArgumentlessTypesIgnoreWhatTheyAreGiven) {
    // The tuple types are the surprising case: Int3DTuple(1, 2, 3) does not take the numbers and
    // starts at zero, so a script has to assign the fields. A Python subclass of Group may pass
    // arguments too, and they are dropped in the same way.
    runPython(R"(
assert E.Group(1, 'two', three=3).getChildren() == []
assert E.UserParamHolder(1, 2, key=3).createIntParam('a', 'A') is None
assert E.PyCoreApplication(1, 2).getOmbrixVersionString() == '2.3.14'
assert isinstance(E.ExprUtils(1, 2, 3), E.ExprUtils)
t = E.Int3DTuple(1, 2, 3)
assert (t.x, t.y, t.z) == (0, 0, 0) and (E.ColorTuple(1, 2).r, E.ColorTuple(1, 2).a) == (0.0, 0.0)
class Derived(E.Group):
    pass
assert Derived(5).getNode('x') is None
)");
}

TEST_F(EngineModule, ParametricCurvesEditTheirControlPoints) {
    registerEffect<GainEffect>();
    // The points are added in the order 0, 1, 0.5, and index 1 is then the one at 0.5, so they are
    // kept sorted by key. At 0.75, halfway between (0.5, 1.0) and (1.0, 2.0), the linear curve
    // gives 1.5. The parameter has two curves, 0 and 1, so index 2 reports a failed status with
    // zeros instead of raising, and a NaN key is refused in the same way. A plain 1 is not
    // accepted as an interpolation type. The curve colour comes back with an alpha of 1.0.
    runPython(R"(
O = E.Ombrix
curves = app1.createNode('test.Gain').createParametricParam('curves', 'Curves', 2)
assert curves.addControlPoint(0, 0.0, 0.0) == O.eStatusOK
assert curves.addControlPoint(0, 1.0, 2.0, O.eKeyframeTypeLinear) == O.eStatusOK
assert curves.addControlPoint(0, 0.5, 1.0, interpolation=O.eKeyframeTypeLinear) == O.eStatusOK
assert curves.getNControlPoints(0) == 3 and abs(curves.getValue(0, 0.75) - 1.5) < 1e-9
status, key, value, left, right = curves.getNthControlPoint(0, 1)
assert (status, key, value) == (O.eStatusOK, 0.5, 1.0)
assert curves.getNthControlPoint(2, 0) == (O.eStatusFailed, 0.0, 0.0, 0.0, 0.0)
assert curves.addControlPoint(2, 0.5, 1.0) == O.eStatusFailed and curves.getNControlPoints(2) == 0
assert curves.addControlPoint(0, float('nan'), 1.0) == O.eStatusFailed
assert raises(TypeError, curves.addControlPoint, 0, 0.5, 1.0, 1) is not None
curves.setCurveColor(1, 0.1, 0.2, 0.3)
color = curves.getCurveColor(1)
assert (color.r, color.g, color.b, color.a) == (0.1, 0.2, 0.3, 1.0)
assert curves.deleteAllControlPoints(0) == O.eStatusOK and curves.getNControlPoints(0) == 0
)");
}

TEST_F(EngineModule, NodesAnswerTheirLayoutAndConnections) {
    registerEffect<GainEffect>();
    // Each getInput makes a new handle, so two answers for one node are different Python objects,
    // and a script has to compare names and not use "is". Connecting None answers False. A node
    // inside a group is found from the application by its dotted path. The last line calls a
    // method through its base type with a group as the receiver, which works because a node's type
    // derives from UserParamHolder.
    runPython(R"(
first = app1.createNode('test.Gain')
second = app1.createNode('test.Gain')
# Without a node graph, nodes have no place or colour of their own.
assert [len(t) for t in (second.getPosition(), second.getSize(), second.getColor())] == [2, 2, 3]
assert all(type(v) is float for v in second.getColor())
assert second.connectInput(0, first) and not second.connectInput(0, None)
upstream = second.getInput(0)
assert type(upstream) is E.Effect and upstream.getScriptName() == first.getScriptName()
assert upstream is not second.getInput(0)
assert isinstance(second, E.Group) and isinstance(second, E.UserParamHolder)
assert type(second.getRegionOfDefinition(1.0, 0)) is E.RectD and type(second.getOutputFormat()) is E.RectI
assert second.getBitDepth() == E.Ombrix.eImageBitDepthFloat
group = app1.createNode('velkafx.built-in.Group')
inner = app1.createNode('test.Gain', group=group)
assert inner.getScriptName() in [c.getScriptName() for c in group.getChildren()]
assert app1.getNode(group.getScriptName() + '.' + inner.getScriptName()).getPluginID() == 'test.Gain'
assert E.UserParamHolder.createIntParam(group, 'count', 'Count').getScriptName() == 'count'
)");
}

// Checks the object that stands for the running process: version, platform, registered plug-ins,
// open applications and settings.
TEST_F(EngineModule, TheProcessAnswersThroughOmbrix) {
    registerEffect<GainEffect>();
    // The encoded version holds two decimal digits each for the minor number and the revision:
    // 2.3.14 becomes 2 * 10000 + 3 * 100 + 14 = 20314. The plug-in filter ignores case. An unknown
    // application index or setting name gives None, while a setting name of the wrong type raises.
    // Each getSettings call makes a new handle. The platform checks expect a 64-bit Linux build.
    runPython(R"(
core = E.ombrix
assert core.getOmbrixVersionEncoded() == 20314 and core.getBuildNumber() == 0 and core.isBackground()
assert core.isLinux() and not core.isMacOSX() and core.is64Bit()
assert core.getPluginIDs('TEST.gain') == ['test.Gain'] and 'test.Gain' in core.getPluginIDs()
assert core.getInstance(99) is None and core.getInstance(0).getAppID() == app1.getAppID()
assert core.getSettings() is not core.getSettings()
settings = core.getSettings()
assert settings.getParam('noSuchPreference') is None
assert all(isinstance(p, E.Param) for p in settings.getParams())
assert raises(TypeError, settings.getParam, 5) is not None
)");
}

// Every method of every type, given arguments of every kind, on live objects and then on the handles of a node that
// is gone: each call answers or raises, and the process goes on.
TEST_F(EngineModule, NoCallThroughTheApiEndsTheProcess) {
    // Exceptions are swallowed because nothing but the survival of the process matters in this
    // loop. There are 34 argument tuples, so more than 10000 calls means at least 295 methods were
    // tried (295 * 34 = 10030); without that check, an empty loop would pass unnoticed. The calls
    // change the live objects as they go, so the second round uses a new node whose handles were
    // taken just before it was destroyed. live[1] and gone[1] are the integer parameter i, which
    // explains the name in the final message.
    runPython(R"(
def handlesOf(node):
    made = [node.createIntParam('i', 'I'), node.createInt2DParam('i2', 'I2'), node.createInt3DParam('i3', 'I3'),
            node.createDoubleParam('d', 'D'), node.createDouble2DParam('d2', 'D2'), node.createDouble3DParam('d3', 'D3'),
            node.createBooleanParam('b', 'B'), node.createChoiceParam('c', 'C'), node.createColorParam('rgb', 'R', False),
            node.createStringParam('s', 'S'), node.createFileParam('f', 'F'), node.createOutputFileParam('o', 'O'),
            node.createPathParam('p', 'P'), node.createButtonParam('bt', 'Bt'), node.createSeparatorParam('sep', 'Sep'),
            node.createGroupParam('g', 'G'), node.createPageParam('pg', 'Pg'), node.createParametricParam('pr', 'Pr', 2)]
    assert all(p is not None for p in made)
    return [node] + made

# Calls that end the project, write files or wait for a person are left out.
skipped = {'closeProject', 'resetProject', 'loadProject', 'newProject', 'saveSettings', 'restoreDefaultSettings',
           'destroy', 'openFile', 'trigger', 'saveProject', 'saveProjectAs', 'saveTempProject', 'render'}
dot = app1.createNode('velkafx.built-in.Dot')
group = app1.createNode('velkafx.built-in.Group')
live = handlesOf(dot) + [app1, group, E.ombrix, E.ombrix.getSettings(), E.ExprUtils(), E.RectD(1, 2, 3, 4),
                         E.RectI(1, 2, 3, 4), E.ImageLayer.getRGBAComponents(), E.IntNodeCreationProperty(),
                         E.StringNodeCreationProperty(), E.Group(), E.UserParamHolder(), E.ColorTuple(), E.Int2DTuple()]
arguments = [(), (None,), (0,), (-1,), (7,), (1.5,), ('x',), (None, None), (0, None), (None, 0), (0, 0), (-1, -1),
             ('x', 'y'), (0, None, 0), (0, 0, 0), (-1, None, -1), (0, 0.5, 1.0), (0, 0, 0, 0), (1, 2, 3, 4, 5),
             (0, 0, 0.5, 0.5, 0.5, 0.5), ([],), ([None],), ({},), ({'a': None},), ([('a', 'b')],), ([['a', 'b']],),
             ((1.0, 2.0, 3.0),), (dot,), (live[1],), (0, live[1], 0), (live[1], 0, 0), (0, dot),
             (E.Ombrix.eKeyframeTypeLinear,), (0.0, E.Ombrix.eKeyframeTypeLinear)]

def callEverything(objects):
    calls = 0
    for target in objects:
        for name in dir(target):
            method = getattr(target, name, None)
            if name.startswith('__') or name in skipped or not callable(method):
                continue
            for args in arguments:
                try:
                    method(*args)
                except Exception:
                    pass
                calls += 1
    return calls

assert callEverything(live) > 10000
gone = handlesOf(app1.createNode('velkafx.built-in.Dot'))
name = gone[0].getScriptName()
gone[0].destroy()
callEverything(gone)
for call in (gone[1].getValue, gone[1].getScriptName):
    assert raises(RuntimeError, call) == 'The parameter "i" of the node "%s" no longer exists.' % name
)");
}

// Walks through the forms in which one setter or getter can be called, by type of value, by number
// of arguments and by keyword.
TEST_F(EngineModule, ParametersTakeTheirArgumentFormsAndKeywords) {
    registerEffect<GainEffect>();
    // For a choice, a number is an index and a string is the name of an option, and True counts as
    // the index 1. Leaving out the seed of random equals passing 0, so the two calls agree.
    // getParent answers with the plain Param type, even though the parent is a group.
    // plane.set(1.5, 2.5) sets both dimensions and adds no key, which shows that the second number
    // is not taken as a time. Deleting the Python handle leaves the node in the project, as a
    // handle does not own it.
    runPython(R"(
gain = app1.createNode('test.Gain')
text = gain.createStringParam('text', 'Text')
text.setValue('caf\u00e9')
assert text.getValue() == 'caf\u00e9'
text.setValue('th\u00e9'.encode('utf-8'))
assert text.getValue() == 'th\u00e9'
text.set('keyed', 5)
assert text.get(5) == 'keyed'
menu = gain.createChoiceParam('menu', 'Menu')
menu.setOptions([('a', 'first'), ('b', 'second'), ('2', 'third')])
menu.set(1)
assert menu.getValue() == 1
menu.set('2')
assert menu.getValue() == 2
menu.setValue(True)
assert menu.getValue() == 1
assert raises(TypeError, menu.set, '2', 10) is not None
group = gain.createGroupParam('box', 'Box')
inner = gain.createIntParam('inner', 'Inner')
group.addParam(inner)
group.addParam(None)
assert type(inner.getParent()) is E.Param and inner.getParent().getScriptName() == 'box'
amount = gain.getParam('amount')
assert 0.0 <= amount.random(max=5.0) < 5.0 and amount.random(1.0, 2.0, 10.0) == amount.random(1.0, 2.0, 10.0, seed=0)
assert 'not enough arguments' in raises(TypeError, amount.randomInt, 3)
amount.setEnabledByDefault(enabled=True)
assert amount.getIsEnabled() == amount.getIsEnabled(0) == amount.getIsEnabled(dimension=0)
other = gain.createDoubleParam('other', 'Other')
other.setValue(4.5)
assert amount.copy(other) and amount.getValue() == 4.5
assert not amount.copy(None) and not amount.slaveTo(None, 0, 0)
assert inner.addAsDependencyOf(0, None, 0) == 0
assert raises(TypeError, gain.createIntParam, 'x') is not None
assert raises(TypeError, gain.createIntParam, 'x', 5) is not None
triple = gain.createInt3DParam('triple', 'Triple')
assert 'int, int, int, float' in raises(TypeError, triple.set, 1, 2)
triple.set(1, 2, 3)
assert (triple.get().x, triple.get().y, triple.get().z) == (1, 2, 3)
plane = gain.createDouble2DParam('plane', 'Plane')
assert raises(TypeError, plane.set, 1.5) is not None
plane.set(1.5, 2.5)
assert (plane.get().x, plane.get().y, plane.getNumKeys()) == (1.5, 2.5, 0)
name = gain.getScriptName()
del gain
assert app1.getNode(name) is not None
)");
}

TEST_F(EngineModule, SaveProjectTellsWhetherTheFileWasWritten) {
    const TempDir dir;
    const std::string path = dir.path() + "/saved.ntp";
    // A regular file stands where the path needs a folder, so the save fails whatever rights the
    // test runs with. That is a sturdier way to force a failure than a write-protected folder,
    // which an administrator account could still write to.
    std::ofstream(dir.path() + "/file") << "a file where a folder should be";
    EXPECT_EQ(evalPython("app1.saveProjectAs('" + dir.path() + "/file/x.ntp')"), "False");
    EXPECT_EQ(evalPython("app1.saveProject('" + path + "')"), "True");
    EXPECT_TRUE(std::ifstream(path).good());
}

TEST_F(EngineModule, ProjectsComeBackWithTheirKeysAndExpressions) {
    registerEffect<GainEffect>();
    const TempDir dir;
    // The path goes over in a script of its own because the raw string below cannot take in a C++
    // value. The Python name stays defined for the next script.
    runPython("path = '" + dir.file("round.ntp") + "'");
    // The project is reset and seen to be empty before loading, so what is checked afterwards can
    // come only from the file. The keys 2.0 at frame 1 and 4.0 at frame 5 give 3.0 at frame 3, and
    // the follower, which adds 1, gives 4.0. The names are saved beforehand because the old
    // handles refer to nodes that the reset removes.
    runPython(R"(
source = app1.createNode('test.Gain')
source.getParam('amount').setValueAtTime(2.0, 1)
source.getParam('amount').setValueAtTime(4.0, 5)
follower = app1.createNode('test.Gain')
expression = source.getScriptName() + '.amount.getValueAtTime(frame) + 1'
assert follower.getParam('amount').setExpression(expression, False)
names = (source.getScriptName(), follower.getScriptName())
assert app1.saveProject(path)
assert app1.resetProject() and app1.getChildren() == []
assert app1.loadProject(path).getAppID() == app1.getAppID()
assert [c.getScriptName() for c in app1.getChildren()] == list(names)
amount = app1.getNode(names[0]).getParam('amount')
assert amount.getNumKeys() == 2 and amount.getValueAtTime(3) == 3.0
assert app1.getNode(names[1]).getParam('amount').getExpression(0) == (expression, False)
assert app1.getNode(names[1]).getParam('amount').getValueAtTime(3) == 4.0
)");
}

// Scripts keep the loaded application as `app`; its nodes must stay reachable through it, by expressions too.
TEST_F(EngineModule, TheApplicationThatLoadsAProjectReachesItsNodesAsAttributes) {
    registerEffect<GainEffect>();
    const TempDir dir;
    runPython("path = '" + dir.file("reach.ntp") + "'");
    // The expression reaches the source as an attribute of app, and it has to work again after
    // loading: setting the source to 5.0 makes the follower 10.0. Loading a file that does not
    // exist answers None and raises nothing.
    runPython(R"(
source = app1.createNode('test.Gain')
follower = app1.createNode('test.Gain')
names = (source.getScriptName(), follower.getScriptName())
assert follower.getParam('amount').setExpression('app.%s.amount.get() * 2' % names[0], False)
assert app1.saveProject(path)
app = app1.loadProject(path)
assert getattr(app, names[0]).getScriptName() == names[0]
app.getNode(names[0]).getParam('amount').setValue(5.0)
assert app.getNode(names[1]).getParam('amount').getValue() == 10.0
assert app1.loadProject(path + '.missing') is None
)");
}

// A group exported as a Python plug-in is a script of module calls; running it must rebuild the group.
TEST_F(EngineModule, ExportedGroupsRebuildThemselvesThroughTheModule) {
    registerEffect<GainEffect>();
    // The group holds one sample of each thing that the export has to write out: keys, an
    // expression, a connection between inner nodes, and user parameters of several types. The note
    // contains double quotes, which would end a string too early in the exported script if they
    // were written unescaped.
    runPython(R"(
group = app1.createNode('velkafx.built-in.Group')
inner = app1.createNode('test.Gain', group=group)
inner.getParam('amount').setValueAtTime(2.0, 1)
inner.getParam('amount').setValueAtTime(6.0, 9)
second = app1.createNode('test.Gain', group=group)
assert second.getParam('amount').setExpression('thisGroup.' + inner.getScriptName() + '.amount.get() * 3', False)
assert second.connectInput(0, inner)
group.createDoubleParam('strength', 'Strength').setValue(0.7)
mode = group.createChoiceParam('mode', 'Mode')
mode.setOptions([('soft', 'Soft'), ('hard', 'Hard')])
mode.setValue(1)
group.createColorParam('tint', 'Tint', True).set(0.1, 0.2, 0.3, 0.4)
group.createStringParam('note', 'Note').setValue('say "hi"')
)");
    // The name is fetched from Python because the script made the group. The cast fails for an
    // effect that is not a collection of nodes, and the ASSERT below then stops the test before
    // the pointer is used.
    const auto group = std::dynamic_pointer_cast<NodeCollection>(
        project()->getNodeByName(evalPython("group.getScriptName()"))->getEffectInstance());
    ASSERT_TRUE(group);
    QString script;
    group->exportGroupToPython("test.Exported", "Exported", "", "", "Other", 1, script);
    // Running the exported text defines createInstance among the names that scripts share, where
    // the next script calls it on an empty group.
    runPython(script.toStdString());
    // With keys of 2.0 at frame 1 and 6.0 at frame 9, frame 5 is halfway and has to give 4.0, so
    // both the times and the values of the keys have survived. The rebuilt nodes are looked up by
    // the names of the originals, which keep existing in the first group.
    runPython(R"(
target = app1.createNode('velkafx.built-in.Group')
createInstance(app1, target)
assert target.getParam('strength').getValue() == 0.7 and target.getParam('mode').getValue() == 1
assert target.getParam('tint').get().a == 0.4 and target.getParam('note').getValue() == 'say "hi"'
rebuilt = target.getNode(inner.getScriptName())
assert rebuilt.getParam('amount').getNumKeys() == 2 and rebuilt.getParam('amount').getValueAtTime(5) == 4.0
follower = target.getNode(second.getScriptName())
assert follower.getParam('amount').getExpression(0)[0].endswith('.amount.get() * 3')
assert follower.getInput(0).getScriptName() == rebuilt.getScriptName()
)");
}

// A blocking render has to let go of the interpreter while it waits. If it kept the lock, the
// render callback below would wait for the script, and the script for the render.
TEST_F(EngineModule, RendersRunWhileTheCallingScriptHoldsTheInterpreter) {
    const NodePtr node = createNode<FakeWriter>();
    const auto writer = effectOf<FakeWriter>(node);
    // Atomic because the count is raised during the render and read from the test's own thread.
    std::atomic<int> pythonCalls{0};
    // A render thread that needs the interpreter, as expressions and render callbacks do.
    writer->onRender = [&](int frame) {
        runPython("renderedFrame = " + std::to_string(frame));
        ++pythonCalls;
        return eStatusOK;
    };
    // The totals add up over three calls: frames 1 to 3 give 3, frames 1, 3 and 5 with a step of 2
    // bring it to 6, and the task list adds frames 2 and 3 and then frame 4, which makes 9. The
    // last task carries an explicit step and the one before it does not, so both lengths of tuple
    // are used.
    runPython("writer = app1.getNode('" + node->getScriptName() + "')\napp1.render(writer, 1, 3)");
    EXPECT_EQ(pythonCalls, 3);
    runPython("app1.render(writer, 1, 5, frameStep=2)");
    EXPECT_EQ(pythonCalls, 6);
    runPython("app1.render([(writer, 2, 3), (writer, 4, 4, 1)])");
    EXPECT_EQ(pythonCalls, 9);
}

// A render callback may render another writer, but not its own, and may not replace the project while it renders:
// either would wait for the render that waits for the callback.
TEST_F(EngineModule, RenderCallbacksCannotWaitForTheirOwnRender) {
    const NodePtr node = createNode<FakeWriter>();
    const NodePtr otherNode = createNode<FakeWriter>();
    const auto writer = effectOf<FakeWriter>(node);
    const auto other = effectOf<FakeWriter>(otherNode);
    // Each callback adds its results to log in a fixed order: the render of its own writer, the
    // render of the other writer, then the three ways to replace the project. The after callback
    // passes False and leaves out the last three.
    runPython("writer, other = app1.getNode('" + node->getScriptName() + "'), app1.getNode('" +
              otherNode->getScriptName() + "')\n" + R"(
log = []
def tryAll(thisNode, app, replacing=True):
    log.append(raises(RuntimeError, app.render, thisNode, 1, 1))
    log.append(raises(RuntimeError, app.render, other, 4, 4))
    if replacing:
        for call in (app.closeProject, app.resetProject, lambda: app.loadProject('/nowhere/shot.oxp')):
            log.append(raises(RuntimeError, call))
def before(thisNode, app): tryAll(thisNode, app)
def beforeFrame(frame, thisNode, app): tryAll(thisNode, app)
def afterFrame(frame, thisNode, app): tryAll(thisNode, app)
def after(aborted, thisNode, app): tryAll(thisNode, app, False)
)");
    // Builds the expected tail of the log as Python prints it. Each piece starts with a comma
    // because it follows the two render results.
    std::string refusals;
    for (const char* call : {"closeProject", "resetProject", "loadProject"}) {
        refusals += std::string(", 'App.") + call + "(): a callback of a render cannot replace the project that renders'";
    }
    const std::pair<const char*, const char*> callbacks[] = {
        {"beforeRender", "before"}, {"beforeFrameRender", "beforeFrame"}, {"afterFrameRender", "afterFrame"},
        {"afterRender", "after"}};
    // One callback is set, used and cleared at a time. A callback left in place would add its own
    // entries to the next log. Frame 7 is rendered alone so that the per-frame callbacks run once
    // and log a single round.
    for (const auto& [param, function] : callbacks) {
        runPython(std::string("log = []\nwriter.getParam('") + param + "').setValue('" + function +
                  "')\napp1.render(writer, 7, 7)\nwriter.getParam('" + param + "').setValue('')");
        const bool isAfterRender = std::string(param) == "afterRender";
        // The render of its own writer fails and that of the other one succeeds, so the log starts
        // with the error text and None.
        EXPECT_EQ(evalPython("log"), "['Rendering failed', None" + (isAfterRender ? "" : refusals) + "]") << param;
        // One frame for each writer shows that the refused render wrote nothing, that the render
        // under way still finished, and that the nested render of the other writer took place.
        EXPECT_EQ(writer->takeWritten().size(), 1u) << param;
        EXPECT_EQ(other->takeWritten().size(), 1u) << param;
    }
    EXPECT_EQ(evalPython("len(app1.getChildren())"), "2");
}

/// Ends the program, naming `what`, when the scope lasts more than a minute: a render that waits forever then fails
/// its test instead of holding up the whole run.
class HangGuard {
public:
    // The thread starts while the members are being built, so _watch has to stay the last member:
    // the mutex, the condition and the flag must exist before the thread touches them.
    explicit HangGuard(std::string what)
        : _watch([this, what = std::move(what)] {
              std::unique_lock lock(_mutex);
              // The predicate covers both a wake-up without cause and a scope that ended before
              // the thread began to wait. It makes wait_for answer true when the scope is over and
              // false when the minute has passed.
              if (_ended.wait_for(lock, std::chrono::minutes(1), [this] { return _isOver; })) return;
              std::fprintf(stderr, "Never ended: %s\n", what.c_str());
              // _Exit runs no destructors and no exit handlers, which might themselves wait for
              // the render that hangs.
              std::_Exit(1);
          }) {}
    // The flag is set under the mutex so that the change cannot fall between the watcher's check
    // and its wait, where the notification would be lost. The join has to come before the members
    // go away, and destroying a thread that was not joined would end the program.
    ~HangGuard() {
        {
            const std::lock_guard lock(_mutex);
            _isOver = true;
        }
        _ended.notify_all();
        _watch.join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _ended;
    bool _isOver = false;
    std::thread _watch;
};

struct RenderWaitCase {
    const char* name;
    /// Python that sets the plan and the expressions up.
    const char* setup;
    /// What the script's own render of `render` raised, then the log.
    const char* outcome;
    // The number of frames written by a, b and c, in that order.
    std::vector<std::size_t> written;
    // Pasted as the arguments after app1.render in the script, so it can be a writer with its
    // frames or a list of tasks.
    const char* render = "a, 1, 1";
};

/// Three writers `a`, `b` and `c`, each with a parameter "amount" that its render reads at each frame, and a frame
/// callback that renders, one after another, the writers that `plan` lists under its name. `tryRender(writer)` logs the
/// text that a blocking render of the writer's frame 1 raised, or None, and expressions can call it. Nothing renders
/// from callbacks and expressions until `armed` is set.
class RenderWaits : public EngineModule {
protected:
    // The writers are made in C++ and then handed to Python by name, because the test needs both
    // sides: the effect to count frames and the handle to set callbacks and expressions.
    void SetUp() override {
        EngineModule::SetUp();
        std::string names;
        for (int i = 0; i < 3; ++i) {
            const NodePtr node = createNode<FakeWriter>();
            writers.push_back(effectOf<FakeWriter>(node));
            names += "app1.getNode('" + node->getScriptName() + "'), ";
        }
        // The collected names end in a comma, which Python accepts, so the line unpacks a tuple of
        // three. With strict set, tryRender lets the error out and logs nothing, so that it fails
        // the caller. It returns 1.0 because an expression needs a value. onFrame uses the plan
        // entry of the node it is called for, and a node without an entry renders nothing.
        runPython("a, b, c = " + names + R"(
armed, strict, log, plan = False, False, [], {}
def tryRender(writer):
    if armed:
        if strict:
            app1.render(writer, 1, 1)
        else:
            log.append(raises(RuntimeError, app1.render, writer, 1, 1))
    return 1.0
def onFrame(frame, thisNode, app):
    for writer in plan.get(thisNode.getScriptName(), []):
        tryRender(writer)
for writer in (a, b, c):
    writer.createDoubleParam('amount', 'Amount')
    writer.getParam('afterFrameRender').setValue('onFrame')
)");
        // Runs after the script because the parameter that it looks up is created there. Reading
        // the value at the frame is what makes an expression on amount run in the middle of a
        // render.
        for (const auto& writer : writers) {
            writer->onRender = [amount = writer->getKnobByNameAndType<KnobDouble>("amount")](int frame) {
                amount->getValueAtTime(frame);
                return eStatusOK;
            };
        }
    }

    /// Sets the case up, has the script render, and checks what came of it.
    void check(const RenderWaitCase& c) {
        // The cases of one test share the three writers, so the plan, strict and the expressions
        // left by the case before are cleared first.
        runPython(std::string("strict, plan = False, {}\n"
                              "for w in (a, b, c): w.getParam('amount').setExpression('', False)\n") +
                  c.setup);
        // Drops whatever was written earlier, so that the counts below belong to this case.
        takeWritten();
        {
            const HangGuard guard(c.name);
            // armed is set just before the render and cleared right after it, so an expression
            // that is evaluated during set-up or later asks for no render. An uncaught error of
            // the render goes into outcome.
            runPython(std::string("log, armed = [], True\noutcome = raises(RuntimeError, app1.render, ") + c.render +
                      ")\narmed = False");
        }
        EXPECT_EQ(evalPython("'%s %s' % (outcome, log)"), c.outcome) << c.name;
        EXPECT_EQ(takeWritten(), c.written) << c.name;
    }

    /// The frames that each writer wrote since the last call.
    std::vector<std::size_t> takeWritten() {
        std::vector<std::size_t> counts;
        for (const auto& writer : writers) counts.push_back(writer->takeWritten().size());
        return counts;
    }

    std::vector<std::shared_ptr<FakeWriter>> writers;
};

// A blocking render that would wait for a render that the calling thread works for, directly or through the renders
// that wait for each other, fails at once, as a failing call of the script there; the renders go on.
TEST_F(RenderWaits, ARenderThatWouldWaitForItselfFailsAtOnce) {
    // Take a and b rendering each other. The script renders a, whose callback renders b, whose
    // callback asks for a again. That last request would close the circle, so it fails and is
    // logged first; b then finishes and a logs None. The innermost result therefore comes first.
    // In the strict case the error climbs from b to a to the script and nothing is logged, yet
    // both frames count as written because the callback runs after the frame.
    const RenderWaitCase cases[] = {
        {"an expression of a renders a",
         "a.getParam('amount').setExpression('tryRender(a)', False)",
         "None ['Rendering failed']",
         {1, 0, 0}},
        {"a and b render each other",
         "plan = {a.getScriptName(): [b], b.getScriptName(): [a]}",
         "None ['Rendering failed', None]",
         {1, 1, 0}},
        {"a, b and c render the next",
         "plan = {w.getScriptName(): [n] for w, n in ((a, b), (b, c), (c, a))}",
         "None ['Rendering failed', None, None]",
         {1, 1, 1}},
        {"an expression of b renders a, which renders b",
         "plan = {a.getScriptName(): [b]}\nb.getParam('amount').setExpression('tryRender(a)', False)",
         "None ['Rendering failed', None]",
         {1, 1, 0}},
        // Uncaught, each failure fails the render of the callback that raised it.
        {"a and b render each other, uncaught",
         "strict = True\nplan = {a.getScriptName(): [b], b.getScriptName(): [a]}",
         "Rendering failed []",
         {1, 1, 0}},
    };
    for (const RenderWaitCase& c : cases) check(c);
    // Refused renders leave the exit status at 1. The test of renders without a cycle expects 0 at
    // the same place.
    EXPECT_EQ(appPTR->getExitStatus(), 1);
}

// Renders that do not wait for themselves still wait for each other, however often and from wherever they are asked.
TEST_F(RenderWaits, RendersThatFormNoCycleStillWait) {
    // These cases come close to a cycle without being one: one writer twice in a task list, one
    // callback rendering the same writer twice, a chain of three, and two renders that need c at
    // the same time. In the last case c writes two frames, one for each request, so neither
    // request is refused or merged with the other.
    const RenderWaitCase cases[] = {
        {"the script renders a twice", "", "None []", {2, 0, 0}, "[(a, 1, 1), (a, 2, 2)]"},
        {"a renders b twice", "plan = {a.getScriptName(): [b, b]}", "None [None, None]", {1, 2, 0}},
        {"an expression of a renders b",
         "a.getParam('amount').setExpression('tryRender(b)', False)",
         "None [None]",
         {1, 1, 0}},
        {"a renders b, which renders c",
         "plan = {a.getScriptName(): [b], b.getScriptName(): [c]}",
         "None [None, None]",
         {1, 1, 1}},
        {"a and b, side by side, both render c",
         "plan = {a.getScriptName(): [c], b.getScriptName(): [c]}",
         "None [None, None]",
         {1, 1, 2},
         "[(a, 1, 1), (b, 1, 1)]"},
    };
    for (const RenderWaitCase& c : cases) check(c);
    EXPECT_EQ(appPTR->getExitStatus(), 0);
}

// With a GUI, a render asked by a script does not wait: a callback may ask for another render of its own writer, which
// follows the one under way.
TEST_F(RenderWaits, AGuiRenderAskedFromItsOwnCallbackFollows) {
    // Switches the fixture to behave as if there were a GUI, which has to happen before the script
    // asks for its render.
    showsDialogs = true;
    // The callback clears armed before it asks for frame 5. Otherwise the render of frame 5 would
    // run the callback again and ask for another one without end.
    runPython(R"(
def again(frame, thisNode, app):
    global armed
    if armed:
        armed = False
        log.append(raises(RuntimeError, app.render, thisNode, 5, 5))
a.getParam('afterFrameRender').setValue('again')
log, armed = [], True
app1.render(a, 1, 1)
)");
    // takeWritten empties the writer's list, so the frames are gathered here over the turns of the
    // loop.
    FakeWriter::Written written;
    // Two frames alone are not enough: the writer must also have finished its sequential render,
    // so that the test does not end in the middle of one.
    const auto isOver = [&] { return written.size() >= 2 && !writers[0]->isDoingSequentialRender(); };
    // The script returns before the render is done, so the test has to keep processing events
    // itself. After 30 seconds it gives up, and the comparison below reports what was missing.
    for (const QDeadlineTimer deadline(30000); !isOver() && !deadline.hasExpired();) {
        processEvents();
        for (const auto& frame : writers[0]->takeWritten()) written.push_back(frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(written, (FakeWriter::Written{{1, 0}, {5, 0}}));
    EXPECT_EQ(evalPython("log"), "[None]");
}

// An expression that a render runs cannot replace the project either, since that would wait for the render.
TEST_F(RenderWaits, AnExpressionOfARenderCannotReplaceTheProject) {
    // replace does nothing until armed is set, so checking the expression here does not try to
    // replace the project. It returns 1.0 to serve as the value of amount.
    runPython(R"(
def replace():
    if armed:
        for call in (app1.closeProject, app1.resetProject, lambda: app1.loadProject('/nowhere/shot.oxp')):
            log.append(raises(RuntimeError, call))
    return 1.0
assert a.getParam('amount').setExpression('replace()', False)
)");
    {
        const HangGuard guard("an expression replaces the project");
        runPython("log, armed = [], True\napp1.render(a, 1, 1)\narmed = False");
    }
    std::string refusals;
    for (const char* call : {"closeProject", "resetProject", "loadProject"}) {
        refusals += std::string(refusals.empty() ? "" : ", ") + "'App." + call +
                    "(): a render cannot replace the project that it renders'";
    }
    // Only the first three entries are compared, one for each call, so the check does not depend
    // on how many times the render evaluates the expression.
    EXPECT_EQ(evalPython("log[:3]"), "[" + refusals + "]");
    EXPECT_EQ(evalPython("len(app1.getChildren())"), "3");
}

// The afterRender callback of a render that another render waits for cannot replace the project either: that would
// wait for the render that waits for it.
TEST_F(RenderWaits, AnAfterRenderCallbackThatARenderWaitsForCannotReplaceTheProject) {
    // The render of a starts b from its frame callback and waits for it, so b's afterRender
    // callback runs while a is still under way. The refusal has its own text here, different from
    // the one for a render that replaces its own project.
    runPython(R"(
def replace(aborted, thisNode, app):
    if armed:
        for call in (app1.closeProject, app1.resetProject, lambda: app1.loadProject('/nowhere/shot.oxp')):
            log.append(raises(RuntimeError, call))
b.getParam('afterRender').setValue('replace')
plan = {a.getScriptName(): [b]}
)");
    {
        const HangGuard guard("an afterRender callback that a render waits for replaces the project");
        runPython("log, armed = [], True\noutcome = raises(RuntimeError, app1.render, a, 1, 1)\narmed = False");
    }
    std::string refusals;
    for (const char* call : {"closeProject", "resetProject", "loadProject"}) {
        refusals += std::string(refusals.empty() ? "" : ", ") + "'App." + call +
                    "(): a render that another render of the project waits for cannot replace it'";
    }
    EXPECT_EQ(evalPython("outcome"), "None");
    // Then a's callback logs how its render of b went.
    EXPECT_EQ(evalPython("log"), "[" + refusals + ", None]");
    EXPECT_EQ(evalPython("len(app1.getChildren())"), "3");
    // Both a and b still wrote their frame, so the refusals disturbed neither render.
    EXPECT_EQ(takeWritten(), (std::vector<std::size_t>{1, 1, 0}));
}

// A callback of a parameter change may destroy the node or its group: the change still reaches its end.
TEST_F(EngineModule, ACallbackOfAParameterChangeMayDestroyItsNode) {
    // lone destroys itself from its own callback, while inner disappears because its callback
    // destroys the group around it. In both cases setValue has to return normally to the script
    // although its node is gone by then, and the handles raise afterwards. No node is left in the
    // project at the end.
    runPython(R"(
group = app1.createNode('velkafx.built-in.Group')
inner = app1.createNode('velkafx.built-in.Group', -1, group)
lone = app1.createNode('velkafx.built-in.Group')
def destroyNode(thisParam, thisNode, thisGroup, app, userEdited):
    thisNode.destroy()
def destroyGroup(thisParam, thisNode, thisGroup, app, userEdited):
    group.destroy()
for node, callback in ((lone, 'destroyNode'), (inner, 'destroyGroup')):
    amount = node.createDoubleParam('amount', 'Amount')
    node.getParam('onParamChanged').setValue(callback)
    amount.setValue(2.0)
    assert 'no longer exists' in raises(RuntimeError, node.getScriptName), callback
assert 'no longer exists' in raises(RuntimeError, group.getScriptName) and app1.getChildren() == []
)");
}

// The first task in most of the lists is valid. It must not start rendering when a later one is
// wrong, which the last check confirms.
TEST_F(EngineModule, TaskListsAreCheckedBeforeAnythingRenders) {
    const NodePtr node = createNode<FakeWriter>();
    const auto writer = effectOf<FakeWriter>(node);
    runPython("writer = app1.getNode('" + node->getScriptName() + "')");
    EXPECT_EQ(evalPython("raises(TypeError, app1.render, [(writer, 1, 2), (writer, 1)])"),
              "the tuple must have 3 or 4 items.");
    EXPECT_EQ(evalPython("raises(TypeError, app1.render, [(writer, 1, 2), 'writer'])"),
              "tasks must be a list of tuple objects.");
    EXPECT_EQ(evalPython("raises(TypeError, app1.render, (writer, 1, 2))"), "tasks must be a list of tuple objects.");
    EXPECT_NE(evalPython("raises(TypeError, app1.render, [(writer, 'one', 2)])"), "None");
    EXPECT_NE(evalPython("raises(TypeError, app1.render, [(5, 1, 2)])"), "None");
    EXPECT_NE(evalPython("raises(TypeError, app1.render, writer, 1)"), "None");
    EXPECT_EQ(evalPython("app1.render([])"), "None");
    // A frame that an int cannot hold is refused as in the one-writer form, not taken for an open end.
    for (const char* task : {"(writer, 1, 2 ** 40)", "(writer, -2 ** 40, 2)", "(writer, 1, 2, 2 ** 70)"}) {
        EXPECT_EQ(evalPython("raises(OverflowError, app1.render, [(writer, 1, 2), " + std::string(task) + "])"),
                  "a frame or a step of a task is out of the range of an integer.")
            << task;
    }
    EXPECT_NE(evalPython("raises(OverflowError, app1.render, writer, 1, 2 ** 40)"), "None");
    EXPECT_TRUE(writer->takeWritten().empty());
}

TEST_F(EngineModule, ExpressionUtilitiesTakePlainTuples) {
    // mix(2.0, 4.0, 0.25) is 2.0 + 0.25 * 2.0 = 2.5, and boxstep already gives 1.0 when the value
    // equals the threshold. The fbm calls show its defaults: 6 octaves, 2.0 and a gain of 0.5.
    // snoise differs from the others in needing an instance, so calling it on the type raises.
    // noise takes a single number or a tuple of 2, 3 or 4, and tuples of different length give
    // different results.
    runPython(R"(
U = E.ExprUtils
assert U.boxstep(0.5, 0.5) == 1.0 and U.boxstep(0.49, 0.5) == 0.0 and U.mix(2.0, 4.0, 0.25) == 2.5
assert U.fbm((1.0, 2.0, 3.0)) == U.fbm((1.0, 2.0, 3.0), 6, 2.0, 0.5) == U.fbm((1.0, 2.0, 3.0), gain=0.5)
assert U.fbm((0.3, 0.7, 0.1), 1) != U.fbm((0.3, 0.7, 0.1))
assert raises(TypeError, U.fbm, (1.0, 2.0, 3.0), 6, octaves=4) is not None
assert raises(TypeError, U.noise, (1.0,)) == 'the tuple must have 2, 3 or 4 items.'
assert raises(TypeError, U.cfbm4, (1.0, 2.0, 3.0)) == 'the tuple must have 4 items.'
assert raises(TypeError, U.vnoise, (1.0, 'two', 3.0)) is not None
assert raises(TypeError, U.snoise, (1.0, 2.0, 3.0)) is not None
assert isinstance(U().snoise((1.0, 2.0, 3.0)), float) and U.noise(0.3) == U.noise(0.3)
assert len(U.cnoise4((1.0, 2.0, 3.0, 4.0))) == 3 and U.hash([1.0, 2.0]) == U.hash([1.0, 2.0])
assert U.noise((0.5, 0.25)) != U.noise((0.5, 0.25, 0.125))
)");
}

TEST_F(EngineModule, NodeCreationPropertiesHoldListsOfValues) {
    // Setting index 2 of an empty list fills the gap with zeros, giving [0, 0, 7]; index 0 then
    // makes it [9, 0, 7], and the negative index changes nothing and raises nothing. For the flags
    // the gap is filled with False.
    runPython(R"(
assert E.IntNodeCreationProperty().getValues() == [] and E.IntNodeCreationProperty(5).getValues() == [5]
assert E.IntNodeCreationProperty([1, 2]).getValues() == [1, 2]
assert E.StringNodeCreationProperty('abc').getValues() == ['abc']
ints = E.IntNodeCreationProperty()
ints.setValue(7, 2)
ints.setValue(9, index=0)
ints.setValue(1, -1)
assert ints.getValues() == [9, 0, 7]
flags = E.BoolNodeCreationProperty()
flags.setValue(True, 1)
assert flags.getValues() == [False, True]
assert isinstance(ints, E.NodeCreationProperty)
)");
}

TEST_F(EngineModule, ImageLayersCompareByDescriptorAndHashByChannels) {
    // A copy equals its source, but two layers built from the same arguments do not, so a script
    // cannot find a layer by building a second one. The hash depends on the channels: layers named
    // mine and other share it, and an equal hash does not mean equal layers. The other orderings
    // raise NotImplementedError. The channel names have to be a list or a tuple, as the string RGB
    // is refused and not split into letters.
    runPython(R"(
import copy
x = E.ImageLayer('mine', 'RGB', ['R', 'G', 'B'])
assert x == E.ImageLayer(x) and x == copy.copy(x) and x != E.ImageLayer('mine', 'RGB', ['R', 'G', 'B'])
assert not (x == 3) and x != 3 and not (x != E.ImageLayer(x))
assert (x < E.ImageLayer(x)) == (x < E.ImageLayer(x))
for order in (lambda: x <= x, lambda: x > x, lambda: x >= x, lambda: x < 3, lambda: E.RectD() < E.RectD()):
    assert raises(NotImplementedError, order) == 'operator not implemented.'
assert E.ImageLayer.getRGBAComponents() != E.ImageLayer.getRGBAComponents()
assert hash(x) == E.ImageLayer.getHash(x) == hash(E.ImageLayer('other', 'RGB', ['R', 'G', 'B']))
assert x.getComponentsNames() == ['R', 'G', 'B'] and x.getNumComponents() == 3
assert raises(TypeError, E.ImageLayer, 'a', 'b') is not None
assert 'ImageLayer' in raises(TypeError, E.ImageLayer, 'mine', 'RGB', 'RGB')
assert E.ImageLayer('mine', 'RGB', ('R', 'G', 'B')).getNumComponents() == 3
)");
}

}  // namespace
}  // namespace Ombrix::Test
