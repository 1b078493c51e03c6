// ctest-program: own (it counts allocations with its own operator new)
// A script call of a function with int and float parameters makes no heap
// allocation: its locals come from the call-locals area, its frame lives on
// the native stack and its values are inline. Counted by the benchmarks'
// counting allocator, which replaces the global one of this test program.

#include "vm/scriptruntime.h"

#include "allocationcount.h"
#include "scriptfixture.h"

#include <gtest/gtest.h>

using namespace scripttest;

namespace
{
	class CallAllocation : public ::testing::Test, public ScriptFixture
	{
	};

	TEST_F(CallAllocation, AScriptCallWithIntAndFloatParametersAllocatesNothing)
	{
		InstallScriptRuntime();
		// int Sum(int A, float B, out int C): C = A; return B (converted).
		UFunction* sum = NewFunction("Sum");
		UIntProperty* a = AddProperty<UIntProperty>(sum, "A", PropertyFlag::Parm);
		UFloatProperty* b = AddProperty<UFloatProperty>(sum, "B", PropertyFlag::Parm);
		UIntProperty* c = AddProperty<UIntProperty>(sum, "C", PropertyFlag::Parm | PropertyFlag::OutParm);
		AddProperty<UIntProperty>(sum, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(sum, Let(Local(Ref(c)), Local(Ref(a))) + Return(Local(Ref(b))));
		UObject* object = NewObject("Tester");

		ExpressionValue args[3] = { ExpressionValue::FromInt(3), ExpressionValue::FromFloat(4.5f), ExpressionValue::FromInt(0) };
		// The first call grows the process-wide tables once.
		EXPECT_EQ(Frame::Call(sum, object, args, 3).ToInt(), 4);

		const uint64_t before = AllocationCount();
		int32_t total = 0;
		for (int i = 0; i < 100; i++)
			total += Frame::Call(sum, object, args, 3).ToInt();
		const uint64_t made = AllocationCount() - before;
		EXPECT_EQ(total, 400);
		EXPECT_EQ(args[2].ToInt(), 3);
		EXPECT_EQ(made, 0u);
	}
}
