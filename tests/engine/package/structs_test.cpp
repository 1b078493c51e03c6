// Struct records read from bytes built by hand: the script turned into the
// in-memory script form token by token, the layout of the data blocks that a
// struct describes, and the native functions a struct declares.

#include "core/logger.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "core/runninggame.h"
#include "package/ufield.h"
#include "package/parsedscripts.h"
#include "vm/backgroundparse.h"
#include "vm/bytecode.h"
#include "vm/expressionprinter.h"
#include "vm/nativefunctions.h"
#include "vm/scriptruntime.h"

#include "errorcapture.h"
#include "objectfixture.h"

#include "runninggamescope.h"

#include "logcapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace objtest;
using qetest::ErrorMessage;

using qetest::RunningGameScope;

using qetest::LoggedDuring;

namespace
{
	// The fields of a struct record.
	struct Record
	{
		int32_t Super = 0;
		int32_t Children = 0;
		std::string FriendlyName = "TestStruct";
		int32_t ScriptSize = 0;
		Bytes Script;
	};

	// The script machine with the parser left out: these tests read scripts
	// whose references name no objects, to check the in-memory form the loader
	// makes; a struct gets an empty Bytecode.
	class LoaderOnlyRuntime : public MachineScriptRuntime
	{
	public:
		std::shared_ptr<Bytecode> NewBytecode(const Array<uint8_t>&, Package*) override { return std::make_shared<Bytecode>(); }
		// Every script goes to NewBytecode: none is looked up for a parse in
		// the background.
		ScriptOperand* ScriptOperandRoom(uint64_t) override { return nullptr; }
	};

	class Structs : public ::testing::Test, public PackageFixture
	{
	protected:
		Structs() { ScriptRuntime::Install(&runtime); }
		~Structs() override { InstallScriptRuntime(); }

		LoaderOnlyRuntime runtime;

		// An empty tagged list, the field links, the struct fields and the script.
		Bytes StructBytes(const Record& record)
		{
			Bytes bytes;
			AppendIndex(bytes, 0);
			AppendIndex(bytes, record.Super);
			AppendIndex(bytes, 0);
			AppendIndex(bytes, 0);
			AppendIndex(bytes, record.Children);
			AppendIndex(bytes, Name(record.FriendlyName.c_str()));
			AppendRaw<int32_t>(bytes, 7);
			AppendRaw<int32_t>(bytes, 99);
			AppendRaw<int32_t>(bytes, record.ScriptSize);
			Append(bytes, record.Script);
			return bytes;
		}

		// A struct loaded from a record; the stream must be used up.
		UStruct* LoadStruct(const Record& record, const char* name = "TestStruct")
		{
			UStruct* s = NewStruct(name);
			Export(s);
			auto stream = Stream(StructBytes(record));
			s->Load(stream.get());
			EXPECT_TRUE(stream->IsEnd());
			return s;
		}

		// A struct with only a script, loaded; returns its code.
		Array<uint8_t> LoadScript(const Bytes& script, int32_t scriptSize)
		{
			Record record;
			record.Script = script;
			record.ScriptSize = scriptSize;
			return LoadStruct(record)->Code;
		}

		// Chains the fields through Next, exports them and returns the reference
		// of the first.
		int32_t Children(const std::vector<UField*>& children)
		{
			int32_t first = 0;
			for (size_t i = 0; i < children.size(); i++)
			{
				int32_t ref = Export(children[i]);
				if (i == 0)
					first = ref;
				if (i + 1 < children.size())
					children[i]->Next = children[i + 1];
			}
			return first;
		}
	};

	Bytes Widened(int32_t value)
	{
		Bytes bytes;
		AppendRaw<int32_t>(bytes, value);
		return bytes;
	}

	/////////////////////////////////////////////////////////////////////////

	// One member of a layout case and where it must end up.
	struct Member
	{
		char Kind; // b bool, y byte, i int, I int[3], n name, o object, c constant, f function
		uint64_t Offset;
		uint32_t Mask;
	};

	struct LayoutCase
	{
		const char* What;
		std::vector<Member> Members;
		uint64_t Size;
		uint64_t Alignment;
	};

	std::vector<LayoutCase> LayoutCases()
	{
		std::vector<LayoutCase> cases;
		LayoutCase bools{ "33 bools take two words", {}, 8, 4 };
		for (int i = 0; i < 32; i++)
			bools.Members.push_back({ 'b', 0, uint32_t(1) << i });
		bools.Members.push_back({ 'b', 4, 1 });
		cases.push_back(bools);
		cases.push_back({ "a byte between bools parts them", { { 'b', 0, 1 }, { 'y', 4, 0 }, { 'b', 8, 1 } }, 12, 4 });
		cases.push_back({ "a constant between bools does not", { { 'b', 0, 1 }, { 'c', 0, 0 }, { 'b', 0, 2 } }, 4, 4 });
		cases.push_back({ "a function between bools parts them", { { 'b', 0, 1 }, { 'f', 0, 0 }, { 'b', 4, 1 } }, 8, 4 });
		cases.push_back({ "int, byte, int", { { 'i', 0, 0 }, { 'y', 4, 0 }, { 'i', 8, 0 } }, 12, 4 });
		cases.push_back({ "a name after a byte", { { 'y', 0, 0 }, { 'n', 4, 0 } }, 12, 4 });
		cases.push_back({ "an int array counts every element", { { 'I', 0, 0 }, { 'y', 12, 0 } }, 13, 4 });
		cases.push_back({ "an object after a byte", { { 'y', 0, 0 }, { 'o', 8, 0 }, { 'b', 16, 1 } }, 20, 8 });
		return cases;
	}

	TEST_F(Structs, PropertyLayout)
	{
		for (const LayoutCase& layoutCase : LayoutCases())
		{
			SCOPED_TRACE(layoutCase.What);
			std::vector<UField*> children;
			std::vector<UProperty*> expectedProperties;
			int n = 0;
			for (const Member& member : layoutCase.Members)
			{
				std::string name = "M" + std::to_string(n++);
				UField* child = nullptr;
				switch (member.Kind)
				{
				case 'b': child = NewProperty<UBoolProperty>(name.c_str()); break;
				case 'y': child = NewProperty<UByteProperty>(name.c_str()); break;
				case 'i': child = NewProperty<UIntProperty>(name.c_str()); break;
				case 'I': child = NewProperty<UIntProperty>(name.c_str(), 0, 3); break;
				case 'n': child = NewProperty<UNameProperty>(name.c_str()); break;
				case 'o': child = NewProperty<UObjectProperty>(name.c_str()); break;
				case 'c': child = GC::New<UConst>(NameString(name), nullptr, ObjectFlags(0)); break;
				case 'f': child = GC::New<UFunction>(NameString(name), nullptr, ObjectFlags(0)); break;
				}
				children.push_back(child);
				if (UProperty* property = UObject::TryCast<UProperty>(child))
					expectedProperties.push_back(property);
			}
			Record record;
			record.Children = Children(children);
			UStruct* s = LoadStruct(record);

			EXPECT_EQ(s->StructSize, layoutCase.Size);
			EXPECT_EQ(s->Alignment, layoutCase.Alignment);
			ASSERT_EQ(s->Properties.Count, expectedProperties.size());
			for (size_t i = 0; i < expectedProperties.size(); i++)
				EXPECT_EQ(s->Properties[i], expectedProperties[i]);
			for (size_t i = 0; i < children.size(); i++)
			{
				SCOPED_TRACE("member " + std::to_string(i));
				const Member& member = layoutCase.Members[i];
				if (UFunction* function = UObject::TryCast<UFunction>(children[i]))
				{
					EXPECT_EQ(function->OuterStruct, s);
				}
				UProperty* property = UObject::TryCast<UProperty>(children[i]);
				if (!property)
					continue;
				EXPECT_EQ(property->DataOffset, member.Offset);
				if (member.Kind == 'b')
				{
					EXPECT_EQ(property->BitMask, member.Mask);
				}
			}
		}
	}

	TEST_F(Structs, BoolArrayFailsTheLoad)
	{
		Record record;
		record.Children = Children({ NewProperty<UIntProperty>("Count"), NewProperty<UBoolProperty>("Flags", 0, 2) });
		UStruct* s = NewStruct("WithBoolArray");
		auto stream = Stream(StructBytes(record));
		EXPECT_EQ(ErrorMessage([&] { s->Load(stream.get()); }), "Bool properties with ArrayDimension larger than 1 not supported: Flags of WithBoolArray has ArrayDimension 2");
	}

	// A damaged array dimension must not lay out a block of gigabytes: 16 MB is
	// the most a struct may take (real classes take a few hundred kilobytes).
	TEST_F(Structs, OversizedLayoutFailsTheLoad)
	{
		struct Case
		{
			const char* What;
			int32_t Dimension;
			std::string Error;
		};
		const Case cases[] = {
			// After the byte: the ints start at 4 and end at 16 MB exactly.
			{ "ints up to the limit", 4 * 1024 * 1024 - 1, "(no error)" },
			{ "one int past it", 4 * 1024 * 1024, "Struct Big is too large: its property Values ends past 16777216 bytes" },
			{ "the largest dimension", INT32_MAX, "Struct Big is too large: its property Values ends past 16777216 bytes" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			Record record;
			record.Children = Children({ NewProperty<UByteProperty>("Mode"), NewProperty<UIntProperty>("Values", 0, c.Dimension) });
			UStruct* s = NewStruct("Big");
			auto stream = Stream(StructBytes(record));
			EXPECT_EQ(ErrorMessage([&] { s->Load(stream.get()); }), c.Error);
		}

		// A struct property counts its struct's whole size for every element.
		Record innerRecord;
		innerRecord.Children = Children({ NewProperty<UIntProperty>("Cells", 0, 256 * 1024) });
		UStruct* inner = LoadStruct(innerRecord, "Megabyte");
		ASSERT_EQ(inner->StructSize, 1024u * 1024u);
		UStructProperty* rows = NewProperty<UStructProperty>("Rows", 0, 17);
		rows->Struct = inner;
		Record record;
		record.Children = Children({ rows });
		UStruct* s = NewStruct("Grid");
		auto stream = Stream(StructBytes(record));
		EXPECT_EQ(ErrorMessage([&] { s->Load(stream.get()); }), "Struct Grid is too large: its property Rows ends past 16777216 bytes");
	}

	TEST_F(Structs, FunctionPropertiesStartAtZero)
	{
		Record baseRecord;
		baseRecord.Children = Children({ NewProperty<UIntProperty>("A"), NewProperty<UIntProperty>("B") });
		UStruct* base = LoadStruct(baseRecord, "BaseFunction");
		ASSERT_EQ(base->StructSize, 8u);

		UIntProperty* param = NewProperty<UIntProperty>("Param");
		UFunction* function = GC::New<UFunction>(NameString("Derived"), nullptr, ObjectFlags(0));
		Record record;
		record.Super = Export(base);
		record.Children = Children({ param });
		Export(function);
		auto stream = Stream(StructBytes(record));
		// A struct record alone is a function's record up to its own fields.
		function->UStruct::Load(stream.get());

		EXPECT_EQ(function->BaseStruct, base);
		EXPECT_EQ(param->DataOffset, 0u);
		ASSERT_EQ(function->Properties.Count, 1u);
		EXPECT_EQ(function->StructSize, 4u);
	}

	TEST_F(Structs, SubclassBoolsStartANewWord)
	{
		UBoolProperty* baseBool = NewProperty<UBoolProperty>("bBase");
		Record baseRecord;
		baseRecord.Children = Children({ baseBool });
		UStruct* base = LoadStruct(baseRecord, "BaseStruct");

		UBoolProperty* ownBool = NewProperty<UBoolProperty>("bOwn");
		UIntProperty* ownInt = NewProperty<UIntProperty>("Own");
		Record record;
		record.Super = Export(base);
		record.Children = Children({ ownBool, ownInt });
		UStruct* sub = LoadStruct(record, "SubStruct");

		EXPECT_EQ(sub->BaseStruct, base);
		ASSERT_EQ(sub->Properties.Count, 3u);
		EXPECT_EQ(sub->Properties[0], baseBool);
		EXPECT_EQ(ownBool->DataOffset, 4u);
		EXPECT_EQ(ownBool->BitMask, 1u);
		EXPECT_EQ(ownInt->DataOffset, 8u);
		EXPECT_EQ(sub->StructSize, 12u);
	}

	// Blocks check the places of a layout's properties once, when the layout
	// is made; a property that moves after that must still be caught by the
	// next block. Only a hostile package moves one: two structs that share a
	// child chain both place it, and a property whose own load reaches its
	// struct's layout is placed before it reads its dimension. A base's
	// defaults of another size than its layout had are checked anew too.
	TEST_F(Structs, BlocksCatchAPropertyMovedAfterItsLayout)
	{
		// First: A @0, B @4, 8 bytes; its blocks build.
		UIntProperty* a = NewProperty<UIntProperty>("A");
		UIntProperty* b = NewProperty<UIntProperty>("B");
		Record firstRecord;
		firstRecord.Children = Children({ a, b });
		UStruct* first = LoadStruct(firstRecord, "First");
		ASSERT_EQ(first->StructSize, 8u);
		EXPECT_EQ(ErrorMessage([&] { first->PropertyData.Init(first); }), "(no error)");

		// Second's chain runs on into First's: C @0, then A @4 and B @8.
		Record secondRecord;
		secondRecord.Children = Children({ NewProperty<UIntProperty>("C"), a, b });
		LoadStruct(secondRecord, "Second");
		ASSERT_EQ(b->DataOffset, 8u);
		EXPECT_EQ(ErrorMessage([&] { first->PropertyData.Init(first); }), "Property offset out of bounds!: First.B, 4 bytes at offset 8 in a block of 8 bytes");

		// Third: Counts @0, 4 bytes, placed before its load makes it three ints.
		UIntProperty* counts = NewProperty<UIntProperty>("Counts");
		Record thirdRecord;
		thirdRecord.Children = Children({ counts });
		UStruct* third = LoadStruct(thirdRecord, "Third");
		EXPECT_EQ(ErrorMessage([&] { third->PropertyData.Init(third); }), "(no error)");
		auto stream = Stream(PropertyDescription(3));
		counts->Load(stream.get());
		ASSERT_EQ(counts->ArrayDimension, 3);
		EXPECT_EQ(ErrorMessage([&] { third->PropertyData.Init(third); }), "Property offset out of bounds!: Third.Counts, 12 bytes at offset 0 in a block of 4 bytes");

		// Fourth's own D @4 follows its base's 4 bytes; defaults of the base
		// made 6 bytes long since hold the start of D but not its end.
		Record baseRecord;
		baseRecord.Children = Children({ NewProperty<UIntProperty>("E") });
		UStruct* base = LoadStruct(baseRecord, "FourthBase");
		UIntProperty* d = NewProperty<UIntProperty>("D");
		Record fourthRecord;
		fourthRecord.Super = Export(base);
		fourthRecord.Children = Children({ d });
		UStruct* fourth = LoadStruct(fourthRecord, "Fourth");
		ASSERT_EQ(d->DataOffset, 4u);
		base->StructSize = 6;
		base->PropertyData.Init(base);
		EXPECT_EQ(ErrorMessage([&] { fourth->PropertyData.Init(fourth); }), "Property offset out of bounds!: Fourth.D, 4 bytes at offset 4 in a block of 6 bytes");
	}

	// A struct member sits at a multiple of its struct's alignment (at least 1,
	// and not always a power of two in a damaged package), takes the struct's
	// size for its last element and its size rounded up to the alignment for
	// every other; a dimension below 1 counts as one element.
	TEST_F(Structs, StructMembersByTheirStructsSizeAndAlignment)
	{
		struct Case
		{
			const char* What;
			uint64_t InnerSize;
			uint64_t InnerAlignment;
			int32_t Dimension;
			uint64_t Offset;
			uint64_t After;
			uint64_t Alignment;
		};
		const Case cases[] = {
			{ "a vector", 12, 4, 1, 4, 16, 4 },
			{ "a size that is no multiple of the alignment", 5, 4, 1, 4, 9, 4 },
			{ "three of them: two strides and a size", 5, 4, 3, 4, 25, 4 },
			{ "a dimension of 0 is one element", 8, 8, 0, 8, 16, 8 },
			{ "a negative dimension is one element", 8, 8, -4, 8, 16, 8 },
			{ "sixteen-byte alignment", 16, 16, 2, 16, 48, 16 },
			{ "an alignment of 12", 12, 12, 1, 12, 24, 12 },
			{ "an alignment of 3, two elements", 5, 3, 2, 3, 14, 3 },
			{ "an alignment of 0 counts as 1", 3, 0, 2, 1, 7, 1 },
			{ "an empty struct", 0, 1, 4, 1, 1, 1 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			UStruct* inner = NewStruct("Inner");
			inner->StructSize = c.InnerSize;
			inner->Alignment = c.InnerAlignment;
			UByteProperty* before = NewProperty<UByteProperty>("Before");
			UStructProperty* member = NewProperty<UStructProperty>("Member", 0, c.Dimension);
			member->Struct = inner;
			UByteProperty* after = NewProperty<UByteProperty>("After");
			Record record;
			record.Children = Children({ before, member, after });
			UStruct* s = LoadStruct(record, "Outer");

			EXPECT_EQ(before->DataOffset, 0u);
			EXPECT_EQ(member->DataOffset, c.Offset);
			EXPECT_EQ(after->DataOffset, c.After);
			EXPECT_EQ(s->StructSize, c.After + 1);
			EXPECT_EQ(s->Alignment, c.Alignment);
		}
	}

	// A long list of members over a base with its own: the base's come first
	// in its order, then the struct's own, each where the layout puts it.
	TEST_F(Structs, ManyMembersOverABase)
	{
		std::vector<UField*> baseChildren;
		for (int i = 0; i < 40; i++)
			baseChildren.push_back(NewProperty<UIntProperty>(("Base" + std::to_string(i)).c_str()));
		baseChildren.push_back(NewProperty<UByteProperty>("BaseLast"));
		Record baseRecord;
		baseRecord.Children = Children(baseChildren);
		UStruct* base = LoadStruct(baseRecord, "ManyBase");
		ASSERT_EQ(base->StructSize, 161u);

		std::vector<UField*> children;
		std::vector<uint64_t> offsets;
		uint64_t at = 161;
		for (int i = 0; i < 300; i++)
		{
			std::string name = "Own" + std::to_string(i);
			switch (i % 4)
			{
			case 0:
				children.push_back(NewProperty<UByteProperty>(name.c_str()));
				offsets.push_back(at);
				at += 1;
				break;
			case 1:
				children.push_back(NewProperty<UObjectProperty>(name.c_str()));
				at = (at + 7) / 8 * 8;
				offsets.push_back(at);
				at += 8;
				break;
			case 2:
				children.push_back(NewProperty<UIntProperty>(name.c_str(), 0, 3));
				at = (at + 3) / 4 * 4;
				offsets.push_back(at);
				at += 12;
				break;
			default:
				children.push_back(GC::New<UConst>(NameString(name), nullptr, ObjectFlags(0)));
				offsets.push_back(0);
				break;
			}
		}
		Record record;
		record.Super = Export(base);
		record.Children = Children(children);
		UStruct* s = LoadStruct(record, "ManyOwn");

		ASSERT_EQ(s->Properties.Count, base->Properties.Count + 225);
		for (uint64_t i = 0; i < base->Properties.Count; i++)
			ASSERT_EQ(s->Properties[i], base->Properties[i]) << i;
		uint64_t next = base->Properties.Count;
		for (size_t i = 0; i < children.size(); i++)
		{
			UProperty* property = UObject::TryCast<UProperty>(children[i]);
			if (!property)
				continue;
			ASSERT_EQ(s->Properties[next++], property) << i;
			EXPECT_EQ(property->DataOffset, offsets[i]) << i;
		}
		EXPECT_EQ(s->StructSize, at);
		EXPECT_EQ(s->Alignment, 8u);
	}

	TEST_F(Structs, NestingLimit)
	{
		// The first token of a statement has depth 0; each conversion token nests one deeper.
		for (int conversions : { 63, 64 })
		{
			Bytes script(size_t(conversions), 0x39);
			script.push_back(0x0B);
			Record record;
			record.Script = script;
			record.ScriptSize = int32_t(script.size());
			UStruct* s = NewStruct("Deep");
			auto stream = Stream(StructBytes(record));
			std::string error = ErrorMessage([&] { s->Load(stream.get()); });
			EXPECT_EQ(error, conversions == 63 ? "(no error)" : "Bytecode parsing error: tokens nest more than 64 deep at code offset 64 of Deep") << conversions;
		}
	}

	// The token that ends a call's parameters is a level of its own: at the
	// limit it fails as any token there does, and in the second Harry Potter
	// title a prefix may stand before it.
	TEST_F(Structs, TheEndOfParametersIsATokenLikeAnyOther)
	{
		for (int conversions : { 62, 63 })
		{
			Bytes script(size_t(conversions), 0x39);
			Append(script, { 0x70, 0x16 });
			Record record;
			record.Script = script;
			record.ScriptSize = int32_t(script.size());
			UStruct* s = NewStruct("Deep");
			auto stream = Stream(StructBytes(record));
			std::string error = ErrorMessage([&] { s->Load(stream.get()); });
			EXPECT_EQ(error, conversions == 62 ? "(no error)" : "Bytecode parsing error: tokens nest more than 64 deep at code offset 64 of Deep") << conversions;
		}

		Bytes stored = { 0x70, 0x38 };
		for (int i = 0; i < 12; i++)
			stored.push_back(uint8_t(i));
		Append(stored, { 'h', 'i', 0, 0x16 });
		{
			RunningGameScope game("Game");
			Array<uint8_t> code = LoadScript(stored, int32_t(stored.size()));
			EXPECT_EQ(Bytes(code.begin(), code.end()), stored);
		}
	}

	// With the machine's own runtime a script is parsed in the background while
	// the load goes on, or on the main thread as its struct loads. A script
	// that the loader takes but the parse does not fails either way with the
	// parse's error: from the background when the outermost load ends, naming
	// the struct, which is left without a parsed script.
	TEST_F(Structs, ScriptsParseTheSameInTheBackgroundAndFailAtTheEndOfTheLoad)
	{
		InstallScriptRuntime();
		struct Restore
		{
			~Restore() { BackgroundParse::SetEnabled(true); }
		} restore;
		int32_t begin = Name("Begin");
		ASSERT_LT(begin, 64);
		// A name constant, the null object constant, nothing.
		Bytes good = { 0x21, uint8_t(begin), 0x20, 0x00, 0x0B };
		// Nothing, then an end of parameters where a statement begins.
		Bytes bad = { 0x0B, 0x16 };

		std::vector<std::string> printed[2];
		std::string errors[2];
		for (bool background : { true, false })
		{
			SCOPED_TRACE(background ? "in the background" : "on the main thread");
			BackgroundParse::SetEnabled(background);
			const uint64_t handedOver = BackgroundParse::ScriptsHandedOver();

			Record record;
			record.Script = good;
			record.ScriptSize = 11;
			UStruct* s = NewStruct("Good");
			auto stream = Stream(StructBytes(record));
			EXPECT_EQ(ErrorMessage([&] {
				ParsedScriptsScope scope;
				s->Load(stream.get());
			}),
				"(no error)");
			ASSERT_NE(s->Bytecode, nullptr);
			for (Expression* statement : s->Bytecode->Statements)
				printed[background].push_back(PrintPrettyExpression::ToString(statement));

			record.Script = bad;
			record.ScriptSize = 2;
			UStruct* b = NewStruct("Bad");
			stream = Stream(StructBytes(record));
			errors[background] = ErrorMessage([&] {
				ParsedScriptsScope scope;
				b->Load(stream.get());
			});
			EXPECT_TRUE(qetest::StartsWith(errors[background], "Unknown script bytecode token encountered: 22 at code offset 1")) << errors[background];
			EXPECT_EQ(b->Bytecode, nullptr);
			EXPECT_EQ(BackgroundParse::ScriptsHandedOver() - handedOver, background ? 2u : 0u);
		}
		EXPECT_EQ(printed[true].size(), 3u);
		EXPECT_EQ(printed[true], printed[false]);
		EXPECT_NE(errors[true].find(" (while loading None Bad)"), std::string::npos) << errors[true];
	}

	// A parse with operands looked up before takes exactly those the script
	// reads, at their places and of their kinds; any other list is refused
	// (and the script is then parsed again the plain way).
	TEST_F(Structs, AParseWithOperandsTakesOnlyThoseTheScriptReads)
	{
		InstallScriptRuntime();
		// A name constant at 0 (its index at 1), nothing at 5.
		const Bytes code = { 0x21, 1, 0, 0, 0, 0x0B };
		const NameString name("Begin");
		auto op = [&](uint32_t offset, ScriptOperand::Kind what) {
			ScriptOperand operand;
			operand.Offset = offset;
			operand.What = what;
			operand.Name = name;
			return operand;
		};
		struct Case
		{
			const char* What;
			std::vector<ScriptOperand> Operands;
			bool Taken;
		};
		const Case cases[] = {
			{ "the name where it lies", { op(1, ScriptOperand::Kind::Name) }, true },
			{ "an object there", { op(1, ScriptOperand::Kind::Object) }, false },
			{ "the name a byte later", { op(2, ScriptOperand::Kind::Name) }, false },
			{ "none", {}, false },
			{ "one more than read", { op(1, ScriptOperand::Kind::Name), op(5, ScriptOperand::Kind::Name) }, false },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			Bytecode parsed;
			EXPECT_EQ(parsed.ParseWithOperands(code.data(), uint32_t(code.size()), package, BytecodeRules::Now(package), c.Operands.data(), c.Operands.size()), c.Taken);
			if (c.Taken)
			{
				ASSERT_EQ(parsed.Statements.Count, 2u);
				EXPECT_EQ(PrintPrettyExpression::ToString(parsed.Statements[0]), "Begin");
			}
		}
	}

	TEST_F(Structs, ReferencesWidenAndRawScriptKeepsTheStoredBytes)
	{
		int32_t begin = Name("Begin");
		ASSERT_LT(begin, 64);
		Bytes stored;
		Append(stored, { 0x0F, 0x01 });
		AppendIndex(stored, 300); // two bytes
		Append(stored, { 0x1D, 42, 0, 0, 0 });
		Append(stored, { 0x04, 0x0B });
		Append(stored, { 0x0C, begin, 0x10, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0 });
		ASSERT_EQ(stored.size(), 22u);

		Bytes memory;
		Append(memory, { 0x0F, 0x01 });
		Append(memory, Widened(300));
		Append(memory, { 0x1D, 42, 0, 0, 0 });
		Append(memory, { 0x04, 0x0B });
		Append(memory, { 0x0C });
		Append(memory, Widened(begin));
		Append(memory, { 0x10, 0, 0, 0 });
		Append(memory, Widened(0));
		Append(memory, { 0xFF, 0xFF, 0, 0 });
		ASSERT_EQ(memory.size(), 30u);

		Record record;
		record.Script = stored;
		record.ScriptSize = int32_t(memory.size());
		UStruct* s = LoadStruct(record);

		EXPECT_EQ(Bytes(s->Code.begin(), s->Code.end()), memory);
		EXPECT_EQ(Bytes(s->RawScript.begin(), s->RawScript.end()), stored);
		EXPECT_NE(s->Bytecode, nullptr);
		EXPECT_EQ(s->FriendlyName, NameString("TestStruct"));
		EXPECT_EQ(s->Line, 7);
		EXPECT_EQ(s->TextPos, 99);

		// Save writes the in-memory length and the stored bytes.
		auto writer = Writer();
		Bytes saved = Save(*writer, [&](ObjectStreamWriter& out) { s->Save(&out); });
		ASSERT_GE(saved.size(), stored.size() + 4);
		Bytes tail(saved.end() - int64_t(stored.size() + 4), saved.end());
		Bytes expected = Widened(int32_t(memory.size()));
		Append(expected, stored);
		EXPECT_EQ(tail, expected);
	}

	TEST_F(Structs, EmptyScriptStillGetsABytecode)
	{
		UStruct* s = LoadStruct(Record{});
		EXPECT_EQ(s->Code.Count, 0u);
		EXPECT_EQ(s->RawScript.Count, 0u);
		ASSERT_NE(s->Bytecode, nullptr);
		EXPECT_TRUE(s->Bytecode->OffsetMap.empty());
	}

	TEST_F(Structs, OperandsByVersion)
	{
		struct Case
		{
			const char* What;
			int32_t Version;
			Bytes Script;
			std::string Error;
		};
		std::vector<Case> cases = {
			{ "return with a value", 62, { 0x04, 0x0B }, "(no error)" },
			{ "return with a value, cut short", 62, { 0x04 }, "Unexpected end of file" },
			{ "return without a value", 61, { 0x04 }, "(no error)" },
			{ "let bool with byte pairs", 63, { 0x14, 5, 6, 7, 8, 0 }, "(no error)" },
			{ "let bool with expressions", 64, { 0x14, 0x27, 0x28 }, "(no error)" },
			{ "let bool with expressions, cut short", 64, { 0x14, 0x27 }, "Unexpected end of file" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			package->version = c.Version;
			Record record;
			record.Script = c.Script;
			record.ScriptSize = int32_t(c.Script.size());
			UStruct* s = NewStruct("Versioned");
			auto stream = Stream(StructBytes(record));
			EXPECT_EQ(ErrorMessage([&] { s->Load(stream.get()); }), c.Error);
		}
	}

	TEST_F(Structs, SecondHarryPotterTitlePrefixAndRenumbering)
	{
		// 0x39 is a global function call there: a name index, then parameters.
		Bytes call = { 0x39, 0x05, 0x16 };
		Bytes stored;
		for (int prefix = 0; prefix < 2; prefix++)
		{
			stored.push_back(0x38);
			AppendRaw<int32_t>(stored, 1 + prefix);
			AppendRaw<int32_t>(stored, -2);
			AppendRaw<int32_t>(stored, 3);
			Append(stored, { 'h', 'i', 0 });
		}
		Append(stored, call);
		Bytes memory(stored.begin(), stored.end() - 2);
		Append(memory, Widened(5));
		memory.push_back(0x16);

		{
			RunningGameScope game("Game");
			Array<uint8_t> code = LoadScript(stored, int32_t(memory.size()));
			EXPECT_EQ(Bytes(code.begin(), code.end()), memory);
			// The same call without a prefix.
			EXPECT_EQ(LoadScript(call, 6).Count, 6u);
		}
		// Elsewhere 0x39 is a conversion, whose operand 0x05 (a switch) needs more bytes.
		UStruct* s = NewStruct("Elsewhere");
		Record record;
		record.Script = call;
		record.ScriptSize = 6;
		auto stream = Stream(StructBytes(record));
		EXPECT_EQ(ErrorMessage([&] { s->Load(stream.get()); }), "Unexpected end of file");
	}

	TEST_F(Structs, GameSpecificToken)
	{
		Bytes unreal;
		Append(unreal, { 0x37, 7, 2, 1, 0x0B, 2, 0x25 });
		Bytes unrealMemory;
		unrealMemory.push_back(0x37);
		Append(unrealMemory, Widened(7));
		Append(unrealMemory, Widened(2));
		Append(unrealMemory, Widened(1));
		unrealMemory.push_back(0x0B);
		Append(unrealMemory, Widened(2));
		unrealMemory.push_back(0x25);
		{
			RunningGameScope game("Unreal", 227, 9);
			Array<uint8_t> code = LoadScript(unreal, int32_t(unrealMemory.size()));
			EXPECT_EQ(Bytes(code.begin(), code.end()), unrealMemory);
		}
		for (const char* id : { "HP", "Game" })
		{
			RunningGameScope game(id);
			EXPECT_EQ(LoadScript({ 0x37, 0x0B }, 2).Count, 2u) << id;
		}
		for (uint8_t token : { 0x37, 0x03, 0x35 })
		{
			UStruct* s = NewStruct("Unknown");
			Record record;
			record.Script = { token, 0x0B };
			record.ScriptSize = 2;
			auto stream = Stream(StructBytes(record));
			EXPECT_EQ(ErrorMessage([&] { s->Load(stream.get()); }), "Unknown script bytecode token encountered: " + std::to_string(token) + " at code offset 0 of Unknown")
				<< int(token);
		}
	}

	TEST_F(Structs, ScriptSizeMismatch)
	{
		// One instance variable: two bytes stored, five in memory; the size says three.
		Record record;
		record.Script = { 0x01, 0x05 };
		record.ScriptSize = 3;
		{
			RunningGameScope game("Unreal", 227, 11);
			UStruct* s = NewStruct("Mismatched");
			auto stream = Stream(StructBytes(record));
			std::vector<std::string> lines = LoggedDuring([&] { s->Load(stream.get()); });
			ASSERT_EQ(lines.size(), 1u);
			EXPECT_EQ(lines[0], "Unexpected bytecode for function Mismatched - expected = 3, got = 5");
			EXPECT_EQ(s->Code.Count, 5u);
			EXPECT_EQ(s->RawScript.Count, 2u);
			EXPECT_TRUE(stream->IsEnd());
		}
		for (const char* id : { "UnrealTournament", "Unreal" })
		{
			RunningGameScope game(id, 226);
			UStruct* s = NewStruct("Mismatched");
			auto stream = Stream(StructBytes(record));
			EXPECT_EQ(ErrorMessage([&] { s->Load(stream.get()); }), "Bytecode load failed: Mismatched declares 3 bytes of script, its tokens make 5") << id;
		}
	}

	TEST_F(Structs, BrokenRecords)
	{
		Record noName;
		noName.FriendlyName = "None";
		UStruct* s = NewStruct("Nameless");
		auto stream = Stream(StructBytes(noName));
		EXPECT_EQ(ErrorMessage([&] { s->Load(stream.get()); }), "Struct FriendlyName must not be None: Nameless");

		// A string constant without its zero byte runs into the end of the data.
		Record truncated;
		truncated.Script = { 0x1F, 'a', 'b' };
		truncated.ScriptSize = 10;
		stream = Stream(StructBytes(truncated));
		EXPECT_EQ(ErrorMessage([&] { NewStruct("Truncated")->Load(stream.get()); }), "Unexpected end of file");

		// A child list that comes back to itself.
		UIntProperty* a = NewProperty<UIntProperty>("A");
		UIntProperty* b = NewProperty<UIntProperty>("B");
		Record looped;
		looped.Children = Children({ a, b });
		b->Next = a;
		stream = Stream(StructBytes(looped));
		EXPECT_EQ(ErrorMessage([&] { NewStruct("Looped")->Load(stream.get()); }), "Circular child list in Looped");

		// The script text must be a text buffer.
		Bytes wrongText = StructBytes(Record{});
		wrongText[3] = uint8_t(Export(NewProperty<UIntProperty>("NotText")));
		stream = Stream(wrongText);
		EXPECT_EQ(ErrorMessage([&] { NewStruct("WrongText")->Load(stream.get()); }), "Could not cast object NotText (class None) to class UTextBuffer");
	}

	TEST_F(Structs, NativeFunctionsAreRegisteredByIndex)
	{
		UFunction* native = GC::New<UFunction>(NameString("NativeThing"), nullptr, ObjectFlags(0));
		native->FunctionFlags = FunctionFlag::Native;
		native->NativeIndex = 3901;
		UFunction* scripted = GC::New<UFunction>(NameString("ScriptThing"), nullptr, ObjectFlags(0));
		scripted->NativeIndex = 3902;
		Record record;
		record.Children = Children({ native, scripted });
		UStruct* s = LoadStruct(record, "Declarer");

		EXPECT_EQ(native->NativeOwner, s);
		EXPECT_EQ(scripted->NativeOwner, nullptr);
		Array<UFunction*>& table = NativeFunctions::FunctionTable();
		ASSERT_GT(table.Count, 3901u);
		EXPECT_EQ(table[3901], native);
		EXPECT_TRUE(table.Count <= 3902 || table[3902] == nullptr);
	}

	// A script cut short inside a token, in each kind of operand. The export's
	// data ends there while the bytes that would finish the token follow it in
	// memory: the read must stop at the export's end, both when the data is a
	// block of its own (an overread leaves it) and when it is a view into a
	// larger buffer (an overread finds the missing bytes). With those bytes
	// inside the export the same script loads, so each case does reach the cut.
	struct CutCase
	{
		const char* What;
		Bytes Script;
		Bytes Rest;
		// The size in memory of the script with its rest.
		int32_t ScriptSize;
		const char* Game = nullptr;
		int32_t MajorPatch = 0;
		int32_t Version = 69;
	};

	std::vector<CutCase> CutCases(uint8_t label)
	{
		Bytes vector12 = { 0x23 };
		for (int i = 0; i < 11; i++)
			vector12.push_back(uint8_t(i + 1));
		Bytes prefix = { 0x38 };
		for (int i = 0; i < 12; i++)
			prefix.push_back(uint8_t(i));
		Bytes prefixText = prefix;
		Append(prefixText, { 'h', 'i' });
		return {
			{ "an index without its first byte", { 0x01 }, { 0x05 }, 5 },
			{ "an index without its second byte", { 0x01, 0x45 }, { 0x01 }, 5 },
			{ "an index within its last byte", { 0x01, 0x45, 0x81, 0x81, 0x81 }, { 0x01 }, 5 },
			{ "a byte", { 0x24 }, { 7 }, 2 },
			{ "a word", { 0x06, 0x10 }, { 0x00 }, 3 },
			{ "a word then an expression", { 0x07, 0x10, 0x00 }, { 0x27 }, 4 },
			{ "an int constant", { 0x1D, 1, 2, 3 }, { 4 }, 5 },
			{ "a vector constant", vector12, { 12 }, 13 },
			{ "a string without its zero", { 0x1F, 'a', 'b' }, { 0 }, 4 },
			{ "a unicode string without its zero", { 0x34, 'a', 0, 'b', 0 }, { 0, 0 }, 7 },
			{ "a unicode string cut inside its zero", { 0x34, 'a', 0, 0 }, { 0 }, 5 },
			{ "a label table without None", { 0x0C, label, 0x10, 0, 0, 0 }, { 0, 0, 0, 0, 0 }, 17 },
			{ "a label table cut in an offset", { 0x0C, label, 0x10, 0 }, { 0, 0, 0, 0, 0, 0, 0 }, 17 },
			{ "parameters without their end", { 0x70, 0x25, 0x26 }, { 0x16 }, 4 },
			{ "a context without its member", { 0x19, 0x17, 0x04, 0x00, 0x00 }, { 0x01, 0x02 }, 10 },
			{ "a let without its value", { 0x0F, 0x00, 0x01 }, { 0x25 }, 7 },
			{ "let bool byte pairs without their end", { 0x14, 5, 6 }, { 0 }, 4, nullptr, 0, 63 },
			{ "a second statement", { 0x0B }, { 0x0B }, 2 },
			{ "a prefix's numbers", { 0x38, 1, 0, 0, 0, 2, 0, 0 }, { 0, 3, 0, 0, 0, 'x', 0, 0x0B }, 16, "Game" },
			{ "a prefix's text", prefixText, { 0, 0x0B }, 17, "Game" },
			{ "the token after a prefix", { 0x38, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0 }, { 0x0B }, 15, "Game" },
			{ "a game-specific token's entries", { 0x37, 7, 2, 1, 0x0B }, { 2, 0x25 }, 19, "Unreal", 227 },
		};
	}

	TEST_F(Structs, ScriptsCutShortStopAtTheExportsEnd)
	{
		int32_t label = Name("Begin");
		ASSERT_LT(label, 64);
		std::vector<CutCase> cases = CutCases(uint8_t(label));
		for (const CutCase& c : cases)
		{
			SCOPED_TRACE(c.What);
			std::unique_ptr<RunningGameScope> game;
			if (c.Game)
				game = std::make_unique<RunningGameScope>(c.Game, c.MajorPatch);
			package->version = c.Version;

			Record record;
			record.Script = c.Script;
			record.ScriptSize = c.ScriptSize;
			Bytes cut = StructBytes(record);
			Bytes whole = cut;
			Append(whole, c.Rest);

			// A block of exactly the export's bytes.
			auto own = std::make_unique<uint8_t[]>(cut.size());
			std::memcpy(own.get(), cut.data(), cut.size());
			ObjectStream ownStream(package, std::move(own), 0, int32_t(cut.size()), NameString("Test"), nullptr);
			EXPECT_EQ(ErrorMessage([&] { NewStruct("Cut")->Load(&ownStream); }), "Unexpected end of file");

			// A view of the export at the start of a buffer that goes on with the rest.
			std::shared_ptr<const uint8_t> buffer(new uint8_t[whole.size()], std::default_delete<uint8_t[]>());
			std::memcpy(const_cast<uint8_t*>(buffer.get()), whole.data(), whole.size());
			ObjectStream viewStream(package, buffer, 0, int32_t(cut.size()), NameString("Test"), nullptr);
			EXPECT_EQ(ErrorMessage([&] { NewStruct("Cut")->Load(&viewStream); }), "Unexpected end of file");

			// The rest inside the export.
			ObjectStream wholeStream(package, buffer, 0, int32_t(whole.size()), NameString("Test"), nullptr);
			UStruct* s = NewStruct("Whole");
			EXPECT_EQ(ErrorMessage([&] { s->Load(&wholeStream); }), "(no error)");
			EXPECT_EQ(s->Code.Count, uint64_t(c.ScriptSize));
			EXPECT_EQ(Bytes(s->RawScript.begin(), s->RawScript.end()), Bytes(whole.end() - int64_t(c.Script.size() + c.Rest.size()), whole.end()));
			EXPECT_TRUE(wholeStream.IsEnd());
		}
	}

	// A label table names its entries through the package's name table: an
	// index outside it fails there, after the entry's offset was read.
	TEST_F(Structs, LabelTableNameOutsideTheNameTable)
	{
		UStruct* s = NewStruct("Labels");
		Record record;
		// The struct's friendly name enters the name table first.
		StructBytes(record);
		int32_t outside = int32_t(package->names.Count) + 5;
		ASSERT_LT(outside, 64);
		std::string error = "Name index out of bounds!: TestPackage (index " + std::to_string(outside) + ", " + std::to_string(package->names.Count) + " names)";
		record.Script = { 0x0C, uint8_t(outside), 0x10, 0, 0, 0 };
		record.ScriptSize = 9;
		auto stream = Stream(StructBytes(record));
		EXPECT_EQ(ErrorMessage([&] { s->Load(stream.get()); }), error);

		// Its offset cut short fails first.
		record.Script.resize(4);
		stream = Stream(StructBytes(record));
		EXPECT_EQ(ErrorMessage([&] { NewStruct("Labels")->Load(stream.get()); }), "Unexpected end of file");
	}

	// A declared size far past what the export holds reads tokens to the
	// export's end and fails there; the code's room stays within what the
	// export's bytes could fill.
	TEST_F(Structs, DeclaredSizePastTheExport)
	{
		for (bool lenient : { false, true })
		{
			SCOPED_TRACE(lenient ? "227" : "226");
			RunningGameScope game("Unreal", lenient ? 227 : 226);
			Record record;
			record.Script = { 0x0B, 0x01, 0x05, 0x0B };
			record.ScriptSize = INT32_MAX;
			Bytes bytes = StructBytes(record);
			auto own = std::make_unique<uint8_t[]>(bytes.size());
			std::memcpy(own.get(), bytes.data(), bytes.size());
			ObjectStream stream(package, std::move(own), 0, int32_t(bytes.size()), NameString("Test"), nullptr);
			UStruct* s = NewStruct("Oversized");
			EXPECT_EQ(ErrorMessage([&] { s->Load(&stream); }), "Unexpected end of file");
			EXPECT_LE(s->Code.Capacity, 4 * record.Script.size());
		}
	}

	// A script built token by token in both of its forms: as stored, and in
	// memory, where every compact index takes four bytes.
	struct Script
	{
		Bytes Stored;
		Bytes Memory;

		Script& Raw(std::initializer_list<int> values)
		{
			Append(Stored, values);
			Append(Memory, values);
			return *this;
		}

		Script& Index(int32_t value)
		{
			AppendIndex(Stored, value);
			Append(Memory, Widened(value));
			return *this;
		}

		Script& Then(const Script& more)
		{
			Append(Stored, more.Stored);
			Append(Memory, more.Memory);
			return *this;
		}

		Script& Repeat(const Script& part, int count)
		{
			for (int i = 0; i < count; i++)
				Then(part);
			return *this;
		}
	};

	// The rules a script is read by: the running game and the package version.
	struct RuleSet
	{
		const char* What;
		const char* Game;
		int32_t MajorPatch;
		int32_t Version;
	};

	// Scripts with every kind of operand, each read whole by one rule set, then
	// cut at every byte of what that rule set reads its own way (the common
	// tokens once): the whole one gives its memory form, and every cut fails at
	// the export's end. The data goes on past the end with unknown tokens (room
	// for the longest compact index), so that a read past it fails otherwise;
	// the rule sets' own tokens are also cut in a block that ends there. (Each
	// failure takes a few milliseconds.)
	TEST_F(Structs, EveryTokenCutAtEveryByte)
	{
		const int32_t none = Name("None");
		const int32_t begin = Name("Begin");
		ASSERT_LT(begin, 64);
		// Indices of every stored length (1 to 5 bytes).
		const int32_t indices[] = { -63, 8191, -8192, 1048576, INT32_MIN };

		Script common;
		for (int32_t value : indices)
			common.Raw({ 0x01 }).Index(value);
		common.Raw({ 0x00 }).Index(70).Raw({ 0x02 }).Index(9).Raw({ 0x20 }).Index(134217727).Raw({ 0x21 }).Index(2).Raw({ 0x29 }).Index(0);
		// let (array element (instance variable, byte constant), int constant)
		common.Raw({ 0x0F, 0x1A, 0x01 }).Index(300).Raw({ 0x24, 7, 0x1D, 1, 2, 3, 4 });
		// let (dynamic array element (local variable, int one), float constant)
		common.Raw({ 0x0F, 0x10, 0x00 }).Index(1).Raw({ 0x26, 0x1E, 0, 0, 0x80, 0x3F });
		// context (self, member size, byte) then its member; class context
		common.Raw({ 0x19, 0x17, 0x05, 0x00, 0x04, 0x01 }).Index(-4000);
		common.Raw({ 0x12, 0x20 }).Index(99999).Raw({ 0x02, 0x00, 0x01, 0x02 }).Index(3);
		// new with its four expressions
		common.Raw({ 0x11, 0x0B, 0x2A, 0x17, 0x21 }).Index(1);
		// iterator over a native call with an extended index, then its end offset
		common.Raw({ 0x2F, 0x61, 0x05, 0x25, 0x16, 0x40, 0x00, 0x30, 0x31 });
		// struct comparisons, casts and a struct member
		common.Raw({ 0x32 }).Index(5000).Raw({ 0x01 }).Index(1).Raw({ 0x01 }).Index(2);
		common.Raw({ 0x33 }).Index(1).Raw({ 0x27, 0x28 });
		common.Raw({ 0x13 }).Index(77).Raw({ 0x2A, 0x2E }).Index(-77).Raw({ 0x17, 0x36 }).Index(700).Raw({ 0x01 }).Index(8);
		// calls inside calls, with and without parameters
		common.Raw({ 0x1B }).Index(300).Raw({ 0x1C }).Index(2).Raw({ 0x25, 0x16, 0x24, 9, 0x70, 0x16, 0x16 });
		common.Raw({ 0x38 }).Index(100000).Raw({ 0x16, 0xFF, 0x2C, 3, 0x16 });
		// constants
		common.Raw({ 0x22, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x23, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 });
		common.Raw({ 0x1F, 'a', 'b', 'c', 0, 0x1F, 0, 0x34, 'h', 0, 'i', 0, 0, 0, 0x34, 0, 0 });
		// jumps, switch and case, assert, skip, stop, return
		common.Raw({ 0x06, 0x10, 0x00, 0x07, 0x20, 0x00, 0x27, 0x05, 4, 0x00 }).Index(2);
		common.Raw({ 0x0A, 0x30, 0x00, 0x25, 0x0A, 0xFF, 0xFF, 0x09, 0x12, 0x00, 0x27, 0x18, 0x02, 0x00, 0x28, 0x08 });
		common.Raw({ 0x0D, 0x21 }).Index(begin).Raw({ 0x0E, 0x1F, 'x', 0, 0x2D, 0x01 }).Index(3).Raw({ 0x2B, 1, 0x26 });
		common.Raw({ 0x39, 0x3A, 0x5F, 0x26, 0x15, 0x04, 0x0B });
		// label table
		common.Raw({ 0x0C }).Index(begin).Raw({ 0x10, 0, 0, 0 }).Index(none).Raw({ 0xFF, 0xFF, 0, 0 });

		Script letBoolPairs;
		letBoolPairs.Raw({ 0x14, 5, 6, 7, 8, 0, 0x0B });
		Script letBoolExpressions;
		letBoolExpressions.Raw({ 0x14, 0x2D, 0x00 }).Index(4).Raw({ 0x27 });
		Script gameSpecific227;
		gameSpecific227.Raw({ 0x37 }).Index(7).Index(2).Index(1).Raw({ 0x1B }).Index(300).Raw({ 0x25, 0x16 }).Index(-2).Raw({ 0x25 });
		gameSpecific227.Raw({ 0x37 }).Index(8).Index(0).Raw({ 0x37 }).Index(9).Index(-1);
		Script harryPotter;
		harryPotter.Raw({ 0x37, 0x0B });
		// Prefixes before a call, before its parameter, before a nested call's
		// end, and a renumbered conversion.
		Script prefix;
		prefix.Raw({ 0x38, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 'p', 0 });
		Script secondHarryPotter;
		secondHarryPotter.Then(prefix).Raw({ 0x39 }).Index(500).Then(prefix).Raw({ 0x1C }).Index(3).Raw({ 0x25 }).Then(prefix).Raw({ 0x16 });
		secondHarryPotter.Then(prefix).Then(prefix).Raw({ 0x16, 0x3A, 0x26, 0x38 }).Raw({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x16 });

		struct Case
		{
			RuleSet Rules;
			// Read whole.
			Script Before;
			// Read whole and cut at every byte.
			Script Cut;
			bool OwnBlocks = true;
		};
		std::vector<Case> cases = {
			{ { "version 69", "UnrealTournament", 436, 69 }, letBoolExpressions, common, false },
			{ { "version 63", "UnrealTournament", 436, 63 }, common, letBoolPairs },
			{ { "version 61", "UnrealTournament", 436, 61 }, Script(), Script().Raw({ 0x04, 0x0B, 0x04 }).Then(letBoolPairs).Raw({ 0x04 }) },
			{ { "227", "Unreal", 227, 69 }, common, gameSpecific227 },
			{ { "Harry Potter", "HP", 0, 69 }, common, harryPotter },
			{ { "second Harry Potter", "Game", 0, 69 }, Script(), secondHarryPotter },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Rules.What);
			RunningGameScope game(c.Rules.Game, c.Rules.MajorPatch);
			package->version = c.Rules.Version;
			Script script = c.Before;
			script.Then(c.Cut);

			Record record;
			record.Script = script.Stored;
			record.ScriptSize = int32_t(script.Memory.size());
			UStruct* whole = LoadStruct(record, "Whole");
			EXPECT_EQ(Bytes(whole->Code.begin(), whole->Code.end()), script.Memory);
			EXPECT_EQ(Bytes(whole->RawScript.begin(), whole->RawScript.end()), script.Stored);

			// Cut exports declare one byte more than the script makes, so that
			// a token read past the end is never the last.
			record.ScriptSize++;
			Bytes bytes = StructBytes(record);
			size_t cutStart = bytes.size() - c.Cut.Stored.size();
			int failures = 0;
			for (size_t cut = cutStart; cut < bytes.size() && failures < 3; cut++)
			{
				// Past the end a read finds unknown tokens.
				std::shared_ptr<const uint8_t> poisoned(new uint8_t[cut + 16], std::default_delete<uint8_t[]>());
				std::memcpy(const_cast<uint8_t*>(poisoned.get()), bytes.data(), cut);
				std::memset(const_cast<uint8_t*>(poisoned.get()) + cut, 0x03, 16);
				ObjectStream viewStream(package, poisoned, 0, int32_t(cut), NameString("Test"), nullptr);
				auto own = std::make_unique<uint8_t[]>(cut);
				std::memcpy(own.get(), bytes.data(), cut);
				ObjectStream ownStream(package, std::move(own), 0, int32_t(cut), NameString("Test"), nullptr);
				for (ObjectStream* stream : { &viewStream, &ownStream })
				{
					if (stream == &ownStream && !c.OwnBlocks)
						continue;
					std::string error = ErrorMessage([&] { NewStruct("Cut")->Load(stream); });
					if (error != "Unexpected end of file")
					{
						ADD_FAILURE() << "cut after " << cut - cutStart << " of " << c.Cut.Stored.size() << " bytes: " << error;
						failures++;
					}
				}
			}
		}
	}

	// A reference of every stored length, with 0 to 5 bytes after it before the
	// export's end: read in place or a byte at a time near the end, it widens to
	// the same value.
	TEST_F(Structs, IndicesOfEveryLengthNearTheExportsEnd)
	{
		const int32_t values[] = { 5, -63, 64, -8191, 8192, -1048575, 1048576, 134217727, -134217728, INT32_MAX, INT32_MIN };
		for (int32_t value : values)
		{
			for (int after = 0; after <= 5; after++)
			{
				SCOPED_TRACE(std::to_string(value) + " with " + std::to_string(after) + " bytes after it");
				Script script;
				script.Raw({ 0x01 }).Index(value);
				for (int i = 0; i < after; i++)
					script.Raw({ 0x0B });
				Array<uint8_t> code = LoadScript(script.Stored, int32_t(script.Memory.size()));
				EXPECT_EQ(Bytes(code.begin(), code.end()), script.Memory);
			}
		}
	}

	// Tokens that wait on their nested expressions, nested to the limit: 63
	// levels below the first token read, the 64th fails where it starts.
	TEST_F(Structs, WaitingTokensNestToTheLimit)
	{
		struct Case
		{
			const char* What;
			Script Opening;
			// Read once the levels below have ended.
			Script Closing;
			const char* Game = "UnrealTournament";
			int32_t MajorPatch = 436;
		};
		std::vector<Case> cases = {
			{ "let", Script().Raw({ 0x0F }), Script().Raw({ 0x0B }) },
			{ "new", Script().Raw({ 0x11 }), Script().Raw({ 0x0B, 0x2A, 0x0B }) },
			{ "context", Script().Raw({ 0x19 }), Script().Raw({ 0x07, 0x00, 0x04, 0x01 }).Index(70) },
			{ "iterator", Script().Raw({ 0x2F }), Script().Raw({ 0x10, 0x00 }) },
			{ "struct comparison", Script().Raw({ 0x32 }).Index(9000), Script().Raw({ 0x27 }) },
			{ "call", Script().Raw({ 0x1B }).Index(300), Script().Raw({ 0x16 }) },
			{ "native call with a parameter after", Script().Raw({ 0x62, 0x01 }), Script().Raw({ 0x25, 0x16 }) },
			{ "game-specific entries", Script().Raw({ 0x37 }).Index(4).Index(2).Index(-1), Script().Index(6).Raw({ 0x26 }), "Unreal", 227 },
			{ "call, second Harry Potter", Script().Raw({ 0x1B }).Index(300), Script().Raw({ 0x16 }), "Game", 0 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			RunningGameScope game(c.Game, c.MajorPatch);
			for (int levels : { 63, 64 })
			{
				SCOPED_TRACE(levels);
				Script script;
				script.Repeat(c.Opening, levels).Raw({ 0x0B }).Repeat(c.Closing, levels).Raw({ 0x0B });
				Record record;
				record.Script = script.Stored;
				record.ScriptSize = int32_t(script.Memory.size());
				if (levels == 63)
				{
					UStruct* s = LoadStruct(record, "Deep");
					EXPECT_EQ(Bytes(s->Code.begin(), s->Code.end()), script.Memory);
					continue;
				}
				UStruct* s = NewStruct("Deep");
				auto stream = Stream(StructBytes(record));
				EXPECT_EQ(ErrorMessage([&] { s->Load(stream.get()); }),
					"Bytecode parsing error: tokens nest more than 64 deep at code offset " + std::to_string(64 * c.Opening.Memory.size()) + " of Deep");
			}
		}
	}
	// The stored bytes are kept in the code's block, behind the code, in room
	// reserved before the code's length is known: scripts that leave them room
	// to spare, that store more bytes than their code, and that make more code
	// than they declare all keep both whole, inside the block.
	TEST_F(Structs, StoredBytesLieBehindTheCode)
	{
		struct Case
		{
			const char* What;
			Script Body;
			// -1: the code's length.
			int32_t ScriptSize = -1;
			const char* Game = "UnrealTournament";
			int32_t MajorPatch = 436;
		};
		const std::vector<Case> cases = {
			{ "one-byte indices", Script().Raw({ 0x00 }).Index(1).Raw({ 0x01 }).Index(-2).Raw({ 0x0B }) },
			{ "five-byte indices", Script().Raw({ 0x01 }).Index(INT32_MIN).Raw({ 0x20 }).Index(134217728) },
			{ "no indices", Script().Raw({ 0x1D, 1, 2, 3, 4, 0x1F, 'a', 0, 0x0B }) },
			{ "code past its declared size", Script().Raw({ 0x01 }).Index(INT32_MIN), 1, "Unreal", 227 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			RunningGameScope game(c.Game, c.MajorPatch);
			Record record;
			record.Script = c.Body.Stored;
			record.ScriptSize = c.ScriptSize < 0 ? int32_t(c.Body.Memory.size()) : c.ScriptSize;
			UStruct* s = nullptr;
			LoggedDuring([&] { s = LoadStruct(record, "Stored"); });
			EXPECT_EQ(Bytes(s->Code.begin(), s->Code.end()), c.Body.Memory);
			EXPECT_EQ(Bytes(s->RawScript.begin(), s->RawScript.end()), c.Body.Stored);
			EXPECT_GE(s->RawScript.begin(), s->Code.end());
			EXPECT_LE(s->RawScript.end(), s->Code.Data + s->Code.Capacity);

			auto writer = Writer();
			Bytes saved = Save(*writer, [&](ObjectStreamWriter& out) { s->Save(&out); });
			ASSERT_GE(saved.size(), c.Body.Stored.size());
			EXPECT_EQ(Bytes(saved.end() - int64_t(c.Body.Stored.size()), saved.end()), c.Body.Stored);
		}
	}
}
