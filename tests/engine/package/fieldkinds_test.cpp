// The field kinds that loading tests its children by: for an object of every
// field class (and of classes derived from them), the kind test gives what a
// cast by dynamic type gives; and which property types copy their values as
// plain bytes.

#include "core/gc.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uproperty.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
	// A field class the engine does not know, derived from a known one.
	class UQeTestLatentFunction : public UFunction
	{
		QE_NATIVE_CLASS(UQeTestLatentFunction)
	public:
		using UFunction::UFunction;
	};

	struct FieldCase
	{
		const char* Label;
		std::function<UField*()> Make;
	};

	template<typename T>
	std::function<UField*()> Maker()
	{
		return [] { return GC::New<T>(NameString("Field"), nullptr, ObjectFlags(0)); };
	}

	// A derived array property: the kind bit comes with the base's constructor.
	class UQeTestArrayProperty : public UArrayProperty
	{
		QE_NATIVE_CLASS(UQeTestArrayProperty)
	public:
		using UArrayProperty::UArrayProperty;
	};

	// Both the kind test and the object cast (which takes the kind test for
	// these classes) against the cast by dynamic type.
	template<typename T>
	void ExpectSameAsCast(UField* field, const char* label)
	{
		T* byType = dynamic_cast<T*>(static_cast<UObject*>(field));
		EXPECT_EQ(UField::As<T>(field), byType) << label << " as " << T::NativeClassName;
		EXPECT_EQ(UObject::TryCast<T>(field), byType) << label << " as " << T::NativeClassName;
	}
}

TEST(FieldKinds, AgreeWithCastsForEveryFieldClass)
{
	std::vector<FieldCase> cases = {
		{ "Field", Maker<UField>() },
		{ "Const", Maker<UConst>() },
		{ "Enum", Maker<UEnum>() },
		{ "Struct", Maker<UStruct>() },
		{ "Function", Maker<UFunction>() },
		{ "derived function", Maker<UQeTestLatentFunction>() },
		{ "State", Maker<UState>() },
		{ "Class", [] { return GC::New<UClass>(NameString("Pawn"), nullptr, ObjectFlags(0)); } },
		{ "IntProperty", Maker<UIntProperty>() },
		{ "BoolProperty", Maker<UBoolProperty>() },
		{ "StrProperty", Maker<UStrProperty>() },
		{ "ObjectProperty", Maker<UObjectProperty>() },
		{ "ClassProperty", Maker<UClassProperty>() },
		{ "StructProperty", Maker<UStructProperty>() },
		{ "ArrayProperty", Maker<UArrayProperty>() },
		{ "derived array property", Maker<UQeTestArrayProperty>() },
	};
	for (const FieldCase& c : cases)
	{
		UField* field = c.Make();
		ExpectSameAsCast<UProperty>(field, c.Label);
		ExpectSameAsCast<UBoolProperty>(field, c.Label);
		ExpectSameAsCast<UArrayProperty>(field, c.Label);
		ExpectSameAsCast<UStruct>(field, c.Label);
		ExpectSameAsCast<UFunction>(field, c.Label);
		ExpectSameAsCast<UState>(field, c.Label);
		ExpectSameAsCast<UClass>(field, c.Label);
	}
	EXPECT_EQ(UField::As<UStruct>(nullptr), nullptr);
}

TEST(FieldKinds, OnlyPropertiesOfNumbersPointersAndNamesArePlain)
{
	struct PlainCase
	{
		const char* Label;
		UProperty* Property;
		bool Plain;
	};
	auto make = [](auto* typed) { return static_cast<UProperty*>(typed); };
	NameString name("Value");
	std::vector<PlainCase> cases = {
		{ "byte", make(GC::New<UByteProperty>(name, nullptr, ObjectFlags(0))), true },
		{ "int", make(GC::New<UIntProperty>(name, nullptr, ObjectFlags(0))), true },
		{ "bool", make(GC::New<UBoolProperty>(name, nullptr, ObjectFlags(0))), true },
		{ "float", make(GC::New<UFloatProperty>(name, nullptr, ObjectFlags(0))), true },
		{ "name", make(GC::New<UNameProperty>(name, nullptr, ObjectFlags(0))), true },
		{ "pointer", make(GC::New<UPointerProperty>(name, nullptr, ObjectFlags(0))), true },
		{ "object", make(GC::New<UObjectProperty>(name, nullptr, ObjectFlags(0))), true },
		{ "class", make(GC::New<UClassProperty>(name, nullptr, ObjectFlags(0))), true },
		{ "string", make(GC::New<UStringProperty>(name, nullptr, ObjectFlags(0))), false },
		{ "str", make(GC::New<UStrProperty>(name, nullptr, ObjectFlags(0))), false },
		{ "struct", make(GC::New<UStructProperty>(name, nullptr, ObjectFlags(0))), false },
		{ "array", make(GC::New<UArrayProperty>(name, nullptr, ObjectFlags(0))), false },
		{ "map", make(GC::New<UMapProperty>(name, nullptr, ObjectFlags(0))), false },
	};
	for (const PlainCase& c : cases)
		EXPECT_EQ(c.Property->PlainValue, c.Plain) << c.Label;
}
