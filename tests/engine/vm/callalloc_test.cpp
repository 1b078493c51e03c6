// ctest-program: own (it replaces operator new for the whole program)
// A script call of a function with int and float parameters makes no heap
// allocation: its locals come from the call-locals area, its frame lives on
// the native stack and its values are inline. Counted by replacing the global
// allocator of this test program.

#include "vm/scriptruntime.h"

#include "scriptfixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replacement pair is malloc and free underneath, which the compiler
// cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
	std::atomic<bool> Counting{ false };
	std::atomic<uint64_t> Allocations{ 0 };
}

void* operator new(std::size_t size)
{
	if (Counting)
		Allocations++;
	if (void* p = std::malloc(size ? size : 1))
		return p;
	throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
	std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
	std::free(p);
}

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

		Allocations = 0;
		Counting = true;
		int32_t total = 0;
		for (int i = 0; i < 100; i++)
			total += Frame::Call(sum, object, args, 3).ToInt();
		Counting = false;
		EXPECT_EQ(total, 400);
		EXPECT_EQ(args[2].ToInt(), 3);
		EXPECT_EQ(Allocations.load(), 0u);
	}
}
