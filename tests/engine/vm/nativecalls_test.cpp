// Natives of plain values called from script code: a typed native of bools,
// bytes, ints and floats with a plain result runs through its fast entry and
// must give what the general path gives, with and without arguments, for
// arguments that do not convert, for a result declared of another type and
// for omitted arguments. And a script call whose function lays its locals out
// as native values is refused instead of writing its parameters into them, as
// is state code whose locals would be such values.

#include "vm/nativebinding.h"
#include "vm/scriptruntime.h"

#include "errorcapture.h"
#include "logcapture.h"
#include "scriptfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace scripttest;
using objtest::ValueIn;
using qetest::LoggedDuring;

namespace
{
	void AddInts(int32_t a, int32_t b, int32_t& r) { r = int32_t(uint32_t(a) + uint32_t(b)); }
	void LessFloats(float a, float b, BitfieldBool& r) { r = a < b; }
	void HalfOf(float a, float& r) { r = a * 0.5f; }
	void LowByte(int32_t a, uint8_t& r) { r = uint8_t(a & 0xFF); }
	void Seven(int32_t& r) { r = 7; }
	void Negate(bool a, BitfieldBool& r) { r = !a; }
	void PositiveOnly(int32_t a, BitfieldBool& r)
	{
		if (a < 0)
			throw std::runtime_error("negative");
		r = a > 0;
	}
	// The member form: the object's name length plus the argument.
	void NameLengthPlus(UObject* self, int32_t a, int32_t& r) { r = int32_t(self->Name.ToString().size()) + a; }

	constexpr int32_t AddIndex = 3700;
	constexpr int32_t LessIndex = 3701;
	constexpr int32_t HalfIndex = 3702;
	constexpr int32_t LowByteIndex = 3703;
	constexpr int32_t SevenIndex = 3704;
	constexpr int32_t NegateIndex = 3705;
	constexpr int32_t NameLengthIndex = 3706;
	// Bound with an int result, declared with a float one.
	constexpr int32_t MismatchIndex = 3707;
	constexpr int32_t PositiveOnlyIndex = 3708;

	class NativeCalls : public ::testing::Test, public ScriptFixture
	{
	protected:
		NativeCalls()
		{
			InstallScriptRuntime();
			NativeFunctions::ClearNativeTables();
			NativeFunctions::FunctionTable() = Array<UFunction*>();
			i = AddProperty<UIntProperty>(cls, "I");
			f = AddProperty<UFloatProperty>(cls, "F");
			b = AddProperty<UByteProperty>(cls, "B");
			z = AddProperty<UBoolProperty>(cls, "Z");
			s = AddProperty<UStrProperty>(cls, "S");

			Declare<UIntProperty, UIntProperty>("AddInts", AddIndex, 2);
			Declare<UFloatProperty, UBoolProperty>("LessFloats", LessIndex, 2);
			Declare<UFloatProperty, UFloatProperty>("HalfOf", HalfIndex, 1);
			Declare<UIntProperty, UByteProperty>("LowByte", LowByteIndex, 1);
			Declare<UIntProperty, UIntProperty>("Seven", SevenIndex, 0);
			Declare<UBoolProperty, UBoolProperty>("Negate", NegateIndex, 1);
			Declare<UIntProperty, UIntProperty>("NameLengthPlus", NameLengthIndex, 1);
			Declare<UIntProperty, UFloatProperty>("Mismatch", MismatchIndex, 1);
			Declare<UIntProperty, UBoolProperty>("PositiveOnly", PositiveOnlyIndex, 1);
			RegisterVMNativeFunc_3("ScriptTest", "AddInts", &AddInts, AddIndex);
			RegisterVMNativeFunc_3("ScriptTest", "LessFloats", &LessFloats, LessIndex);
			RegisterVMNativeFunc_2("ScriptTest", "HalfOf", &HalfOf, HalfIndex);
			RegisterVMNativeFunc_2("ScriptTest", "LowByte", &LowByte, LowByteIndex);
			RegisterVMNativeFunc_1("ScriptTest", "Seven", &Seven, SevenIndex);
			RegisterVMNativeFunc_2("ScriptTest", "Negate", &Negate, NegateIndex);
			RegisterVMNativeFunc_2("ScriptTest", "NameLengthPlus", &NameLengthPlus, NameLengthIndex);
			RegisterVMNativeFunc_2("ScriptTest", "Mismatch", &AddOne, MismatchIndex);
			RegisterVMNativeFunc_2("ScriptTest", "PositiveOnly", &PositiveOnly, PositiveOnlyIndex);
		}

		static void AddOne(int32_t a, int32_t& r) { r = a + 1; }

		// A native of the class: parameters of one property type, a return
		// value of another.
		template<typename Parm, typename Result>
		void Declare(const char* name, int32_t index, int parms)
		{
			UFunction* native = NewFunction(name, FunctionFlag::Native);
			native->NativeIndex = index;
			native->NativeArgs = true;
			native->NativeOwner = cls;
			for (int k = 0; k < parms; k++)
				AddProperty<Parm>(native, ("P" + std::to_string(k)).c_str(), PropertyFlag::Parm);
			AddProperty<Result>(native, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
			NativeFunctions::RegisterFunctionByIndex(native);
		}

		// Runs target = value; once on a fresh object of the given name.
		UObject* RunLet(const Code& target, const Code& value, const char* objectName = "Runner")
		{
			UFunction* run = NewFunction(("Run" + std::to_string(runs++)).c_str());
			SetCode(run, Let(target, value) + Return(Nothing()));
			UObject* object = NewObject(objectName);
			CallWith(run, object, {});
			return object;
		}

		UIntProperty* i = nullptr;
		UFloatProperty* f = nullptr;
		UByteProperty* b = nullptr;
		UBoolProperty* z = nullptr;
		UStrProperty* s = nullptr;
		int runs = 0;
	};

	TEST_F(NativeCalls, PlainNativesGiveTheirResultsFromScript)
	{
		// One row per call: its code, and what I, F, B and Z hold afterwards.
		struct Row
		{
			const char* Name;
			bool Int, Float, Byte, Bool;
			Code Target;
			Code Value;
			int32_t I;
			float F;
			uint8_t B;
			bool Z;
		};
		std::vector<Row> rows = {
			{ "int sum", true, false, false, false, Instance(Ref(i)), Native(AddIndex, { Int(40), Int(2) }), 42, 0, 0, false },
			{ "int sum wraps", true, false, false, false, Instance(Ref(i)), Native(AddIndex, { Int(INT32_MAX), Int(1) }), INT32_MIN, 0, 0, false },
			{ "floats converted to ints", true, false, false, false, Instance(Ref(i)), Native(AddIndex, { Float(2.75f), Float(-1.5f) }), 1, 0, 0, false },
			{ "float compare", false, false, false, true, Instance(Ref(z)), Native(LessIndex, { Float(1.0f), Float(2.0f) }), 0, 0, 0, true },
			{ "float compare false", false, false, false, true, Instance(Ref(z)), Native(LessIndex, { Float(3.0f), Int(2) }), 0, 0, 0, false },
			{ "float half", false, true, false, false, Instance(Ref(f)), Native(HalfIndex, { Float(5.0f) }), 0, 2.5f, 0, false },
			{ "byte result", false, false, true, false, Instance(Ref(b)), Native(LowByteIndex, { Int(0x1234) }), 0, 0, 0x34, false },
			{ "no arguments", true, false, false, false, Instance(Ref(i)), Native(SevenIndex, {}), 7, 0, 0, false },
			{ "no arguments, twice as arguments", true, false, false, false, Instance(Ref(i)), Native(AddIndex, { Native(SevenIndex, {}), Native(SevenIndex, {}) }), 14, 0, 0, false },
			{ "nested sums", true, false, false, false, Instance(Ref(i)), Native(AddIndex, { Native(AddIndex, { Int(1), Native(SevenIndex, {}) }), Int(100) }), 108, 0, 0, false },
			{ "bool not", false, false, false, true, Instance(Ref(z)), Native(NegateIndex, { False() }), 0, 0, 0, true },
			{ "member form", true, false, false, false, Instance(Ref(i)), Native(NameLengthIndex, { Int(10) }), 16, 0, 0, false },
			{ "omitted argument", true, false, false, false, Instance(Ref(i)), Native(AddIndex, { Int(5) }), 5, 0, 0, false },
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(row.Name);
			std::vector<std::string> lines;
			UObject* object = nullptr;
			lines = LoggedDuring([&] { object = RunLet(row.Target, row.Value); });
			EXPECT_TRUE(lines.empty()) << (lines.empty() ? std::string() : lines.front());
			if (row.Int)
			{
				EXPECT_EQ(ValueIn<int32_t>(object, i), row.I);
			}
			if (row.Float)
			{
				EXPECT_EQ(ValueIn<float>(object, f), row.F);
			}
			if (row.Byte)
			{
				EXPECT_EQ(ValueIn<uint8_t>(object, b), row.B);
			}
			if (row.Bool)
			{
				EXPECT_EQ((ValueIn<uint32_t>(object, z) & z->BitMask) != 0, row.Z);
			}
		}
	}

	TEST_F(NativeCalls, PlainNativesReadVariablesOfAnyTypeAsTheGeneralPathDoes)
	{
		// Variables of the parameter's type are read where they lie; others,
		// and None, convert as their values would.
		z->BitMask = 4;
		struct Row
		{
			const char* Name;
			Code Value;
			int32_t Expected;
			std::string Error;
		};
		std::vector<Row> rows = {
			{ "int variable and constant", Native(AddIndex, { Instance(Ref(i)), Int(2) }), 42, "" },
			{ "the same variable twice", Native(AddIndex, { Instance(Ref(i)), Instance(Ref(i)) }), 80, "" },
			{ "a byte variable for an int", Native(AddIndex, { Instance(Ref(b)), Int(1) }), 201, "" },
			{ "a float variable for an int", Native(AddIndex, { Instance(Ref(f)), Int(1) }), 3, "" },
			{ "a float variable compared", Native(LessIndex, { Instance(Ref(f)), Float(3.0f) }), 1, "" },
			{ "an int variable for a float", Native(LessIndex, { Instance(Ref(i)), Float(3.0f) }), 0, "" },
			{ "a bool variable of its own bit", Native(NegateIndex, { Instance(Ref(z)) }), 0, "" },
			{ "a byte constant for an int", Native(AddIndex, { Code{ 36, 7 }, Int(1) }), 8, "" },
			{ "a bool variable for an int", Native(AddIndex, { Instance(Ref(z)), Int(1) }), 0, "Script error: Not an int compatible value" },
			{ "a string variable for an int", Native(AddIndex, { Int(1), Instance(Ref(s)) }), 0, "Script error: Not an int compatible value" },
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(row.Name);
			UFunction* run = NewFunction(("Reads" + std::to_string(runs++)).c_str());
			SetCode(run, Return(row.Value));
			UObject* object = NewObject("Runner");
			ValueIn<int32_t>(object, i) = 40;
			ValueIn<float>(object, f) = 2.75f;
			ValueIn<uint8_t>(object, b) = 200;
			// Only the variable's own bit counts.
			ValueIn<uint32_t>(object, z) = 4 | 1;
			ValueIn<std::string>(object, s) = "12";
			int32_t result = -1;
			std::vector<std::string> lines = LoggedDuring([&] {
				ExpressionValue value = CallWith(run, object, {});
				result = value.GetType() == ExpressionValueType::Bool ? int32_t(value.ToBool()) : value.ToInt();
			});
			if (row.Error.empty())
				EXPECT_TRUE(lines.empty()) << (lines.empty() ? std::string() : lines.front());
			else
				EXPECT_EQ(std::count(lines.begin(), lines.end(), row.Error), 1);
			EXPECT_EQ(result, row.Expected);
		}
		// A variable whose own bit is clear reads false.
		UFunction* run = NewFunction("ReadsClearBit");
		SetCode(run, Return(Native(NegateIndex, { Instance(Ref(z)) })));
		UObject* object = NewObject("Runner");
		ValueIn<uint32_t>(object, z) = ~uint32_t(4);
		EXPECT_TRUE(CallWith(run, object, {}).ToBool());
	}

	TEST_F(NativeCalls, AFailingNativeLogsItsErrorAndGivesNone)
	{
		struct Row
		{
			const char* Name;
			Code Value;
			std::string Error;
		};
		std::vector<Row> rows = {
			{ "an argument that does not convert", Native(AddIndex, { Int(1), Str("text") }), "Script error: Not an int compatible value" },
			{ "a result declared of another type", Native(MismatchIndex, { Int(1) }), "Script error: Accessed mismatched value type" },
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(row.Name);
			UFunction* run = NewFunction(("Fails" + std::to_string(runs++)).c_str());
			SetCode(run, Let(Instance(Ref(i)), Int(99)) + Let(Instance(Ref(i)), row.Value) + Let(Instance(Ref(s)), Str("after")) + Return(Nothing()));
			UObject* object = NewObject("Runner");
			std::vector<std::string> lines = LoggedDuring([&] { CallWith(run, object, {}); });
			EXPECT_EQ(std::count(lines.begin(), lines.end(), row.Error), 1);
			EXPECT_EQ(ValueIn<int32_t>(object, i), 0) << "the failed call gave None";
			EXPECT_EQ(ValueIn<std::string>(object, s), "after") << "the caller went on";
		}
	}

	TEST_F(NativeCalls, APlainNativeThatRaisesGivesNoneToAnAssignmentAndATest)
	{
		// Z = PositiveOnly(I); if (!PositiveOnly(I)) I = 7 (the jump skips it when
		// the test holds); S = "after".
		Program p;
		p.Statements = { Let(Instance(Ref(z)), Native(PositiveOnlyIndex, { Instance(Ref(i)) })), JumpIfNot(0, Native(PositiveOnlyIndex, { Instance(Ref(i)) })),
			Let(Instance(Ref(i)), Int(7)), Let(Instance(Ref(s)), Str("after")), Return(Nothing()) };
		p.Statements[1] = JumpIfNot(p.Offset(3), Native(PositiveOnlyIndex, { Instance(Ref(i)) }));
		UFunction* run = NewFunction("RaisesOrNot");
		SetCode(run, p.Joined());
		struct Row
		{
			const char* Name;
			int32_t I;
			bool Z;
			int32_t IAfter;
			int64_t Errors;
		};
		const Row rows[] = {
			{ "positive", 5, true, 7, 0 },
			{ "zero", 0, false, 0, 0 },
			{ "raising", -1, false, -1, 2 },
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(row.Name);
			UObject* object = NewObject("Runner");
			ValueIn<int32_t>(object, i) = row.I;
			ValueIn<uint32_t>(object, z) = 1;
			std::vector<std::string> lines = LoggedDuring([&] { CallWith(run, object, {}); });
			EXPECT_EQ(std::count(lines.begin(), lines.end(), "Script error: negative"), row.Errors);
			EXPECT_EQ((ValueIn<uint32_t>(object, z) & z->BitMask) != 0, row.Z);
			EXPECT_EQ(ValueIn<int32_t>(object, i), row.IAfter);
			EXPECT_EQ(ValueIn<std::string>(object, s), "after");
		}
	}

	TEST_F(NativeCalls, AScriptFunctionWithNativeValuesForLocalsIsRefused)
	{
		// A script function (no native flag) whose locals are laid out as a
		// native's values, with a parameter far past them: the call must not
		// write the argument there.
		UFunction* bad = NewFunction("Bad");
		UIntProperty* far = AddProperty<UIntProperty>(bad, "Far", PropertyFlag::Parm);
		far->DataOffset = 1 << 20;
		bad->NativeArgs = true;
		SetCode(bad, Return(Nothing()));
		UObject* object = NewObject("Runner");

		std::string error = qetest::ErrorText([&] { CallWith(bad, object, { ExpressionValue::FromInt(12345) }); });
		EXPECT_NE(error.find("Bad has native values in place of script locals"), std::string::npos) << error;

		// Called from script, the error ends the run, and the machine is left
		// ready for the next call.
		UFunction* caller = NewFunction("Caller");
		SetCode(caller, Final(Ref(bad), { Int(12345) }) + Return(Nothing()));
		error = qetest::ErrorText([&] { CallWith(caller, object, {}); });
		EXPECT_NE(error.find("native values in place of script locals"), std::string::npos) << error;
		UFunction* good = NewFunction("Good");
		AddProperty<UIntProperty>(good, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(good, Return(Native(AddIndex, { Int(2), Int(3) })));
		EXPECT_EQ(CallWith(good, object, {}).ToInt(), 5);
	}

	TEST_F(NativeCalls, StateCodeOverNativeValuesIsRefused)
	{
		// The same function as the code of an object's state frame (as a
		// package's stored frame names it): its locals, a text and an int,
		// would be written as a block into the values of a native.
		UFunction* bad = NewFunction("BadState", FunctionFlag::Native);
		bad->NativeArgs = true;
		UStrProperty* text = AddProperty<UStrProperty>(bad, "Text");
		UIntProperty* number = AddProperty<UIntProperty>(bad, "Number");
		SetCode(bad, Let(Local(Ref(number)), Int(0x41414141)) + Let(Local(Ref(text)), Str("a text longer than a short text's room in place")) + Stop());
		UObject* object = NewObject("Runner");

		std::string error = qetest::ErrorText([&] { object->StateFrame = std::make_shared<Frame>(object, bad, 0, true, bad); });
		EXPECT_NE(error.find("Script function BadState has native values in place of script locals"), std::string::npos) << error;
		EXPECT_EQ(object->StateFrame, nullptr);
		error = qetest::ErrorText([&] { object->StateFrame = ScriptRuntime::Get().NewFrame(object, bad, 0, true, bad); });
		EXPECT_NE(error.find("BadState has native values in place of script locals"), std::string::npos) << error;
		EXPECT_EQ(object->StateFrame, nullptr);

		// Without the native values the same code runs as state code.
		bad->NativeArgs = false;
		bad->FunctionFlags = 0;
		object->StateFrame = std::make_shared<Frame>(object, bad, 0, true, bad);
		object->StateFrame->Tick();
		EXPECT_EQ(object->StateFrame->LatentAction, 1) << "stop halts the state code";
		EXPECT_EQ(*reinterpret_cast<int32_t*>(static_cast<uint8_t*>(object->StateFrame->Locals) + number->DataOffset), 0x41414141);
		EXPECT_EQ(*reinterpret_cast<std::string*>(static_cast<uint8_t*>(object->StateFrame->Locals) + text->DataOffset), "a text longer than a short text's room in place");
		object->StateFrame.reset();
	}
}
