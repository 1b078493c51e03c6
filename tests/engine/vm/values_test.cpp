// Script values: conversions with their defaults and refusals, stores through
// references (bools by their bit), equality, ownership of strings, struct and
// array buffers across copies, moves and detaches, array element references,
// property defaults and argument arrays.

#include "package/objectproperties.h"
#include "package/properties.h"
#include "vm/expressionvalue.h"

#include "errorcapture.h"
#include "objectfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace objtest;
using qetest::ErrorMessage;
using EV = ExpressionValue;
using EVT = ExpressionValueType;

namespace
{
	// A float outside the int range, and NaN, is expected to read as this value, so it serves both
	// as a conversion result and as the most negative index.
	constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();
	constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();

	// Shorthand for a property at a hand-picked byte offset. The property belongs to no struct or
	// class until StructLayout or NewClass is given it, so the caller must keep offsets from
	// overlapping.
	template<typename T>
	T* Member(const char* name, uint64_t offset, int32_t dimension = 1)
	{
		return NewProperty<T>(name, offset, dimension);
	}

	// The struct type and the value kind are set apart from each other, so a test can build a
	// property whose kind does not fit its struct, as PropertyReferences does with a vector of
	// four bytes.
	UStructProperty* StructMember(const char* name, uint64_t offset, UStruct* structType, int32_t kind = ValueKind::Struct)
	{
		auto* property = NewProperty<UStructProperty>(name, offset);
		property->Struct = structType;
		property->ValueKind = kind;
		return property;
	}

	// The inner property describes one element, which is why the callers give it offset 0: it is
	// counted from the start of the element, not from the start of the object.
	UArrayProperty* ArrayMember(const char* name, uint64_t offset, UProperty* inner)
	{
		auto* property = NewProperty<UArrayProperty>(name, offset);
		property->Inner = inner;
		return property;
	}

	// Gives each test a fresh object with variables of the main kinds at fixed offsets, and small
	// structs to compare them with. Tests reach a variable in two ways, by a reference from Ref
	// and by the raw bytes through ValueIn, and check that both agree.
	class Values : public ::testing::Test
	{
	protected:
		Values()
		{
			// Pair: Int A, Str S, two bools sharing one word.
			pair = NewStruct("Pair");
			// These offsets are repeated as plain numbers in
			// StructStoreAndEqualityTakeOnlyTheSameStruct, which reads the text at block + 8 and
			// the bools at block + 40. Change both together.
			pairA = Member<UIntProperty>("A", 0);
			pairS = Member<UStrProperty>("S", 8);
			pairB1 = Member<UBoolProperty>("B1", 40);
			pairB2 = Member<UBoolProperty>("B2", 40);
			// B1 keeps the mask it was made with and B2 takes bit 1 of the same word, so a store
			// of one that wrote the whole word would show in the other.
			pairB2->BitMask = 2;
			StructLayout(pair).AddOwn(pairA).AddOwn(pairS).AddOwn(pairB1).AddOwn(pairB2).Size(48, 8);

			// PairPlus extends Pair with Int C.
			pairPlus = NewStruct("PairPlus");
			// The base link is what lets a PairPlus value be stored into a Pair. The inherited
			// members are listed again in the layout below, and C starts at 48, where Pair ends.
			pairPlus->BaseStruct = pair;
			StructLayout(pairPlus).AddInherited(pairA).AddInherited(pairS).AddInherited(pairB1).AddInherited(pairB2).AddOwn(Member<UIntProperty>("C", 48)).Size(56, 8);

			other = NewStruct("Other");
			StructLayout(other).AddOwn(Member<UIntProperty>("Q", 0)).Size(4, 4);

			plane = NewStruct("Plane");
			// Four floats in a row, so the first twelve bytes have the form of a vector and W lies
			// behind them.
			StructLayout(plane)
				.AddOwn(Member<UFloatProperty>("X", 0))
				.AddOwn(Member<UFloatProperty>("Y", 4))
				.AddOwn(Member<UFloatProperty>("Z", 8))
				.AddOwn(Member<UFloatProperty>("W", 12))
				.Size(16, 4);

			tiny = NewStruct("Tiny");
			// Four bytes, less than the twelve of a vector: the conversions and references that
			// must look at a struct's size are tried on this one.
			StructLayout(tiny).AddOwn(Member<UIntProperty>("T", 0)).Size(4, 4);

			i = Member<UIntProperty>("I", 0);
			flag = Member<UBoolProperty>("Flag", 4);
			// A mask other than bit 0 tells a reference, which uses the property's own bit, from a
			// detached or new bool, which uses bit 0.
			flag->BitMask = 4;
			b = Member<UByteProperty>("B", 8);
			f = Member<UFloatProperty>("F", 12);
			v = StructMember("V", 16, NewVectorStruct(), ValueKind::Vector);
			s = Member<UStrProperty>("S", 32);
			n = Member<UNameProperty>("N", 64);
			o = Member<UObjectProperty>("O", 72);
			// Four ints from 80 to 96, right up to P. An index that ran past the end would land in
			// P's first member.
			fixed = Member<UIntProperty>("Fixed", 80, 4);
			p = StructMember("P", 96, pair);
			// Each array variable has 32 bytes set aside: 144, 176 and 208, with Q at 240. Dyn and
			// Dyn2 have separate inner properties of the same kind, which the array store test
			// needs.
			dyn = ArrayMember("Dyn", 144, Member<UIntProperty>("Inner", 0));
			dyn2 = ArrayMember("Dyn2", 176, Member<UIntProperty>("Inner2", 0));
			strs = ArrayMember("Strs", 208, Member<UStrProperty>("InnerS", 0));
			q = StructMember("Q", 240, other);
			// Q ends at 244, and 248 rounds that up to a multiple of eight. A variable added
			// behind Q needs a larger size here.
			cls = NewClass("Holder", { i, flag, b, f, v, s, n, o, fixed, p, dyn, dyn2, strs, q }, 248);
			object = NewObjectOf(cls, "Obj");
		}

		// The result points into the object's data, so a Store through it changes the variable and
		// a later read sees what the variable holds then.
		EV Ref(UProperty* property) { return EV::PropertyRef(object->PropertyData.Data, property); }

		// A reference to a member inside a value's own data.
		static EV MemberOf(const EV& value, UProperty* member) { return EV::PropertyRef(value.GetValuePtr(), member); }

		// Returns the array in the object itself, not a copy, so Count and Data show what a store
		// or a growing access has just done.
		ScriptArray& ArrayIn(UProperty* property) { return ValueIn<ScriptArray>(object, property); }

		PackageFixture fixture;
		UStruct* pair;
		UProperty* pairA;
		UProperty* pairS;
		UBoolProperty* pairB1;
		UBoolProperty* pairB2;
		UStruct* pairPlus;
		UStruct* other;
		UStruct* plane;
		UStruct* tiny;
		UProperty* i;
		UBoolProperty* flag;
		UProperty* b;
		UProperty* f;
		UStructProperty* v;
		UProperty* s;
		UProperty* n;
		UProperty* o;
		UProperty* fixed;
		UStructProperty* p;
		UArrayProperty* dyn;
		UArrayProperty* dyn2;
		UArrayProperty* strs;
		UStructProperty* q;
		UClass* cls;
		UObject* object;
	};

	// Floats are cut toward zero, and a byte is the low eight bits of the int reading. So 300.7
	// gives 300 and then 300 - 256 = 44, and -2.9 gives -2 and then 254.
	TEST_F(Values, NumericConversions)
	{
		// The table below holds a reference to this variable, which is read in the loop, so
		// nothing may change it in between.
		ValueIn<int32_t>(object, i) = 300;
		struct Case
		{
			const char* what;
			EV value;
			int32_t asInt;
			uint8_t asByte;
			float asFloat;
		};
		const float nan = std::numeric_limits<float>::quiet_NaN();
		// 16777217 is 2^24 + 1, one bit more than a float's 24 bits can hold, so its float reading
		// drops to 16777216 while the int and byte readings stay exact. The rows that give IntMin
		// expect byte 0 because the low eight bits of IntMin are zero.
		const Case cases[] = {
			{ "Int 300", EV::FromInt(300), 300, 44, 300.0f },
			{ "Int variable 300", Ref(i), 300, 44, 300.0f },
			{ "Int -1", EV::FromInt(-1), -1, 255, -1.0f },
			{ "Int 16777217", EV::FromInt(16777217), 16777217, 1, 16777216.0f },
			{ "Float 2.9", EV::FromFloat(2.9f), 2, 2, 2.9f },
			{ "Float -2.9", EV::FromFloat(-2.9f), -2, 254, -2.9f },
			{ "Float 300.7", EV::FromFloat(300.7f), 300, 44, 300.7f },
			{ "Float -1", EV::FromFloat(-1.0f), -1, 255, -1.0f },
			{ "Float 3e9", EV::FromFloat(3.0e9f), IntMin, 0, 3.0e9f },
			{ "Float -3e9", EV::FromFloat(-3.0e9f), IntMin, 0, -3.0e9f },
			{ "Float NaN", EV::FromFloat(nan), IntMin, 0, nan },
			{ "Byte 200", EV::FromByte(200), 200, 200, 200.0f },
			{ "None", EV(), 0, 0, 0.0f },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			EXPECT_EQ(c.value.ToInt(), c.asInt);
			EXPECT_EQ(c.value.ToByte(), c.asByte);
			// NaN compares unequal to itself, so the ordinary comparison would fail on the right
			// answer.
			if (std::isnan(c.asFloat))
				EXPECT_TRUE(std::isnan(c.value.ToFloat()));
			else
				EXPECT_EQ(c.value.ToFloat(), c.asFloat);
		}
	}

	// Each conversion raises its own message, and the table fixes the text as well as the refusal.
	TEST_F(Values, ConversionsRefuseOtherTypes)
	{
		EV tinyValue;
		// A struct value with a buffer of four bytes. Read as a vector or rotator it would give
		// bytes beyond its end, so both conversions must refuse it.
		tinyValue.AllocStructStorage(tiny);
		struct Case
		{
			const char* what;
			EV value;
			std::function<void(const EV&)> read;
			const char* message;
		};
		// The refusals are not symmetric: a name reads as a string but a string is no name, and a
		// byte reads as an int but a bool does not. None is refused as an array, although it gives
		// a default for the types in the next test.
		const Case cases[] = {
			{ "Bool to byte", EV::FromBool(true), [](const EV& x) { x.ToByte(); }, "Not a byte compatible value" },
			{ "Bool to int", EV::FromBool(true), [](const EV& x) { x.ToInt(); }, "Not an int compatible value" },
			{ "String to int", EV::FromString("5"), [](const EV& x) { x.ToInt(); }, "Not an int compatible value" },
			{ "Bool to float", EV::FromBool(true), [](const EV& x) { x.ToFloat(); }, "Not a float compatible value" },
			{ "Int to bool", EV::FromInt(1), [](const EV& x) { x.ToBool(); }, "Not a bool value" },
			{ "Int to object", EV::FromInt(0), [](const EV& x) { x.ToObject(); }, "Not an object value" },
			{ "Float to vector", EV::FromFloat(1.0f), [](const EV& x) { x.ToVector(); }, "Not a vector value" },
			{ "struct smaller than a vector", tinyValue, [](const EV& x) { x.ToVector(); }, "Not a vector value" },
			{ "Vector to rotator", EV::FromVector(vec3(1, 2, 3)), [](const EV& x) { x.ToRotator(); }, "Not a rotator value" },
			{ "struct smaller than a rotator", tinyValue, [](const EV& x) { x.ToRotator(); }, "Not a rotator value" },
			{ "Int to string", EV::FromInt(1), [](const EV& x) { x.ToString(); }, "Not a string value" },
			{ "String to name", EV::FromString("Abc"), [](const EV& x) { x.ToName(); }, "Not a name value" },
			{ "Int to color", EV::FromInt(1), [](const EV& x) { x.ToColor(); }, "Not a color value" },
			{ "Int to Coords", EV::FromInt(1), [](const EV& x) { x.ToCoords(); }, "Not a Coords value" },
			{ "Int to quaternion", EV::FromInt(1), [](const EV& x) { x.ToQuaternion(); }, "Not a quaternion value" },
			{ "Int to array", EV::FromInt(1), [](const EV& x) { x.ToArray(); }, "Not an array value" },
			{ "None to array", EV(), [](const EV& x) { x.ToArray(); }, "Not an array value" },
			{ "check None", EV(), [](const EV& x) { x.CheckType(EVT::Int); }, "Accessed None" },
			{ "check Int as Float", EV::FromInt(1), [](const EV& x) { x.CheckType(EVT::Float); }, "Accessed mismatched value type" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			EXPECT_EQ(ErrorMessage([&] { c.read(c.value); }), c.message);
		}
		// The counterpart to the two CheckType rows: a matching type raises nothing, for which
		// ErrorMessage returns this text.
		EXPECT_EQ(ErrorMessage([] { EV::FromInt(1).CheckType(EVT::Int); }), "(no error)");
	}

	// None and a new value of a given type must read alike, and reading either raises no error.
	// The quaternion's default is the identity with w = 1, not four zeros.
	TEST_F(Values, NoneAndNewValuesHoldTheDefaults)
	{
		EV none;
		EXPECT_EQ(none.ToObject(), nullptr);
		EXPECT_FALSE(none.ToBool());
		EXPECT_EQ(none.ToVector().x, 0.0f);
		EXPECT_EQ(none.ToRotator().Yaw, 0);
		EXPECT_EQ(none.ToString(), "");
		EXPECT_TRUE(none.ToName().IsNone());
		EXPECT_EQ(none.ToColor(), Color(0, 0, 0, 0));
		EXPECT_EQ(none.ToCoords().ZAxis.z, 0.0f);
		EXPECT_EQ(none.ToQuaternion(), quaternionT<float>(0, 0, 0, 1));

		EXPECT_EQ(EV(EVT::Quaternion).ToQuaternion(), quaternionT<float>(0, 0, 0, 1));
		EXPECT_EQ(EV(EVT::String).ToString(), "");
		EXPECT_TRUE(EV(EVT::Name).ToName().IsNone());
		EXPECT_EQ(EV(EVT::Coords).ToCoords().XAxis.x, 0.0f);
		// With a struct kind but no struct type there is no layout to allocate, so both the buffer
		// and the type are null. StructStoreAndEqualityTakeOnlyTheSameStruct counts on such a
		// value being refused.
		EV emptyStruct(EVT::Struct);
		EXPECT_EQ(emptyStruct.GetValuePtr(), nullptr);
		EXPECT_EQ(emptyStruct.GetStruct(), nullptr);
		EV bit(EVT::Bool);
		// A bool that is no reference keeps its bit in a word of its own, at bit 0, and that word
		// is the value's data.
		EXPECT_EQ(bit.GetBoolMask(), 1u);
		EXPECT_EQ(static_cast<void*>(bit.GetBoolWord()), bit.GetValuePtr());
	}

	TEST_F(Values, NamesStructsAndTheirReadings)
	{
		// A name reads as its text, letter case kept.
		EV name = EV::FromName(NameString("MixedCaseName"));
		EXPECT_EQ(name.ToString(), "MixedCaseName");
		ValueIn<NameString>(object, n) = NameString("StoredName");
		EXPECT_EQ(Ref(n).ToString(), "StoredName");

		// A plane reads as a vector by its first three floats.
		EV planeValue;
		// The buffer has the plane's 16 bytes. All four floats are set, so that a vector reading
		// that began at the wrong float would show.
		planeValue.AllocStructStorage(plane);
		float* floats = static_cast<float*>(planeValue.GetValuePtr());
		floats[0] = 1.0f;
		floats[1] = 2.0f;
		floats[2] = 3.0f;
		floats[3] = 4.0f;
		const vec3& asVector = planeValue.ToVector();
		EXPECT_EQ(asVector.x, 1.0f);
		EXPECT_EQ(asVector.y, 2.0f);
		EXPECT_EQ(asVector.z, 3.0f);
	}

	// A Store goes by the type of the target: the source is converted to it, or the conversion's
	// own error comes out.
	TEST_F(Values, StoreConvertsToTheTargetType)
	{
		struct Case
		{
			const char* what;
			UProperty* target;
			EV source;
			std::function<void()> check;
			const char* message;
		};
		// Both start away from their defaults, since storing None into a variable that is already
		// null or zero would prove nothing.
		ValueIn<UObject*>(object, o) = object;
		ValueIn<vec3>(object, v) = vec3(1, 2, 3);
		// The rows run in order on shared variables: Int holds 5 from the second row when None
		// sets it to 0. Rows that expect an error have no check function, and it must not be
		// called for them.
		const Case cases[] = {
			{ "Float 3.7 into Int", i, EV::FromFloat(3.7f), [&] { EXPECT_EQ(ValueIn<int32_t>(object, i), 3); }, nullptr },
			{ "Byte 5 into Int", i, EV::FromByte(5), [&] { EXPECT_EQ(ValueIn<int32_t>(object, i), 5); }, nullptr },
			{ "None into Int", i, EV(), [&] { EXPECT_EQ(ValueIn<int32_t>(object, i), 0); }, nullptr },
			{ "Int 300 into Byte", b, EV::FromInt(300), [&] { EXPECT_EQ(ValueIn<uint8_t>(object, b), 44); }, nullptr },
			{ "Int into Float", f, EV::FromInt(7), [&] { EXPECT_EQ(ValueIn<float>(object, f), 7.0f); }, nullptr },
			{ "Name into String", s, EV::FromName(NameString("Stored")), [&] { EXPECT_EQ(ValueIn<std::string>(object, s), "Stored"); }, nullptr },
			{ "Int into String", s, EV::FromInt(5), nullptr, "Not a string value" },
			{ "String into Name", n, EV::FromString("Abc"), nullptr, "Not a name value" },
			{ "None into Object", o, EV(), [&] { EXPECT_EQ(ValueIn<UObject*>(object, o), nullptr); }, nullptr },
			{ "None into Vector", v, EV(), [&] { EXPECT_EQ(ValueIn<vec3>(object, v).y, 0.0f); }, nullptr },
			{ "Vector into Vector", v, EV::FromVector(vec3(4, 5, 6)), [&] { EXPECT_EQ(ValueIn<vec3>(object, v).z, 6.0f); }, nullptr },
			{ "Int into Bool", flag, EV::FromInt(1), nullptr, "Not a bool value" },
			{ "Object into Int", i, EV::FromObject(object), nullptr, "Not an int compatible value" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			// Ref is made inside the captured call for each row, and the store goes through it
			// into the object, where check reads the raw variable.
			std::string message = ErrorMessage([&] { Ref(c.target).Store(c.source); });
			if (c.message)
				EXPECT_EQ(message, c.message);
			else
			{
				EXPECT_EQ(message, "(no error)");
				c.check();
			}
		}

		// Store into None writes nothing; a String value stored into owns a copy.
		EXPECT_EQ(ErrorMessage([] { EV().Store(EV::FromInt(1)); }), "(no error)");
		// This value is no reference, so the store replaces its own string.
		EV text = EV::FromString("old");
		text.Store(EV::FromString("new text"));
		EXPECT_EQ(text.ToString(), "new text");
	}

	TEST_F(Values, BoolStoreChangesOnlyItsOwnBit)
	{
		uint32_t& word = ValueIn<uint32_t>(object, flag);
		// Two neighbouring bits are set and the flag's bit 2 is clear. Setting it must give 3 + 4
		// = 7, and clearing it must give 3 again.
		word = 0x3;
		EV ref = Ref(flag);
		EXPECT_EQ(ref.GetBoolMask(), 0x4u);
		EXPECT_FALSE(ref.ToBool());
		ref.Store(EV::FromBool(true));
		EXPECT_EQ(word, 0x7u);
		EXPECT_TRUE(ref.ToBool());
		ref.Store(EV::FromBool(false));
		EXPECT_EQ(word, 0x3u);

		// A detached bool owns bit 0 of its own word.
		word = 0x4;
		// The copy is still a reference to bit 2 of the variable. Detach moves the truth of that
		// bit, not the bit itself, into the new word: 0x4 in the variable becomes 1 in the copy.
		EV copy = ref;
		copy.Detach();
		EXPECT_FALSE(copy.IsReference());
		EXPECT_EQ(copy.GetBoolMask(), 1u);
		EXPECT_EQ(*copy.GetBoolWord(), 1u);
		copy.Store(EV::FromBool(false));
		// The store into the detached copy cleared its own word, and the variable keeps its bit.
		EXPECT_EQ(word, 0x4u);
	}

	// The second value is converted to the type of the first, so the order matters: Int 0 equals
	// None because None reads as 0, but None does not equal Int 0.
	TEST_F(Values, EqualityGoesByTheFirstValuesType)
	{
		EV pairValue;
		pairValue.AllocStructStorage(pair);
		struct Case
		{
			const char* what;
			EV a;
			EV b;
			bool equal;
		};
		const float nan = std::numeric_limits<float>::quiet_NaN();
		// Int 2 equals Float 2.9 because the float is cut to 2. Strings compare by letter case and
		// names do not. Rotators compare by angle, so a yaw of 65536 equals 0. An array against an
		// int is merely unequal, while two unrelated structs raise an error, as the next test
		// shows.
		const Case cases[] = {
			{ "None, None", EV(), EV(), true },
			{ "None, null Object", EV(), EV::FromObject(nullptr), true },
			{ "None, Object", EV(), EV::FromObject(object), false },
			{ "None, Int 0", EV(), EV::FromInt(0), false },
			{ "Int 0, None", EV::FromInt(0), EV(), true },
			{ "Int 2, Float 2.9", EV::FromInt(2), EV::FromFloat(2.9f), true },
			{ "Byte 44, Int 44", EV::FromByte(44), EV::FromInt(44), true },
			{ "Float NaN, NaN", EV::FromFloat(nan), EV::FromFloat(nan), false },
			{ "Float 0, -0", EV::FromFloat(0.0f), EV::FromFloat(-0.0f), true },
			{ "Bool true, true", EV::FromBool(true), EV::FromBool(true), true },
			{ "Object, same", EV::FromObject(object), EV::FromObject(object), true },
			{ "Object, None", EV::FromObject(object), EV(), false },
			{ "strings abc, ABC", EV::FromString("abc"), EV::FromString("ABC"), false },
			{ "strings abc, abc", EV::FromString("abc"), EV::FromString("abc"), true },
			{ "names abc, ABC", EV::FromName(NameString("abc")), EV::FromName(NameString("ABC")), true },
			{ "names abc, abd", EV::FromName(NameString("abc")), EV::FromName(NameString("abd")), false },
			{ "String, Name of the same text", EV::FromString("Obj"), EV::FromName(NameString("Obj")), true },
			{ "rotators a full turn apart", EV::FromRotator(Rotator(0, 65536, 0)), EV::FromRotator(Rotator(0, 0, 0)), true },
			{ "rotators one unit apart", EV::FromRotator(Rotator(0, 1, 0)), EV::FromRotator(Rotator(0, 0, 0)), false },
			{ "vectors", EV::FromVector(vec3(1, 2, 3)), EV::FromVector(vec3(1, 2, 3)), true },
			{ "vectors with NaN", EV::FromVector(vec3(nan, 0, 0)), EV::FromVector(vec3(nan, 0, 0)), false },
			{ "vector, None", EV::FromVector(vec3(0, 0, 0)), EV(), true },
			{ "colors", EV::FromColor(Color(1, 2, 3, 4)), EV::FromColor(Color(1, 2, 3, 5)), false },
			{ "Coords", EV::FromCoords(Coords::FromRotator(Rotator(1, 2, 3))), EV::FromCoords(Coords::FromRotator(Rotator(1, 2, 3))), true },
			{ "Coords differing in the origin", EV::FromCoords(Coords(vec3(1, 0, 0), vec3(), vec3(), vec3())), EV(EVT::Coords), false },
			{ "quaternions", EV::FromQuaternion(quaternionT<float>(0, 0, 0, 1)), EV(), true },
			{ "array variable, None", Ref(dyn), EV(), true },
			{ "array variable, Int 0", Ref(dyn), EV::FromInt(0), false },
			{ "default struct, None", pairValue, EV(), true },
			{ "default struct, variable", pairValue, Ref(p), true },
		};
		for (const Case& c : cases)
			EXPECT_EQ(c.a.Equals(c.b), c.equal) << c.what;
	}

	TEST_F(Values, StructStoreAndEqualityTakeOnlyTheSameStruct)
	{
		// The raw address of P in the object, so that the results are read without going through
		// the values under test.
		uint8_t* block = static_cast<uint8_t*>(object->PropertyData.Data) + p->DataOffset;
		uint32_t& bools = *reinterpret_cast<uint32_t*>(block + 40);
		// B1 is set in the target and clear in the source, B2 the other way round. The word must
		// go from 1 to 2, which shows that the store both clears and sets bits.
		bools = 0x1; // B1 set in the variable

		EV source = EV::DefaultForProperty(p);
		MemberOf(source, pairA).Store(EV::FromInt(5));
		// A text this long lives on the heap, so a store that copied only the string's bytes would
		// leave two strings with one buffer.
		MemberOf(source, pairS).Store(EV::FromString("hello, a text longer than the small-string buffer"));
		MemberOf(source, pairB2).Store(EV::FromBool(true));

		EV target = Ref(p);
		EXPECT_FALSE(target.Equals(source));
		target.Store(source);
		EXPECT_EQ(*reinterpret_cast<int32_t*>(block), 5);
		EXPECT_EQ(*reinterpret_cast<std::string*>(block + 8), "hello, a text longer than the small-string buffer");
		EXPECT_EQ(bools, 0x2u);
		EXPECT_TRUE(target.Equals(source));

		// The variable holds its own copy of the text.
		MemberOf(source, pairS).Store(EV::FromString("changed"));
		EXPECT_EQ(*reinterpret_cast<std::string*>(block + 8), "hello, a text longer than the small-string buffer");
		EXPECT_FALSE(target.Equals(source));

		// A value of a struct derived from Pair stores its Pair part.
		EV derived;
		// PairPlus has 56 bytes and the variable 48. Copying by the source's size would run into
		// Dyn, which starts at 96 + 48 = 144.
		derived.AllocStructStorage(pairPlus);
		MemberOf(derived, pairA).Store(EV::FromInt(9));
		target.Store(derived);
		EXPECT_EQ(*reinterpret_cast<int32_t*>(block), 9);

		// Another struct, or no struct at all, is refused before anything is written.
		EXPECT_EQ(ErrorMessage([&] { target.Store(Ref(q)); }), "Accessed mismatched value type");
		EXPECT_EQ(ErrorMessage([&] { target.Store(EV::FromInt(9)); }), "Accessed mismatched value type");
		// A struct value without a struct type is refused as well. It is not taken for None, which
		// stores the defaults.
		EXPECT_EQ(ErrorMessage([&] { target.Store(EV(EVT::Struct)); }), "Accessed mismatched value type");
		// Comparing with another struct raises the same error as storing it, instead of returning
		// false.
		EXPECT_EQ(ErrorMessage([&] { target.Equals(Ref(q)); }), "Accessed mismatched value type");
		EV otherValue = EV::DefaultForProperty(q);
		EXPECT_EQ(ErrorMessage([&] { otherValue.Store(derived); }), "Accessed mismatched value type");
		// Still the 9 from the derived store, so none of the refused stores wrote the first
		// member.
		EXPECT_EQ(*reinterpret_cast<int32_t*>(block), 9);

		// None stores the struct's defaults.
		target.Store(EV());
		EXPECT_EQ(*reinterpret_cast<int32_t*>(block), 0);
		EXPECT_EQ(*reinterpret_cast<std::string*>(block + 8), "");
		EXPECT_TRUE(target.Equals(EV()));
	}

	TEST_F(Values, ArrayStoreTakesTheSameElementLayout)
	{
		// Asking for element 2 of an empty array makes it three long, with the first two elements
		// at zero.
		EV element = Ref(dyn).DynArrayElement(2);
		element.Store(EV::FromInt(7));
		ASSERT_EQ(ArrayIn(dyn).Count, 3u);

		// A detached copy owns its own elements.
		EV copy = Ref(dyn);
		copy.Detach();
		EXPECT_FALSE(copy.IsReference());
		// The copy's first element becomes 11 while the variable's stays 0, which a shared buffer
		// would not allow.
		copy.DynArrayElement(0).Store(EV::FromInt(11));
		EXPECT_EQ(*static_cast<int32_t*>(ArrayIn(dyn).Element(0)), 0);
		ScriptArray read = copy.ToArray();
		ASSERT_EQ(read.Count, 3u);
		EXPECT_EQ(*static_cast<int32_t*>(read.Element(0)), 11);
		EXPECT_EQ(*static_cast<int32_t*>(read.Element(2)), 7);

		// Into the variable, and into another variable of the same element type.
		Ref(dyn).Store(copy);
		EXPECT_EQ(*static_cast<int32_t*>(ArrayIn(dyn).Element(0)), 11);
		// The two variables have different inner properties, so what must match is the kind of
		// element, not the property object.
		Ref(dyn2).Store(Ref(dyn));
		ASSERT_EQ(ArrayIn(dyn2).Count, 3u);
		EXPECT_EQ(*static_cast<int32_t*>(ArrayIn(dyn2).Element(2)), 7);
		// The store made elements of its own; with one buffer for both, a change to either array
		// would reach the other.
		EXPECT_NE(ArrayIn(dyn2).Data, ArrayIn(dyn).Data);

		// Strings are not ints.
		Ref(strs).DynArrayElement(0).Store(EV::FromString("s"));
		EXPECT_EQ(ErrorMessage([&] { Ref(dyn).Store(Ref(strs)); }), "Accessed mismatched value type");
		EXPECT_EQ(ErrorMessage([&] { Ref(dyn).Store(EV::FromInt(3)); }), "Accessed mismatched value type");
		// The refusals come before the old elements are given up.
		EXPECT_EQ(ArrayIn(dyn).Count, 3u);

		// None empties it.
		Ref(dyn).Store(EV());
		EXPECT_EQ(ArrayIn(dyn).Count, 0u);
		EXPECT_EQ(Ref(dyn).ToArray().Count, 0u);
	}

	TEST_F(Values, CopiesMovesAndResets)
	{
		// A copy of a reference still writes the variable.
		EV ref = Ref(i);
		// Copying a reference copies where it points, not the data. Detach is the call that turns
		// it into a value of its own.
		EV refCopy = ref;
		EXPECT_TRUE(refCopy.IsReference());
		refCopy.Store(EV::FromInt(42));
		EXPECT_EQ(ValueIn<int32_t>(object, i), 42);

		// A copy of an owned struct has a buffer of its own.
		EV a = EV::DefaultForProperty(p);
		MemberOf(a, pairS).Store(EV::FromString("first value, long enough to live on the heap"));
		// From here on b is this local value and hides the fixture's byte property of the same
		// name.
		EV b = a;
		EXPECT_NE(a.GetValuePtr(), b.GetValuePtr());
		EXPECT_EQ(b.GetStruct(), pair);
		MemberOf(b, pairS).Store(EV::FromString("second"));
		EXPECT_EQ(MemberOf(a, pairS).ToString(), "first value, long enough to live on the heap");

		// A move takes the buffer over and leaves the source without one.
		void* buffer = b.GetValuePtr();
		EV c = std::move(b);
		EXPECT_EQ(c.GetValuePtr(), buffer);
		// A value that was moved from is read on purpose: with its buffer and struct type both
		// gone, destroying it cannot free what c now holds.
		EXPECT_EQ(b.GetValuePtr(), nullptr);
		EXPECT_EQ(b.GetStruct(), nullptr);
		EXPECT_EQ(MemberOf(c, pairS).ToString(), "second");

		// Strings move the same way; FromString takes the text over.
		std::string text = "a text that is longer than any small-string buffer";
		EV t = EV::FromString(std::move(text));
		EXPECT_TRUE(text.empty());
		EV u(std::move(t));
		EXPECT_EQ(u.ToString(), "a text that is longer than any small-string buffer");
		// A string that was moved from keeps its type and reads as empty, so it does not turn into
		// None.
		EXPECT_EQ(t.GetType(), EVT::String);
		EXPECT_EQ(t.ToString(), "");

		// Assignment over an owned value releases it; assigning a value to
		// itself changes nothing.
		c = a;
		EXPECT_EQ(MemberOf(c, pairS).ToString(), "first value, long enough to live on the heap");
		// The assignment goes through a second name for the same value. Releasing the old buffer
		// before copying would destroy the text that is to be copied.
		const EV& alias = c;
		c = alias;
		EXPECT_EQ(MemberOf(c, pairS).ToString(), "first value, long enough to live on the heap");
		// The value changes from an owned struct to an int, so its old buffer must be released and
		// its type replaced in one assignment.
		c = EV::FromInt(3);
		EXPECT_EQ(c.ToInt(), 3);

		// Reset of a reference leaves the variable alone.
		refCopy.Reset();
		EXPECT_TRUE(refCopy.IsNone());
		EXPECT_EQ(ValueIn<int32_t>(object, i), 42);
	}

	// Each case detaches a copy of a reference, checks that it equals the variable at another
	// address, and then overwrites the copy to see that the variable does not follow.
	TEST_F(Values, DetachCopiesTheReferencedData)
	{
		ValueIn<vec3>(object, v) = vec3(1, 2, 3);
		ValueIn<std::string>(object, s) = "kept";
		ValueIn<int32_t>(object, i) = 12;
		ValueIn<NameString>(object, n) = NameString("Kept");
		ValueIn<UObject*>(object, o) = object;
		ValueIn<uint8_t>(object, b) = 200;
		struct Case
		{
			UProperty* property;
			EV replacement;
		};
		// Each replacement must differ from what its variable holds, since the last check in the
		// loop expects the variable to be unequal to it.
		const Case cases[] = {
			{ v, EV::FromVector(vec3(9, 9, 9)) },
			{ s, EV::FromString("changed") },
			{ i, EV::FromInt(77) },
			{ n, EV::FromName(NameString("Changed")) },
			{ o, EV::FromObject(nullptr) },
			{ b, EV::FromByte(1) },
			{ p, EV::DefaultForProperty(p) },
		};
		// The replacement for P is the struct's default, so P needs a member that is not at its
		// default. The table holds no reference to P, so setting it after the table is fine.
		MemberOf(Ref(p), pairA).Store(EV::FromInt(31));
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.property->Name.ToString());
			EV ref = Ref(c.property);
			// A second value is used so that ref still points at the variable when the two are
			// compared.
			EV detached = ref;
			detached.Detach();
			EXPECT_FALSE(detached.IsReference());
			EXPECT_EQ(detached.GetType(), ref.GetType());
			EXPECT_NE(detached.GetValuePtr(), ref.GetValuePtr());
			EXPECT_TRUE(detached.Equals(ref));
			detached.Store(c.replacement);
			EXPECT_TRUE(detached.Equals(c.replacement));
			EXPECT_FALSE(ref.Equals(c.replacement));
		}
		EXPECT_EQ(ValueIn<vec3>(object, v).x, 1.0f);
		EXPECT_EQ(ValueIn<std::string>(object, s), "kept");

		// An owned value stays as it is.
		EV owned = EV::FromInt(5);
		// There is nothing to copy out of a variable here, so the value passes through unchanged.
		owned.Detach();
		EXPECT_EQ(owned.ToInt(), 5);
	}

	// Detach must copy a struct or array with the help of its property, and the kind alone does
	// not prove the property's class. These are int properties that merely carry the other kind.
	TEST_F(Values, DetachRefusesAStructOrArrayOfAnotherProperty)
	{
		alignas(16) uint8_t data[64] = {};
		auto* notStruct = Member<UIntProperty>("NotStruct", 0);
		notStruct->ValueKind = ValueKind::Struct;
		auto* notArray = Member<UIntProperty>("NotArray", 0);
		notArray->ValueKind = ValueKind::Array;

		EV structRef = EV::PropertyRef(data, notStruct);
		EXPECT_EQ(ErrorMessage([&] { structRef.Detach(); }), "Could not cast object NotStruct (class None) to class UStructProperty");
		// The failed Detach leaves the value as the reference it was, not half turned into an
		// owned one.
		EXPECT_TRUE(structRef.IsReference());
		EV arrayRef = EV::PropertyRef(data, notArray);
		EXPECT_EQ(ErrorMessage([&] { arrayRef.Detach(); }), "Could not cast object NotArray (class None) to class UArrayProperty");
	}

	TEST_F(Values, PropertyReferences)
	{
		EV ref = Ref(flag);
		EXPECT_EQ(ref.GetType(), EVT::Bool);
		EXPECT_EQ(ref.GetOwner(), flag);
		// Flag lies at offset 4 of the object's data; the reference's address is the start of the
		// data plus the property's offset.
		EXPECT_EQ(ref.GetValuePtr(), static_cast<void*>(static_cast<uint8_t*>(object->PropertyData.Data) + 4));
		EXPECT_EQ(static_cast<void*>(ref.GetBoolWord()), ref.GetValuePtr());
		EXPECT_EQ(Ref(v).GetType(), EVT::Vector);
		EXPECT_EQ(Ref(p).GetStruct(), pair);

		// A struct that calls itself a vector but is smaller than one is read as
		// a plain struct, never as twelve bytes.
		UStructProperty* fakeVector = StructMember("Fake", 0, tiny, ValueKind::Vector);
		// The buffer is exactly as large as the struct, so a reading of twelve bytes would leave
		// it.
		alignas(16) uint8_t small[4] = {};
		EV fake = EV::PropertyRef(small, fakeVector);
		EXPECT_EQ(fake.GetType(), EVT::Struct);
		EXPECT_EQ(ErrorMessage([&] { fake.ToVector(); }), "Not a vector value");
		fake.Detach();
		EXPECT_EQ(fake.GetStruct(), tiny);

		// Without data there is nothing to refer to, so the result is None and not a reference to
		// a null address. It has the mask of a new bool.
		EV none = EV::PropertyRef(nullptr, i);
		EXPECT_TRUE(none.IsNone());
		EXPECT_FALSE(none.IsReference());
		EXPECT_EQ(none.GetValuePtr(), nullptr);
		EXPECT_EQ(none.GetBoolMask(), 1u);
	}

	// An index below zero takes the first element and one past the end takes the last: -2 gives
	// element 0 and 7 gives element 3.
	TEST_F(Values, FixedArrayIndicesClamp)
	{
		struct Case
		{
			int32_t index;
			int element;
		};
		const Case cases[] = { { 0, 0 }, { 2, 2 }, { 3, 3 }, { 7, 3 }, { -2, 0 }, { IntMin, 0 }, { IntMax, 3 } };
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.index);
			// The four elements are set anew for each case, because the case before stored 100 or
			// more into one of them. For index 7 the read gives 13, and the store puts 103 into
			// element 3.
			for (int k = 0; k < 4; k++)
				ValueIn<int32_t>(object, fixed, k) = 10 + k;
			EV element = Ref(fixed).StaticArrayElement(c.index);
			EXPECT_EQ(element.ToInt(), 10 + c.element);
			// The elements have no property of their own, unlike those of a dynamic array, whose
			// owner is the inner property.
			EXPECT_EQ(element.GetOwner(), fixed);
			element.Store(EV::FromInt(100 + c.element));
			EXPECT_EQ(ValueIn<int32_t>(object, fixed, c.element), 100 + c.element);
		}
		// An owned int has no elements beside it, so even index 0 is refused.
		EXPECT_EQ(ErrorMessage([] { EV::FromInt(1).StaticArrayElement(0); }), "Array is not a variable");
	}

	// Where a fixed array clamps, a dynamic one grows to index + 1 elements, and a negative index
	// is an error.
	TEST_F(Values, DynamicArrayElementsGrowAndRefuseNegativeIndices)
	{
		EV array = Ref(dyn);
		EV element = array.DynArrayElement(5);
		// This names the array inside the object, so its Count follows later growth. The element
		// made above must point into the buffer as it is after growing, not the one before.
		ScriptArray& values = ArrayIn(dyn);
		ASSERT_EQ(values.Count, 6u);
		EXPECT_EQ(element.GetValuePtr(), values.Element(5));
		EXPECT_EQ(element.GetType(), EVT::Int);
		EXPECT_EQ(element.GetOwner(), dyn->Inner);
		element.Store(EV::FromInt(3));
		EXPECT_EQ(*static_cast<int32_t*>(values.Element(5)), 3);

		// Reading inside the array does not resize it.
		EXPECT_EQ(array.DynArrayElement(1).ToInt(), 0);
		EXPECT_EQ(values.Count, 6u);

		EXPECT_EQ(ErrorMessage([&] { array.DynArrayElement(-1); }), "Array index out of bounds: -1");
		EXPECT_EQ(ErrorMessage([&] { array.DynArrayElement(IntMin); }), "Array index out of bounds: -2147483648");
		// A refused index changes nothing: the check comes before the array is resized.
		EXPECT_EQ(values.Count, 6u);
		EXPECT_EQ(ErrorMessage([] { EV().DynArrayElement(0); }), "Accessed None");
		EXPECT_EQ(ErrorMessage([] { EV::FromInt(1).DynArrayElement(0); }), "Accessed mismatched value type");

		// Elements of a string array are string variables.
		EV text = Ref(strs).DynArrayElement(1);
		// Growing to two elements also makes a proper empty string of element 0, and the store
		// assigns to an existing string.
		text.Store(EV::FromString("second"));
		EXPECT_EQ(*static_cast<std::string*>(ArrayIn(strs).Element(1)), "second");
		EXPECT_EQ(ArrayIn(strs).Count, 2u);
	}

	// A default is an owned value of the property's type, as a parameter without an argument needs
	// it.
	TEST_F(Values, DefaultsForProperties)
	{
		// The kind selects the quaternion's identity as the default; a zeroed block would give w =
		// 0.
		auto* quat = StructMember("Rotation", 0, NewStruct("Quat"), ValueKind::Quaternion);
		struct Case
		{
			UProperty* property;
			EVT type;
			std::function<void(const EV&)> check;
		};
		// Flag has mask 4 in the object, but its default has mask 1, since an owned bool does not
		// take over the property's bit. The struct row reads a string member, which works only if
		// the members were set up.
		const Case cases[] = {
			{ i, EVT::Int, [](const EV& x) { EXPECT_EQ(x.ToInt(), 0); } },
			{ flag, EVT::Bool, [](const EV& x) { EXPECT_FALSE(x.ToBool()); EXPECT_EQ(x.GetBoolMask(), 1u); } },
			{ o, EVT::Object, [](const EV& x) { EXPECT_EQ(x.ToObject(), nullptr); } },
			{ v, EVT::Vector, [](const EV& x) { EXPECT_EQ(x.ToVector().z, 0.0f); } },
			{ s, EVT::String, [](const EV& x) { EXPECT_EQ(x.ToString(), ""); } },
			{ n, EVT::Name, [](const EV& x) { EXPECT_TRUE(x.ToName().IsNone()); } },
			{ quat, EVT::Quaternion, [](const EV& x) { EXPECT_EQ(x.ToQuaternion(), quaternionT<float>(0, 0, 0, 1)); } },
			{ p, EVT::Struct, [&](const EV& x) { EXPECT_EQ(x.GetStruct(), pair); EXPECT_EQ(MemberOf(x, pairS).ToString(), ""); } },
			{ dyn, EVT::Array, [](const EV& x) { EXPECT_EQ(x.ToArray().Count, 0u); } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.property->Name.ToString());
			EV value = EV::DefaultForProperty(c.property);
			EXPECT_EQ(value.GetType(), c.type);
			EXPECT_FALSE(value.IsReference());
			c.check(value);
		}

		// The default of an array parameter is a working empty array.
		EV array = EV::DefaultForProperty(dyn);
		// The array knows its element type without a variable behind it, so it can grow to four
		// and be written.
		array.DynArrayElement(3).Store(EV::FromInt(8));
		EXPECT_EQ(array.ToArray().Count, 4u);
		EXPECT_EQ(array.DynArrayElement(3).ToInt(), 8);
		EV arrayCopy = array;
		EXPECT_EQ(arrayCopy.ToArray().Count, 4u);

		auto* fixedArray = NewProperty<UFixedArrayProperty>("FixedArray");
		EXPECT_EQ(ErrorMessage([&] { EV::DefaultForProperty(fixedArray); }), "Unsupported expression value property type");
	}

	TEST_F(Values, ArgumentArrays)
	{
		// Capacity grows to twice plus two, and values survive each move.
		Array<EV> args;
		// Records each new capacity, beginning with the empty array's. From 0 the rule gives 2, 6,
		// 14 and 30, and thirty values fill the last step exactly.
		std::vector<uint64_t> capacities = { args.Capacity };
		for (int k = 0; k < 30; k++)
		{
			args.Add(EV::FromString("argument number " + std::to_string(k) + " with some length"));
			if (capacities.back() != args.Capacity)
				capacities.push_back(args.Capacity);
		}
		EXPECT_EQ(capacities, (std::vector<uint64_t>{ 0, 2, 6, 14, 30 }));
		for (int k = 0; k < 30; k++)
			EXPECT_EQ(args[k].ToString(), "argument number " + std::to_string(k) + " with some length");

		// Add takes an owned string over.
		EV moved = EV::FromString("taken over by the array, not copied at all");
		// The array is full at 30, so this value also forces a move of the others, and both the
		// new value and the old ones must come through.
		args.Add(std::move(moved));
		EXPECT_EQ(moved.ToString(), "");
		EXPECT_EQ(args.Last().ToString(), "taken over by the array, not copied at all");

		// A list keeps references as references.
		Array<EV> list = ExpressionValuesFrom({ Ref(i), EV::FromString("x"), EV() });
		// The list is made to measure, with a capacity of three instead of a step of the growth
		// rule above.
		EXPECT_EQ(list.Count, 3u);
		EXPECT_EQ(list.Capacity, 3u);
		EXPECT_TRUE(list[0].IsReference());
		list[0].Store(EV::FromInt(64));
		EXPECT_EQ(ValueIn<int32_t>(object, i), 64);
		EXPECT_TRUE(list[2].IsNone());
	}

	// Counts the live copies of a struct member while copying is made to fail part of the way, to
	// show that the copies already made are destroyed again.
	TEST_F(Values, AFailedCopyLeavesNothingBehind)
	{
		auto* counted = GC::New<TrackedIntProperty>(NameString("Counted"), nullptr, ObjectFlags(0));
		UStruct* holder = NewStruct("CountedHolder");
		StructLayout(holder).AddOwn(counted).Size(4, 4);
		{
			// The values live in a block of their own so that they are destroyed before the final
			// count.
			EV first;
			first.AllocStructStorage(holder);
			EV second = first;
			EV third = first;
			EXPECT_EQ(counted->live, 3);

			// Three copies build the list, one succeeds inside, the next fails.
			counted->copiesBeforeFailure = 4;
			// The three copies for the braces and the first one inside use up the four allowed,
			// and the fifth throws. All four must be undone, which brings the count back to the
			// three values above.
			EXPECT_EQ(ErrorMessage([&] { ExpressionValuesFrom({ first, second, third }); }), "copy failed");
			EXPECT_EQ(counted->live, 3);

			// Now the very first copy fails, in an assignment to an empty value, and the count
			// must not move.
			counted->copiesBeforeFailure = 0;
			EV target;
			EXPECT_EQ(ErrorMessage([&] { target = first; }), "copy failed");
			EXPECT_EQ(counted->live, 3);
			// Turns the failure off again before the values go out of scope.
			counted->copiesBeforeFailure = -1;
		}
		// Zero means that each copy was destroyed once: a leak would leave the count above it, and
		// a double destruction below.
		EXPECT_EQ(counted->live, 0);
	}
}
