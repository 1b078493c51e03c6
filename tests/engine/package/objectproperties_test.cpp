// Object, class and struct properties: their stored descriptions, their values
// in packages, marking, and their text forms.

#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/scriptarray.h"

#include "errorcapture.h"
#include "objectfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>

using namespace objtest;
using qetest::ErrorMessage;
using qetest::ErrorText;

namespace
{
	// Objects to refer to: a class Texture with a float Scale, its object Wood,
	// and the class Actor exported by an open package "Engine".
	struct World
	{
		// The order of the exports matters: Texture becomes reference 1 and Wood reference 2, and
		// an expected message further down counts exactly 2 exports in TestPackage. Another export
		// added here would change that text. Actor and Brush go to Engine's tables and leave the
		// count alone.
		World()
		{
			scale = NewProperty<UFloatProperty>("Scale", 0);
			texture = NewClass("Texture", { scale }, 8);
			textureRef = fixture.Export(texture);
			wood = NewObjectOf(texture, "Wood");
			woodRef = fixture.Export(wood);

			engine = fixture.OpenPackage("Engine");
			actor = GC::New<UClass>(NameString("Actor"), nullptr, ObjectFlags(0));
			fixture.ExportTo(engine, actor);
			// An instance of Texture, not a class. It can be found by name in Engine, which lets a
			// test tell a failed look-up from a found object of the wrong kind.
			notAClass = GC::New<UObject>(NameString("Brush"), texture, ObjectFlags(0));
			fixture.ExportTo(engine, notAClass);
		}

		PackageFixture fixture;
		UFloatProperty* scale = nullptr;
		UClass* texture = nullptr;
		int32_t textureRef = 0;
		UObject* wood = nullptr;
		int32_t woodRef = 0;
		Package* engine = nullptr;
		UClass* actor = nullptr;
		UObject* notAClass = nullptr;
	};

	// Gives the property an owning package without exporting it, so the export table keeps its 2
	// entries. The class property's text form is tested against this package.
	template<typename T>
	T* NewReferenceProperty(World& world, const char* name = "Ref")
	{
		T* property = NewProperty<T>(name);
		property->Package = world.fixture.package;
		return property;
	}

	// Components lie 4 bytes apart, as NewVectorStruct places them: component 2 is at byte 8. The
	// result refers to the value's storage, so it can be assigned to even though the Value is
	// const.
	float& VectorAt(const Value& value, int component)
	{
		return value.As<float>(uint64_t(component) * 4);
	}

	void SetVector(const Value& value, float x, float y, float z)
	{
		VectorAt(value, 0) = x;
		VectorAt(value, 1) = y;
		VectorAt(value, 2) = z;
	}

	UStructProperty* NewStructProperty(UStruct* layout, const char* name = "Location", uint64_t offset = 0, int32_t arrayDimension = 1)
	{
		UStructProperty* property = NewProperty<UStructProperty>(name, offset, arrayDimension);
		property->Struct = layout;
		return property;
	}

	// The array keeps a pointer to the inner property, not a copy. That lets a test close a cycle
	// by passing a property whose struct holds this very array.
	UArrayProperty* NewArray(UProperty* inner)
	{
		auto* property = NewProperty<UArrayProperty>("Children");
		property->Inner = inner;
		return property;
	}

	// The floats are copied as they lie in memory, 4 bytes each with nothing between them, so
	// three of them give the 12 bytes of a stored vector.
	Bytes Floats(std::initializer_list<float> values)
	{
		Bytes bytes;
		for (float v : values)
			AppendRaw(bytes, v);
		return bytes;
	}
}

/////////////////////////////////////////////////////////////////////////////
// Object and class properties

TEST(ObjectProperties, DescriptionsLoadAndSaveTheirClassReferences)
{
	// A null error means that the load must succeed. The metaIsAnObject flag swaps the second
	// reference for one to Wood, while the first stays a valid class.
	struct Case
	{
		const char* what;
		bool classProperty;
		bool metaIsAnObject;
		const char* error;
	};
	const Case cases[] = {
		{ "object property", false, false, nullptr },
		{ "class property", true, false, nullptr },
		{ "meta class that is no class", true, true, "Could not cast object Wood (class Texture) to class UClass" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		World world;
		UObjectProperty* property = c.classProperty ? NewReferenceProperty<UClassProperty>(world) : NewReferenceProperty<UObjectProperty>(world);

		// A dimension of 2 differs from the 1 that NewProperty sets, so the check after the load
		// proves that the value came from the stream. The description takes 12 bytes; a class
		// property then adds the bytes 1 and 1, or 1 and 2 when its meta class is Wood.
		Bytes bytes = PropertyDescription(2);
		AppendIndex(bytes, world.textureRef);
		if (c.classProperty)
			AppendIndex(bytes, c.metaIsAnObject ? world.woodRef : world.textureRef);
		auto stream = world.fixture.Stream(bytes);

		if (c.error)
		{
			EXPECT_EQ(ErrorMessage([&] { property->Load(stream.get()); }), c.error);
			continue;
		}
		property->Load(stream.get());
		EXPECT_TRUE(stream->IsEnd());
		EXPECT_EQ(property->ArrayDimension, 2);
		EXPECT_EQ(property->PropertyClass, world.texture);
		if (c.classProperty)
		{
			EXPECT_EQ(static_cast<UClassProperty*>(property)->MetaClass, world.texture);
		}

		// Written back, the references name the same class in the writer's tables.
		auto writer = world.fixture.Writer();
		Bytes saved = world.fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->Save(&out); });
		// The writer numbers objects in its own tables, so the expected bytes are built from its
		// answer and not from textureRef. Export references are positive and count from one:
		// reference 1 is objects[0].
		int32_t ref = writer->GetObjectRef(world.texture);
		ASSERT_GT(ref, 0);
		EXPECT_EQ(writer->objects[uint64_t(ref) - 1], world.texture);
		Bytes expected = PropertyDescription(2);
		AppendIndex(expected, ref);
		// Property class and meta class are both Texture here, so the same reference is expected
		// twice.
		if (c.classProperty)
			AppendIndex(expected, ref);
		EXPECT_EQ(saved, expected);
	}
}

// The counterpart of the meta class case above: here the first reference, the property class
// itself, names Wood, and a plain object property must refuse it as well.
TEST(ObjectProperties, DescriptionRefusesAClassReferenceToAnObject)
{
	World world;
	auto* property = NewReferenceProperty<UObjectProperty>(world);
	Bytes bytes = PropertyDescription();
	AppendIndex(bytes, world.woodRef);
	auto stream = world.fixture.Stream(bytes);
	EXPECT_EQ(ErrorMessage([&] { property->Load(stream.get()); }), "Could not cast object Wood (class Texture) to class UClass");
}

TEST(ObjectProperties, ValuesLoadByResolvingReferences)
{
	// One way of loading a reference and its outcome. The reference and the expected object are
	// functions because each case builds a new World, whose objects do not exist when the table is
	// made. Untagged cases go through LoadStructMemberValue, which receives no tag, so their
	// tagType is unused.
	struct Case
	{
		const char* what;
		int32_t tagType;
		bool tagged;
		std::function<int32_t(World&)> ref;
		std::function<UObject*(World&)> expected;
		const char* error;
	};
	auto woodRef = [](World& w) { return w.woodRef; };
	auto wood = [](World& w) -> UObject* { return w.wood; };
	auto none = [](World&) -> UObject* { return nullptr; };
	// Positive references are exports, negative ones imports and 0 is none. With 2 exports and no
	// imports, 99 and -5 both miss. They are stored as the bytes 0x63 0x01 and 0x85. The two wrong
	// tag types carry a valid reference, so only the type can cause their error.
	const Case cases[] = {
		{ "tagged object", PropertyTagType::Object, true, woodRef, wood, nullptr },
		{ "tagged none", PropertyTagType::Object, true, [](World&) { return 0; }, none, nullptr },
		{ "struct member", 0, false, woodRef, wood, nullptr },
		{ "tagged int", PropertyTagType::Int, true, woodRef, none, "Property value does not match property type!: property Ref holds a value of tag type 2 where tag type 5 belongs" },
		{ "tagged name", PropertyTagType::Name, true, woodRef, none, "Property value does not match property type!: property Ref holds a value of tag type 6 where tag type 5 belongs" },
		{ "reference past the exports", PropertyTagType::Object, true, [](World&) { return 99; }, none, "Invalid object reference: 99 in TestPackage, which has 2 exports" },
		{ "reference past the imports", PropertyTagType::Object, true, [](World&) { return -5; }, none, "Import table entry out of bounds!: TestPackage (reference -5, 0 imports)" },
	};
	for (bool classProperty : { false, true })
	{
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.what) + (classProperty ? " (class property)" : " (object property)"));
			World world;
			UObjectProperty* property = classProperty ? NewReferenceProperty<UClassProperty>(world) : NewReferenceProperty<UObjectProperty>(world);
			Value value(property);
			// The old value is neither null nor Wood, so a load that gives none is seen to write,
			// and a load that fails is seen not to.
			value.As<UObject*>() = world.texture;

			Bytes bytes;
			AppendIndex(bytes, c.ref(world));
			auto stream = world.fixture.Stream(bytes);
			PropertyTag tag;
			tag.Type = c.tagType;
			// Shared by both outcomes: run inside ErrorMessage when an error is expected, and
			// called directly otherwise, so that an unexpected error ends the test.
			auto load = [&] {
				if (c.tagged)
					property->LoadValue(value.Get(), stream.get(), tag);
				else
					property->LoadStructMemberValue(value.Get(), stream.get());
			};
			if (c.error)
			{
				EXPECT_EQ(ErrorMessage(load), c.error);
				// A refused load must leave the old reference in place.
				EXPECT_EQ(value.As<UObject*>(), world.texture);
				continue;
			}
			load();
			EXPECT_TRUE(stream->IsEnd());
			EXPECT_EQ(value.As<UObject*>(), c.expected(world));
		}
	}
}

TEST(ObjectProperties, ValuesSaveAsReferencesOfTheWrittenPackage)
{
	World world;
	auto* property = NewReferenceProperty<UObjectProperty>(world);
	Value value(property);

	PropertyTag tag;
	// The value is still null here, because Value clears its storage; the tag type does not depend
	// on the object referred to.
	property->SaveHeader(value.Get(), tag);
	EXPECT_EQ(tag.Type, PropertyTagType::Object);

	// An export of the written package.
	value.As<UObject*>() = world.wood;
	auto writer = world.fixture.Writer();
	// The three saves share one writer, so its tables carry over from one to the next, but each
	// save writes a file of its own and returns only its own bytes.
	Bytes saved = world.fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->SaveValue(value.Get(), &out); });
	int32_t ref = writer->GetObjectRef(world.wood);
	ASSERT_GT(ref, 0);
	EXPECT_EQ(writer->objects[uint64_t(ref) - 1], world.wood);
	Bytes expected;
	AppendIndex(expected, ref);
	EXPECT_EQ(saved, expected);

	// An object of another package becomes an import.
	value.As<UObject*>() = world.actor;
	saved = world.fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->SaveStructMemberValue(value.Get(), &out); });
	ref = writer->GetObjectRef(world.actor);
	// Imports have negative references, which is how the written package tells Actor, owned by
	// Engine, from its own exports.
	ASSERT_LT(ref, 0);
	expected.clear();
	AppendIndex(expected, ref);
	EXPECT_EQ(saved, expected);

	// A transient object is written as none, and so loads back as none.
	Package* transient = dynamic_cast<Package*>(world.fixture.manager.packages[NameString("Transient")]->Object);
	ASSERT_NE(transient, nullptr);
	UObject* temporary = GC::New<UObject>(NameString("Temporary"), world.texture, ObjectFlags(0));
	// The owning package is what makes the object transient here: its flags are 0 and it is in no
	// export table.
	temporary->Package = transient;
	value.As<UObject*>() = temporary;
	saved = world.fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->SaveValue(value.Get(), &out); });
	EXPECT_EQ(saved, Bytes({ 0 }));
	auto stream = world.fixture.Stream(saved);
	// The value still points at the temporary object, so the null checked below must come from the
	// load.
	property->LoadStructMemberValue(value.Get(), stream.get());
	EXPECT_EQ(value.As<UObject*>(), nullptr);
}

TEST(ObjectProperties, ValueText)
{
	World world;
	// Both properties are handled as UObjectProperty pointers in the table, so the class form of
	// the text has to be chosen by the property's real type.
	auto* object = NewReferenceProperty<UObjectProperty>(world);
	auto* cls = NewReferenceProperty<UClassProperty>(world);
	struct Case
	{
		const char* what;
		UObjectProperty* property;
		UObject* value;
		const char* text;
		bool isDefault;
	};
	// An object's text gives its own class and name, a class's text gives the package and name.
	// The last two rows differ in the package only: Actor belongs to Engine, Texture to the
	// package that also owns the property.
	const Case cases[] = {
		{ "object none", object, nullptr, "None", true },
		{ "class none", cls, nullptr, "None", true },
		{ "object: class name and object name, without package", object, world.wood, "Texture'Wood'", false },
		{ "class: package and class name", cls, world.actor, "Class'Engine.Actor'", false },
		{ "class of the property's own package", cls, world.texture, "Class'TestPackage.Texture'", false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		Value value(c.property);
		value.As<UObject*>() = c.value;
		EXPECT_EQ(c.property->ValueToString(value.Get()), c.text);
		EXPECT_EQ(c.property->IsDefaultValue(value.Get()), c.isDefault);
	}
}

TEST(ObjectProperties, ValueFromText)
{
	// The start value is Wood or null. The scale expected afterwards shows whether the text
	// reached into the referenced object, since a pair list changes that object and not the
	// reference.
	struct Case
	{
		const char* what;
		const char* text;
		bool startWithWood;
		std::function<UObject*(World&)> expected;
		float woodScale;
		const char* error;
	};
	auto wood = [](World& w) -> UObject* { return w.wood; };
	auto actor = [](World& w) -> UObject* { return w.actor; };
	auto none = [](World&) -> UObject* { return nullptr; };
	// Text opening with Class' or class' is a look-up that replaces the reference, with null when
	// no class is found. Other text is a pair list for the referenced object, and with a null
	// reference it does nothing. The CLASS' row starts from null for that reason: a look-up would
	// have given Actor, the list path leaves null.
	const Case cases[] = {
		{ "empty text changes nothing", "", true, wood, 1, nullptr },
		{ "Class' finds the class", "Class'Engine.Actor'", false, actor, 1, nullptr },
		{ "class' finds the class", "class'Engine.Actor'", true, actor, 1, nullptr },
		{ "names match in any case", "Class'engine.ACTOR'", true, actor, 1, nullptr },
		{ "a package that is not open", "Class'Nowhere.Thing'", true, none, 1, nullptr },
		{ "a class the package lacks", "Class'Engine.Nothing'", true, none, 1, nullptr },
		{ "an object that is no class", "Class'Engine.Brush'", true, none, 1, nullptr },
		{ "a path without a package", "Class'Actor'", true, none, 1, nullptr },
		{ "the quote alone", "Class'", true, none, 1, nullptr },
		{ "another spelling is a pair list, not a class", "CLASS'Engine.Actor'", false, none, 1, nullptr },
		{ "pairs with no object change nothing", "(Scale=2.5)", false, none, 1, nullptr },
		{ "pairs set the object's properties", "(Scale=2.5)", true, wood, 2.5f, nullptr },
		{ "the empty list", "None", true, wood, 1, nullptr },
		{ "a pair the object lacks", "(Weight=3)", true, wood, 1, "Object Property 'Wood.Weight' not found" },
		{ "text that is no list", "Scale=2", true, wood, 1, "( not found in the property string: Scale=2" },
	};
	for (bool classProperty : { false, true })
	{
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.what) + (classProperty ? " (class property)" : " (object property)"));
			World world;
			// A start of 1 can be told both from a cleared float and from the 2.5 that the texts
			// set.
			ValueIn<float>(world.wood, world.scale) = 1;
			UObjectProperty* property = classProperty ? NewReferenceProperty<UClassProperty>(world) : NewReferenceProperty<UObjectProperty>(world);
			Value value(property);
			value.As<UObject*>() = c.startWithWood ? world.wood : nullptr;

			if (c.error)
				EXPECT_EQ(ErrorMessage([&] { property->SetValueFromString(value.Get(), c.text); }), c.error);
			else
				property->SetValueFromString(value.Get(), c.text);
			// These checks also run after an expected error: a refused text must change neither
			// the reference nor Wood's scale.
			EXPECT_EQ(value.As<UObject*>(), c.expected(world));
			EXPECT_EQ(ValueIn<float>(world.wood, world.scale), c.woodScale);
		}
	}
}

TEST(ObjectProperties, MarkingLinksEachUnmarkedReferenceOnce)
{
	World world;
	auto* property = NewReferenceProperty<UObjectProperty>(world);
	// This must come before the Value is built, which sizes and constructs its storage from the
	// dimension: three pointers at bytes 0, 8 and 16.
	property->ArrayDimension = 3;
	Value value(property);
	value.As<UObject*>(0) = world.wood;
	// A null between two objects shows that marking skips it and goes on to the elements behind
	// it.
	value.As<UObject*>(8) = nullptr;
	value.As<UObject*>(16) = world.actor;

	MarkScope marks;
	GCBlock* start = nullptr;
	// Newly marked blocks are put at the front of the chain, so Actor, the last element, comes out
	// first. The chain goes into marks.head so that the scope can restore the flags of its blocks
	// when it ends.
	marks.head = property->MarkValues(start, value.Get());
	EXPECT_EQ(marks.Marked(), (std::vector<GCObject*>{ world.actor, world.wood }));

	// Marked objects are not linked again.
	GCBlock* head = marks.head;
	// An unchanged head means that nothing was linked: Wood and Actor lost their unmarked flag in
	// the pass above. Linking a block twice would overwrite its MarkNext and damage the chain.
	EXPECT_EQ(property->MarkValue(head, value.Get()), head);
	EXPECT_EQ(property->MarkValues(head, value.Get()), head);
}

/////////////////////////////////////////////////////////////////////////////
// Struct property

TEST(StructProperties, DescriptionLoadsTheStructAndItsValueKind)
{
	struct Case
	{
		const char* structName;
		int32_t kind;
	};
	// The value kind follows from the struct's name, compared without regard to case and as a
	// whole. Quat is the name that gives the quaternion kind; Quaternion stays an ordinary struct,
	// as does Plane, which has no kind of its own here.
	const Case cases[] = {
		{ "Vector", ValueKind::Vector },
		{ "vector", ValueKind::Vector },
		{ "ROTATOR", ValueKind::Rotator },
		{ "Color", ValueKind::Color },
		{ "Coords", ValueKind::Coords },
		{ "Quat", ValueKind::Quaternion },
		{ "Quaternion", ValueKind::Struct },
		{ "Plane", ValueKind::Struct },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.structName);
		PackageFixture fixture;
		UStruct* layout = NewStruct(c.structName);
		// Still waiting for its load: the property's load must load it first.
		layout->PendingLoad = std::make_unique<PendingLoad>();
		int32_t ref = fixture.Export(layout);
		auto* property = NewProperty<UStructProperty>("Value");
		// The special kind cannot be known before the reference is resolved, so a new property
		// begins as a plain struct.
		EXPECT_EQ(property->ValueKind, ValueKind::Struct);

		Bytes bytes = PropertyDescription();
		AppendIndex(bytes, ref);
		auto stream = fixture.Stream(bytes);
		property->Load(stream.get());
		EXPECT_TRUE(stream->IsEnd());
		EXPECT_EQ(property->Struct, layout);
		EXPECT_EQ(layout->PendingLoad, nullptr);
		EXPECT_EQ(property->ValueKind, c.kind);

		auto writer = fixture.Writer();
		Bytes saved = fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->Save(&out); });
		Bytes expected = PropertyDescription();
		// The value kind is not stored: the description ends with the struct reference, and a
		// later load derives the kind again.
		AppendIndex(expected, writer->GetObjectRef(layout));
		EXPECT_EQ(saved, expected);
	}
}

// A struct reference that resolves to some other object must fail. Thing was made without a class,
// hence the None in the message.
TEST(StructProperties, DescriptionRefusesAReferenceToANonStruct)
{
	PackageFixture fixture;
	UObject* thing = GC::New<UObject>(NameString("Thing"), nullptr, ObjectFlags(0));
	int32_t ref = fixture.Export(thing);
	auto* property = NewProperty<UStructProperty>("Value");
	Bytes bytes = PropertyDescription();
	AppendIndex(bytes, ref);
	auto stream = fixture.Stream(bytes);
	EXPECT_EQ(ErrorMessage([&] { property->Load(stream.get()); }), "Could not cast object Thing (class None) to class UStruct");
	// The failed load must not leave a special kind behind on a property that has no matching
	// struct.
	EXPECT_EQ(property->ValueKind, ValueKind::Struct);
}

TEST(StructProperties, SizeAndAlignmentComeFromTheStruct)
{
	auto* property = NewStructProperty(NewVectorStruct());
	EXPECT_EQ(property->Size(), 12u);
	EXPECT_EQ(property->Alignment(), 4u);
	// Without a struct the property takes no room, and an alignment of 1 leaves any offset where
	// it is.
	property->Struct = nullptr;
	EXPECT_EQ(property->Size(), 0u);
	EXPECT_EQ(property->Alignment(), 1u);
}

TEST(StructProperties, TaggedValuesCheckTheStructNameBeforeReading)
{
	struct Case
	{
		const char* what;
		int32_t tagType;
		const char* structName;
		const char* error;
	};
	// Names match in any case, but None is refused like another struct's name. A wrong tag type is
	// reported even though the struct name fits.
	const Case cases[] = {
		{ "same struct", PropertyTagType::Struct, "Vector", nullptr },
		{ "same struct in another case", PropertyTagType::Struct, "VECTOR", nullptr },
		{ "another struct", PropertyTagType::Struct, "Rotator", "Encountered struct 'Rotator' does not match expected struct property 'Vector'" },
		{ "no struct name", PropertyTagType::Struct, "None", "Encountered struct 'None' does not match expected struct property 'Vector'" },
		{ "another type", PropertyTagType::Int, "Vector", "Property value does not match property type!: property Location holds a value of tag type 2 where tag type 10 belongs" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PackageFixture fixture;
		auto* property = NewStructProperty(NewVectorStruct());
		Value value(property);
		// The old 7, 8, 9 differ from the 1, 2, 3 in the stream, so it shows whether a load wrote
		// anything.
		SetVector(value, 7, 8, 9);

		auto stream = fixture.Stream(Floats({ 1, 2, 3 }));
		PropertyTag tag;
		tag.Type = c.tagType;
		tag.StructName = NameString(c.structName);
		tag.Size = 12;
		if (c.error)
		{
			EXPECT_EQ(ErrorMessage([&] { property->LoadValue(value.Get(), stream.get(), tag); }), c.error);
			// Position 0 proves that the tag was refused before any byte was read, so the caller
			// can still skip the value by its tag size.
			EXPECT_EQ(stream->GetPosition(), 0u);
			EXPECT_EQ(VectorAt(value, 0), 7);
			continue;
		}
		property->LoadValue(value.Get(), stream.get(), tag);
		EXPECT_TRUE(stream->IsEnd());
		EXPECT_EQ(property->ValueToString(value.Get()), "(X=1.000000, Y=2.000000, Z=3.000000)");
	}
}

// A stored struct is just its members' bytes in layout order, without names or lengths. The struct
// name travels in the tag, and so the tagged form and the member form have the same bytes.
TEST(StructProperties, ValuesAreTheirMembersOneAfterAnother)
{
	PackageFixture fixture;
	auto* property = NewStructProperty(NewVectorStruct());
	Value value(property);
	SetVector(value, 1.5f, -2, 3);

	PropertyTag tag;
	property->SaveHeader(value.Get(), tag);
	EXPECT_EQ(tag.Type, PropertyTagType::Struct);
	EXPECT_EQ(tag.StructName, NameString("Vector"));

	auto writer = fixture.Writer();
	Bytes tagged = fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->SaveValue(value.Get(), &out); });
	Bytes member = fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->SaveStructMemberValue(value.Get(), &out); });
	EXPECT_EQ(tagged, Floats({ 1.5f, -2, 3 }));
	EXPECT_EQ(member, tagged);

	// A second Value, constructed afresh, so that equality cannot come from data left over from
	// the save.
	Value loaded(property);
	auto stream = fixture.Stream(member);
	property->LoadStructMemberValue(loaded.Get(), stream.get());
	EXPECT_TRUE(stream->IsEnd());
	EXPECT_TRUE(property->Equals(loaded.Get(), value.Get()));
}

// Without members a load would consume nothing and a save would write nothing, so both raise an
// error instead. The text form still works and gives an empty list.
TEST(StructProperties, AStructWithoutPropertiesCannotBeReadOrWritten)
{
	PackageFixture fixture;
	auto* property = NewStructProperty(NewStruct("Empty"));
	Value value(property);
	auto stream = fixture.Stream(Bytes{ 1, 2, 3, 4 });
	auto writer = fixture.Writer();

	// A plain error: the message alone, without call stacks.
	EXPECT_EQ(ErrorText([&] { property->LoadStructMemberValue(value.Get(), stream.get()); }), "Struct has no properties");
	EXPECT_EQ(ErrorText([&] { fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->SaveValue(value.Get(), &out); }); }), "Struct has no properties");
	EXPECT_EQ(ErrorText([&] { fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->SaveStructMemberValue(value.Get(), &out); }); }), "Struct has no properties");
	// Four bytes were on offer and none may be taken by the refused load.
	EXPECT_EQ(stream->GetPosition(), 0u);
	EXPECT_EQ(property->ValueToString(value.Get()), "()");
}

TEST(StructProperties, InheritedMembersAreStoredButHaveNoText)
{
	PackageFixture fixture;
	UStruct* derived = NewStruct("Derived");
	auto* x = NewProperty<UIntProperty>("X", 0);
	auto* w = NewProperty<UIntProperty>("W", 4);
	// X goes into the layout only, W into the layout and the child chain. The stored form covers
	// the whole layout, the text form just the struct's own members, so the two disagree about X.
	StructLayout(derived).AddInherited(x).AddOwn(w).Size(8, 4);
	auto* property = NewStructProperty(derived, "Value");

	Value value(property);
	value.As<int32_t>(0) = 11;
	value.As<int32_t>(4) = 22;
	auto writer = fixture.Writer();
	Bytes saved = fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->SaveValue(value.Get(), &out); });
	Bytes expected;
	AppendRaw<int32_t>(expected, 11);
	AppendRaw<int32_t>(expected, 22);
	EXPECT_EQ(saved, expected);

	Value loaded(property);
	auto stream = fixture.Stream(saved);
	property->LoadStructMemberValue(loaded.Get(), stream.get());
	EXPECT_EQ(loaded.As<int32_t>(0), 11);
	EXPECT_EQ(loaded.As<int32_t>(4), 22);

	EXPECT_EQ(property->ValueToString(value.Get()), "(W=22)");
	// X is treated like an unknown name: it is passed over without an error and keeps 11, while W
	// becomes 6.
	property->SetValueFromString(value.Get(), "(X=5,W=6)");
	EXPECT_EQ(value.As<int32_t>(0), 11);
	EXPECT_EQ(value.As<int32_t>(4), 6);
}

TEST(StructProperties, ValueFromText)
{
	struct Case
	{
		const char* what;
		const char* text;
		float x, y, z;
		const char* error;
	};
	// Members that the text does not name keep their start values 1, 2, 3. The text "null struct"
	// is accepted as an empty list; it is what ValueToString gives for a property without a
	// struct, checked below.
	const Case cases[] = {
		{ "one member", "(Y=5)", 1, 5, 3, nullptr },
		{ "names in any case, unknown names ignored", "(z=-1,W=4)", 1, 2, -1, nullptr },
		{ "spaces around pairs", "( X=4 , Y=6 )", 4, 6, 3, nullptr },
		{ "empty text", "", 1, 2, 3, nullptr },
		{ "the empty list", "null struct", 1, 2, 3, nullptr },
		{ "no list", "Y=5", 1, 2, 3, "( not found in the property string: Y=5" },
		{ "a pair without =", "(Y)", 1, 2, 3, "No = found in the property string: Y" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		auto* property = NewStructProperty(NewVectorStruct());
		Value value(property);
		SetVector(value, 1, 2, 3);
		if (c.error)
			EXPECT_EQ(ErrorMessage([&] { property->SetValueFromString(value.Get(), c.text); }), c.error);
		else
			property->SetValueFromString(value.Get(), c.text);
		// Checked after errors too, where the expected values are the ones set at the start.
		EXPECT_EQ(VectorAt(value, 0), c.x);
		EXPECT_EQ(VectorAt(value, 1), c.y);
		EXPECT_EQ(VectorAt(value, 2), c.z);
	}

	auto* property = NewStructProperty(nullptr);
	// With no struct the text must be produced without touching the value, which is null here.
	EXPECT_EQ(property->ValueToString(nullptr), "null struct");
}

TEST(StructProperties, DataOperationsGoMemberByMember)
{
	// A string and a three-element int array: copies must be deep and every
	// element must take part.
	UStruct* info = NewStruct("Info");
	auto* title = NewProperty<UStrProperty>("Title", 0);
	// The array starts right behind the string and takes 12 bytes; the struct size adds 16 so that
	// it stays a multiple of 8. With a 32-byte string that makes 48 bytes, the last 4 of them
	// padding.
	auto* scores = NewProperty<UIntProperty>("Scores", sizeof(std::string), 3);
	StructLayout(info).AddOwn(title).AddOwn(scores).Size(sizeof(std::string) + 16, 8);
	auto* property = NewStructProperty(info, "Value");
	auto text = [](const Value& v) -> std::string& { return v.As<std::string>(0); };
	auto score = [&](const Value& v, int i) -> int32_t& { return v.As<int32_t>(sizeof(std::string) + uint64_t(i) * 4); };

	Value a(property);
	// A hundred characters are too many for the buffer inside common string types, so a shallow
	// copy would share the heap block, and the change to a below would show in the copy.
	text(a) = std::string(100, 'a');
	score(a, 0) = 1;
	score(a, 1) = 5;
	score(a, 2) = 9;

	Value copy(property);
	property->CopyAssign(copy.Get(), a.Get());
	EXPECT_TRUE(property->Equals(copy.Get(), a.Get()));
	text(a)[0] = 'b';
	EXPECT_EQ(text(copy), std::string(100, 'a'));
	EXPECT_FALSE(property->Equals(copy.Get(), a.Get()));
	text(a)[0] = 'a';
	// Only the last element differs, so a comparison that stopped after the first would miss it.
	score(copy, 2) = 8;
	EXPECT_FALSE(property->Equals(copy.Get(), a.Get()));

	// Less as soon as any element is less: both ways at once here.
	EXPECT_TRUE(property->LessThan(copy.Get(), a.Get()));
	// The copy now holds 2, 5, 8 against 1, 5, 9 in a. The third element makes the copy less, the
	// first makes a less.
	score(copy, 0) = 2;
	EXPECT_TRUE(property->LessThan(copy.Get(), a.Get()));
	EXPECT_TRUE(property->LessThan(a.Get(), copy.Get()));
	EXPECT_FALSE(property->LessThan(a.Get(), a.Get()));
	EXPECT_FALSE(property->IsDefaultValue(a.Get()));

	// Raw, unconstructed memory: CopyConstruct has to build the string in place, as assigning to
	// it would use a string that does not exist. The matching Destroy frees that string's heap
	// block.
	alignas(8) uint8_t raw[sizeof(std::string) + 16];
	property->CopyConstruct(raw, a.Get());
	EXPECT_TRUE(property->Equals(raw, a.Get()));
	property->Destroy(raw);

	// With no struct there are no members that could differ, so values that were unequal a moment
	// ago compare equal and neither is less.
	property->Struct = nullptr;
	EXPECT_TRUE(property->Equals(a.Get(), copy.Get()));
	EXPECT_FALSE(property->LessThan(copy.Get(), a.Get()));
	// The two Values destroy their contents through this property when the test ends; without its
	// struct they could not reach the strings.
	property->Struct = info;
}

TEST(StructProperties, MarkingReachesEveryElementOfEveryMember)
{
	World world;
	UStruct* pair = NewStruct("Pair");
	// Count takes bytes 0 to 3, then padding brings the references to 8 and 16, and the struct
	// ends at 24. Marking must pass the int and then reach both elements.
	auto* refs = NewProperty<UObjectProperty>("Refs", 8, 2);
	StructLayout(pair).AddOwn(NewProperty<UIntProperty>("Count", 0)).AddOwn(refs).Size(24, 8);
	auto* property = NewStructProperty(pair, "Value");
	Value value(property);
	value.As<UObject*>(8) = world.wood;
	value.As<UObject*>(16) = world.actor;

	MarkScope marks;
	marks.head = property->MarkValues(nullptr, value.Get());
	EXPECT_EQ(marks.Marked(), (std::vector<GCObject*>{ world.actor, world.wood }));
}

TEST(StructProperties, ExportTextListsTheMembersThatDiffer)
{
	// The members x, y and z are what the chosen element holds, against defaults of 1, 2, 3. When
	// withDefaults is false a null defaults object is passed, and members are compared with zero
	// instead.
	struct Case
	{
		const char* what;
		bool withDefaults;
		int index;
		float x, y, z;
		const char* expected;
		const char* error;
	};
	// The element's index is not part of the text: the second element is written as Mine.Location
	// too. If nothing differs, no line is written at all. With two elements, 2 and -1 are the
	// nearest indexes outside the range.
	const Case cases[] = {
		{ "equal to the defaults", true, 0, 1, 2, 3, "", nullptr },
		{ "X differs from the defaults", true, 0, 2, 2, 3, "Mine.Location=(X=2.000000)\r\n", nullptr },
		{ "two members differ", true, 0, 2, 2, 0, "Mine.Location=(X=2.000000,Z=0.000000)\r\n", nullptr },
		{ "the second element", true, 1, 1, 2, 4, "Mine.Location=(Z=4.000000)\r\n", nullptr },
		{ "without defaults: the members that are not zero", false, 0, 0, 2, 0, "Mine.Location=(Y=2.000000)\r\n", nullptr },
		{ "without defaults, all zero", false, 0, 0, 0, 0, "", nullptr },
		{ "an element past the end", true, 2, 1, 2, 3, "", "UStructProperty::GetExportText index out of bounds" },
		{ "a negative element", true, -1, 1, 2, 3, "", "UStructProperty::GetExportText index out of bounds" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		auto* location = NewStructProperty(NewVectorStruct(), "Location", 0, 2);
		UClass* cls = NewClass("Thing", { location }, 24);
		UObject* defaults = NewObjectOf(cls, "Defaults");
		UObject* object = NewObjectOf(cls, "Thing1");
		// Both elements start equal in both objects, so any text can only come from the element
		// changed below.
		for (int i = 0; i < 2; i++)
		{
			float* d = &ValueIn<float>(defaults, location, i);
			d[0] = 1, d[1] = 2, d[2] = 3;
			float* o = &ValueIn<float>(object, location, i);
			o[0] = 1, o[1] = 2, o[2] = 3;
		}
		// The out-of-range cases must not write through their index here; they leave both objects
		// equal and test the index check alone.
		if (c.index >= 0 && c.index < 2)
		{
			float* o = &ValueIn<float>(object, location, c.index);
			o[0] = c.x, o[1] = c.y, o[2] = c.z;
		}

		// Text already in the string shows that the export appends and does not replace.
		std::string out = "before;";
		auto run = [&] { location->GetExportText(out, "Mine.", object, c.withDefaults ? defaults : nullptr, c.index); };
		if (c.error)
		{
			EXPECT_EQ(ErrorMessage(run), c.error);
			continue;
		}
		run();
		EXPECT_EQ(out, std::string("before;") + c.expected);
	}
}

TEST(StructProperties, ExportTextOfStaticArrayMembersAndOfNoStruct)
{
	UStruct* keys = NewStruct("KeySet");
	StructLayout(keys).AddOwn(NewProperty<UIntProperty>("Keys", 0, 3)).Size(12, 4);
	auto* property = NewStructProperty(keys, "Binding");
	UClass* cls = NewClass("Thing", { property }, 16);
	UObject* object = NewObjectOf(cls, "Thing1");
	UObject* defaults = NewObjectOf(cls, "Defaults");
	// The object holds 0, 5, 6 and the defaults 0, 0, 6, so only Keys(1) differs. Array elements
	// inside a struct do carry their index in the text.
	ValueIn<int32_t>(object, property) = 0;
	(&ValueIn<int32_t>(object, property))[1] = 5;
	(&ValueIn<int32_t>(object, property))[2] = 6;
	(&ValueIn<int32_t>(defaults, property))[2] = 6;

	std::string out;
	property->GetExportText(out, "", object, defaults, 0);
	EXPECT_EQ(out, "Binding=(Keys(1)=5)\r\n");

	// A defaults object of another layout is no defaults at all.
	UClass* other = NewClass("Other", { NewProperty<UIntProperty>("Binding", 0) }, 8);
	out.clear();
	property->GetExportText(out, "", object, NewObjectOf(other, "OtherDefaults"), 0);
	EXPECT_EQ(out, "Binding=(Keys(1)=5,Keys(2)=6)\r\n");

	// Without a struct the line has neither a list nor a line end, and it is still appended behind
	// the prefix.
	property->Struct = nullptr;
	out = "x";
	property->GetExportText(out, "P.", object, defaults, 0);
	EXPECT_EQ(out, "xP.Binding=null struct");
}

TEST(StructProperties, DamagedLayoutsAreRefusedBeforeValuesAreTouched)
{
	// A function builds each layout so that every case gets new objects. The flag
	// textReachesTheFault tells whether setting A by name gets as far as the damage.
	struct Case
	{
		const char* what;
		std::function<UStructProperty*()> make;
		const char* error; // start of the message
		bool textReachesTheFault; // setting member A from text
	};
	const Case cases[] = {
		{ "a member past the end of the struct", [] {
				UStruct* s = NewStruct("Short");
				// B starts at 4 and has two ints, so it ends at 12 in a struct of 8 bytes.
				StructLayout(s).AddOwn(NewProperty<UIntProperty>("A", 0)).AddOwn(NewProperty<UIntProperty>("B", 4, 2)).Size(8, 4);
				return NewStructProperty(s, "Value");
			}, "Member B lies outside struct Short", true },
		{ "a struct that contains itself, laid out while its size was 0", [] {
				UStruct* s = NewStruct("Loop");
				// Self is as large as Loop itself: at offset 4 with 4 bytes it would end at 8,
				// past the struct's size of 4. The returned property is the member that closes the
				// cycle.
				auto* self = NewStructProperty(s, "Self", 4);
				StructLayout(s).AddOwn(NewProperty<UIntProperty>("A", 0)).AddOwn(self).Size(4, 4);
				return self;
			}, "Member Self lies outside struct Loop", true },
		{ "empty structs that contain each other", [] {
				// With size 0 each member ends at 0 and passes the bounds check, so here only the
				// nesting limit stops the endless descent.
				UStruct* s = NewStruct("First");
				UStruct* t = NewStruct("Second");
				StructLayout(s).AddOwn(NewStructProperty(t, "T")).Size(0, 1);
				StructLayout(t).AddOwn(NewStructProperty(s, "S")).Size(0, 1);
				return NewStructProperty(s, "Value");
			}, "Struct First nests more than 64 levels deep", false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		PackageFixture fixture;
		UStructProperty* property = c.make();
		// Plain cleared buffers take the place of Value, whose constructor would construct through
		// the damaged property before the test could catch the error.
		alignas(16) uint8_t a[64] = {};
		alignas(16) uint8_t b[64] = {};
		auto stream = fixture.Stream(Bytes(64, 1));
		auto writer = fixture.Writer();
		// Each operation that walks the members must find the damage by itself, as none can count
		// on another having run before it. The results of the comparisons do not matter, only the
		// errors.
		const std::function<void()> operations[] = {
			[&] { property->Construct(a); },
			[&] { property->CopyConstruct(a, b); },
			[&] { property->CopyAssign(a, b); },
			[&] { property->Equals(a, b); },
			[&] { property->LessThan(a, b); },
			[&] { property->MarkValue(nullptr, a); },
			[&] { property->LoadStructMemberValue(a, stream.get()); },
			[&] { fixture.Save(*writer, [&](ObjectStreamWriter& out) { property->SaveValue(a, &out); }); },
			[&] { property->ValueToString(a); },
		};
		for (size_t i = 0; i < std::size(operations); i++)
		{
			std::string text = ErrorText(operations[i]);
			EXPECT_TRUE(qetest::StartsWith(text, c.error)) << "operation " << i << ": " << text;
		}
		// First has no member called A, so the pair is ignored as unknown and the nested structs
		// are not entered; that is why this case expects no error.
		std::string text = ErrorText([&] { property->SetValueFromString(a, "(A=1)"); });
		if (c.textReachesTheFault)
			EXPECT_TRUE(qetest::StartsWith(text, c.error)) << text;
		else
			EXPECT_EQ(text, "(no error)");
		// Destruction never raises; it leaves what it cannot reach.
		property->Destroy(a);
	}
}

TEST(StructProperties, NestingThroughDynamicArraysIsBounded)
{
	// A struct holding an array of itself, read from data that opens one more
	// level with every byte.
	PackageFixture fixture;
	UStruct* node = NewStruct("Node");
	// The property is both the way into Node and the inner type of Node's array, so the types form
	// a cycle: struct, array, struct. Offsets do not grow along it because each array holds its
	// elements elsewhere, so a bounds check cannot catch it.
	auto* property = NewStructProperty(node, "Value");
	auto* children = NewArray(property);
	StructLayout(node).AddOwn(children).Size(sizeof(ScriptArray), 8);

	Value value(property);
	// Each byte of 1 is read as an array count of one, whose single element is again a Node with
	// an array to read. With 100000 bytes the data cannot run out before level 64, so the limit
	// has to end the recursion, not the end of the stream.
	auto stream = fixture.Stream(Bytes(100000, 1));
	EXPECT_EQ(ErrorMessage([&] { property->LoadStructMemberValue(value.Get(), stream.get()); }), "Struct Node nests more than 64 levels deep");
}
