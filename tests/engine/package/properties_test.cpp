/*
 * Checks how property objects treat a raw value in memory: compare it, turn it to and from text,
 * load and save it, loop over static arrays, export it, and read and write their own description.
 * Most tests walk a table of cases in which a maker builds a fresh property, a Value constructs
 * storage through it, and a setter writes the bytes directly. The result is then read back mainly
 * as ValueToString text, so one string column can stand for every type. Loading tests feed literal
 * bytes through an in-memory stream and also compare the stream position. Saving tests write a
 * scratch file and compare its bytes in hex.
 */
#include "core/file.h"
#include "core/gamelaunchinfo.h"
#include "core/gc.h"
#include "core/logger.h"
#include "package/properties.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"

#include "scratch.h"
#include "textfixtures.h"

#include <gmock/gmock.h>
#include "errorcapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using qetest::Bytes;
using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace
{
	// The default name is part of the expected results: error texts such as "property Value holds
	// a value of tag type" and "for property Value" contain it, so changing it breaks those
	// tables.
	template<typename T>
	T* NewProperty(const char* name = "Value")
	{
		return GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
	}

	// The place of a name in the list is the byte value it stands for, counted from 0.
	UEnum* NewEnum(std::initializer_list<const char*> names)
	{
		UEnum* e = GC::New<UEnum>(NameString("ETestEnum"), nullptr, ObjectFlags(0));
		for (const char* name : names)
			e->Names.Add(NameString(name));
		return e;
	}

	// Red is 0, Green 1 and Blue 2, so the tables use 5 as a byte that has no name and must print
	// as a number.
	UByteProperty* NewByteWithEnum()
	{
		UByteProperty* property = NewProperty<UByteProperty>();
		property->Enum = NewEnum({ "Red", "Green", "Blue" });
		return property;
	}

	// One value of a property, constructed and destroyed through it.
	class Value
	{
	public:
		// The storage is zeroed before Construct because a bool property sets up only its own bit
		// of the word. Without the memset the other 31 bits would be indeterminate.
		explicit Value(UProperty* property) : property(property)
		{
			EXPECT_LE(property->Size(), sizeof(storage));
			std::memset(storage, 0, sizeof(storage));
			property->Construct(storage);
		}
		// String values own memory, so the value must be destroyed through the same property that
		// constructed it. The property therefore has to outlive the Value.
		~Value() { property->Destroy(storage); }
		// A copy would duplicate the raw bytes of a std::string, and both copies would then be
		// destroyed, so copying is ruled out.
		Value(const Value&) = delete;
		Value& operator=(const Value&) = delete;

		void* Get() { return storage; }
		// T must be the type the property constructed in the storage; nothing here checks it.
		template<typename T>
		T& As() { return *reinterpret_cast<T*>(storage); }

	private:
		UProperty* property;
		// Must hold one element of the largest property tested through Value, at its alignment. A
		// new property type with a bigger value needs this raised along with it.
		alignas(16) uint8_t storage[64];
	};

	// The buffer has one more byte than the size given to the stream, so an empty string still
	// gives a real allocation. The stream is told only bytes.size(), and the cut-short cases rely
	// on it raising at that length. A package is needed only where the data holds name indexes or
	// its layout depends on the package version.
	std::unique_ptr<ObjectStream> StreamOver(const std::string& bytes, Package* package = nullptr)
	{
		auto data = std::make_unique<uint8_t[]>(bytes.size() + 1);
		std::memcpy(data.get(), bytes.data(), bytes.size());
		return std::make_unique<ObjectStream>(package, std::move(data), 0, int32_t(bytes.size()), NameString("Test"), nullptr);
	}

	using Maker = std::function<UProperty*()>;
	using Setter = std::function<void(void*)>;

	// Writes the whole 32-bit word, not one bit. This works because a fresh bool property has
	// BitMask 1, so a word of 1 reads as True and a word of 0 as False.
	Setter SetBool(bool value)
	{
		return [value](void* p) { *static_cast<uint32_t*>(p) = value ? 1 : 0; };
	}

	/////////////////////////////////////////////////////////////////////////

	TEST(SimpleProperties, ValueOperations)
	{
		// Each case compares a with b in that order; aIsDefault and aText are about a alone. To
		// check the reverse order, a second row with the values swapped is needed.
		struct Case
		{
			const char* what;
			Maker make;
			Setter setA;
			Setter setB;
			bool equals;
			bool less;
			bool aIsDefault;
			std::string aText;
		};
		auto boolMaker = [] { return NewProperty<UBoolProperty>(); };
		auto byteMaker = [] { return NewProperty<UByteProperty>(); };
		auto intMaker = [] { return NewProperty<UIntProperty>(); };
		auto floatMaker = [] { return NewProperty<UFloatProperty>(); };
		auto nameMaker = [] { return NewProperty<UNameProperty>(); };
		auto stringMaker = [] { return NewProperty<UStringProperty>(); };
		auto strMaker = [] { return NewProperty<UStrProperty>(); };
		auto pointerMaker = [] { return NewProperty<UPointerProperty>(); };
		// The property template used directly, without a named subclass, shows the fallback
		// behaviour: its text is "?" whatever it holds, and not even zero counts as its default
		// value.
		auto plainMaker = [] { return NewProperty<UPropertyT<int32_t>>(); };
		auto anyMaker = [] { return NewProperty<UAnyProperty>(); };
		auto byteV = [](uint8_t v) -> Setter { return [v](void* p) { *static_cast<uint8_t*>(p) = v; }; };
		auto intV = [](int32_t v) -> Setter { return [v](void* p) { *static_cast<int32_t*>(p) = v; }; };
		auto floatV = [](float v) -> Setter { return [v](void* p) { *static_cast<float*>(p) = v; }; };
		auto nameV = [](const char* v) -> Setter { return [v](void* p) { *static_cast<NameString*>(p) = NameString(v); }; };
		auto textV = [](std::string v) -> Setter { return [v](void* p) { *static_cast<std::string*>(p) = v; }; };
		auto pointerV = [](uintptr_t v) -> Setter { return [v](void* p) { *static_cast<void**>(p) = reinterpret_cast<void*>(v); }; };
		// Leaves what Construct made, so rows with this setter check the constructed value itself:
		// the name None, the empty string, the null pointer.
		Setter none = [](void*) {};

		// Several rows pin down the kind of comparison. Byte 200 is not less than 1, which it
		// would be if read as signed (-56), and the string "\xff" likewise sorts after "a".
		// Negative zero equals zero and is a default although its text keeps the sign, while NaN
		// is neither equal to nor less than itself.
		const Case cases[] = {
			{ "byte equal", byteMaker, byteV(7), byteV(7), true, false, false, "7" },
			{ "byte zero", byteMaker, byteV(0), byteV(200), false, true, true, "0" },
			{ "byte order is unsigned", byteMaker, byteV(200), byteV(1), false, false, false, "200" },
			{ "byte past the enum", NewByteWithEnum, byteV(5), byteV(5), true, false, false, "5" },
			{ "byte enum name", NewByteWithEnum, byteV(1), byteV(2), false, true, false, "Green" },
			{ "int order is signed", intMaker, intV(-1), intV(1), false, true, false, "-1" },
			{ "int zero", intMaker, intV(0), intV(0), true, false, true, "0" },
			{ "bool set", boolMaker, SetBool(true), SetBool(false), false, false, false, "True" },
			{ "bool clear", boolMaker, SetBool(false), SetBool(true), false, true, true, "False" },
			{ "float six decimals", floatMaker, floatV(1.5f), floatV(1.5f), true, false, false, "1.500000" },
			{ "float order", floatMaker, floatV(0.1f), floatV(0.2f), false, true, false, "0.100000" },
			{ "float negative zero is zero", floatMaker, floatV(-0.0f), floatV(0.0f), true, false, true, "-0.000000" },
			{ "float NaN is never equal", floatMaker, floatV(std::nanf("")), floatV(std::nanf("")), false, false, false, "nan" },
			{ "name ignores case", nameMaker, nameV("Foo"), nameV("FOO"), true, false, false, "Foo" },
			{ "name None", nameMaker, none, nameV("None"), true, false, true, "None" },
			{ "string shorter first", stringMaker, textV("ab"), textV("abc"), false, true, false, "\"ab\"" },
			{ "string byte order", stringMaker, textV("\xff"), textV("a"), false, false, false, "\"\xff\"" },
			{ "string empty", stringMaker, none, textV(""), true, false, true, "\"\"" },
			{ "str no escaping", strMaker, textV("say \"hi\""), textV("say \"hi\""), true, false, false, "\"say \"hi\"\"" },
			{ "str case matters", strMaker, textV("A"), textV("a"), false, true, false, "\"A\"" },
			{ "pointer", pointerMaker, pointerV(0x10), pointerV(0x20), false, true, false, "pointer" },
			{ "pointer null is no default", pointerMaker, none, none, true, false, false, "pointer" },
			{ "plain property", plainMaker, intV(3), intV(4), false, true, false, "?" },
			{ "plain property zero", plainMaker, intV(0), intV(0), true, false, false, "?" },
			{ "any", anyMaker, none, none, true, false, false, "?" },
		};

		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			UProperty* property = c.make();
			Value a(property), b(property);
			c.setA(a.Get());
			c.setB(b.Get());
			EXPECT_EQ(property->Equals(a.Get(), b.Get()), c.equals);
			EXPECT_EQ(property->LessThan(a.Get(), b.Get()), c.less);
			EXPECT_EQ(property->IsDefaultValue(a.Get()), c.aIsDefault);
			EXPECT_EQ(property->ValueToString(a.Get()), c.aText);
		}
	}

	TEST(SimpleProperties, LayoutAndKinds)
	{
		// The property pointer is made while the table is built, so each row has its own fresh
		// object and the checks below see values no other row has touched.
		struct Case
		{
			const char* what;
			UProperty* property;
			int32_t kind;
			size_t alignment;
			size_t size;
		};
		const Case cases[] = {
			{ "Property", NewProperty<UPropertyT<int32_t>>(), ValueKind::None, 4, 4 },
			{ "Byte", NewProperty<UByteProperty>(), ValueKind::Byte, 1, 1 },
			{ "Int", NewProperty<UIntProperty>(), ValueKind::Int, 4, 4 },
			{ "Bool", NewProperty<UBoolProperty>(), ValueKind::Bool, 4, 4 },
			{ "Float", NewProperty<UFloatProperty>(), ValueKind::Float, 4, 4 },
			{ "Name", NewProperty<UNameProperty>(), ValueKind::Name, 4, 8 },
			{ "Str", NewProperty<UStrProperty>(), ValueKind::String, alignof(std::string), sizeof(std::string) },
			{ "String", NewProperty<UStringProperty>(), ValueKind::String, alignof(std::string), sizeof(std::string) },
			{ "Pointer", NewProperty<UPointerProperty>(), ValueKind::None, 8, 8 },
			{ "Any", NewProperty<UAnyProperty>(), ValueKind::None, 1, 1 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			EXPECT_EQ(c.property->ValueKind, c.kind);
			EXPECT_EQ(c.property->Alignment(), c.alignment);
			EXPECT_EQ(c.property->Size(), c.size);
			// These are the values a property has before anything is loaded or laid out. Other
			// tests lean on them: the Value class stores a single element because the dimension is
			// 1, and SetBool writes bit 0 because BitMask is 1.
			EXPECT_EQ(c.property->ArrayDimension, 1);
			EXPECT_EQ(c.property->PropertyFlags, 0u);
			EXPECT_TRUE(c.property->Category.IsNone());
			EXPECT_EQ(c.property->RepOffset, 0);
			EXPECT_EQ(c.property->DataOffset, 0u);
			EXPECT_EQ(c.property->BitMask, 1u);
		}
	}

	TEST(SimpleProperties, FloatTextMatchesPrintfWhateverTheLocale)
	{
		// The ends of the range matter here: FLT_MAX needs 39 digits before the point, so a short
		// buffer would show, and FLT_MIN, 1e-7f and 0.0000005f test rounding at the sixth decimal.
		const float values[] = { 1.5f, 0.0f, -0.0f, 0.1f, -3.25f, 1e10f, 123456.789f, 1e-7f, 0.0000005f, FLT_MAX, -FLT_MAX, FLT_MIN };
		UFloatProperty* property = NewProperty<UFloatProperty>();
		for (float v : values)
		{
			SCOPED_TRACE(v);
			EXPECT_EQ(property->ValueToString(&v), qetest::PrintfFixed(v));
		}

		// Must come after the loop above, because from here on printf writes a comma and could no
		// longer serve as the expected text.
		qetest::CommaDecimalLocale comma;
		if (!comma.active)
			GTEST_SKIP() << "a decimal-comma locale could not be built";
		float v = 1.5f;
		// Proves that the locale really is in effect. Otherwise the next check would pass without
		// showing that ValueToString ignores it.
		ASSERT_EQ(qetest::PrintfFixed(v), "1,500000");
		EXPECT_EQ(property->ValueToString(&v), "1.500000");
	}

	TEST(SimpleProperties, SetValueFromString)
	{
		struct Case
		{
			const char* what;
			Maker make;
			// Runs before the text is applied, so that rows whose text must be ignored can show
			// that the earlier value survived.
			Setter before;
			std::string text;
			std::string after; // ValueToString of the result
		};
		auto byteMaker = [] { return NewProperty<UByteProperty>(); };
		auto intMaker = [] { return NewProperty<UIntProperty>(); };
		auto boolMaker = [] { return NewProperty<UBoolProperty>(); };
		auto floatMaker = [] { return NewProperty<UFloatProperty>(); };
		auto byteV = [](uint8_t v) -> Setter { return [v](void* p) { *static_cast<uint8_t*>(p) = v; }; };
		auto intV = [](int32_t v) -> Setter { return [v](void* p) { *static_cast<int32_t*>(p) = v; }; };
		Setter none = [](void*) {};

		// Numbers are cut to the type: 300 for a byte is stored as 300 - 256 = 44. For the str
		// rows remember that ValueToString adds a pair of quotes of its own: "abc" in quotes is
		// stored as abc and prints with quotes again, whereas a lone quote is stored as it is and
		// prints as three quotes. The string property strips nothing, so its quotes come out
		// doubled.
		const Case cases[] = {
			{ "int", intMaker, none, "42", "42" },
			{ "int blanks, sign and trailing text", intMaker, none, "  -17xyz", "-17" },
			{ "int plus sign", intMaker, none, "+5", "5" },
			{ "byte truncated to 8 bits", byteMaker, none, "300", "44" },
			{ "byte trailing text", byteMaker, none, "7abc", "7" },
			{ "byte without enum keeps other text", byteMaker, byteV(9), "Green", "9" },
			{ "enum digits are numbers", NewByteWithEnum, none, "2", "Blue" },
			{ "enum digits past the names", NewByteWithEnum, none, "5", "5" },
			{ "enum name in any case", NewByteWithEnum, none, "gREEN", "Green" },
			{ "enum unknown name keeps the value", NewByteWithEnum, byteV(2), "Purple", "Blue" },
			{ "enum empty text keeps the value", NewByteWithEnum, byteV(1), "", "Green" },
			{ "enum sign is not a digit", NewByteWithEnum, byteV(1), "-1", "Green" },
			{ "bool true", boolMaker, none, "TRUE", "True" },
			{ "bool 1", boolMaker, none, "1", "True" },
			{ "bool false", boolMaker, SetBool(true), "False", "False" },
			{ "bool 0", boolMaker, SetBool(true), "0", "False" },
			{ "float", floatMaker, none, "1.5", "1.500000" },
			{ "float exponent and blanks", floatMaker, none, " -2.25e1", "-22.500000" },
			{ "float trailing text", floatMaker, none, "3abc", "3.000000" },
			{ "name", [] { return NewProperty<UNameProperty>(); }, none, "SomeName", "SomeName" },
			{ "string keeps quotes", [] { return NewProperty<UStringProperty>(); }, none, "\"x\"", "\"\"x\"\"" },
			{ "str strips one pair of quotes", [] { return NewProperty<UStrProperty>(); }, none, "\"abc\"", "\"abc\"" },
			{ "str two quotes become empty", [] { return NewProperty<UStrProperty>(); }, none, "\"\"", "\"\"" },
			{ "str lone quote stays", [] { return NewProperty<UStrProperty>(); }, none, "\"", "\"\"\"" },
			{ "str open quote stays", [] { return NewProperty<UStrProperty>(); }, none, "\"ab", "\"\"ab\"" },
			{ "str inner quotes stay", [] { return NewProperty<UStrProperty>(); }, none, "\"a\"b\"", "\"a\"b\"" },
			{ "pointer ignores text", [] { return NewProperty<UPointerProperty>(); }, none, "123", "pointer" },
			{ "plain property ignores text", [] { return NewProperty<UPropertyT<int32_t>>(); }, intV(3), "5", "?" },
			{ "any ignores text", [] { return NewProperty<UAnyProperty>(); }, none, "5", "?" },
		};

		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			UProperty* property = c.make();
			Value value(property);
			c.before(value.Get());
			property->SetValueFromString(value.Get(), c.text);
			EXPECT_EQ(property->ValueToString(value.Get()), c.after);
		}

		// Text that names nothing leaves the plain property's value alone.
		UProperty* plain = NewProperty<UPropertyT<int32_t>>();
		Value v(plain);
		v.As<int32_t>() = 3;
		plain->SetValueFromString(v.Get(), "5");
		// The table cannot show this, as the plain property prints "?" for any value, so the int
		// is read straight from the storage.
		EXPECT_EQ(v.As<int32_t>(), 3);
	}

	TEST(SimpleProperties, TextThatDoesNotConvertRaises)
	{
		struct Case
		{
			const char* what;
			Maker make;
			std::string text;
			std::string conversion; // the standard library's conversion named in its message
		};
		auto intMaker = [] { return NewProperty<UIntProperty>(); };
		auto floatMaker = [] { return NewProperty<UFloatProperty>(); };
		// A byte goes through the same integer conversion as an int before it is cut to 8 bits. So
		// 300 is accepted as 44 in the test above, while 99999999999 does not fit an int and
		// raises here.
		const Case cases[] = {
			{ "int letters", intMaker, "abc", "stoi" },
			{ "int empty", intMaker, "", "stoi" },
			{ "int too large", intMaker, "99999999999", "stoi" },
			{ "byte too large", NewByteWithEnum, "99999999999", "stoi" },
			{ "float letters", floatMaker, "x1", "stof" },
			{ "float too large", floatMaker, "1e99", "stof" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			UProperty* property = c.make();
			Value value(property);
			std::string message = qetest::ErrorMessage([&] { property->SetValueFromString(value.Get(), c.text); });
			// The wording of stoi and stof errors differs between standard libraries, so only the
			// function name and the suffix with the offending text are compared.
			EXPECT_THAT(message, HasSubstr(c.conversion));
			EXPECT_THAT(message, EndsWith(" (value = " + c.text + ")"));
			EXPECT_GT(message.size(), (" (value = " + c.text + ")").size());
		}

		UBoolProperty* flag = NewProperty<UBoolProperty>();
		Value word(flag);
		// A bool takes only its known words and digits and raises on everything else, empty text
		// included. This differs from a byte with an enum, which keeps its value when the text is
		// unknown or empty.
		EXPECT_EQ(qetest::ErrorMessage([&] { flag->SetValueFromString(word.Get(), "yes"); }), "Invalid bool value given to SetValueFromString(): yes");
		EXPECT_EQ(qetest::ErrorMessage([&] { flag->SetValueFromString(word.Get(), ""); }), "Invalid bool value given to SetValueFromString(): ");
	}

	TEST(SimpleProperties, BoolsSharingAWordTouchOnlyTheirBits)
	{
		UBoolProperty* low = NewProperty<UBoolProperty>("bLow");
		UBoolProperty* high = NewProperty<UBoolProperty>("bHigh");
		// Bits 0 and 2 of one word. The masks are set by hand here, as no struct layout assigns
		// them.
		low->BitMask = 0x1;
		high->BitMask = 0x4;

		uint32_t word = 0x1;
		// 0x1 with bit 0x4 added gives 0x5. Constructing the high bool afterwards clears 0x4 only
		// and gives 0x1 again, so the low bool keeps its value.
		high->SetValueFromString(&word, "true");
		EXPECT_EQ(word, 0x5u);
		EXPECT_EQ(high->ValueToString(&word), "True");
		high->Construct(&word);
		EXPECT_EQ(word, 0x1u);
		EXPECT_TRUE(low->GetBool(&word));

		// All source bits are set, but only 0x4 may arrive in the empty destination. In the second
		// copy the source is 0 and the destination 0xF0, which must stay as it is because none of
		// its set bits belongs to the mask.
		uint32_t source = 0xFFFFFFFF;
		uint32_t dest = 0x0;
		high->CopyConstruct(&dest, &source);
		EXPECT_EQ(dest, 0x4u);
		source = 0x0;
		dest = 0xF0;
		high->CopyAssign(&dest, &source);
		EXPECT_EQ(dest, 0xF0u);

		// Other bits do not take part in comparisons.
		uint32_t a = 0x4, b = 0x5;
		// Under mask 0x4 both words have the bit set and are equal. Under mask 0x1 they are 0 and
		// 1, so they differ, the first is less, and it is a default value although its word is not
		// zero.
		EXPECT_TRUE(high->Equals(&a, &b));
		EXPECT_FALSE(low->Equals(&a, &b));
		EXPECT_TRUE(low->LessThan(&a, &b));
		EXPECT_TRUE(low->IsDefaultValue(&a));
	}

	/////////////////////////////////////////////////////////////////////////

	TEST(SimplePropertyLoad, TaggedValues)
	{
		struct Case
		{
			const char* what;
			Maker make;
			int32_t tagType;
			int32_t tagSize;
			uint8_t boolValue;
			std::string bytes;
			std::string expect; // ValueToString after the load, or the error
			// Stream position after the load. It is 0 in the error rows: a tag of the wrong type
			// must be refused before any data is read, and a read that would pass the end must not
			// move the stream.
			uint64_t consumed;
		};
		auto byteMaker = [] { return NewProperty<UByteProperty>(); };
		auto intMaker = [] { return NewProperty<UIntProperty>(); };
		auto boolMaker = [] { return NewProperty<UBoolProperty>(); };
		auto floatMaker = [] { return NewProperty<UFloatProperty>(); };
		auto nameMaker = [] { return NewProperty<UNameProperty>(); };
		auto stringMaker = [] { return NewProperty<UStringProperty>(); };
		auto strMaker = [] { return NewProperty<UStrProperty>(); };
		auto pointerMaker = [] { return NewProperty<UPointerProperty>(); };
		// The second number is the tag type the property wants. It is 0 for the plain and any
		// properties, which have no tag type of their own and so refuse the int tag they are
		// given.
		auto mismatch = [](int found, int expected) {
			return "Property value does not match property type!: property Value holds a value of tag type " + std::to_string(found) + " where tag type " +
				std::to_string(expected) + " belongs";
		};
		const std::string eof = "Unexpected end of file";

		// Strings take exactly the tag's size from the stream even if a zero ends the text sooner:
		// five bytes "ab", zero, "cd" give ab with position 5, so that the next tag is read from
		// the right place. A bool takes its value from the tag alone, and the bytes in its rows
		// hold the opposite value to prove it. The pointer accepts an int tag, and str accepts
		// both 7 and 13 while string accepts only 7.
		const Case cases[] = {
			{ "byte", byteMaker, 1, 1, 0, Bytes({ 0xC8, 0x99 }), "200", 1 },
			{ "int", intMaker, 2, 4, 0, Bytes({ 0xFE, 0xFF, 0xFF, 0xFF }), "-2", 4 },
			{ "float", floatMaker, 4, 4, 0, Bytes({ 0x00, 0x00, 0xC0, 0x3F }), "1.500000", 4 },
			{ "bool true has no data", boolMaker, 3, 0, 1, Bytes({ 0x00 }), "True", 0 },
			{ "bool false", boolMaker, 3, 0, 0, Bytes({ 0x01 }), "False", 0 },
			{ "string up to the zero, all bytes consumed", stringMaker, 7, 5, 0, Bytes({ 'a', 'b', 0, 'c', 'd', 'Z' }), "\"ab\"", 5 },
			{ "string without zero", stringMaker, 7, 3, 0, "xyzW", "\"xyz\"", 3 },
			{ "str from a raw string tag", strMaker, 7, 3, 0, Bytes({ 'h', 'i', 0, 'Q' }), "\"hi\"", 3 },
			{ "str in the string form", strMaker, 13, 3, 0, Bytes({ 'h', 'i', 0, 'Q' }), "\"hi\"", 3 },
			{ "pointer", pointerMaker, 2, 4, 0, Bytes({ 1, 2, 3, 4 }), "pointer", 4 },

			{ "byte given an int tag", byteMaker, 2, 4, 0, Bytes({ 1, 0, 0, 0 }), mismatch(2, 1), 0 },
			{ "int given a float tag", intMaker, 4, 4, 0, Bytes({ 1, 0, 0, 0 }), mismatch(4, 2), 0 },
			{ "bool given an int tag", boolMaker, 2, 4, 0, Bytes({ 1, 0, 0, 0 }), mismatch(2, 3), 0 },
			{ "float given an int tag", floatMaker, 2, 4, 0, Bytes({ 1, 0, 0, 0 }), mismatch(2, 4), 0 },
			{ "name given a string tag", nameMaker, 7, 1, 0, Bytes({ 0 }), mismatch(7, 6), 0 },
			{ "string given the string form", stringMaker, 13, 1, 0, Bytes({ 0 }), mismatch(13, 7), 0 },
			{ "str given a name tag", strMaker, 6, 1, 0, Bytes({ 0 }), mismatch(6, 13), 0 },
			{ "pointer given a float tag", pointerMaker, 4, 4, 0, Bytes({ 1, 0, 0, 0 }), mismatch(4, 2), 0 },
			{ "plain property", [] { return NewProperty<UPropertyT<int32_t>>(); }, 2, 4, 0, Bytes({ 1, 0, 0, 0 }), mismatch(2, 0), 0 },
			{ "any", [] { return NewProperty<UAnyProperty>(); }, 2, 4, 0, Bytes({ 1, 0, 0, 0 }), mismatch(2, 0), 0 },

			{ "int cut short", intMaker, 2, 4, 0, Bytes({ 1, 0, 0 }), eof, 0 },
			{ "string size past the data", stringMaker, 7, 10, 0, "abcde", eof, 0 },
			{ "string negative size", stringMaker, 7, -1, 0, "abcde", eof, 0 },
			{ "string huge size", strMaker, 7, 0x7FFFFFFF, 0, "abcde", eof, 0 },
		};

		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			UProperty* property = c.make();
			Value value(property);
			// No package is given, and the row with tag type 13 shows that the str is then read as
			// bytes up to a zero, without the length that a version 69 package puts in front.
			auto stream = StreamOver(c.bytes);
			PropertyTag tag;
			tag.Type = c.tagType;
			tag.Size = c.tagSize;
			tag.BoolValue = c.boolValue;
			std::string error = qetest::ErrorMessage([&] { property->LoadValue(value.Get(), stream.get(), tag); });
			// One column holds either the value text or the error. A row that expects an error
			// still fails if the load succeeds, since the value's text does not match the message.
			if (error == "(no error)")
				EXPECT_EQ(property->ValueToString(value.Get()), c.expect);
			else
				EXPECT_EQ(error, c.expect);
			EXPECT_EQ(stream->GetPosition(), c.consumed);
		}
	}

	TEST(SimplePropertyLoad, StructMembers)
	{
		struct Case
		{
			const char* what;
			Maker make;
			std::string bytes;
			std::string expect;
			uint64_t consumed;
		};
		auto boolMaker = [] { return NewProperty<UBoolProperty>(); };
		const std::string unsupported = "Unsupported struct member type";
		// As a struct member a bool does take a byte from the stream, and only the byte 1 sets it;
		// 2 clears it just as 0 does. Str is supported as a member but string is not, and an
		// unsupported type must raise before it reads anything. The int row is little-endian:
		// 0x39, 0x30 is 0x3039, or 12345.
		const Case cases[] = {
			{ "bool 1 sets", boolMaker, Bytes({ 1 }), "True", 1 },
			{ "bool 2 clears", boolMaker, Bytes({ 2 }), "False", 1 },
			{ "bool 0 clears", boolMaker, Bytes({ 0 }), "False", 1 },
			{ "byte", [] { return NewProperty<UByteProperty>(); }, Bytes({ 0xFF }), "255", 1 },
			{ "int", [] { return NewProperty<UIntProperty>(); }, Bytes({ 0x39, 0x30, 0, 0 }), "12345", 4 },
			{ "float", [] { return NewProperty<UFloatProperty>(); }, Bytes({ 0, 0, 0x80, 0xBF }), "-1.000000", 4 },
			{ "str", [] { return NewProperty<UStrProperty>(); }, Bytes({ 'o', 'k', 0, 'x' }), "\"ok\"", 3 },
			{ "pointer", [] { return NewProperty<UPointerProperty>(); }, Bytes({ 1, 2, 3, 4 }), "pointer", 4 },
			{ "string", [] { return NewProperty<UStringProperty>(); }, Bytes({ 'o', 0 }), unsupported + ": Value of type StringProperty", 0 },
			{ "plain property", [] { return NewProperty<UPropertyT<int32_t>>(); }, Bytes({ 1, 0, 0, 0 }), unsupported + ": Value", 0 },
			{ "any", [] { return NewProperty<UAnyProperty>(); }, Bytes({ 1 }), unsupported + ": Value of type AnyProperty", 0 },
			{ "int cut short", [] { return NewProperty<UIntProperty>(); }, Bytes({ 1, 0 }), "Unexpected end of file", 0 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			UProperty* property = c.make();
			Value value(property);
			// Construct has already cleared the bit, so a load that did nothing would also print
			// False. Starting from all ones makes the clearing visible.
			if (dynamic_cast<UBoolProperty*>(property))
				value.As<uint32_t>() = 0xFFFFFFFF;
			auto stream = StreamOver(c.bytes);
			std::string error = qetest::ErrorMessage([&] { property->LoadStructMemberValue(value.Get(), stream.get()); });
			if (error == "(no error)")
				EXPECT_EQ(property->ValueToString(value.Get()), c.expect);
			else
				EXPECT_EQ(error, c.expect);
			EXPECT_EQ(stream->GetPosition(), c.consumed);
		}
	}

	// A pointer takes 8 bytes in memory but 4 in the data. The bytes 78 56 34 12 are read as
	// 0x12345678, and comparing the whole pointer also shows that the upper half is zero.
	TEST(SimplePropertyLoad, PointerKeepsTheLowBits)
	{
		UPointerProperty* property = NewProperty<UPointerProperty>();
		Value value(property);
		auto stream = StreamOver(Bytes({ 0x78, 0x56, 0x34, 0x12 }));
		PropertyTag tag;
		tag.Type = PropertyTagType::Int;
		tag.Size = 4;
		property->LoadValue(value.Get(), stream.get(), tag);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(value.As<void*>()), 0x12345678u);
	}

	TEST(SimpleProperties, SaveHeader)
	{
		struct Case
		{
			const char* what;
			Maker make;
			Setter set;
			int32_t type;
			uint8_t boolValue;
		};
		Setter none = [](void*) {};
		const Case cases[] = {
			{ "byte", [] { return NewProperty<UByteProperty>(); }, none, 1, 0 },
			{ "int", [] { return NewProperty<UIntProperty>(); }, none, 2, 0 },
			{ "bool true", [] { return NewProperty<UBoolProperty>(); }, SetBool(true), 3, 1 },
			{ "bool false", [] { return NewProperty<UBoolProperty>(); }, SetBool(false), 3, 0 },
			{ "float", [] { return NewProperty<UFloatProperty>(); }, none, 4, 0 },
			{ "name", [] { return NewProperty<UNameProperty>(); }, none, 6, 0 },
			{ "string", [] { return NewProperty<UStringProperty>(); }, none, 7, 0 },
			{ "str", [] { return NewProperty<UStrProperty>(); }, none, 13, 0 },
			{ "pointer", [] { return NewProperty<UPointerProperty>(); }, none, 2, 0 },
			{ "plain property is not saved", [] { return NewProperty<UPropertyT<int32_t>>(); }, none, 0, 0 },
			{ "any is not saved", [] { return NewProperty<UAnyProperty>(); }, none, 0, 0 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			UProperty* property = c.make();
			Value value(property);
			c.set(value.Get());
			PropertyTag tag;
			// A type that no row expects, so a SaveHeader that leaves the tag untouched is
			// noticed. The plain and any properties must actively write 0.
			tag.Type = 99;
			property->SaveHeader(value.Get(), tag);
			EXPECT_EQ(tag.Type, c.type);
			EXPECT_EQ(tag.BoolValue, c.boolValue);
		}
	}

	/////////////////////////////////////////////////////////////////////////

	// A property whose elements are 6 bytes aligned to 4, recording what the
	// loops ask of it. Element values are their first byte.
	class RecordingProperty : public UProperty
	{
		QE_NATIVE_CLASS(RecordingProperty)
	public:
		// Starts as the Int kind, which MarkValues skips; the marking test changes ValueKind on
		// the object to reach MarkValue.
		RecordingProperty(NameString name, UClass* cls, ObjectFlags flags) : UProperty(name, cls, flags, ValueKind::Int) {}

		size_t Alignment() override { return 4; }
		size_t Size() override { return 6; }
		void Construct(void* value) override { Record(value); }
		void CopyConstruct(void* dest, const void*) override { Record(dest); }
		void CopyAssign(void* dest, const void*) override { Record(dest); }
		void Destroy(void* value) override { Record(value); }
		// Only the first operand is recorded, because offsets are measured from one base and the
		// second operand lies in another array. LessThan does the same.
		bool Equals(const void* a, const void* b) override
		{
			Record(a);
			return *static_cast<const uint8_t*>(a) == *static_cast<const uint8_t*>(b);
		}
		bool LessThan(const void* a, const void* b) override
		{
			Record(a);
			return *static_cast<const uint8_t*>(a) < *static_cast<const uint8_t*>(b);
		}
		// Moves the head on by one for each call and never reads it, so the distance between the
		// returned and the given head is the number of elements marked.
		GCBlock* MarkValue(GCBlock* head, void* value) override
		{
			Record(value);
			return head + 1;
		}

		void Record(const void* value) { offsets.push_back(static_cast<const uint8_t*>(value) - base); }

		// Start of the array the offsets are measured from. It must be the array passed as the
		// first argument of the loop under test, or the recorded offsets mean nothing.
		const uint8_t* base = nullptr;
		std::vector<ptrdiff_t> offsets;
	};

	class PropertyLoops : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			property->ArrayDimension = 3;
			std::memset(a, 0, sizeof(a));
			std::memset(b, 0, sizeof(b));
			property->base = a;
		}

		// Writes only the first byte of each element, which is the one the recording property
		// compares. The factor 8 is the element stride and has to follow it if Size or Alignment
		// changes.
		void SetElements(uint8_t* block, std::initializer_list<uint8_t> values)
		{
			size_t i = 0;
			for (uint8_t v : values)
				block[8 * i++] = v;
		}

		RecordingProperty* property = NewProperty<RecordingProperty>();
		// Three elements of 8 bytes each, matching the dimension set in SetUp.
		uint8_t a[24];
		uint8_t b[24];
	};

	TEST_F(PropertyLoops, EachLoopVisitsEveryElementAtTheStride)
	{
		// The size 6 is rounded up to the alignment 4, which gives 8. A loop that stepped by the
		// size alone would visit 0, 6 and 12 instead.
		EXPECT_EQ(property->GetElementStride(), 8u);
		const std::vector<ptrdiff_t> all = { 0, 8, 16 };

		property->ConstructValues(a);
		EXPECT_EQ(property->offsets, all);
		property->offsets.clear();
		// The destination comes first, and it is the destination that gets recorded, so a must be
		// passed there for the offsets to fit.
		property->CopyConstructValues(a, b);
		EXPECT_EQ(property->offsets, all);
		property->offsets.clear();
		property->CopyAssignValues(a, b);
		EXPECT_EQ(property->offsets, all);
		property->offsets.clear();
		property->DestroyValues(a);
		EXPECT_EQ(property->offsets, all);
	}

	TEST_F(PropertyLoops, ValuesEqualStopsAtTheFirstDifference)
	{
		SetElements(a, { 1, 2, 3 });
		SetElements(b, { 1, 2, 3 });
		EXPECT_TRUE(property->ValuesEqual(a, b));

		property->offsets.clear();
		// Elements 1 and 2 both differ now, but only offsets 0 and 8 may be recorded: the scan
		// ends at the first difference.
		b[8] = 9;
		b[16] = 9;
		EXPECT_FALSE(property->ValuesEqual(a, b));
		EXPECT_EQ(property->offsets, (std::vector<ptrdiff_t>{ 0, 8 }));
	}

	TEST_F(PropertyLoops, ValuesLessTakesTheFirstLessElement)
	{
		// This is not a lexicographic comparison. For { 5, 3, 0 } against { 5, 2, 9 } the second
		// element is greater, yet the scan goes on and 0 < 9 makes the result true. The offsets in
		// compared tell how far the scan went.
		struct Case
		{
			std::initializer_list<uint8_t> a;
			std::initializer_list<uint8_t> b;
			bool less;
			std::vector<ptrdiff_t> compared;
		};
		const Case cases[] = {
			{ { 5, 1, 9 }, { 5, 2, 0 }, true, { 0, 8 } },      // later elements not consulted
			{ { 5, 3, 0 }, { 5, 2, 9 }, true, { 0, 8, 16 } },  // a greater element does not stop the scan
			{ { 1, 1, 1 }, { 1, 1, 1 }, false, { 0, 8, 16 } },
			{ { 2, 2, 2 }, { 1, 1, 1 }, false, { 0, 8, 16 } },
		};
		for (const Case& c : cases)
		{
			SetElements(a, c.a);
			SetElements(b, c.b);
			property->offsets.clear();
			EXPECT_EQ(property->ValuesLess(a, b), c.less);
			EXPECT_EQ(property->offsets, c.compared);
		}
	}

	TEST_F(PropertyLoops, MarkValuesOnlyForKindsWithReferences)
	{
		// A null head is enough, because only its movement is compared and nothing is stored
		// through it.
		GCBlock* head = nullptr;
		const int32_t kinds[] = { ValueKind::Object, ValueKind::Struct, ValueKind::Array };
		for (int32_t kind : kinds)
		{
			// Whether values are marked depends on this field and not on the class, so one object
			// can play each kind in turn. Three elements must move the head by 3, and a kind
			// without references must leave it where it was without calling MarkValue.
			property->ValueKind = kind;
			property->offsets.clear();
			EXPECT_EQ(property->MarkValues(head, a), head + 3);
			EXPECT_EQ(property->offsets, (std::vector<ptrdiff_t>{ 0, 8, 16 }));
		}
		const int32_t others[] = { ValueKind::Int, ValueKind::String, ValueKind::Name, ValueKind::None };
		for (int32_t kind : others)
		{
			property->ValueKind = kind;
			property->offsets.clear();
			EXPECT_EQ(property->MarkValues(head, a), head);
			EXPECT_TRUE(property->offsets.empty());
		}
	}

	/////////////////////////////////////////////////////////////////////////

	TEST(StructText, Parse)
	{
		struct Case
		{
			const char* text;
			std::vector<std::pair<std::string, std::string>> entries; // in key order
			std::string error;
		};
		// Each entry is trimmed as a whole and then split at its first equals sign, so " X = 1 "
		// becomes the key "X " and the value " 1". The text ends at the first closing parenthesis,
		// nested or not, which leaves "(B=1" as the value of A. A trailing comma is accepted, but
		// an empty entry before a comma is not. "None" counts as empty while "none" raises, so
		// that word is matched by case.
		const Case cases[] = {
			{ "(X=1,Y=2)", { { "X", "1" }, { "Y", "2" } }, "" },
			{ "( X = 1 ,Y=2)", { { "X ", " 1" }, { "Y", "2" } }, "" },
			{ "", {}, "" },
			{ "null", {}, "" },
			{ "null struct", {}, "" },
			{ "None", {}, "" },
			{ "()", {}, "" },
			{ "(X=1,)", { { "X", "1" } }, "" },
			{ "(x=1,X=2)", { { "x", "2" } }, "" },
			{ "(Tag=a=b)", { { "Tag", "a=b" } }, "" },
			{ "(A=(B=1),C=2)", { { "A", "(B=1" } }, "" },
			{ "(X=1,,Y=2)", {}, "No = found in the property string: " },
			{ "(,)", {}, "No = found in the property string: " },
			{ "( X )", {}, "No = found in the property string: X" },
			{ "X=1", {}, "( not found in the property string: X=1" },
			{ "none", {}, "( not found in the property string: none" },
			{ "(X=1", {}, ") not found in the property string: (X=1" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.text);
			std::map<NameString, std::string> result;
			std::string error = qetest::ErrorMessage([&] { result = ParseStructText(c.text); });
			if (!c.error.empty())
			{
				EXPECT_EQ(error, c.error);
				continue;
			}
			EXPECT_EQ(error, "(no error)");
			ASSERT_EQ(result.size(), c.entries.size());
			for (const auto& [key, value] : c.entries)
			{
				auto it = result.find(NameString(key));
				ASSERT_NE(it, result.end()) << key;
				// The lookup ignores case, so the spelling is compared on its own. For "(x=1,X=2)"
				// the later value replaces the first, but the key keeps its first spelling.
				EXPECT_EQ(it->first.ToString(), key);
				EXPECT_EQ(it->second, value);
			}
		}
	}

	/////////////////////////////////////////////////////////////////////////

	TEST(PropertyExport, AppendExportLine)
	{
		struct Case
		{
			const char* what;
			UProperty* property;
			int32_t dimension;
			std::string prefix;
			Setter value;
			Setter defaultValue; // null: no default
			int index;
			std::string line;
		};
		auto intV = [](int32_t v) -> Setter { return [v](void* p) { *static_cast<int32_t*>(p) = v; }; };
		UIntProperty* volume = NewProperty<UIntProperty>("Volume");
		UIntProperty* keys = NewProperty<UIntProperty>("Keys");
		UBoolProperty* flag = NewProperty<UBoolProperty>("bOn");
		UStrProperty* text = NewProperty<UStrProperty>("Caption");
		auto plain = NewProperty<UPropertyT<int32_t>>("Plain");
		// With a default given, the value is left out only if it equals that default, so 0 is
		// written where the default is 6. Without one, it is left out if it is the type's own
		// default value, which is never so for the plain property. The index appears in the name
		// only when the property has more than one element.
		const Case cases[] = {
			{ "value", volume, 1, "", intV(5), nullptr, 0, "Volume=5" },
			{ "prefix", volume, 1, "Pre.", intV(5), nullptr, 0, "Pre.Volume=5" },
			{ "default value without defaults", volume, 1, "", intV(0), nullptr, 0, "" },
			{ "equal to the default", volume, 1, "", intV(5), intV(5), 0, "" },
			{ "differs from the default", volume, 1, "", intV(5), intV(6), 0, "Volume=5" },
			{ "zero differs from the default", volume, 1, "", intV(0), intV(6), 0, "Volume=0" },
			{ "static array element", keys, 3, "", intV(5), nullptr, 2, "Keys(2)=5" },
			{ "bool", flag, 1, "", SetBool(true), nullptr, 0, "bOn=True" },
			{ "str", text, 1, "", [](void* p) { *static_cast<std::string*>(p) = "hi"; }, nullptr, 0, "Caption=\"hi\"" },
			{ "never a default", plain, 1, "", intV(0), nullptr, 0, "Plain=?" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			c.property->ArrayDimension = c.dimension;
			Value value(c.property), defaultValue(c.property);
			c.value(value.Get());
			if (c.defaultValue)
				c.defaultValue(defaultValue.Get());
			std::string line = "kept|";
			// The value pointer already addresses the element, and the index serves only for the
			// name: the row with index 2 passes the start of the storage and still expects 5. The
			// text already in the line shows that the call appends, and that a skipped value
			// leaves the line unchanged.
			c.property->AppendExportLine(line, c.prefix, value.Get(), c.defaultValue ? defaultValue.Get() : nullptr, c.index);
			EXPECT_EQ(line, "kept|" + c.line);
		}
	}

	// A struct laid out by hand: Volume (int) at 0, Keys (int[3]) at 4.
	class PropertyExportText : public ::testing::Test
	{
	protected:
		// Sizes and offsets are filled in before PropertyData.Init, which makes a block for the
		// struct as it is described at that moment. The layout needs 4 + 3 * 4 = 16 bytes.
		void SetUp() override
		{
			volume->DataOffset = 0;
			keys->DataOffset = 4;
			keys->ArrayDimension = 3;
			layout->Properties.Add(volume);
			layout->Properties.Add(keys);
			layout->Alignment = 4;
			layout->StructSize = 16;
			layout->PropertyData.Init(layout);

			// A struct with Volume alone, at offset 0 as in the layout, so one property object
			// serves both. Its 4-byte block ends exactly where Keys would begin.
			other->Properties.Add(volume);
			other->Alignment = 4;
			other->StructSize = 4;
			other->PropertyData.Init(other);
		}

		UObject* NewObject(UStruct* structure)
		{
			UObject* object = GC::New<UObject>(NameString("Obj"), nullptr, ObjectFlags(0));
			object->PropertyData.Init(structure);
			return object;
		}

		// Int 0 of the block is Volume, so element i of Keys is int 1 + i. Use it only on objects
		// made from layout, as the other struct has no room for Keys.
		int32_t& Key(UObject* object, int i) { return static_cast<int32_t*>(object->PropertyData.Data)[1 + i]; }

		UIntProperty* volume = NewProperty<UIntProperty>("Volume");
		UIntProperty* keys = NewProperty<UIntProperty>("Keys");
		UStruct* layout = GC::New<UStruct>(NameString("Layout"), nullptr, ObjectFlags(0));
		UStruct* other = GC::New<UStruct>(NameString("Other"), nullptr, ObjectFlags(0));
	};

	TEST_F(PropertyExportText, AgainstDefaults)
	{
		UObject* object = NewObject(layout);
		UObject* defaults = NewObject(layout);
		// Element 1 is 4 in both objects and must be left out. Element 2 is 7 against an untouched
		// 0 and must be written, with a line end that appears only when there is a line.
		Key(object, 1) = 4;
		Key(defaults, 1) = 4;
		Key(object, 2) = 7;

		std::string out = "start\r\n";
		keys->GetExportText(out, "", object, defaults, 1);
		EXPECT_EQ(out, "start\r\n");
		keys->GetExportText(out, "", object, defaults, 2);
		EXPECT_EQ(out, "start\r\nKeys(2)=7\r\n");

		// Without defaults, a zero value is left out and any other is written.
		out.clear();
		keys->GetExportText(out, "", object, nullptr, 0);
		keys->GetExportText(out, "", object, nullptr, 1);
		EXPECT_EQ(out, "Keys(1)=4\r\n");
	}

	TEST_F(PropertyExportText, DefaultsWithoutThePropertyCountAsNone)
	{
		UObject* object = NewObject(layout);
		// This block is too short to hold Keys at offset 4, so the defaults must be ignored and
		// not read. Element 0 is then written for being non-zero, and element 1 is left out for
		// being zero.
		UObject* defaults = NewObject(other);
		Key(object, 0) = 3;
		std::string out;
		keys->GetExportText(out, "", object, defaults, 0);
		keys->GetExportText(out, "", object, defaults, 1);
		EXPECT_EQ(out, "Keys(0)=3\r\n");
	}

	TEST_F(PropertyExportText, OutOfRange)
	{
		UObject* object = NewObject(layout);
		std::string out;
		// Valid indexes run from 0 to ArrayDimension - 1, so 3 and -1 are the nearest ones outside
		// on either side.
		EXPECT_EQ(qetest::ErrorMessage([&] { keys->GetExportText(out, "", object, nullptr, 3); }), "UProperty::GetExportText index out of bounds");
		EXPECT_EQ(qetest::ErrorMessage([&] { keys->GetExportText(out, "", object, nullptr, -1); }), "UProperty::GetExportText index out of bounds");

		UObject* small = NewObject(other);
		// Unlike the defaults object, the exported object itself must have room for the property,
		// so the same short block is an error here and nothing is appended.
		EXPECT_EQ(qetest::ErrorMessage([&] { keys->GetExportText(out, "", small, nullptr, 0); }), "Property offset out of bounds!: offset 4 in a block of 4 bytes");
		EXPECT_TRUE(out.empty());
	}

	/////////////////////////////////////////////////////////////////////////

	// An in-memory package of a chosen version with the names None and Cat, and a
	// scratch file for the writer.
	class PropertyDescription : public ::testing::Test
	{
	protected:
		// The names are added in a fixed order because the byte strings of these tests refer to
		// them by index: 0 is None, which ends a tagged list, and 1 is Cat, the category.
		PropertyDescription() : manager(GameLaunchInfo()), folder("qe-properties")
		{
			package = NewPackageFromStrings(&manager, "PropertyTest", "");
			package->names.Add(NameTableEntry{ NameString("None"), 0 });
			package->names.Add(NameTableEntry{ NameString("Cat"), 0 });
		}

		std::string Save(UProperty* property)
		{
			std::string path = (folder / "saved.bin").string();
			{
				PackageWriter writer(package);
				// The names are requested in the order of the package's own table, so that the
				// indexes written match those in the literal bytes. Asking for Cat first would
				// swap 0 and 1 in the output.
				writer.GetNameIndex(NameString("None"));
				writer.GetNameIndex(NameString("Cat"));
				// The inner scope ends the stream and the writer before the file is read back, so
				// the bytes are complete by then.
				ObjectStreamWriter stream(&writer, File::CreateAlways(path));
				property->Save(&stream);
			}
			return qetest::ReadFileBytes(path);
		}

		// The tagged list (None), SuperField 0, Next 0, then the description.
		static std::string Description(int32_t dimension, uint32_t flags, const std::string& rest)
		{
			// Each 0 takes one byte. The dimension and the flags follow as 4 bytes each, copied in
			// the machine's byte order, which has to be little-endian to match the data. The rest
			// starts with the category's name index.
			std::string bytes = Bytes({ 0, 0, 0 });
			bytes.append(reinterpret_cast<const char*>(&dimension), 4);
			bytes.append(reinterpret_cast<const char*>(&flags), 4);
			return bytes + rest;
		}

		PackageManager manager;
		qetest::ScratchFolder folder;
		Package* package = nullptr;
	};

	TEST_F(PropertyDescription, LoadAndSave)
	{
		struct Case
		{
			const char* what;
			int32_t version;
			uint32_t flags;
			std::string rest; // category and what follows
			uint32_t loadedFlags;
			uint16_t repOffset;
		};
		// Flag 0x20 decides whether two more bytes follow for the replication offset: 0x34, 0x12
		// is read as 0x1234, and without the flag the offset stays 0. In a version 61 package the
		// bits 0x40 and 0x80000 are dropped on loading, so 0x40 | 0x80000 | 0x10000 leaves
		// 0x10000, while version 62 keeps them.
		const Case cases[] = {
			{ "replicated", 69, 0x20 | 0x40 | 0x80000 | 0x1, Bytes({ 1, 0x34, 0x12 }), 0x20 | 0x40 | 0x80000 | 0x1, 0x1234 },
			{ "without replication offset", 69, 0x40, Bytes({ 1 }), 0x40, 0 },
			{ "version 62 keeps all bits", 62, 0x40 | 0x80000, Bytes({ 1 }), 0x40 | 0x80000, 0 },
			{ "version 61 clears two bits", 61, 0x40 | 0x80000 | 0x10000, Bytes({ 1 }), 0x10000, 0 },
			{ "version 61 replicated", 61, 0x20 | 0x40, Bytes({ 1, 2, 0 }), 0x20, 2 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			package->version = c.version;
			std::string bytes = Description(3, c.flags, c.rest);
			auto stream = StreamOver(bytes, package);
			UIntProperty* property = NewProperty<UIntProperty>();
			property->Load(stream.get());
			// Reaching the end exactly shows that the replication offset was read if, and only if,
			// its flag was set.
			EXPECT_TRUE(stream->IsEnd());
			EXPECT_EQ(property->ArrayDimension, 3);
			EXPECT_EQ(property->PropertyFlags, c.loadedFlags);
			EXPECT_EQ(property->Category.ToString(), "Cat");
			EXPECT_EQ(property->RepOffset, c.repOffset);
			EXPECT_EQ(property->SuperField, nullptr);
			EXPECT_EQ(property->Next, nullptr);

			// The saved bytes carry the flags as loaded, so for version 61 they differ from the
			// input in the cleared bits and nowhere else.
			EXPECT_EQ(qetest::Hex(Save(property)), qetest::Hex(Description(3, c.loadedFlags, c.rest)));
		}
	}

	TEST_F(PropertyDescription, ByteEnumAndAny)
	{
		package->version = 69;
		std::string bytes = Description(1, 0, Bytes({ 1, 0 }));

		auto stream = StreamOver(bytes, package);
		UByteProperty* byte = NewProperty<UByteProperty>();
		// Set beforehand so that the load has something to overwrite: the 0 after the category is
		// an empty reference and must turn the enum to null.
		byte->Enum = NewEnum({ "A" });
		byte->Load(stream.get());
		EXPECT_TRUE(stream->IsEnd());
		EXPECT_EQ(byte->Enum, nullptr);
		EXPECT_EQ(qetest::Hex(Save(byte)), qetest::Hex(bytes));

		stream = StreamOver(Description(1, 0, Bytes({ 1 })), package);
		UAnyProperty* any = NewProperty<UAnyProperty>();
		any->Load(stream.get());
		Save(any);
		int loads = 0, saves = 0;
		// The logger is shared by the whole process and every line it returns is counted, so
		// another test that logs the load or save of an any property would change these totals.
		for (const LogMessageLine& line : Logger::Instance().GetLines())
		{
			loads += line.Text.find("AnyProperty.Load") != std::string::npos;
			saves += line.Text.find("AnyProperty.Save") != std::string::npos;
		}
		EXPECT_EQ(loads, 1);
		EXPECT_EQ(saves, 1);
	}

	TEST_F(PropertyDescription, BrokenDescriptions)
	{
		package->version = 69;
		struct Case
		{
			const char* what;
			std::string bytes;
			std::string error;
		};
		// Each row breaks one thing only. The third stops after 8 bytes: three zeros, four bytes
		// of dimension and one of the flags. The second sets 0x20 but gives one byte of the
		// two-byte offset. The last two have a valid category, so it is the dimension that is
		// refused; it must be at least 1.
		const Case cases[] = {
			{ "ends before the category", Description(1, 0, ""), "Unexpected end of file" },
			{ "ends inside the replication offset", Description(1, 0x20, Bytes({ 1, 5 })), "Unexpected end of file" },
			{ "ends inside the flags", Bytes({ 0, 0, 0, 1, 0, 0, 0, 0 }), "Unexpected end of file" },
			{ "category outside the name table", Description(1, 0, Bytes({ 9 })), "Name index out of bounds!: PropertyTest (index 9, 2 names)" },
			{ "no elements", Description(0, 0, Bytes({ 1 })), "Invalid array dimension 0 for property Value" },
			{ "negative elements", Description(-4, 0, Bytes({ 1 })), "Invalid array dimension -4 for property Value" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			auto stream = StreamOver(c.bytes, package);
			UIntProperty* property = NewProperty<UIntProperty>();
			EXPECT_EQ(qetest::ErrorMessage([&] { property->Load(stream.get()); }), c.error);
		}
	}

	TEST_F(PropertyDescription, ValuesThroughTheStreams)
	{
		struct Case
		{
			const char* what;
			int32_t version;
			Maker make;
			Setter set;
			std::string saved;
			// Selects the struct member functions for both the save and the load, since the two
			// forms differ: a bool writes nothing as a tagged value but one byte as a member.
			bool structMember;
		};
		auto textV = [](std::string v) -> Setter { return [v](void* p) { *static_cast<std::string*>(p) = v; }; };
		// In version 69 a str has a length in front that counts the closing zero: "ab" is written
		// as 3, a, b, 0 and the empty text as 1, 0. In version 63 it has no length and looks like
		// a string. The name "cat" is written as index 1, because names ignore case and Cat is
		// already in the table.
		const Case cases[] = {
			{ "byte", 69, [] { return NewProperty<UByteProperty>(); }, [](void* p) { *static_cast<uint8_t*>(p) = 0xAB; }, Bytes({ 0xAB }), false },
			{ "int", 69, [] { return NewProperty<UIntProperty>(); }, [](void* p) { *static_cast<int32_t*>(p) = -2; }, Bytes({ 0xFE, 0xFF, 0xFF, 0xFF }), false },
			{ "float", 69, [] { return NewProperty<UFloatProperty>(); }, [](void* p) { *static_cast<float*>(p) = 1.5f; }, Bytes({ 0, 0, 0xC0, 0x3F }), false },
			{ "name", 69, [] { return NewProperty<UNameProperty>(); }, [](void* p) { *static_cast<NameString*>(p) = NameString("cat"); }, Bytes({ 1 }), false },
			{ "bool writes nothing", 69, [] { return NewProperty<UBoolProperty>(); }, SetBool(true), "", false },
			{ "bool member true", 69, [] { return NewProperty<UBoolProperty>(); }, SetBool(true), Bytes({ 1 }), true },
			{ "bool member false", 69, [] { return NewProperty<UBoolProperty>(); }, SetBool(false), Bytes({ 0 }), true },
			{ "string bytes and a zero", 69, [] { return NewProperty<UStringProperty>(); }, textV("ab"), Bytes({ 'a', 'b', 0 }), false },
			{ "str with length", 69, [] { return NewProperty<UStrProperty>(); }, textV("ab"), Bytes({ 3, 'a', 'b', 0 }), false },
			{ "str in an old package", 63, [] { return NewProperty<UStrProperty>(); }, textV("ab"), Bytes({ 'a', 'b', 0 }), false },
			{ "str member", 69, [] { return NewProperty<UStrProperty>(); }, textV(""), Bytes({ 1, 0 }), true },
			{ "pointer low bits", 69, [] { return NewProperty<UPointerProperty>(); }, [](void* p) { *static_cast<void**>(p) = reinterpret_cast<void*>(uintptr_t(0x12345678)); }, Bytes({ 0x78, 0x56, 0x34, 0x12 }), false },
			{ "plain property writes nothing", 69, [] { return NewProperty<UPropertyT<int32_t>>(); }, [](void*) {}, "", true },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			package->version = c.version;
			UProperty* property = c.make();
			Value value(property);
			c.set(value.Get());

			std::string path = (folder / "value.bin").string();
			{
				PackageWriter writer(package);
				writer.GetNameIndex(NameString("None"));
				writer.GetNameIndex(NameString("Cat"));
				ObjectStreamWriter stream(&writer, File::CreateAlways(path));
				if (c.structMember)
					property->SaveStructMemberValue(value.Get(), &stream);
				else
					property->SaveValue(value.Get(), &stream);
			}
			std::string saved = qetest::ReadFileBytes(path);
			EXPECT_EQ(qetest::Hex(saved), qetest::Hex(c.saved));

			// What was written reads back as the same value.
			if (saved.empty())
				continue;
			Value loaded(property);
			auto stream = StreamOver(saved, package);
			if (c.structMember)
			{
				property->LoadStructMemberValue(loaded.Get(), stream.get());
			}
			else
			{
				PropertyTag tag;
				// The tag is built the way a reader would find it: the type and any bool value
				// come from SaveHeader, and the size from the bytes written. The string load needs
				// that size, as it takes that many bytes from the stream.
				property->SaveHeader(value.Get(), tag);
				tag.Size = int32_t(saved.size());
				property->LoadValue(loaded.Get(), stream.get(), tag);
			}
			// Together these two checks show that loading takes exactly what saving wrote and
			// restores an equal value in a separate storage.
			EXPECT_TRUE(stream->IsEnd());
			EXPECT_TRUE(property->Equals(loaded.Get(), value.Get()));
		}
	}
}
