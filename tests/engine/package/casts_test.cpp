/*
 * Checks the checked casts between object types: Cast raises an error that names the object, its
 * class and the wanted type, while TryCast answers a mismatch with null. Both let null through.
 * The objects are built in memory by one helper, with no package file behind them.
 */
#include "core/errors.h"
#include "core/gc.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	// Without a class the object's Class stays null, which the error text shows as "class None".
	template<typename T>
	T* New(const char* name, UClass* cls = nullptr)
	{
		return GC::New<T>(NameString(name), cls, ObjectFlags(0));
	}
}

TEST(Casts, WrongClassRaisesWithTheNativeClassName)
{
	UClass* texture = New<UClass>("Texture");
	UObject* myTex = New<UObject>("MyTex", texture);
	UObject* lower = New<UObject>("mytex_lower", New<UClass>("texture_lower"));
	UObject* orphan = New<UObject>("Orphan");
	// Held as a plain UObject pointer, so that the cast has to find the real type at run time.
	UObject* number = New<UIntProperty>("Count", New<UClass>("IntProperty"));
	UObject* state = New<UState>("Walking", New<UClass>("State"));

	struct Case
	{
		// Wraps the cast so that it runs only inside ErrorMessage, and so that casts to different
		// types fit one table.
		std::function<void()> cast;
		const char* expected;
	};
	std::vector<Case> cases = {
		{ [&] { UObject::Cast<UClass>(myTex); }, "Could not cast object MyTex (class Texture) to class UClass" },
		{ [&] { UObject::Cast<UClass>(lower); }, "Could not cast object mytex_lower (class texture_lower) to class UClass" },
		{ [&] { UObject::Cast<UStruct>(orphan); }, "Could not cast object Orphan (class None) to class UStruct" },
		{ [&] { UObject::Cast<UStrProperty>(number); }, "Could not cast object Count (class IntProperty) to class UStrProperty" },
		{ [&] { UObject::Cast<UFunction>(state); }, "Could not cast object Walking (class State) to class UFunction" },
		{ [&] { UObject::Cast<UProperty>(texture); }, "Could not cast object Texture (class None) to class UProperty" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.expected);
		// A cast that wrongly succeeds yields "(no error)" and fails here too.
		EXPECT_EQ(qetest::ErrorMessage(c.cast), c.expected);
	}
}

TEST(Casts, MatchingTypesAndNullPass)
{
	// None of these four has a class object, so the casts below can succeed only by the C++ type.
	UClass* cls = New<UClass>("Pawn");
	UFunction* function = New<UFunction>("Tick");
	UState* state = New<UState>("Walking");
	UObject* number = New<UIntProperty>("Count");

	EXPECT_EQ(UObject::Cast<UClass>(nullptr), nullptr);
	EXPECT_EQ(UObject::TryCast<UClass>(nullptr), nullptr);

	// A class is a state, which is a struct, which is a field.
	EXPECT_EQ(UObject::Cast<UStruct>(cls), cls);
	EXPECT_EQ(UObject::Cast<UState>(cls), cls);
	EXPECT_EQ(UObject::Cast<UField>(cls), cls);
	EXPECT_EQ(UObject::Cast<UObject>(cls), cls);
	EXPECT_EQ(UObject::Cast<UProperty>(number), number);
	EXPECT_EQ(UObject::Cast<UIntProperty>(number), number);

	EXPECT_EQ(UObject::TryCast<UFunction>(state), nullptr);
	EXPECT_EQ(UObject::TryCast<UFunction>(function), function);
	// The relation runs one way: a class is a state, but a plain state is no class.
	EXPECT_EQ(UObject::TryCast<UClass>(state), nullptr);
	EXPECT_EQ(UObject::TryCast<UState>(function), nullptr);
	EXPECT_EQ(UObject::TryCast<UStruct>(function), function);
}
