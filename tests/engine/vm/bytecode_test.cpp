// The bytecode reader over scripts built byte by byte in the in-memory script
// form: every token, the version and game branches, the nesting limit, the
// offset map, and scripts that end too early or name the wrong objects.

#include "vm/bytecode.h"
#include "vm/expression.h"
#include "vm/expressionarena.h"
#include "vm/expressionprinter.h"

#include "errorcapture.h"
#include "objectfixture.h"
#include "runninggamescope.h"
#include "scriptfixture.h"
#include "vm/evaluatorstate.h"
#include "vm/scriptruntime.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace objtest;
using qetest::ErrorMessage;
using qetest::RunningGameScope;

namespace
{
	class BytecodeReading : public ::testing::Test, public PackageFixture
	{
	protected:
		BytecodeReading()
		{
			property = GC::New<UIntProperty>(NameString("Health"), nullptr, ObjectFlags(0));
			propertyRef = Export(property);
			cls = GC::New<UClass>(NameString("Pawn"), nullptr, ObjectFlags(0));
			classRef = Export(cls);
			function = GC::New<UFunction>(NameString("Touch"), nullptr, ObjectFlags(0));
			functionRef = Export(function);
			structType = GC::New<UStruct>(NameString("Plane"), nullptr, ObjectFlags(0));
			structRef = Export(structType);
			object = GC::New<UObject>(NameString("Rock"), nullptr, ObjectFlags(0));
			objectRef = Export(object);
			name = Name("Fire");
		}

		static void I16(Bytes& b, int v) { AppendRaw<uint16_t>(b, uint16_t(v)); }
		static void I32(Bytes& b, int32_t v) { AppendRaw<int32_t>(b, v); }

		std::shared_ptr<Bytecode> Parse(const Bytes& bytes)
		{
			return std::make_shared<Bytecode>(bytes.data(), uint32_t(bytes.size()), package);
		}

		// The text of the error that parsing the bytes raises.
		std::string ParseError(const Bytes& bytes)
		{
			return ErrorMessage([&] { Parse(bytes); });
		}

		UIntProperty* property = nullptr;
		UClass* cls = nullptr;
		UFunction* function = nullptr;
		UStruct* structType = nullptr;
		UObject* object = nullptr;
		int32_t propertyRef = 0, classRef = 0, functionRef = 0, structRef = 0, objectRef = 0, name = 0;
	};

	struct TokenCase
	{
		std::string Label;
		Bytes Script;
		int Kind;
	};

	// One statement per case: the whole script must be read as exactly one
	// node of the kind, found under offset 0, that prints without error.
	TEST_F(BytecodeReading, EveryTokenGivesItsNodeAndConsumesItsOperands)
	{
		auto b = [](std::initializer_list<int> values) { Bytes out; Append(out, values); return out; };
		auto with = [&](std::initializer_list<int> head, std::function<void(Bytes&)> rest) {
			Bytes out = b(head);
			rest(out);
			return out;
		};
		std::vector<TokenCase> cases = {
			{ "local variable", with({ 0 }, [&](Bytes& o) { I32(o, propertyRef); }), 0 },
			{ "instance variable", with({ 1 }, [&](Bytes& o) { I32(o, propertyRef); }), 1 },
			{ "default variable", with({ 2 }, [&](Bytes& o) { I32(o, propertyRef); }), 2 },
			{ "return", b({ 4, 11 }), 3 },
			{ "switch", b({ 5, 4, 37 }), 4 },
			{ "jump", b({ 6, 0x34, 0x12 }), 5 },
			{ "jump if not", b({ 7, 0, 1, 39 }), 6 },
			{ "stop", b({ 8 }), 7 },
			{ "assert", b({ 9, 12, 0, 39 }), 8 },
			{ "default case", b({ 10, 0xFF, 0xFF }), 9 },
			{ "case 0", b({ 10, 0, 0, 37 }), 9 },
			{ "nothing", b({ 11 }), 10 },
			{ "empty label table", with({ 12 }, [&](Bytes& o) { I32(o, Name("None")); I32(o, 99); }), 11 },
			{ "goto label", with({ 13, 33 }, [&](Bytes& o) { I32(o, name); }), 12 },
			{ "eat string", b({ 14, 31, 'h', 'i', 0 }), 13 },
			{ "let", with({ 15, 0 }, [&](Bytes& o) { I32(o, propertyRef); o.push_back(37); }), 14 },
			{ "dynamic array element", with({ 16, 37, 0 }, [&](Bytes& o) { I32(o, propertyRef); }), 15 },
			{ "new", b({ 17, 42, 42, 37, 42 }), 16 },
			{ "class context", b({ 18, 42, 5, 0, 4, 37 }), 17 },
			{ "meta cast", with({ 19 }, [&](Bytes& o) { I32(o, classRef); o.push_back(42); }), 18 },
			{ "let bool", with({ 20, 1 }, [&](Bytes& o) { I32(o, propertyRef); o.push_back(39); }), 19 },
			{ "token 21", b({ 21 }), 20 },
			{ "self", b({ 23 }), 21 },
			{ "skip", b({ 24, 3, 0, 37 }), 22 },
			{ "context", with({ 25, 23, 6, 0, 4, 1 }, [&](Bytes& o) { I32(o, propertyRef); }), 23 },
			{ "array element", with({ 26, 37, 1 }, [&](Bytes& o) { I32(o, propertyRef); }), 24 },
			{ "virtual call", with({ 27 }, [&](Bytes& o) { I32(o, name); o.push_back(37); o.push_back(22); }), 85 },
			{ "final call", with({ 28 }, [&](Bytes& o) { I32(o, functionRef); o.push_back(22); }), 86 },
			{ "int", with({ 29 }, [&](Bytes& o) { I32(o, -5); }), 25 },
			{ "float", with({ 30 }, [&](Bytes& o) { AppendRaw<float>(o, 0.5f); }), 26 },
			{ "string", b({ 31, 'a', 'b', 0 }), 27 },
			{ "object", with({ 32 }, [&](Bytes& o) { I32(o, objectRef); }), 28 },
			{ "name", with({ 33 }, [&](Bytes& o) { I32(o, name); }), 29 },
			{ "rotation", with({ 34 }, [&](Bytes& o) { I32(o, 1); I32(o, -2); I32(o, 3); }), 30 },
			{ "vector", with({ 35 }, [&](Bytes& o) { AppendRaw<float>(o, 1); AppendRaw<float>(o, 2); AppendRaw<float>(o, 3); }), 31 },
			{ "byte", b({ 36, 200 }), 32 },
			{ "int zero", b({ 37 }), 33 },
			{ "int one", b({ 38 }), 34 },
			{ "true", b({ 39 }), 35 },
			{ "false", b({ 40 }), 36 },
			{ "native parameter", with({ 41 }, [&](Bytes& o) { I32(o, objectRef); }), 37 },
			{ "no object", b({ 42 }), 38 },
			{ "token 43", b({ 43, 9, 37 }), 39 },
			{ "int in a byte", b({ 44, 9 }), 40 },
			{ "bool variable", with({ 45, 1 }, [&](Bytes& o) { I32(o, propertyRef); }), 41 },
			{ "dynamic cast", with({ 46 }, [&](Bytes& o) { I32(o, classRef); o.push_back(42); }), 42 },
			{ "iterator", b({ 47, 37, 0x10, 0 }), 43 },
			{ "iterator pop", b({ 48 }), 44 },
			{ "iterator next", b({ 49 }), 45 },
			{ "struct equal", with({ 50 }, [&](Bytes& o) { I32(o, structRef); o.push_back(42); o.push_back(42); }), 46 },
			{ "struct not equal", with({ 51 }, [&](Bytes& o) { I32(o, objectRef); o.push_back(42); o.push_back(42); }), 47 },
			{ "unicode string", b({ 52, 'a', 0, 0x20, 0xAC, 0, 0 }), 48 },
			{ "struct member", with({ 54 }, [&](Bytes& o) { I32(o, propertyRef); o.push_back(1); I32(o, propertyRef); }), 49 },
			{ "global call", with({ 56 }, [&](Bytes& o) { I32(o, name); o.push_back(22); }), 87 },
			{ "native 96,0", b({ 96, 0, 22 }), 88 },
			{ "native 111,255", b({ 111, 255, 37, 38, 22 }), 88 },
			{ "native 112", b({ 112, 22 }), 88 },
			{ "native 255", b({ 255, 38, 22 }), 88 },
		};
		for (int token = 57; token <= 90; token++)
			cases.push_back({ "conversion " + std::to_string(token), b({ token, 37 }), token - 7 });

		for (const TokenCase& c : cases)
		{
			SCOPED_TRACE(c.Label);
			std::shared_ptr<Bytecode> code;
			std::string error = ErrorMessage([&] { code = Parse(c.Script); });
			ASSERT_EQ(error, "(no error)");
			ASSERT_EQ(code->Statements.Count, 1u);
			Expression* node = code->Statements[0];
			EXPECT_EQ(node->Kind, c.Kind);
			EXPECT_EQ(node->StatementIndex, 0);
			EXPECT_EQ(code->OffsetMap.at(0), node);
			EXPECT_FALSE(PrintPrettyExpression::ToString(node).empty());
		}
	}

	TEST_F(BytecodeReading, NodesAndTheirListsOutliveTheirScript)
	{
		// Two statements, the first a call with two arguments. The lists of a
		// parsed script live with its nodes: releasing the script frees none of
		// them, and the next script read takes other memory.
		Bytes script;
		Append(script, { 112, 29 });
		I32(script, 41);
		Append(script, { 36, 7, 22, 11 });
		auto code = Parse(script);
		ASSERT_EQ(code->Statements.Count, 2u);
		auto* call = static_cast<NativeFunctionExpression*>(code->Statements[0]);
		Expression* second = code->Statements[1];
		ASSERT_EQ(call->Kind, NativeFunctionExpression::KindNumber);
		ASSERT_EQ(call->Args.Count, 2u);
		Expression* const* arguments = call->Args.Data;
		code.reset();

		auto next = Parse(script);
		ASSERT_EQ(next->Statements.Count, 2u);
		EXPECT_NE(next->Statements[0], call);
		EXPECT_EQ(call->Args.Data, arguments);
		ASSERT_EQ(call->Args.Count, 2u);
		EXPECT_EQ(static_cast<IntConstExpression*>(call->Args[0])->Value, 41);
		EXPECT_EQ(static_cast<ByteConstExpression*>(call->Args[1])->Value, 7);
		EXPECT_EQ(second->Kind, NothingExpression::KindNumber);
		EXPECT_EQ(second->StatementIndex, 1);
		EXPECT_EQ(PrintPrettyExpression::ToString(call), PrintPrettyExpression::ToString(next->Statements[0]));
	}

	// A call keeps its arguments in order, a few or many, also when the
	// argument between them is a call with as many arguments of its own.
	TEST_F(BytecodeReading, CallsKeepTheirArgumentsInOrder)
	{
		for (int count : { 0, 1, 2, 5, 6, 7, 8, 13 })
		{
			SCOPED_TRACE(count);
			// Argument i is the byte i, the middle one a call of the bytes 100 + i.
			auto arguments = [&](Bytes& out, int first, bool withCall) {
				for (int i = 0; i < count; i++)
				{
					if (withCall && i == count / 2)
					{
						out.push_back(112);
						for (int j = 0; j < count; j++)
							Append(out, { 36, 100 + j });
						out.push_back(22);
					}
					else
					{
						Append(out, { 36, first + i });
					}
				}
				out.push_back(22);
			};
			Bytes script = { 112 };
			arguments(script, 0, true);
			auto code = Parse(script);
			ASSERT_EQ(code->Statements.Count, 1u);
			auto* call = static_cast<NativeFunctionExpression*>(code->Statements[0]);
			ASSERT_EQ(call->Args.Count, uint64_t(count));
			for (int i = 0; i < count; i++)
			{
				if (i == count / 2)
				{
					ASSERT_EQ(call->Args[i]->Kind, NativeFunctionExpression::KindNumber);
					auto* inner = static_cast<NativeFunctionExpression*>(call->Args[i]);
					ASSERT_EQ(inner->Args.Count, uint64_t(count));
					for (int j = 0; j < count; j++)
						EXPECT_EQ(static_cast<ByteConstExpression*>(inner->Args[j])->Value, 100 + j) << j;
				}
				else
				{
					EXPECT_EQ(static_cast<ByteConstExpression*>(call->Args[i])->Value, i) << i;
				}
			}
		}
	}

	TEST_F(BytecodeReading, OperandsLandInTheirFields)
	{
		Bytes script;
		Append(script, { 15, 0 });
		I32(script, propertyRef);
		Append(script, { 112, 29 });
		I32(script, -1);
		Append(script, { 36, 7, 22 });
		auto code = Parse(script);
		ASSERT_EQ(code->Statements.Count, 1u);
		auto* let = static_cast<LetExpression*>(code->Statements[0]);
		ASSERT_EQ(let->Target->Kind, LocalVariableExpression::KindNumber);
		EXPECT_EQ(static_cast<LocalVariableExpression*>(let->Target)->Property, property);
		ASSERT_EQ(let->Value->Kind, NativeFunctionExpression::KindNumber);
		auto* call = static_cast<NativeFunctionExpression*>(let->Value);
		EXPECT_EQ(call->NativeIndex, 112);
		ASSERT_EQ(call->Args.Count, 2u);
		EXPECT_EQ(static_cast<IntConstExpression*>(call->Args[0])->Value, -1);
		EXPECT_EQ(static_cast<ByteConstExpression*>(call->Args[1])->Value, 7);

		// Nested nodes are in the map under their own offsets, with index -1.
		EXPECT_EQ(code->OffsetMap.at(1), let->Target);
		EXPECT_EQ(code->OffsetMap.at(6), call);
		EXPECT_EQ(code->OffsetMap.at(7), call->Args[0]);
		EXPECT_EQ(call->Args[0]->StatementIndex, -1);
		EXPECT_EQ(code->StatementIndexAt(7), -1);

		struct NativeCase
		{
			int Token;
			int Byte;
			int32_t Index;
		};
		for (NativeCase c : { NativeCase{ 96, 0, 0 }, { 96, 5, 5 }, { 97, 0, 256 }, { 111, 255, 4095 }, { 112, -1, 112 }, { 255, -1, 255 } })
		{
			Bytes bytes = { uint8_t(c.Token) };
			if (c.Byte >= 0)
				bytes.push_back(uint8_t(c.Byte));
			bytes.push_back(22);
			EXPECT_EQ(static_cast<NativeFunctionExpression*>(Parse(bytes)->Statements[0])->NativeIndex, c.Index) << c.Token;
		}

		Bytes labels = { 12 };
		I32(labels, Name("Begin"));
		I32(labels, 0);
		I32(labels, Name("Fight"));
		I32(labels, 70000);
		I32(labels, Name("None"));
		I32(labels, 0);
		auto* table = static_cast<LabelTableExpression*>(Parse(labels)->Statements[0]);
		ASSERT_EQ(table->Labels.Count, 2u);
		EXPECT_EQ(table->Labels[1].LabelName, NameString("Fight"));
		EXPECT_EQ(table->Labels[1].Offset, 70000);

		auto* text = static_cast<UnicodeStringConstExpression*>(Parse({ 52, 'a', 0, 0xAC, 0x20, 0, 0 })->Statements[0]);
		EXPECT_EQ(text->Value, u"a\u20AC");
		auto* cmp = static_cast<StructCmpNeExpression*>(Parse([&] { Bytes o = { 51 }; I32(o, objectRef); Append(o, { 42, 42 }); return o; }())->Statements[0]);
		EXPECT_EQ(cmp->StructType, nullptr) << "a struct reference that names no struct is not kept";
	}

	TEST_F(BytecodeReading, StatementsAreIndexedAndFoundByOffset)
	{
		// nothing; int 5; jump to 0; label table naming Begin at 1 and Late at 9.
		Bytes script = { 11, 29, 5, 0, 0, 0, 6, 0, 0, 12 };
		I32(script, Name("Begin"));
		I32(script, 1);
		I32(script, Name("Late"));
		I32(script, 9);
		I32(script, Name("None"));
		I32(script, 0);
		auto code = Parse(script);
		ASSERT_EQ(code->Statements.Count, 4u);
		for (uint64_t i = 0; i < code->Statements.Count; i++)
			EXPECT_EQ(code->Statements[i]->StatementIndex, int32_t(i));
		EXPECT_EQ(code->StatementIndexAt(0), 0);
		EXPECT_EQ(code->StatementIndexAt(1), 1);
		EXPECT_EQ(code->StatementIndexAt(6), 2);
		EXPECT_EQ(code->StatementIndexAt(9), 3);
		EXPECT_EQ(code->StatementIndexAt(2), -1);
		EXPECT_EQ(code->StatementOffset(2), 6);
		EXPECT_EQ(code->StatementOffset(7), -1);
		EXPECT_EQ(code->FindLabel(NameString("begin")), 1);
		EXPECT_EQ(code->FindLabel(NameString("Late")), 3);
		EXPECT_EQ(code->FindLabel(NameString("Missing")), -1);

		EXPECT_EQ(Parse({})->Statements.Count, 0u);
		EXPECT_EQ(Parse({ 11 })->FindLabel(NameString("Begin")), -1) << "code without a label table";
	}

	TEST_F(BytecodeReading, VersionBranches)
	{
		struct Case
		{
			int32_t Version;
			Bytes Script;
			int Kind;
			uint64_t Statements;
		};
		Bytes letBool = { 20, 1 };
		I32(letBool, propertyRef);
		letBool.push_back(39);
		const Case cases[] = {
			{ 61, { 4, 11 }, 3, 2 }, // the return reads no value; "nothing" is a statement of its own
			{ 62, { 4, 11 }, 3, 1 },
			{ 63, { 20, 1, 2, 3, 4, 0 }, 89, 1 },
			{ 64, letBool, 19, 1 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Version);
			package->version = c.Version;
			auto code = Parse(c.Script);
			ASSERT_EQ(code->Statements.Count, c.Statements);
			EXPECT_EQ(code->Statements[0]->Kind, c.Kind);
		}
		package->version = 61;
		EXPECT_EQ(static_cast<ReturnExpression*>(Parse({ 4 })->Statements[0])->Value, nullptr);
		package->version = 63;
		auto* args = static_cast<FunctionArgumentsExpression*>(Parse({ 20, 1, 2, 3, 4, 0 })->Statements[0]);
		ASSERT_EQ(args->Entries.Count, 2u);
		EXPECT_EQ(args->Entries[1].First, 3);
		EXPECT_EQ(args->Entries[1].Second, 4);
		EXPECT_EQ(Parse({ 20, 0 })->Statements.Count, 1u);
	}

	TEST_F(BytecodeReading, Token55DependsOnTheGame)
	{
		Bytes construct = { 55 };
		I32(construct, structRef);
		I32(construct, 1);
		I32(construct, propertyRef);
		construct.push_back(38);
		{
			RunningGameScope game("Unreal", 227, 9);
			auto* node = static_cast<ConstructExpression*>(Parse(construct)->Statements[0]);
			ASSERT_EQ(node->Kind, 90);
			EXPECT_EQ(node->StructType, structType);
			ASSERT_EQ(node->Entries.Count, 1u);
			EXPECT_EQ(node->Entries[0].Property, property);
			EXPECT_EQ(node->Entries[0].Value->Kind, IntOneExpression::KindNumber);
			for (int32_t count : { 0, -3 })
			{
				Bytes empty = { 55 };
				I32(empty, structRef);
				I32(empty, count);
				EXPECT_EQ(static_cast<ConstructExpression*>(Parse(empty)->Statements[0])->Entries.Count, 0u) << count;
			}
		}
		for (const char* id : { "HP", "Game" })
		{
			RunningGameScope game(id);
			EXPECT_EQ(Parse({ 55, 37 })->Statements[0]->Kind, 84) << id;
		}
		for (const char* id : { "DeusEx", "UnrealTournament", "Unreal" })
		{
			RunningGameScope game(id, 226);
			EXPECT_EQ(ParseError({ 55, 37 }), "Unknown script bytecode token encountered: 55 at code offset 0") << id;
		}
	}

	TEST_F(BytecodeReading, TheSecondHarryPotterTitleRenumbersAndSkipsMarkers)
	{
		for (int i = 0; i < 101; i++)
			Name(("Filler" + std::to_string(i)).c_str());
		auto marker = [](Bytes& out) {
			out.push_back(56);
			AppendRaw<int32_t>(out, 100);
			for (int i = 0; i < 8; i++)
				out.push_back(uint8_t(i + 1));
			Append(out, { 'x', 'y', 0 });
		};
		{
			RunningGameScope game("Game");
			Bytes call = { 57 };
			I32(call, name);
			call.push_back(22);
			EXPECT_EQ(Parse(call)->Statements[0]->Kind, 87) << "57 is the global call";
			EXPECT_EQ(Parse({ 70, 37 })->Statements[0]->Kind, 62) << "70 reads as 69";
			EXPECT_EQ(Parse({ 71, 42 })->Statements[0]->Kind, 64) << "71 stays";
			EXPECT_EQ(BytecodeStream::RemapHP2Token(56), 56);

			// A marker before a statement: the node is found under the marker's
			// offset and under its token's.
			Bytes script = { 11 };
			marker(script);
			script.push_back(37);
			auto code = Parse(script);
			ASSERT_EQ(code->Statements.Count, 2u);
			EXPECT_EQ(code->OffsetMap.at(1), code->Statements[1]);
			EXPECT_EQ(code->OffsetMap.at(17), code->Statements[1]);
			EXPECT_EQ(code->Statements[1]->Kind, IntZeroExpression::KindNumber);

			// Markers before an argument list's end are skipped by the peek too.
			Bytes args = { 112 };
			marker(args);
			args.push_back(22);
			EXPECT_EQ(static_cast<NativeFunctionExpression*>(Parse(args)->Statements[0])->Args.Count, 0u);

			Bytes trailing = { 37 };
			marker(trailing);
			EXPECT_EQ(ParseError(trailing), "BytecodeStream::ReadToken: Unexpected end of file in TestPackage");
		}
		// Elsewhere the same bytes are a global call of name 100.
		Bytes call;
		marker(call);
		call.resize(5);
		call.push_back(22);
		auto* global = static_cast<GlobalFunctionExpression*>(Parse(call)->Statements[0]);
		ASSERT_EQ(global->Kind, 87);
		EXPECT_EQ(global->FunctionName, package->names[100].Name);
		EXPECT_EQ(Parse({ 70, 37 })->Statements[0]->Kind, 63);

		Bytes shortRecord = { 56, 100, 0, 0, 0, 1, 2 };
		EXPECT_EQ(BytecodeStream::MarkerRecordLength(shortRecord.data(), uint32_t(shortRecord.size())), 0u);
		Bytes unterminated;
		marker(unterminated);
		unterminated.pop_back();
		EXPECT_EQ(BytecodeStream::MarkerRecordLength(unterminated.data(), uint32_t(unterminated.size())), 0u);
		unterminated.push_back(0);
		EXPECT_EQ(BytecodeStream::MarkerRecordLength(unterminated.data(), uint32_t(unterminated.size())), 16u);
	}

	TEST_F(BytecodeReading, NestingStopsAt64Levels)
	{
		auto nested = [](int conversions) {
			Bytes script(size_t(conversions), 58);
			script.push_back(37);
			return script;
		};
		EXPECT_EQ(ParseError(nested(63)), "(no error)");
		EXPECT_EQ(ParseError(nested(64)), "Bytecode parsing error: expressions nest more than 64 deep at code offset 64");

		// In the second Harry Potter title a run of markers costs a level.
		RunningGameScope game("Game");
		Bytes script(62, 58);
		script.push_back(56);
		AppendRaw<int32_t>(script, 100);
		script.insert(script.end(), 8, 1);
		script.push_back(0);
		script.push_back(37);
		EXPECT_EQ(ParseError(script), "(no error)");
		script.insert(script.begin(), 58);
		EXPECT_EQ(ParseError(script), "Bytecode parsing error: expressions nest more than 64 deep at code offset 77");
	}

	TEST_F(BytecodeReading, BadScriptsGiveClearErrors)
	{
		const std::string eof = " Unexpected end of file in TestPackage";
		Bytes wrongFunction = { 28 };
		I32(wrongFunction, classRef);
		wrongFunction.push_back(22);
		Bytes wrongProperty = { 0 };
		I32(wrongProperty, objectRef);
		Bytes badName = { 33 };
		I32(badName, 5000);
		Bytes badObject = { 32 };
		I32(badObject, 5000);
		const std::pair<Bytes, std::string> cases[] = {
			{ { 3 }, "Unknown script bytecode token encountered: 3 at code offset 0" },
			{ { 22 }, "Unknown script bytecode token encountered: 22 at code offset 0" },
			{ { 53 }, "Unknown script bytecode token encountered: 53 at code offset 0" },
			{ { 91 }, "Unknown script bytecode token encountered: 91 at code offset 0" },
			{ { 95 }, "Unknown script bytecode token encountered: 95 at code offset 0" },
			{ { 15, 11 }, "BytecodeStream::ReadToken:" + eof },
			{ { 29, 1, 2 }, "BytecodeStream::ReadBytes:" + eof },
			{ { 36 }, "BytecodeStream::ReadBytes:" + eof },
			{ { 31, 'a', 'b' }, "BytecodeStream::ReadBytes:" + eof },
			{ { 52, 'a', 0, 'b' }, "BytecodeStream::ReadBytes:" + eof },
			{ { 112, 37 }, "BytecodeStream::PeekToken:" + eof },
			{ { 96 }, "BytecodeStream::ReadBytes:" + eof },
			{ { 12, 1, 0, 0, 0, 0, 0, 0, 0 }, "BytecodeStream::ReadBytes:" + eof },
			{ { 20 }, "BytecodeStream::ReadToken:" + eof },
			{ wrongFunction, "Could not cast object Pawn (class " + cls->GetClassName().ToString() + ") to UFunction" },
			{ wrongProperty, "Could not cast object Rock (class " + object->GetClassName().ToString() + ") to UProperty" },
			{ badName, "Name index out of bounds!: TestPackage (index 5000, 7 names)" },
			{ badObject, "Invalid object reference: 5000 in TestPackage, which has 5 exports" },
		};
		for (const auto& [script, message] : cases)
			EXPECT_EQ(ParseError(script), message) << int(script[0]);
	}
}

// The jumps of a script find their target statements when it is read, also
// in a script longer than 64 kB, whose code offsets repeat in their low 16
// bits: a jump that a later node has replaced in the map keeps its target
// unresolved, as the map no longer holds it.
namespace
{
	TEST_F(BytecodeReading, JumpsFindTheirTargetStatementsWhenRead)
	{
		// 0: jump to 6; 3: if-not jump to 7 on true; 7: nothing; 8: jump into a
		// node's bytes (offset 1); 11: a jump nested in a call's arguments to 3.
		// Read once as usual and once while another map is built (as when
		// reading a script loads another struct), so that this one's map grows
		// on its own.
		Bytes shortScript = { 6, 6, 0, 7, 7, 0, 39, 11, 6, 1, 0, 112, 6, 3, 0, 22 };
		for (bool nested : { false, true })
		{
			SCOPED_TRACE(nested);
			CodeOffsetMap outer;
			if (nested)
				outer.BeginBuild();
			auto code = Parse(shortScript);
			outer.EndBuild();
			ASSERT_EQ(code->Statements.Count, 5u);
			auto* call = static_cast<NativeFunctionExpression*>(code->Statements[4]);
			ASSERT_EQ(call->Args.Count, 1u);
			struct JumpCase
			{
				Expression* Node;
				int32_t Target;
			};
			const JumpCase cases[] = {
				{ code->Statements[0], -1 }, // 6 is the condition of the jump at 3, a nested node
				{ code->Statements[1], 2 },
				{ code->Statements[3], -1 },
				{ call->Args[0], 1 },
			};
			for (const JumpCase& c : cases)
			{
				int32_t target = c.Node->Kind == JumpExpression::KindNumber ? static_cast<JumpExpression*>(c.Node)->TargetStatement
																			  : static_cast<JumpIfNotExpression*>(c.Node)->TargetStatement;
				EXPECT_EQ(target, c.Target) << PrintPrettyExpression::ToString(c.Node);
			}
			EXPECT_EQ(code->OffsetMap.size(), 7u);
		}

		// 0: jump to 5; then one-byte statements up to 65536, whose node takes
		// the first jump's place in the map; 65537: jump to 5, the last node.
		Bytes longScript = { 6, 5, 0 };
		longScript.resize(65536, 11);
		Append(longScript, { 11, 6, 5, 0 });
		auto longCode = Parse(longScript);
		ASSERT_EQ(longCode->Statements.Count, 65536u);
		auto* first = static_cast<JumpExpression*>(longCode->Statements[0]);
		auto* last = static_cast<JumpExpression*>(longCode->Statements[65535]);
		ASSERT_EQ(first->Kind, JumpExpression::KindNumber);
		ASSERT_EQ(last->Kind, JumpExpression::KindNumber);
		EXPECT_EQ(longCode->OffsetMap.at(0), longCode->Statements[65534]);
		EXPECT_EQ(first->TargetStatement, UnresolvedTarget);
		EXPECT_EQ(last->TargetStatement, 3);
	}

	// Every jump finds the statement that the finished map finds at its
	// offset, also where the nodes lie very unevenly over the code (long
	// strings among one-byte statements) and where the offset lies before,
	// between or past all nodes.
	TEST_F(BytecodeReading, JumpTargetsAgreeWithTheFinishedMap)
	{
		// Statements: a string of 300 characters, then runs of nothing, then
		// jumps to every offset up to past the end.
		Bytes script = { 31 };
		script.insert(script.end(), 300, 'a');
		script.push_back(0);
		for (int i = 0; i < 40; i++)
			script.push_back(11);
		const uint16_t body = uint16_t(script.size());
		const int jumps = body + 3 * 200 + 10;
		for (int target = 0; target < jumps; target++)
		{
			script.push_back(6);
			I16(script, target);
		}
		// Read until one reading had all its nodes in one arena block and
		// another had them cut from two.
		bool sawOneBlock = false, sawTwoBlocks = false;
		for (int pass = 0; pass < 200 && !(sawOneBlock && sawTwoBlocks); pass++)
		{
			const uint64_t blockBefore = ExpressionArena::Get().CurrentBlock();
			auto code = Parse(script);
			const bool twoBlocks = ExpressionArena::Get().CurrentBlock() != blockBefore;
			(twoBlocks ? sawTwoBlocks : sawOneBlock) = true;
			ASSERT_EQ(code->Statements.Count, 41u + uint64_t(jumps));
			int found = 0;
			for (int target = 0; target < jumps; target++)
			{
				auto* jump = static_cast<JumpExpression*>(code->Statements[41 + target]);
				ASSERT_EQ(jump->Kind, JumpExpression::KindNumber);
				const int64_t expected = code->StatementIndexAt(uint16_t(target));
				ASSERT_EQ(jump->TargetStatement, expected) << target << (twoBlocks ? " (two blocks)" : "");
				found += expected >= 0;
			}
			// The string, the 40 nothings and the 204 jumps that begin below
			// the last target; no offset inside a string or a jump's operand.
			ASSERT_EQ(found, 1 + 40 + 204);
		}
		EXPECT_TRUE(sawOneBlock);
		EXPECT_TRUE(sawTwoBlocks);
	}

	// The jumps of a script read right after another find only its own
	// statements: where the script before had statements, this one has
	// operands, nested nodes, later statements or nothing at all.
	TEST_F(BytecodeReading, JumpsFindNoStatementOfTheScriptReadBefore)
	{
		auto before = Parse(Bytes(200, 11));
		ASSERT_EQ(before->Statements.Count, 200u);
		// 0: if-not jump on (3: true); 4: jump; 7: call with (8: nothing);
		// from 10 on: a jump to each offset from 0 to 60, one per statement.
		Bytes script = { 7, 0, 0, 39, 6, 0, 0, 112, 11, 22 };
		const int targets = 61;
		for (int target = 0; target < targets; target++)
		{
			script.push_back(6);
			I16(script, target);
		}
		auto expected = [&](int target) -> int32_t {
			switch (target)
			{
			case 0: return 0;
			case 4: return 1;
			case 7: return 2;
			default: return target >= 10 && (target - 10) % 3 == 0 ? 3 + (target - 10) / 3 : -1;
			}
		};
		auto code = Parse(script);
		ASSERT_EQ(code->Statements.Count, 3u + targets);
		for (int target = 0; target < targets; target++)
		{
			auto* jump = static_cast<JumpExpression*>(code->Statements[3 + target]);
			ASSERT_EQ(jump->Kind, JumpExpression::KindNumber);
			EXPECT_EQ(jump->TargetStatement, expected(target)) << target;
			EXPECT_EQ(code->StatementIndexAt(uint16_t(target)), expected(target)) << target;
		}
	}

	// The map finds every node of a script whose nodes all lie in one arena
	// block and of one whose nodes the arena cuts from two blocks.
	TEST_F(BytecodeReading, TheMapFindsEveryNodeAlsoAcrossArenaBlocks)
	{
		// Statements of one byte each: nothing, self, true, false.
		Bytes script;
		for (uint32_t i = 0; i < 4000; i++)
			script.push_back(uint8_t(std::array<uint8_t, 4>{ 11, 23, 39, 40 }[i % 4]));
		bool sawOneBlock = false, sawTwoBlocks = false;
		for (int pass = 0; pass < 200 && !(sawOneBlock && sawTwoBlocks); pass++)
		{
			const uint64_t blockBefore = ExpressionArena::Get().CurrentBlock();
			auto code = Parse(script);
			const bool twoBlocks = ExpressionArena::Get().CurrentBlock() != blockBefore;
			(twoBlocks ? sawTwoBlocks : sawOneBlock) = true;
			ASSERT_EQ(code->Statements.Count, script.size());
			ASSERT_EQ(code->OffsetMap.size(), script.size());
			for (uint16_t offset = 0; offset < script.size(); offset++)
			{
				ASSERT_EQ(code->OffsetMap.Find(offset), code->Statements[offset]) << offset << (twoBlocks ? " (two blocks)" : "");
				ASSERT_EQ(code->StatementIndexAt(offset), offset);
			}
		}
		EXPECT_TRUE(sawOneBlock);
		EXPECT_TRUE(sawTwoBlocks);
	}

	// A script whose first node has a finaliser record before it (the string
	// constants) keeps every node in its map like any other, and its jumps
	// find the statements, the first one too.
	TEST_F(BytecodeReading, AFirstNodeWithAFinaliserRecordIsFoundLikeTheRest)
	{
		const Bytes firsts[] = { { 31, 'a', 'b', 0 }, { 52, 'a', 0, 0, 0 } };
		for (const Bytes& head : firsts)
		{
			SCOPED_TRACE(int(head[0]));
			Bytes script = head;
			const uint16_t headSize = uint16_t(head.size());
			script.resize(headSize + 100, 11);
			// A jump to the first statement, then one to the second.
			Append(script, { 6, 0, 0, 6, uint8_t(headSize), 0 });
			auto code = Parse(script);
			ASSERT_EQ(code->Statements.Count, 103u);
			EXPECT_EQ(code->OffsetMap.size(), 103u);
			EXPECT_EQ(code->Statements[0]->Kind, head[0] == 31 ? StringConstExpression::KindNumber : UnicodeStringConstExpression::KindNumber);
			EXPECT_EQ(code->OffsetMap.at(0), code->Statements[0]);
			for (uint16_t i = 0; i < 100; i++)
				ASSERT_EQ(code->OffsetMap.Find(uint16_t(headSize + i)), code->Statements[i + 1u]) << i;
			EXPECT_EQ(static_cast<JumpExpression*>(code->Statements[101])->TargetStatement, 0);
			EXPECT_EQ(static_cast<JumpExpression*>(code->Statements[102])->TargetStatement, 1);
			EXPECT_EQ(code->StatementOffset(102), headSize + 103);
		}
	}

	// Operands read as the last of their node and operands read before
	// another nest alike: mixed chains of lets (whose target comes first) and
	// conversions (whose one operand is their last) reach 64 levels at the
	// same place, and every node lands in its field and at its offset.
	TEST_F(BytecodeReading, LastAndEarlierOperandsNestAlike)
	{
		struct ChainCase
		{
			const char* Label;
			// The opening token at each level (its next operand one level down).
			uint8_t (*Opener)(int level);
		};
		const ChainCase cases[] = {
			{ "conversions", [](int) -> uint8_t { return 58; } },
			{ "let targets", [](int) -> uint8_t { return 15; } },
			{ "both in turn", [](int level) -> uint8_t { return level % 2 ? 58 : 15; } },
			{ "both in pairs", [](int level) -> uint8_t { return (level / 2) % 2 ? 15 : 58; } },
		};
		for (const ChainCase& c : cases)
		{
			for (int levels : { 63, 64 })
			{
				SCOPED_TRACE(std::string(c.Label) + " " + std::to_string(levels));
				// The openers, the innermost node (self), then each let's value
				// (nothing), innermost first.
				Bytes script;
				int lets = 0;
				for (int level = 0; level < levels; level++)
				{
					script.push_back(c.Opener(level));
					lets += c.Opener(level) == 15;
				}
				script.push_back(23);
				script.insert(script.end(), size_t(lets), 11);
				if (levels == 64)
				{
					EXPECT_EQ(ParseError(script), "Bytecode parsing error: expressions nest more than 64 deep at code offset 64");
					continue;
				}
				auto code = Parse(script);
				ASSERT_EQ(code->Statements.Count, 1u);
				EXPECT_EQ(code->OffsetMap.size(), script.size());
				// Down the chain: each opener at its offset, its next operand in
				// its target or value field; the values come after the self.
				Expression* node = code->Statements[0];
				std::vector<LetExpression*> open;
				for (int level = 0; level < levels; level++)
				{
					ASSERT_EQ(code->OffsetMap.Find(uint16_t(level)), node) << level;
					EXPECT_EQ(node->StatementIndex, level == 0 ? 0 : -1);
					if (c.Opener(level) == 15)
					{
						ASSERT_EQ(node->Kind, LetExpression::KindNumber) << level;
						auto* let = static_cast<LetExpression*>(node);
						open.push_back(let);
						node = let->Target;
					}
					else
					{
						ASSERT_EQ(node->Kind, ByteToIntExpression::KindNumber) << level;
						node = static_cast<ByteToIntExpression*>(node)->Value;
					}
				}
				ASSERT_NE(node, nullptr);
				EXPECT_EQ(node->Kind, SelfExpression::KindNumber);
				EXPECT_EQ(code->OffsetMap.Find(uint16_t(levels)), node);
				for (size_t i = 0; i < open.size(); i++)
				{
					Expression* value = open[open.size() - 1 - i]->Value;
					ASSERT_NE(value, nullptr);
					EXPECT_EQ(value->Kind, NothingExpression::KindNumber);
					EXPECT_EQ(code->OffsetMap.Find(uint16_t(levels + 1 + i)), value) << i;
				}
			}
		}
	}

	// Arguments are read one level below their call: calls nested in their
	// first or second argument reach 64 levels where other chains do, every
	// argument lands in its list and at its offset, and a script that ends
	// inside the innermost or the outermost list says so.
	TEST_F(BytecodeReading, ArgumentListsNestLikeOtherOperands)
	{
		for (bool second : { false, true })
		{
			for (int levels : { 63, 64 })
			{
				SCOPED_TRACE(std::string(second ? "second" : "first") + " argument, " + std::to_string(levels));
				// Each level a native call (112), after a zero (37) when the
				// nested call is its second argument; self (23) innermost; then
				// every list's end (22).
				Bytes script;
				for (int level = 0; level < levels; level++)
				{
					script.push_back(112);
					if (second)
						script.push_back(37);
				}
				const uint16_t selfOffset = uint16_t(script.size());
				script.push_back(23);
				script.insert(script.end(), size_t(levels), 22);
				if (levels == 64)
				{
					// The innermost call's first argument is the 65th level: the
					// self, or the zero before it.
					const uint16_t tooDeep = second ? uint16_t(selfOffset - 1) : selfOffset;
					EXPECT_EQ(ParseError(script), "Bytecode parsing error: expressions nest more than 64 deep at code offset " + std::to_string(tooDeep));
					continue;
				}
				const std::string eof = "BytecodeStream::PeekToken: Unexpected end of file in TestPackage";
				EXPECT_EQ(ParseError(Bytes(script.begin(), script.end() - 1)), eof);
				EXPECT_EQ(ParseError(Bytes(script.begin(), script.begin() + selfOffset + 1)), eof);
				auto code = Parse(script);
				ASSERT_EQ(code->Statements.Count, 1u);
				EXPECT_EQ(code->OffsetMap.size(), size_t(selfOffset) + 1);
				Expression* node = code->Statements[0];
				const int step = second ? 2 : 1;
				for (int level = 0; level < levels; level++)
				{
					ASSERT_EQ(node->Kind, NativeFunctionExpression::KindNumber) << level;
					ASSERT_EQ(code->OffsetMap.Find(uint16_t(level * step)), node) << level;
					auto* call = static_cast<NativeFunctionExpression*>(node);
					EXPECT_EQ(call->NativeIndex, 112);
					ASSERT_EQ(call->Args.Count, second ? 2u : 1u) << level;
					if (second)
					{
						EXPECT_EQ(call->Args[0]->Kind, IntZeroExpression::KindNumber);
						EXPECT_EQ(code->OffsetMap.Find(uint16_t(level * step + 1)), call->Args[0]);
					}
					node = call->Args[call->Args.Count - 1];
					EXPECT_EQ(node->StatementIndex, -1);
				}
				EXPECT_EQ(node->Kind, SelfExpression::KindNumber);
				EXPECT_EQ(code->OffsetMap.Find(selfOffset), node);
			}
		}
	}

	// A script of exactly 64 kB has a node at every 16-bit offset; one byte
	// more and its last node takes the place of its first in the map.
	TEST_F(BytecodeReading, AScriptOf64kBFillsEveryOffset)
	{
		for (size_t size : { size_t(0x10000), size_t(0x10001) })
		{
			SCOPED_TRACE(size);
			Bytes script(size, 11);
			auto code = Parse(script);
			ASSERT_EQ(code->Statements.Count, size);
			ASSERT_EQ(code->OffsetMap.size(), 0x10000u);
			for (uint32_t offset = 1; offset < 0x10000; offset++)
				ASSERT_EQ(code->OffsetMap.Find(uint16_t(offset)), code->Statements[offset]) << offset;
			EXPECT_EQ(code->OffsetMap.Find(0), code->Statements[size - 0x10000 == 0 ? 0 : 0x10000]);
		}
		// The empty script reads nothing.
		auto empty = Parse({});
		EXPECT_EQ(empty->Statements.Count, 0u);
		EXPECT_TRUE(empty->OffsetMap.empty());
	}

	// Object references give the same objects and the same errors whether or
	// not a load is running (objects and imports made before are then taken
	// from their slots), and an export read notes its package and index.
	TEST_F(BytecodeReading, ObjectReferencesResolveAlikeInAndOutsideALoad)
	{
		UObject* imported = GC::New<UObject>(NameString("Stone"), nullptr, ObjectFlags(0));
		package->imports.Add(ImportTableEntry{ 0, Name("Object"), 0, Name("Stone") });
		package->importObjects.assign(package->imports.Count, nullptr);
		package->importObjects[0] = imported;
		package->imports.Add(ImportTableEntry{ 0, Name("Object"), 0, Name("Dust") });

		auto objectScript = [&](int32_t ref) {
			Bytes script = { 32 };
			I32(script, ref);
			return script;
		};
		for (int loadDepth : { 0, 1 })
		{
			SCOPED_TRACE(loadDepth);
			std::unique_ptr<LoadDepthScope> load;
			if (loadDepth)
				load = std::make_unique<LoadDepthScope>(&manager);

			object->ExportIndex = -7;
			auto exported = Parse(objectScript(objectRef));
			EXPECT_EQ(static_cast<ObjectConstExpression*>(exported->Statements[0])->Value, object);
			EXPECT_EQ(object->ExportIndex, objectRef - 1);
			EXPECT_EQ(object->Package, package);
			auto fromImport = Parse(objectScript(-1));
			EXPECT_EQ(static_cast<ObjectConstExpression*>(fromImport->Statements[0])->Value, imported);
			auto unresolved = Parse(objectScript(-2));
			EXPECT_EQ(static_cast<ObjectConstExpression*>(unresolved->Statements[0])->Value, nullptr);
			Bytes local = { 0 };
			I32(local, propertyRef);
			auto variable = Parse(local);
			EXPECT_EQ(static_cast<LocalVariableExpression*>(variable->Statements[0])->Property, property);

			EXPECT_EQ(ParseError(objectScript(6)), "Invalid object reference: 6 in TestPackage, which has 5 exports");
			EXPECT_EQ(ParseError(objectScript(-3)), "Import table entry out of bounds!: TestPackage (reference -3, 2 imports)");
			Bytes wrongLocal = { 0 };
			I32(wrongLocal, objectRef);
			EXPECT_EQ(ParseError(wrongLocal), "Could not cast object Rock (class " + object->GetClassName().ToString() + ") to UProperty");
		}
		EXPECT_EQ(manager.loadDepth, 0);
	}

	// A script that names its variables again and again: every variable node
	// has the property of its own reference, also when references 32 or 64
	// apart come in turns, the null reference gives none each time, and a
	// reference to something else is refused where it comes, after the rest.
	TEST_F(BytecodeReading, VariablesNamedAgainKeepTheirOwnProperties)
	{
		std::vector<UProperty*> properties;
		std::vector<int32_t> refs;
		for (int i = 0; i < 70; i++)
		{
			properties.push_back(GC::New<UIntProperty>(NameString("Var" + std::to_string(i)), nullptr, ObjectFlags(0)));
			refs.push_back(Export(properties.back()));
		}
		ASSERT_EQ(refs[64] - refs[0], 64);
		// The indices of the properties the statements name; -1 for the null
		// reference.
		const std::vector<int> named = { 0, 32, 64, 0, -1, 32, 0, 64, 64, 1, -1, 33, 1, 0 };
		Bytes script;
		for (size_t i = 0; i < named.size(); i++)
		{
			script.push_back(i % 2 ? 1 : 0);
			I32(script, named[i] < 0 ? 0 : refs[size_t(named[i])]);
		}
		auto code = Parse(script);
		ASSERT_EQ(code->Statements.Count, named.size());
		for (size_t i = 0; i < named.size(); i++)
		{
			SCOPED_TRACE(i);
			Expression* node = code->Statements[i];
			UProperty* expected = named[i] < 0 ? nullptr : properties[size_t(named[i])];
			if (i % 2)
			{
				ASSERT_EQ(node->Kind, InstanceVariableExpression::KindNumber);
				EXPECT_EQ(static_cast<InstanceVariableExpression*>(node)->Property, expected);
			}
			else
			{
				ASSERT_EQ(node->Kind, LocalVariableExpression::KindNumber);
				EXPECT_EQ(static_cast<LocalVariableExpression*>(node)->Property, expected);
			}
		}

		Bytes wrong = script;
		wrong.push_back(0);
		I32(wrong, objectRef);
		EXPECT_EQ(ParseError(wrong), "Could not cast object Rock (class " + object->GetClassName().ToString() + ") to UProperty");
	}
}

// A local or instance variable node keeps the extent of its property's values
// in 16 bits after its first run: a property whose values cover more bytes is
// checked against the block every time, never against a cut-down extent.
namespace
{
	using namespace scripttest;

	class VariableNodes : public ::testing::Test, public ScriptFixture
	{
	protected:
		VariableNodes()
		{
			InstallScriptRuntime();
			NativeFunctions::ClearNativeTables();
			NativeFunctions::FunctionTable() = Array<UFunction*>();
		}
	};

	// A byte array local of each size is stored into when the locals hold all
	// its elements and refused when they lack its last byte, however often the
	// node runs and in whichever order.
	TEST_F(VariableNodes, ALocalIsCheckedAgainstItsWholeExtent)
	{
		for (int32_t elements : { 1000, 65535, 65536, 100000 })
		{
			SCOPED_TRACE(elements);
			UFunction* owner = NewFunction("Owner");
			UByteProperty* bytes = AddProperty<UByteProperty>(owner, "Bytes");
			bytes->ArrayDimension = elements;
			UFunction* code = NewFunction("Code");
			SetCode(code, Program{ { Let(Local(Ref(bytes)), Code{ 36, 7 }) } }.Joined());
			Expression* store = code->Bytecode->Statements[0];
			UObject* object = NewObject("Runner");

			std::vector<uint64_t> buffer(size_t(elements) / 8 + 1);
			uint8_t* locals = reinterpret_cast<uint8_t*>(buffer.data());
			const uint64_t whole = uint64_t(bytes->DataOffset) + uint64_t(elements);
			for (int round = 0; round < 2; round++)
			{
				EvalResult refused;
				EXPECT_EQ(qetest::ErrorMessage([&] { Frame::Evaluate(refused, store, object, object, locals, whole - 1, false); }),
					"Property offset out of bounds!");
				EXPECT_EQ(Evaluator::ValueCount, 0);
				EXPECT_EQ(Evaluator::NodeCount, 0);

				locals[bytes->DataOffset] = 0;
				EvalResult stored;
				Frame::Evaluate(stored, store, object, object, locals, whole, false);
				EXPECT_EQ(locals[bytes->DataOffset], 7);
			}
		}
	}
}
