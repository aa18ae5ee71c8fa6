/*
 * Tests that strings keep their length and embedded zeros while the live-string count tracks them,
 * that VariantClear frees the string or object a variant holds, that error descriptions are per
 * thread and taken once, and that injected faults fire once on the n-th call in the order they
 * were armed. Plain is a minimal counted object whose creation and final release move LiveObjects.
 */
#include "standins/objects/objects_values.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace objects {
namespace {

class Plain final : public RefCounted<Plain, Unknown, kIidUnknown> {};

TEST(ObjectStrings, KeepLengthAndEmbeddedZeros) {
  const long before = test::LiveStrings();
  // The explicit length keeps the zero in the middle, which SysAllocString would stop at.
  Bstr s = SysAllocStringLen(u"ab\0cd", 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(std::u16string(s, 5), std::u16string(u"ab\0cd", 5));
  EXPECT_EQ(s[5], 0);
  EXPECT_EQ(test::LiveStrings(), before + 1);
  SysFreeString(s);
  EXPECT_EQ(test::LiveStrings(), before);
  // Null is the empty string everywhere.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
  // Null text with a length gives that many zero units.
  Bstr zeros = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(std::u16string(zeros, 3), std::u16string(3, u'\0'));
  SysFreeString(zeros);
}

TEST(ObjectVariants, ClearFreesWhatTheyHold) {
  const long strings = test::LiveStrings();
  const long objects = test::LiveObjects();
  Variant v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"x");
  EXPECT_EQ(VariantClear(&v), kOk);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(test::LiveStrings(), strings);

  v.vt = VT_UNKNOWN;
  // The variant owns the only reference, so VariantClear's Release frees the object.
  v.punkVal = new Plain;
  EXPECT_EQ(test::LiveObjects(), objects + 1);
  EXPECT_EQ(VariantClear(&v), kOk);
  EXPECT_EQ(test::LiveObjects(), objects);

  // 0x4000 is not a served kind.
  v.vt = 0x4000;  // a kind not served is left as it is
  EXPECT_EQ(VariantClear(&v), kBadVarType);
  EXPECT_EQ(VariantClear(nullptr), kInvalidArg);
}

TEST(ObjectErrors, DescriptionIsTakenOnceAndPerThread) {
  Bstr out = nullptr;
  EXPECT_EQ(TakeErrorDescription(&out), kFalse);
  EXPECT_EQ(out, nullptr);
  SetErrorDescription(u"disque plein");
  // Another thread has its own, empty, description.
  std::thread([] {
    Bstr other = nullptr;
    EXPECT_EQ(TakeErrorDescription(&other), kFalse);
  }).join();
  ASSERT_EQ(TakeErrorDescription(&out), kOk);
  EXPECT_EQ(std::u16string(out), u"disque plein");
  SysFreeString(out);
  EXPECT_EQ(TakeErrorDescription(&out), kFalse);
}

TEST(ObjectFaults, TheNthCallFailsOnce) {
  test::FailCall("Thing.Do", 3, kFail);
  EXPECT_EQ(CallFault("Other.Do"), kOk);
  EXPECT_EQ(CallFault("Thing.Do"), kOk);
  EXPECT_EQ(CallFault("Thing.Do"), kOk);
  EXPECT_EQ(CallFault("Thing.Do"), kFail);
  EXPECT_EQ(CallFault("Thing.Do"), kOk);

  test::FailCall("Thing.Do", 1, kOutOfMemory);
  // This second arming for the same method is counted only after the first has fired.
  test::FailCall("Thing.Do", 1, kInvalidArg);  // armed again after the first one fired
  EXPECT_EQ(CallFault("Thing.Do"), kOutOfMemory);
  EXPECT_EQ(CallFault("Thing.Do"), kInvalidArg);
  test::FailCall("Thing.Do", 1, kFail);
  test::ClearFaults();
  EXPECT_EQ(CallFault("Thing.Do"), kOk);
}

}  // namespace
}  // namespace objects
