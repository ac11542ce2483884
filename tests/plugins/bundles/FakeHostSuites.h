// The suites of the test host, which plug-ins fetch through its OfxHost; for the host's own sources.
#pragma once

#include "tests/plugins/bundles/FakeHost.h"

namespace Ombrix::Test {

/// The host handed to every plug-in: its properties and its fetchSuite.
OfxHost* fakeHost();
FakePropertySet& fakeHostProperties();
/// Float RGBA, premultiplied, with `data` holding `bounds` in rows of `rowBytes`, at a render scale of `scale`.
void describeImage(FakeImage& image, const OfxRectI& bounds, void* data, int rowBytes, double scale);
/// Gives a new instance's parameter the values of its default.
void initialiseFromDefault(FakeParam& param);

}  // namespace Ombrix::Test
