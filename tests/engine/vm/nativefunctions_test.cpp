// The table of loaded native functions by native index.

#include "core/gc.h"
#include "package/ufield.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <string>

using qetest::ErrorMessage;

namespace
{
	// A native function of a class, as a struct's load leaves it.
	UFunction* NativeFunction(const char* owner, const char* name, int32_t nativeIndex)
	{
		// Each call makes a fresh declarer, so two functions given the same owner name still
		// belong to different UStruct objects; the name is what the error text shows before the
		// dot.
		UStruct* declarer = GC::New<UStruct>(NameString(owner), nullptr, ObjectFlags(0));
		UFunction* function = GC::New<UFunction>(NameString(name), nullptr, ObjectFlags(0));
		function->FunctionFlags = FunctionFlag::Native;
		function->NativeIndex = nativeIndex;
		function->NativeOwner = declarer;
		return function;
	}

	// A reference to the live table, which the tests here share and do not clear, so they work
	// from its current Count or on indexes of their own.
	Array<UFunction*>& Table() { return NativeFunctions::FunctionTable(); }

	TEST(NativeFunctionTable, GrowsToTheIndex)
	{
		// Ten past the end, whatever earlier tests left: with Count 0 the index is 10, the new
		// Count 11 and slots 0 to 9 must be null.
		uint64_t index = Table().Count + 10;
		UFunction* function = NativeFunction("Actor", "Spawn", int32_t(index));
		NativeFunctions::RegisterFunctionByIndex(function);
		ASSERT_EQ(Table().Count, index + 1);
		EXPECT_EQ(Table()[index], function);
		for (uint64_t i = index - 10; i < index; i++)
			EXPECT_EQ(Table()[i], nullptr) << i;

		// Index 0 is no index.
		uint64_t count = Table().Count;
		NativeFunctions::RegisterFunctionByIndex(NativeFunction("Actor", "Scripted", 0));
		EXPECT_EQ(Table().Count, count);
		// The table may still be empty, so slot 0 is read only when the count allows it.
		EXPECT_TRUE(count == 0 || Table()[0] == nullptr);
	}

	TEST(NativeFunctionTable, AnIndexTakenByAnotherFunctionRaises)
	{
		UFunction* first = NativeFunction("Actor", "Sleep", 3950);
		NativeFunctions::RegisterFunctionByIndex(first);
		// The same function again is no clash.
		NativeFunctions::RegisterFunctionByIndex(first);

		UFunction* second = NativeFunction("Pawn", "MoveTo", 3950);
		EXPECT_EQ(ErrorMessage([&] { NativeFunctions::RegisterFunctionByIndex(second); }),
			"Attempted to assign native index 3950 to Pawn.MoveTo, which was already assigned to a different native function.");
		// The refused registration must leave the first function in its slot.
		EXPECT_EQ(Table()[3950], first);
	}

	TEST(NativeFunctionTable, GetSoundLengthGivesWayAt2054)
	{
		// Whatever the order: the function of that name is never entered there.
		UFunction* soundLength = NativeFunction("ConEvent", "getsoundlength", 2054);
		NativeFunctions::RegisterFunctionByIndex(soundLength);
		// Slot 2054 exists if an earlier test registered a higher index such as 3950, so both a
		// short table and an empty slot pass.
		EXPECT_TRUE(Table().Count <= 2054 || Table()[2054] == nullptr);

		UFunction* clearBindEvents = NativeFunction("Conversation", "ClearBindEvents", 2054);
		NativeFunctions::RegisterFunctionByIndex(clearBindEvents);
		NativeFunctions::RegisterFunctionByIndex(NativeFunction("ConEvent", "GetSoundLength", 2054));
		// Stops the test before slot 2054 is read from a table too short to have it.
		ASSERT_GT(Table().Count, 2054u);
		EXPECT_EQ(Table()[2054], clearBindEvents);

		// Under any other index the name is no exception.
		NativeFunctions::RegisterFunctionByIndex(NativeFunction("ConEvent", "GetSoundLength", 2055));
		EXPECT_EQ(ErrorMessage([&] { NativeFunctions::RegisterFunctionByIndex(NativeFunction("Other", "GetSoundLength", 2055)); }),
			"Attempted to assign native index 2055 to Other.GetSoundLength, which was already assigned to a different native function.");
	}
}
