// ctest-program: own (it counts allocations with its own operator new)
// The typed native binding: how the values of a native's frame become the
// parameters of an engine function, and how out parameters write back.

#include "vm/nativebinding.h"

#include "package/objectproperties.h"
#include "level/actor.h"

#include "allocationcount.h"
#include "errorcapture.h"
#include "objectfixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

using namespace objtest;
using qetest::ErrorMessage;

namespace
{
	// What the last native saw.
	int Runs = 0;
	// Tests often preset this to the opposite of what they expect, so that the value read
	// afterwards must have been written by the native.
	UObject* SeenSelf = nullptr;

	// One slot for each type, so natives of different parameter types do not overwrite each other.
	// SetUp does not clear the slots; a test that needs to know whether the native ran resets the
	// slot first, as Pass does, or looks at Runs.
	template<typename T>
	std::optional<T> Seen;

	// P may be a reference such as const std::string&. The slot is chosen by the decayed type and
	// holds a copy, because what the reference names need not last beyond the call.
	template<typename P>
	void Record(P value)
	{
		Runs++;
		Seen<std::decay_t<P>> = value;
	}

	class TypedNative : public ::testing::Test
	{
	protected:
		// The tables are static, so they are cleared on both sides of a test: before it against
		// leftovers, after it so that these natives do not stay for others.
		void SetUp() override
		{
			NativeFunctions::ClearNativeTables();
			Runs = 0;
			SeenSelf = nullptr;
		}
		void TearDown() override { NativeFunctions::ClearNativeTables(); }
	};

	// Runs the body of the index with the values, as a native call does.
	void Invoke(int32_t index, UObject* self, std::vector<ExpressionValue>& values)
	{
		// The assertion ends Invoke, not the calling test, and so guards the dereference below it.
		// The body gets a bare pointer without a count: the vector must hold at least as many
		// values as the native has parameters.
		const NativeFunc* body = NativeFunctions::FindNative(index);
		ASSERT_NE(body, nullptr);
		(*body)(self, values.data());
	}

	// The parameter a one-parameter native of that type receives from the value.
	template<typename P>
	std::decay_t<P> Pass(const ExpressionValue& value)
	{
		// Index 1 is used again for each call, and a second native under a taken index raises.
		// Clearing also drops whatever else the test had registered.
		NativeFunctions::ClearNativeTables();
		RegisterVMNativeFunc_1<P>("Test", "Pass", &Record<P>, 1);
		std::vector<ExpressionValue> values{ value };
		// Emptied first, so that a value from an earlier Pass of the same type is not taken for
		// this one's.
		Seen<std::decay_t<P>>.reset();
		Invoke(1, nullptr, values);
		// Reached without a value only if no body was found. A failed conversion throws out of
		// Invoke and never gets here.
		if (!Seen<std::decay_t<P>>)
			ADD_FAILURE() << "the native did not run";
		return Seen<std::decay_t<P>>.value_or(std::decay_t<P>());
	}

	ExpressionValue Text(const char* text)
	{
		return ExpressionValue::FromString(std::string(text));
	}

	TEST_F(TypedNative, OptionalParametersAreEmptyOnlyWhenOmitted)
	{
		EXPECT_EQ(Pass<std::optional<bool>>(ExpressionValue()), std::nullopt);
		// The point of the optional: false that was passed is a value and stays apart from a
		// parameter left out, which a plain bool would also read as false.
		EXPECT_EQ(Pass<std::optional<bool>>(ExpressionValue::FromBool(false)), std::optional<bool>(false));
		EXPECT_EQ(Pass<std::optional<bool>>(ExpressionValue::FromBool(true)), std::optional<bool>(true));

		EXPECT_EQ(Pass<std::optional<float>>(ExpressionValue()), std::nullopt);
		// The conversions of the plain parameter apply inside the optional as well: an int and a
		// byte both arrive as floats.
		EXPECT_EQ(Pass<std::optional<float>>(ExpressionValue::FromInt(3)), std::optional<float>(3.0f));
		EXPECT_EQ(Pass<std::optional<float>>(ExpressionValue::FromByte(7)), std::optional<float>(7.0f));
		EXPECT_EQ(NativeArg::OptionalFloat(ExpressionValue()), std::nullopt);
		EXPECT_EQ(NativeArg::OptionalFloat(ExpressionValue::FromInt(3)), std::optional<float>(3.0f));

		EXPECT_EQ(Pass<std::optional<NameString>>(ExpressionValue::FromName(NameString("Walking"))), std::optional<NameString>(NameString("Walking")));
		EXPECT_EQ(Pass<std::optional<std::string>>(ExpressionValue()), std::nullopt);
		// The fraction is cut towards zero, so -2.9 gives -2 and not -3.
		EXPECT_EQ(Pass<std::optional<int32_t>>(ExpressionValue::FromFloat(-2.9f)), std::optional<int32_t>(-2));
		EXPECT_EQ(Pass<const std::optional<vec3>&>(ExpressionValue::FromVector(vec3(1.0f, 2.0f, 3.0f))), std::optional<vec3>(vec3(1.0f, 2.0f, 3.0f)));

		// A value the type does not take raises as the plain parameter would.
		int runs = Runs;
		// Runs is compared with its earlier value because Pass does not reset it. The conversion
		// raises before the native is entered, and a wrong type is not treated as an omitted
		// value.
		EXPECT_EQ(ErrorMessage([] { Pass<std::optional<float>>(Text("3")); }), "Not a float compatible value");
		EXPECT_EQ(Runs, runs);
	}

	TEST_F(TypedNative, ByValueParametersConvert)
	{
		// The float is cut to 300 first and then wrapped to a byte: 300 - 256 = 44. In the same
		// way 256 gives 0 and -1 gives 255.
		EXPECT_EQ(Pass<uint8_t>(ExpressionValue::FromFloat(300.7f)), 44);
		EXPECT_EQ(Pass<uint8_t>(ExpressionValue::FromInt(256)), 0);
		EXPECT_EQ(Pass<uint8_t>(ExpressionValue::FromFloat(-1.0f)), 255);
		EXPECT_EQ(Pass<uint8_t>(ExpressionValue()), 0);
		EXPECT_EQ(Pass<int32_t>(ExpressionValue::FromByte(200)), 200);
		EXPECT_EQ(Pass<float>(ExpressionValue::FromInt(-4)), -4.0f);
		EXPECT_EQ(Pass<bool>(ExpressionValue()), false);

		// A Name gives its text to a string parameter; a String is no name.
		EXPECT_EQ(Pass<const std::string&>(ExpressionValue::FromName(NameString("BindingMixedCase"))), "BindingMixedCase");
		EXPECT_EQ(Pass<const std::string&>(ExpressionValue()), "");
		EXPECT_EQ(Pass<const NameString&>(ExpressionValue()), NameString());
		EXPECT_EQ(Pass<const vec3&>(ExpressionValue()), vec3(0.0f, 0.0f, 0.0f));
		// None becomes the type's default, which for a quaternion is the identity with a last
		// component of 1, not four zeros.
		EXPECT_EQ(Pass<quaternionT<float>>(ExpressionValue()), quaternionT<float>(0.0f, 0.0f, 0.0f, 1.0f));
		EXPECT_EQ(Pass<const Color&>(ExpressionValue::FromColor(Color(1, 2, 3, 4))), Color(1, 2, 3, 4));

		struct Failure
		{
			std::function<void()> pass;
			const char* message;
		};
		// By-value conversion has limits: a bool is no int, an int is no bool, and the int 0 does
		// not stand for a null object.
		const std::vector<Failure> failures = {
			{ [] { Pass<const NameString&>(Text("Walking")); }, "Not a name value" },
			{ [] { Pass<int32_t>(ExpressionValue::FromBool(true)); }, "Not an int compatible value" },
			{ [] { Pass<bool>(ExpressionValue::FromInt(1)); }, "Not a bool value" },
			{ [] { Pass<UObject*>(ExpressionValue::FromInt(0)); }, "Not an object value" },
			{ [] { Pass<const Rotator&>(ExpressionValue::FromInt(0)); }, "Not a rotator value" },
		};
		for (const Failure& failure : failures)
		{
			SCOPED_TRACE(failure.message);
			EXPECT_EQ(ErrorMessage(failure.pass), failure.message);
		}
		// The thirteen passes above that succeeded. None of the five failures reached the native.
		EXPECT_EQ(Runs, 13);
	}

	// Out references of every kind: the native writes the value's own storage;
	// None and a value of another type raise before it runs, and the pointer
	// form of an optional out parameter gets null for None.
	template<typename T>
	void WriteSample(T& out)
	{
		// The sample to write waits in the slot of its type, since the native's signature has no
		// room for it. The caller must fill Seen<T> first, or value() throws.
		Runs++;
		out = Seen<T>.value();
	}

	template<typename T>
	void WriteIfGiven(T* out)
	{
		Runs++;
		SeenSelf = nullptr;
		// The pointer goes into the slot of T*, apart from the sample in the slot of T, so a test
		// can check both the address and what was written there.
		Seen<T*> = out;
		if (out)
			*out = Seen<T>.value();
	}

	template<typename T>
	bool SameValue(const T& a, const T& b)
	{
		// Types that can be copied as bytes are compared as bytes, so a float has to match bit for
		// bit. std::string holds a pointer to its text and must be compared by value.
		if constexpr (std::is_trivially_copyable_v<T>)
			return std::memcmp(&a, &b, sizeof(T)) == 0;
		else
			return a == b;
	}

	// The check hides the type it was made for, so cases of eleven different types fit in one
	// vector.
	struct RefCase
	{
		const char* name;
		std::function<void()> check;
	};

	template<typename T>
	RefCase RefKind(const char* name, std::function<ExpressionValue()> make, ExpressionValue wrong, T sample)
	{
		// Everything is captured by copy: the check runs after RefKind has returned, when its
		// parameters no longer exist.
		return { name, [=] {
			Seen<T> = sample;
			// All cases run within one test, so SetUp does not come between them. The counter and
			// the tables, whose indices 1 and 2 serve each type in turn, are reset here.
			Runs = 0;
			NativeFunctions::ClearNativeTables();
			RegisterVMNativeFunc_1<T&>("Test", "Write", &WriteSample<T>, 1);
			RegisterVMNativeFunc_1<T*>("Test", "WriteIfGiven", &WriteIfGiven<T>, 2);

			std::vector<ExpressionValue> values{ make() };
			Invoke(1, nullptr, values);
			// Reads the value's own storage after the call. A native that had been handed a
			// converted temporary would leave this unchanged.
			EXPECT_TRUE(SameValue(*static_cast<T*>(values[0].GetValuePtr()), sample));

			std::vector<ExpressionValue> none{ ExpressionValue() };
			std::vector<ExpressionValue> mismatched{ wrong };
			// The three raising calls must not enter a native, so Runs stays at the 1 of the first
			// call. A wrong type raises for the pointer form too; just None is let through there.
			EXPECT_EQ(ErrorMessage([&] { Invoke(1, nullptr, none); }), "Accessed None");
			EXPECT_EQ(ErrorMessage([&] { Invoke(1, nullptr, mismatched); }), "Accessed mismatched value type");
			EXPECT_EQ(ErrorMessage([&] { Invoke(2, nullptr, mismatched); }), "Accessed mismatched value type");
			EXPECT_EQ(Runs, 1);

			Invoke(2, nullptr, none);
			EXPECT_EQ(Seen<T*>.value(), nullptr);
			std::vector<ExpressionValue> given{ make() };
			Invoke(2, nullptr, given);
			// The native's pointer is the address of the value's storage itself, not of a copy
			// written back later.
			EXPECT_EQ(Seen<T*>.value(), static_cast<T*>(given[0].GetValuePtr()));
			EXPECT_TRUE(SameValue(*static_cast<T*>(given[0].GetValuePtr()), sample));
		} };
	}

	TEST_F(TypedNative, OutReferencesOfEveryKind)
	{
		UObject* target = GC::New<UObject>(NameString("Target"), nullptr, ObjectFlags(0));
		Coords frame(vec3(1.0f, 2.0f, 3.0f), vec3(0.0f, 1.0f, 0.0f), vec3(-1.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
		// Returns a maker instead of a value, because the check needs two fresh ones: the first
		// for the reference form, the second for the pointer form.
		auto owned = [](ExpressionValueType type) { return [type] { return ExpressionValue(type); }; };
		auto ofInt = [] { return ExpressionValue::FromInt(0); };
		auto ofByte = [] { return ExpressionValue::FromByte(0); };
		auto ofFloat = [] { return ExpressionValue::FromFloat(0.0f); };
		auto ofObject = [] { return ExpressionValue::FromObject(nullptr); };

		// The wrong values are near relatives, such as an int for a float or a Name for a string.
		// By value several of them would convert; an out reference needs the exact type, since the
		// native writes raw storage.
		const std::vector<RefCase> cases = {
			RefKind<uint8_t>("byte", ofByte, ExpressionValue::FromInt(1), 200),
			RefKind<int32_t>("int", ofInt, ExpressionValue::FromByte(1), -5),
			RefKind<float>("float", ofFloat, ExpressionValue::FromInt(1), 2.5f),
			RefKind<UObject*>("object", ofObject, ExpressionValue::FromInt(1), target),
			RefKind<vec3>("vector", owned(ExpressionValueType::Vector), ExpressionValue::FromRotator(Rotator()), vec3(1.0f, -2.0f, 3.5f)),
			RefKind<Rotator>("rotator", owned(ExpressionValueType::Rotator), ExpressionValue::FromVector(vec3()), Rotator(16384, -1, 70000)),
			RefKind<std::string>("string", owned(ExpressionValueType::String), ExpressionValue::FromName(NameString("Text")), std::string("written text")),
			RefKind<NameString>("name", owned(ExpressionValueType::Name), Text("Label"), NameString("Label")),
			RefKind<Color>("color", owned(ExpressionValueType::Color), ExpressionValue::FromInt(1), Color(10, 20, 30, 40)),
			RefKind<Coords>("coords", owned(ExpressionValueType::Coords), ExpressionValue::FromVector(vec3()), frame),
			RefKind<quaternionT<float>>("quaternion", owned(ExpressionValueType::Quaternion), ExpressionValue::FromCoords(Coords()), quaternionT<float>(0.5f, 0.5f, 0.5f, 0.5f)),
		};
		for (const RefCase& c : cases)
		{
			SCOPED_TRACE(c.name);
			c.check();
		}
	}

	// Growing the array inside the native tests more than a write to an element: the new size and
	// storage must be seen by the caller's value as well.
	void GrowArray(ScriptArray& out)
	{
		Runs++;
		out.SetSize(3);
		*static_cast<int32_t*>(out.Element(2)) = 42;
	}

	TEST_F(TypedNative, ArrayReference)
	{
		auto* inner = NewProperty<UIntProperty>("Element");
		auto* arrayProperty = NewProperty<UArrayProperty>("Values");
		// The element type comes from the inner property, so it must be set before the array's
		// storage is made from arrayProperty.
		arrayProperty->Inner = inner;
		RegisterVMNativeFunc_1<ScriptArray&>("Test", "Grow", &GrowArray, 1);

		std::vector<ExpressionValue> values{ ExpressionValue(ExpressionValueType::Array) };
		values[0].AssignArrayStorage(arrayProperty, nullptr);
		Invoke(1, nullptr, values);
		const ScriptArray& array = *static_cast<ScriptArray*>(values[0].GetValuePtr());
		ASSERT_EQ(array.Count, 3u);
		EXPECT_EQ(*static_cast<int32_t*>(array.Element(2)), 42);

		// An array value without storage has nothing to write into.
		std::vector<ExpressionValue> empty{ ExpressionValue(ExpressionValueType::Array) };
		// The type is right and only the storage is missing, so this counts as None and not as a
		// mismatch.
		EXPECT_EQ(ErrorMessage([&] { Invoke(1, nullptr, empty); }), "Accessed None");
		std::vector<ExpressionValue> wrong{ ExpressionValue::FromInt(0) };
		EXPECT_EQ(ErrorMessage([&] { Invoke(1, nullptr, wrong); }), "Accessed mismatched value type");
		EXPECT_EQ(Runs, 1);
	}

	// The leading UObject* is self and not a parameter from the script, which is why the
	// registration below lists just the bool and the BitfieldBool.
	void StoreFlag(UObject*, bool value, BitfieldBool& out)
	{
		Runs++;
		out = value;
	}

	TEST_F(TypedNative, ABoolOutParameterChangesOnlyItsOwnBit)
	{
		auto* flag = NewProperty<UBoolProperty>("bHidden");
		flag->BitMask = 0x4;
		// Bits 0 and 1 belong to neighbours in the same word and are set, so a write to the whole
		// word would show. Setting bit 2 gives 0x3 + 0x4 = 0x7, and clearing it gives 0x3 again.
		uint32_t word = 0x3;
		RegisterVMNativeFunc_2<bool, BitfieldBool&>("Test", "StoreFlag", &StoreFlag, 1);

		std::vector<ExpressionValue> set{ ExpressionValue::FromBool(true), ExpressionValue::PropertyRef(&word, flag) };
		Invoke(1, nullptr, set);
		EXPECT_EQ(word, 0x7u);
		std::vector<ExpressionValue> clear{ ExpressionValue::FromBool(false), ExpressionValue::PropertyRef(&word, flag) };
		Invoke(1, nullptr, clear);
		EXPECT_EQ(word, 0x3u);

		// A bool result slot the value owns.
		std::vector<ExpressionValue> result{ ExpressionValue::FromBool(true), ExpressionValue::FromBool(false) };
		// No property and no mask are involved here: the BitfieldBool has to work on the bool
		// inside the value itself.
		Invoke(1, nullptr, result);
		EXPECT_TRUE(result[1].ToBool());

		std::vector<ExpressionValue> wrong{ ExpressionValue::FromBool(true), ExpressionValue::FromInt(0) };
		EXPECT_EQ(ErrorMessage([&] { Invoke(1, nullptr, wrong); }), "Accessed mismatched value type");
		std::vector<ExpressionValue> none{ ExpressionValue::FromBool(true), ExpressionValue() };
		EXPECT_EQ(ErrorMessage([&] { Invoke(1, nullptr, none); }), "Accessed None");
		EXPECT_EQ(Runs, 3);
	}

	void SetFlagIfGiven(BitfieldBool* out)
	{
		Runs++;
		Seen<BitfieldBool*> = out;
		if (out)
			*out = true;
	}

	TEST_F(TypedNative, AnOptionalBoolOutParameter)
	{
		auto* flag = NewProperty<UBoolProperty>("bHidden");
		// The flag is bit 4 and a neighbour holds bit 0, so the write must turn 0x1 into 0x11. The
		// omitted call before it gets null and leaves the word alone.
		flag->BitMask = 0x10;
		uint32_t word = 0x1;
		RegisterVMNativeFunc_1<BitfieldBool*>("Test", "SetFlagIfGiven", &SetFlagIfGiven, 1);

		std::vector<ExpressionValue> omitted{ ExpressionValue() };
		Invoke(1, nullptr, omitted);
		EXPECT_EQ(Seen<BitfieldBool*>.value(), nullptr);
		std::vector<ExpressionValue> given{ ExpressionValue::PropertyRef(&word, flag) };
		Invoke(1, nullptr, given);
		EXPECT_EQ(word, 0x11u);
	}

	// A native record that mirrors a script struct of an int and a float.
	struct CountAndScale
	{
		// The native writes through this layout straight into script storage, so order, types and
		// offsets must agree with the script struct: Count at 0, Scale at 4, eight bytes in all.
		int32_t Count;
		float Scale;
	};

	void FillRecord(CountAndScale& out)
	{
		Runs++;
		// Adding instead of assigning shows that the native sees the value already there: 1
		// becomes 6 on the variable, and 6 becomes 11 on the copy.
		out.Count += 5;
		out.Scale = 2.5f;
	}

	UStruct* CountAndScaleStruct()
	{
		UStruct* layout = NewStruct("CountAndScale");
		// The offsets and the size are spelled out to match CountAndScale. The size of 8 is what
		// the binding has to compare with the record's.
		StructLayout(layout).AddOwn(NewProperty<UIntProperty>("Count", 0)).AddOwn(NewProperty<UFloatProperty>("Scale", 4)).Size(8, 4);
		return layout;
	}

	TEST_F(TypedNative, AStructOutParameterWritesWhereTheValueLies)
	{
		auto* member = NewProperty<UStructProperty>("Data", 0);
		member->Struct = CountAndScaleStruct();
		UClass* cls = NewClass("RecordHolder", { member }, 8);
		UObject* holder = NewObjectOf(cls, "Holder");
		ValueIn<CountAndScale>(holder, member) = CountAndScale{ 1, 0.0f };
		RegisterVMNativeFunc_1<CountAndScale&>("Test", "FillRecord", &FillRecord, 1);

		// On the variable: the object's property changes.
		std::vector<ExpressionValue> variable{ ExpressionValue::PropertyRef(holder->PropertyData.Data, member) };
		Invoke(1, nullptr, variable);
		EXPECT_EQ(ValueIn<CountAndScale>(holder, member).Count, 6);
		EXPECT_EQ(ValueIn<CountAndScale>(holder, member).Scale, 2.5f);

		// On an owned copy: only the copy changes.
		ExpressionValue copy = ExpressionValue::PropertyRef(holder->PropertyData.Data, member);
		// Turns the reference into a value with storage of its own, filled with what the holder
		// has at this moment, a Count of 6.
		copy.Detach();
		std::vector<ExpressionValue> owned{ copy };
		Invoke(1, nullptr, owned);
		EXPECT_EQ(static_cast<CountAndScale*>(owned[0].GetValuePtr())->Count, 11);
		EXPECT_EQ(ValueIn<CountAndScale>(holder, member).Count, 6);

		// A script struct smaller than the record would be written past its end.
		UStruct* countOnly = NewStruct("CountOnly");
		StructLayout(countOnly).AddOwn(NewProperty<UIntProperty>("Count", 0)).Size(4, 4);
		ExpressionValue small(ExpressionValueType::Struct);
		// Storage of four bytes for a record of eight: FillRecord would put Scale behind its end.
		// The value is a struct with storage, so the size alone leads to the refusal.
		small.AllocStructStorage(countOnly);
		std::vector<ExpressionValue> tooSmall{ small };
		EXPECT_EQ(ErrorMessage([&] { Invoke(1, nullptr, tooSmall); }), "Accessed mismatched value type");
		std::vector<ExpressionValue> wrong{ ExpressionValue::FromVector(vec3()) };
		EXPECT_EQ(ErrorMessage([&] { Invoke(1, nullptr, wrong); }), "Accessed mismatched value type");
		std::vector<ExpressionValue> none{ ExpressionValue() };
		EXPECT_EQ(ErrorMessage([&] { Invoke(1, nullptr, none); }), "Accessed None");
		// The two calls that wrote; the three refused ones did not reach the native.
		EXPECT_EQ(Runs, 2);
	}

	void ReadThenWrite(float& out, const NameString& name)
	{
		Runs++;
		// What is written does not matter. The write is a mark that would show in the first value
		// if the native ran in spite of a failed second one.
		out = float(name.FoldedIndex);
	}

	TEST_F(TypedNative, AFailedConversionStopsTheCallAtTheFirstValue)
	{
		RegisterVMNativeFunc_2<float&, const NameString&>("Test", "ReadThenWrite", &ReadThenWrite, 1);
		struct Case
		{
			ExpressionValue out;
			ExpressionValue name;
			const char* message;
		};
		// Where both values are bad, the message is that of the first, so they are converted in
		// order. In the last case the out value is good and the name is not: the error is the
		// name's, and the float must still be 1.5.
		const std::vector<Case> cases = {
			{ ExpressionValue::FromInt(7), ExpressionValue::FromName(NameString("A")), "Accessed mismatched value type" },
			{ ExpressionValue(), Text("A"), "Accessed None" },
			{ ExpressionValue::FromInt(7), Text("A"), "Accessed mismatched value type" },
			{ ExpressionValue::FromFloat(1.5f), Text("A"), "Not a name value" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.message);
			// The native gets copies, so the types in the case remain as a record of how the
			// values looked before the call.
			std::vector<ExpressionValue> values{ c.out, c.name };
			EXPECT_EQ(ErrorMessage([&] { Invoke(1, nullptr, values); }), c.message);
			EXPECT_EQ(values[0].GetType(), c.out.GetType());
			if (values[0].GetType() == ExpressionValueType::Float)
			{
				EXPECT_EQ(values[0].ToFloat(), 1.5f);
			}
		}
		EXPECT_EQ(Runs, 0);
	}

	void MemberTakesObject(UObject* self, UObject* argument)
	{
		SeenSelf = self;
		Seen<UObject*> = argument;
	}

	void FreeTakesObject(UObject* argument)
	{
		SeenSelf = nullptr;
		Seen<UObject*> = argument;
	}

	// The result is an out parameter at the end, the way a native's return slot follows its
	// arguments.
	void MaxOf(int32_t a, int32_t b, int32_t& result)
	{
		result = a > b ? a : b;
	}

	// Gives the sum instead of a random number, so that the test can predict it.
	void RandRange(UObject* self, int32_t low, int32_t high, int32_t& result)
	{
		SeenSelf = self;
		result = low + high;
	}

	TEST_F(TypedNative, TheFunctionPointerChoosesTheForm)
	{
		UObject* self = GC::New<UObject>(NameString("Self"), nullptr, ObjectFlags(0));
		UObject* other = GC::New<UObject>(NameString("Other"), nullptr, ObjectFlags(0));
		// Both registrations name the same parameter list. MemberTakesObject has one UObject* more
		// than the list, which makes its first one self; FreeTakesObject has none to spare.
		RegisterVMNativeFunc_1<UObject*>("Test", "Member", &MemberTakesObject, 1);
		RegisterVMNativeFunc_1<UObject*>("Test", "Free", &FreeTakesObject, 2);

		std::vector<ExpressionValue> values{ ExpressionValue::FromObject(other) };
		Invoke(1, self, values);
		EXPECT_EQ(SeenSelf, self);
		EXPECT_EQ(Seen<UObject*>.value(), other);

		// The free form's first parameter is the first value, never self.
		SeenSelf = self;
		// Self is passed to the body in this form as well, but the native must get the first
		// value. SeenSelf was preset to self, so the null proves that the free function ran.
		Invoke(2, self, values);
		EXPECT_EQ(SeenSelf, nullptr);
		EXPECT_EQ(Seen<UObject*>.value(), other);

		// The same parameter types in both forms; one by index, one by name.
		RegisterVMNativeFunc_3<int32_t, int32_t, int32_t&>("Object", "Max", &MaxOf, 250);
		// Index 0 files the native under its class and name only, so the lookup below goes by
		// name.
		RegisterVMNativeFunc_3<int32_t, int32_t, int32_t&>("Object", "RandIntRange", &RandRange, 0);
		// The parameters are ints, so 9.9 is cut to 9 before the comparison, and the third slot
		// receives max(3, 9) = 9.
		std::vector<ExpressionValue> maxValues{ ExpressionValue::FromInt(3), ExpressionValue::FromFloat(9.9f), ExpressionValue::FromInt(0) };
		Invoke(250, self, maxValues);
		EXPECT_EQ(maxValues[2].ToInt(), 9);

		// The lookup takes the function's name first and the class second, the reverse of
		// registering. The lower case shows that names match whatever their case.
		const NativeFunc* byName = NativeFunctions::FindNative(NameString("randintrange"), NameString("object"));
		ASSERT_NE(byName, nullptr);
		std::vector<ExpressionValue> rangeValues{ ExpressionValue::FromInt(3), ExpressionValue::FromInt(4), ExpressionValue::FromInt(0) };
		SeenSelf = nullptr;
		(*byName)(self, rangeValues.data());
		EXPECT_EQ(SeenSelf, self);
		EXPECT_EQ(rangeValues[2].ToInt(), 7);

		// The binding files under the table's rules.
		EXPECT_EQ(ErrorMessage([] { RegisterVMNativeFunc_3<int32_t, int32_t, int32_t&>("Object", "Min", &MaxOf, 250); }),
			"Attempted to assign native index 250 to Object.Min, which was already assigned to a different native function.");
	}

	void CastToActor(UObject*, UObject* argument)
	{
		Runs++;
		// The cast may throw, and then the slot is not written. A null argument passes through it
		// as null.
		Seen<UActor*> = UObject::Cast<UActor>(argument);
	}

	TEST_F(TypedNative, ANativeCastingAnArgumentOfAnotherClassRaises)
	{
		UClass* texture = GC::New<UClass>(NameString("Texture"), nullptr, ObjectFlags(0));
		UObject* myTex = GC::New<UObject>(NameString("MyTex"), texture, ObjectFlags(0));
		// This object has no script class at all, yet the cast accepts it below, so its C++ type
		// decides and not the name of a class.
		UActor* actor = GC::New<UActor>(NameString("Pawn0"), nullptr, ObjectFlags(0));
		RegisterVMNativeFunc_1<UObject*>("Actor", "SetOwner", &CastToActor, 272);

		std::vector<ExpressionValue> values{ ExpressionValue::FromObject(myTex) };
		// The binding itself takes any object for a UObject* parameter; the error comes from the
		// cast inside the native and names the object, its script class and the wanted C++ type.
		EXPECT_EQ(ErrorMessage([&] { Invoke(272, nullptr, values); }), "Could not cast object MyTex (class Texture) to class UActor");

		std::vector<ExpressionValue> none{ ExpressionValue() };
		Invoke(272, nullptr, none);
		EXPECT_EQ(Seen<UActor*>.value(), nullptr);
		std::vector<ExpressionValue> ofActor{ ExpressionValue::FromObject(actor) };
		Invoke(272, nullptr, ofActor);
		EXPECT_EQ(Seen<UActor*>.value(), actor);
	}

	void OptionalOuts(int32_t* count, vec3* where, std::string* text)
	{
		Runs++;
		Seen<int32_t*> = count;
		Seen<vec3*> = where;
		Seen<std::string*> = text;
		// Each pointer is tested on its own, as the script may leave out any mix of them.
		if (count)
			*count = 12;
		if (where)
			*where = vec3(1.0f, 1.0f, 1.0f);
		if (text)
			*text = "out";
	}

	TEST_F(TypedNative, OptionalOutPointersAreNullForNone)
	{
		auto* countProperty = NewProperty<UIntProperty>("Count", 0);
		UClass* cls = NewClass("CountHolder", { countProperty }, 8);
		UObject* holder = NewObjectOf(cls, "Holder");
		RegisterVMNativeFunc_3<int32_t*, vec3*, std::string*>("Actor", "IntDescIterator", &OptionalOuts, 313);

		std::vector<ExpressionValue> omitted{ ExpressionValue(), ExpressionValue(), ExpressionValue() };
		Invoke(313, nullptr, omitted);
		EXPECT_EQ(Seen<int32_t*>.value(), nullptr);
		EXPECT_EQ(Seen<vec3*>.value(), nullptr);
		EXPECT_EQ(Seen<std::string*>.value(), nullptr);

		// One call with three different kinds: a reference to the holder's property, an omitted
		// value, and a string the value owns. The null in the middle must not shift the others.
		std::vector<ExpressionValue> given{ ExpressionValue::PropertyRef(holder->PropertyData.Data, countProperty), ExpressionValue(), ExpressionValue(ExpressionValueType::String) };
		Invoke(313, nullptr, given);
		EXPECT_EQ(ValueIn<int32_t>(holder, countProperty), 12);
		EXPECT_EQ(Seen<vec3*>.value(), nullptr);
		EXPECT_EQ(given[2].ToString(), "out");

		// The bad value stands between two omitted ones. Null is for None alone, so an int given
		// for the vector raises before the native runs.
		std::vector<ExpressionValue> wrong{ ExpressionValue(), ExpressionValue::FromInt(1), ExpressionValue() };
		EXPECT_EQ(ErrorMessage([&] { Invoke(313, nullptr, wrong); }), "Accessed mismatched value type");
		EXPECT_EQ(Runs, 2);
	}

	// Every arity in both forms: the natives record self and the ints they get.
	std::vector<int32_t> SeenInts;

	// Ignores its number and gives int32_t. Expanding it over a sequence of N indices makes a list
	// of N int parameters.
	template<size_t>
	using IntAt = int32_t;

	// With self in front this is the member form; RecordFree has the same ints without it. An
	// empty pack assigns an empty list, so a native of no parameters still overwrites SeenInts.
	template<typename... Ints>
	void RecordMember(UObject* self, Ints... values)
	{
		SeenSelf = self;
		SeenInts = { values... };
	}

	template<typename... Ints>
	void RecordFree(Ints... values)
	{
		SeenSelf = nullptr;
		SeenInts = { values... };
	}

	// Turns a sequence into a function pointer: for the indices 0, 1 it returns the address of
	// RecordMember<int32_t, int32_t>, the native of two parameters.
	template<size_t... I>
	auto MemberOfArity(std::index_sequence<I...>)
	{
		return &RecordMember<IntAt<I>...>;
	}

	template<size_t... I>
	auto FreeOfArity(std::index_sequence<I...>)
	{
		return &RecordFree<IntAt<I>...>;
	}

	struct ArityCase
	{
		int32_t count;
		// A plain function pointer is enough, because the lambdas in the macro capture nothing.
		void (*registerBoth)(int32_t memberIndex, int32_t freeIndex);
	};

// The number of parameters is part of the registering function's name, so it has to be pasted as a
// token, which a template or a loop cannot do. N must therefore be a bare number: 3 gives
// RegisterVMNativeFunc_3, "Member3" and "Free3".
#define QE_ARITY_CASE(N) \
	ArityCase{ N, [](int32_t memberIndex, int32_t freeIndex) { \
		RegisterVMNativeFunc_##N("Arity", "Member" #N, MemberOfArity(std::make_index_sequence<N>()), memberIndex); \
		RegisterVMNativeFunc_##N("Arity", "Free" #N, FreeOfArity(std::make_index_sequence<N>()), freeIndex); \
	} }

	TEST_F(TypedNative, EveryArityInBothForms)
	{
		const ArityCase cases[] = {
			QE_ARITY_CASE(0), QE_ARITY_CASE(1), QE_ARITY_CASE(2), QE_ARITY_CASE(3), QE_ARITY_CASE(4),
			QE_ARITY_CASE(5), QE_ARITY_CASE(6), QE_ARITY_CASE(7), QE_ARITY_CASE(8), QE_ARITY_CASE(9),
			QE_ARITY_CASE(10), QE_ARITY_CASE(11), QE_ARITY_CASE(12), QE_ARITY_CASE(13),
		};
		UObject* self = GC::New<UObject>(NameString("Self"), nullptr, ObjectFlags(0));
		std::vector<ExpressionValue> values;
		// Thirteen distinct values, 100 to 112, enough for the largest case. The smaller ones get
		// the same vector and must read just its first values, in order.
		for (int32_t i = 0; i < 13; i++)
			values.push_back(ExpressionValue::FromInt(100 + i));

		for (const ArityCase& c : cases)
		{
			SCOPED_TRACE(c.count);
			// Each arity gets two neighbouring indices, 1000 and 1001 for none up to 1026 and 1027
			// for thirteen, so no two registrations meet.
			int32_t memberIndex = 1000 + 2 * c.count;
			c.registerBoth(memberIndex, memberIndex + 1);
			std::vector<int32_t> expected;
			for (int32_t i = 0; i < c.count; i++)
				expected.push_back(100 + i);

			SeenInts.clear();
			Invoke(memberIndex, self, values);
			EXPECT_EQ(SeenSelf, self);
			EXPECT_EQ(SeenInts, expected);

			// A list that no case expects. For arity 0 the expected list is empty, and without
			// this mark a native that never ran would look right.
			SeenInts.assign(1, -1);
			SeenSelf = self;
			Invoke(memberIndex + 1, self, values);
			EXPECT_EQ(SeenSelf, nullptr);
			EXPECT_EQ(SeenInts, expected);
		}
	}

#undef QE_ARITY_CASE

	TEST_F(TypedNative, MakingAndCallingABodyAllocatesNothing)
	{
		std::vector<ExpressionValue> values{ ExpressionValue::FromInt(3), ExpressionValue::FromInt(8), ExpressionValue::FromInt(0) };
		UObject* self = GC::New<UObject>(NameString("Self"), nullptr, ObjectFlags(0));

		// The values and the object are made before this reading, so their allocations do not
		// count. What is measured is making the two adapters and calling each once.
		const uint64_t before = AllocationCount();
		// The adapter has to carry just a function pointer, which NativeFunc can hold within
		// itself.
		NativeFunc free = NativeBinding::MakeFreeAdapter(&MaxOf);
		NativeFunc member = NativeBinding::MakeMemberAdapter(&RandRange);
		free(self, values.data());
		member(self, values.data());
		EXPECT_EQ(AllocationCount() - before, 0u);
		// Both natives write the same slot: MaxOf leaves 8, then RandRange overwrites it with 3 +
		// 8 = 11, so the second adapter did run.
		EXPECT_EQ(values[2].ToInt(), 11);
	}

	// A block whose address escapes: the compiler may not leave its new out.
	void* volatile Escaped = nullptr;

	// A compiler may drop a new and delete pair whose block is never used, and the count would
	// then come out too low. The store to a volatile makes the address observable.
	template<typename T>
	T* Escape(T* block)
	{
		Escaped = block;
		return block;
	}

	// The test program's allocator replaces every form of new and delete
	// alike, so that each pair the language makes meets one allocator (the
	// sanitizer build checks every free against its allocation), and it counts
	// the calling thread's allocations alone, whatever another thread (the
	// large-page areas are cut by some, with new (std::nothrow)) does meanwhile.
	TEST(CountingAllocator, EveryFormPairsAndOnlyTheCallingThreadCounts)
	{
		// Aligned beyond what plain new usually promises, so that new and delete of this type
		// select the forms that take an alignment.
		struct alignas(64) Wide
		{
			char Bytes[64];
		};
		// Stage 0 holds the other thread back, 1 lets both allocate at the same time, and 2 says
		// that the other is done and fromOther is set.
		std::atomic<int> stage{ 0 };
		uint64_t otherMade = 0;
		int* fromOther = nullptr;
		// Started before the first reading on this thread, because creating a thread may itself
		// allocate here.
		std::thread other([&] {
			while (stage.load() == 0)
			{
			}
			const uint64_t start = AllocationCount();
			for (int i = 0; i < 100; i++)
				delete Escape(new (std::nothrow) int(i));
			// Kept alive on purpose: this thread makes the block and the main thread deletes it,
			// so the pair crosses threads.
			fromOther = Escape(new int(7));
			otherMade = AllocationCount() - start;
			// The store comes after the plain writes to fromOther and otherMade, so a thread that
			// reads 2 also sees both.
			stage.store(2);
		});

		const uint64_t before = AllocationCount();
		stage.store(1);
		delete Escape(new int(1));
		delete[] Escape(new int[3]);
		delete Escape(new (std::nothrow) int(2));
		delete[] Escape(new (std::nothrow) int[3]);
		delete Escape(new Wide);
		delete[] Escape(new Wide[2]);
		delete Escape(new (std::nothrow) Wide);
		delete[] Escape(new (std::nothrow) Wide[2]);
		::operator delete(Escape(::operator new(24, std::align_val_t(256))), std::align_val_t(256));
		::operator delete(Escape(::operator new(24, std::align_val_t(256), std::nothrow)), std::align_val_t(256), std::nothrow);
		// Waits without allocating anything. fromOther must not be read before stage 2.
		while (stage.load() != 2)
		{
		}
		// A block of the other thread's, given back here.
		delete fromOther;
		// Eight new expressions and two direct calls of operator new make 10. Neither the deletes,
		// the block taken over from the other thread, nor that thread's own allocations add to it.
		EXPECT_EQ(AllocationCount() - before, 10u);
		other.join();
		// One hundred short-lived ints and the one handed over, counted by the thread that made
		// them.
		EXPECT_EQ(otherMade, 101u);
	}
}
