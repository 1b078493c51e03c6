// The stored form of a struct: its members and script text, its script (read
// token by token into the in-memory script form), and the layout of the data
// blocks that it describes.

#include "core/errors.h"
#include "core/logger.h"
#include "package/properties.h"
#include "core/runninggame.h"
#include "core/scriptruntime.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/parsedscripts.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// Package versions from which tokens carry other operands.
	constexpr int32_t FirstVersionWithReturnValue = 62;
	constexpr int32_t FirstVersionWithLetBoolExpressions = 64;

	constexpr uint8_t EndFunctionParams = 0x16;
	constexpr uint8_t GlobalFunctionCall = 0x38;
	// The prefix that the second Harry Potter title may put before a token.
	constexpr uint8_t HP2TokenPrefix = 0x38;

	// The most code a token writes before its nested expressions from operands
	// of a known size: itself and a 12-byte constant. The walk makes this much
	// room once per token instead of once per operand.
	constexpr uint64_t TokenRoom = 16;

	// A bool starts a new 32-bit word when its mask would pass bit 31.
	constexpr uint64_t PastLastBoolBit = uint64_t(1) << 32;

	// The largest data block a struct or class may lay out. Real classes stay
	// far below it (a few hundred kilobytes at most); a damaged property's
	// array dimension would otherwise have every object of the class take
	// gigabytes.
	constexpr uint64_t MaxStructSize = uint64_t(16) << 20;

	// The token, where it starts in the struct's code and the struct.
	[[noreturn]] void ThrowUnknownToken(UStruct* owner, uint8_t token, uint64_t offset)
	{
		ThrowError("Unknown script bytecode token encountered: " + std::to_string(token) + " at code offset " + std::to_string(offset) + " of " +
			owner->GetPathName());
	}

	[[noreturn]] void ThrowTooDeep(UStruct* owner, uint64_t offset)
	{
		ThrowError("Bytecode parsing error: tokens nest more than " + std::to_string(UStruct::MaxTokenDepth) + " deep at code offset " +
			std::to_string(offset) + " of " + owner->GetPathName());
	}

	// alignment is at least 1. Real alignments are powers of two, rounded up
	// to without a division; any other (a damaged struct's) takes one.
	uint64_t RoundUp(uint64_t value, uint64_t alignment)
	{
		if ((alignment & (alignment - 1)) == 0)
			return (value + alignment - 1) & ~(alignment - 1);
		return (value + alignment - 1) / alignment * alignment;
	}

	bool IsSecondHarryPotterTitle() { return RunningGame().IsHP2(); }
	bool IsHarryPotterTitle() { return RunningGame().IsHarryPotter(); }

	// The properties of the structs being laid out, a stretch for each (a
	// member's layout runs inside its owner's), copied out once at their final
	// count instead of grown one property at a time.
	std::vector<UProperty*> layoutStack;

	class PropertyStretch
	{
	public:
		PropertyStretch() : base(layoutStack.size()) {}
		~PropertyStretch() { layoutStack.resize(base); }
		PropertyStretch(const PropertyStretch&) = delete;
		PropertyStretch& operator=(const PropertyStretch&) = delete;

		void Add(UProperty* property) { layoutStack.push_back(property); }
		void AddAll(const Array<UProperty*>& list) { layoutStack.insert(layoutStack.end(), list.begin(), list.end()); }
		uint64_t Count() const { return layoutStack.size() - base; }

		Array<UProperty*> ToArray() const
		{
			Array<UProperty*> list;
			list.ResizeForOverwrite(Count());
			if (list.Count)
				std::memcpy(list.Data, layoutStack.data() + base, size_t(list.Count) * sizeof(UProperty*));
			return list;
		}

	private:
		size_t base;
	};

	// Tokens 57 to 70 of the second Harry Potter title are one lower elsewhere.
	uint8_t RemapHP2Token(uint8_t token)
	{
		return (token >= 57 && token <= 70) ? uint8_t(token - 1) : token;
	}

	// An operand of the script that names something of the package: where its
	// four bytes lie in the code and what the token reads there. The walk notes
	// them in the order the parse reads them, for the machine to look up before
	// it parses the script in the background.
	struct OperandSlot
	{
		uint32_t Offset;
		ScriptOperand::Kind What;
	};
	// The walk's notes, reused from one script to the next. Each operand takes
	// at least two stored bytes (a token or a label's offset, and its index),
	// which bounds their number. Their memory is left as it comes: only the
	// notes written touch it.
	struct OperandSlots
	{
		std::unique_ptr<OperandSlot[]> Items;
		uint64_t Size = 0;

		void Reserve(uint64_t count)
		{
			if (count <= Size)
				return;
			Size = std::max(count, Size * 2);
			Items.reset(new OperandSlot[Size]);
		}
	};
	OperandSlots operandSlots;

	// What the running game and the package's version make of the tokens,
	// decided once for a struct's whole script.
	struct TokenRules
	{
		bool SecondHarryPotter = false;
		bool HarryPotter = false;
		bool Unreal227 = false;
		bool ReturnValue = false;
		bool LetBoolExpressions = false;
	};

	// Copies a struct's stored tokens, in place in the export's bytes, into its
	// code, widening every compact index to four bytes. Reading never passes
	// the export's end: a token cut short there fails as a stream read past it
	// does. The code is written behind Code.Count into the block's reserved room
	// and counted once at the end. The room is made for each token as a whole
	// (TokenRoom) and for each operand of a size only known while reading it
	// (text, lists), and grown when the block has less.
	//
	// The walk is one loop over the tokens rather than a call per nested
	// expression: a token whose operands go on after an expression leaves a
	// record of what it still reads, and picks up from it once the expression
	// has ended. A token's last expression needs no record: it is read one
	// level deeper as the next turn of the loop.
	class TokenWalk
	{
	public:
		TokenWalk(UStruct* owner, Package* package, const TokenRules& rules, const uint8_t* in, const uint8_t* end)
			: owner(owner), package(package), rules(rules), in(in), end(end)
		{
			operandSlots.Reserve(uint64_t(end - in) / 2 + 1);
		}

		// Tokens until the code holds at least size bytes; returns where the
		// reading stopped.
		const uint8_t* Script(int64_t size)
		{
			return rules.SecondHarryPotter ? Walk<true>(size) : Walk<false>(size);
		}

		// The operands noted by Script, in operandSlots.
		uint64_t OperandCount() const { return operandCount; }

	private:
		// The walk made once for the second Harry Potter title and once for
		// the others, which need not ask at every token.
		template<bool SecondHarryPotter>
		const uint8_t* Walk(int64_t size);

		// What a token still reads after the expression it nests.
		enum class Rest : uint8_t
		{
			Expressions, // Count more expressions, then its last one
			WordByteLast, // a word and a byte, then its last expression (context)
			Word, // a word, which ends it (iterator)
			Params, // parameters up to the one that ends them
			Entries, // Count more (index, expression) entries (game-specific)
		};

		struct Pending
		{
			Rest What;
			// The level of the token's nested expressions.
			uint8_t Depth;
			// The token that began the last parameter (second Harry Potter title).
			uint8_t First;
			int32_t Count;
		};

		[[gnu::noinline]] void Grow(uint64_t codeSize, uint64_t count)
		{
			Array<uint8_t>& code = owner->Code;
			code.Count = codeSize;
			code.Reserve(std::max(code.Count + count, code.Capacity * 2 + 2));
		}

		UStruct* owner;
		Package* package;
		TokenRules rules;
		const uint8_t* in;
		const uint8_t* end;
		uint64_t operandCount = 0;
	};

	// A compact index that may run into the export's end, a byte at a time.
	struct IndexNearEnd
	{
		const uint8_t* Next;
		int32_t Value;
	};

	[[gnu::noinline]] IndexNearEnd ReadIndexNearEnd(const uint8_t* in, const uint8_t* end)
	{
		int32_t value = DecodeCompactIndex([&]() -> uint8_t {
			if (in == end)
				ObjectStream::ThrowEndOfFile();
			return *in++;
		});
		return IndexNearEnd{ in, value };
	}

#define TOKENWALK_INLINE __attribute__((always_inline))

	template<bool SecondHarryPotter>
	const uint8_t* TokenWalk::Walk(int64_t size)
	{
		// The cursors and rules live here, not in the walk: a byte written
		// through out could be any memory to the compiler, and members would be
		// read again after every one.
		const uint8_t* in = this->in;
		const uint8_t* const end = this->end;
		uint8_t* code = owner->Code.Data;
		uint8_t* out = code + owner->Code.Count;
		uint8_t* room = code + owner->Code.Capacity;
		// Where fewer than TokenRoom bytes of room are left, or the code's
		// start in a block smaller than that.
		auto tokenRoomEndOf = [](uint8_t* code, uint64_t capacity) TOKENWALK_INLINE { return code + (capacity - std::min(capacity, TokenRoom)); };
		uint8_t* tokenRoomEnd = tokenRoomEndOf(code, owner->Code.Capacity);
		const TokenRules rules = this->rules;
		OperandSlot* const firstOperand = operandSlots.Items.get();
		OperandSlot* nextOperand = firstOperand;

		// The helpers below are always inlined: a call that took the cursors by
		// reference would keep them in memory for the whole walk.
		auto codeOffset = [&]() TOKENWALK_INLINE { return uint64_t(out - code); };
		auto need = [&](uint64_t count) TOKENWALK_INLINE {
			if (uint64_t(end - in) < count)
				ObjectStream::ThrowEndOfFile();
		};
		auto makeRoom = [&](uint64_t count) TOKENWALK_INLINE {
			if (uint64_t(room - out) < count)
			{
				uint64_t offset = codeOffset();
				Grow(offset, count);
				code = owner->Code.Data;
				out = code + offset;
				room = code + owner->Code.Capacity;
				tokenRoomEnd = tokenRoomEndOf(code, owner->Code.Capacity);
			}
		};
		// Checked against a bound kept beside room, as often as tokens come.
		// Near the export's end a token writes no more than four times the
		// bytes left to read (a stored byte widens to at most four): room
		// reserved by that measure is never grown.
		auto makeTokenRoom = [&]() TOKENWALK_INLINE {
			if (out >= tokenRoomEnd) [[unlikely]]
				makeRoom(std::min<uint64_t>(TokenRoom, 4 * uint64_t(end - in)));
		};
		// The operands below write into room made before: the token's
		// (TokenRoom), or their own where named so.
		//
		// count bytes known to be there.
		auto copy = [&](uint64_t count) TOKENWALK_INLINE {
			std::memcpy(out, in, size_t(count));
			in += count;
			out += count;
		};
		auto bytes = [&](uint64_t count) TOKENWALK_INLINE {
			need(count);
			copy(count);
		};
		auto byte = [&]() TOKENWALK_INLINE -> uint8_t {
			need(1);
			uint8_t value = *in++;
			*out++ = value;
			return value;
		};
		auto byteInOwnRoom = [&]() TOKENWALK_INLINE -> uint8_t {
			makeRoom(1);
			return byte();
		};
		auto word = [&]() TOKENWALK_INLINE -> uint16_t {
			uint16_t value;
			need(sizeof(value));
			std::memcpy(&value, in, sizeof(value));
			copy(sizeof(value));
			return value;
		};
		// A compact index of the package, widened to four bytes.
		auto index = [&]() TOKENWALK_INLINE -> int32_t {
			int32_t value;
			if (end - in >= 5)
			{
				in += DecodeCompactIndexAt(in, value);
			}
			else
			{
				IndexNearEnd read = ReadIndexNearEnd(in, end);
				in = read.Next;
				value = read.Value;
			}
			std::memcpy(out, &value, sizeof(value));
			out += sizeof(value);
			return value;
		};
		// A compact index that names something, noted as an operand.
		auto operand = [&](ScriptOperand::Kind what) TOKENWALK_INLINE -> int32_t {
			*nextOperand++ = OperandSlot{ uint32_t(codeOffset()), what };
			return index();
		};
		// 8-bit characters up to and including the zero byte.
		auto text8 = [&]() TOKENWALK_INLINE {
			need(1);
			const void* zero = std::memchr(in, 0, size_t(end - in));
			if (!zero)
				ObjectStream::ThrowEndOfFile();
			uint64_t count = uint64_t(static_cast<const uint8_t*>(zero) - in) + 1;
			makeRoom(count);
			copy(count);
		};
		// 16-bit characters up to and including the zero character.
		auto text16 = [&]() TOKENWALK_INLINE {
			const uint8_t* at = in;
			while (true)
			{
				if (end - at < 2)
					ObjectStream::ThrowEndOfFile();
				bool last = at[0] == 0 && at[1] == 0;
				at += 2;
				if (last)
					break;
			}
			makeRoom(uint64_t(at - in));
			copy(uint64_t(at - in));
		};

		// The tokens waiting for their nested expressions, innermost last. Each
		// waits one level deeper than the one before it and no deeper than the
		// limit, so the limit bounds their number.
		Pending pending[UStruct::MaxTokenDepth];
		int waiting = 0;
		auto wait = [&](Rest what, int depth, int32_t count) TOKENWALK_INLINE { pending[waiting++] = Pending{ what, uint8_t(depth), 0, count }; };
		// In the second Harry Potter title the token read next begins a parameter.
		bool firstOfParameter = false;

		// A statement at a time.
		while (int64_t(codeOffset()) < size)
		{
			int depth = 0;
			while (true)
			{
				// One token at depth.
				if (depth >= UStruct::MaxTokenDepth)
					ThrowTooDeep(owner, codeOffset());

				makeTokenRoom();
				uint8_t token = byte();

				if constexpr (SecondHarryPotter)
				{
					while (token == HP2TokenPrefix)
					{
						bytes(3 * sizeof(int32_t));
						text8();
						makeTokenRoom();
						token = byte();
					}
					token = RemapHP2Token(token);
					if (firstOfParameter)
					{
						pending[waiting - 1].First = token;
						firstOfParameter = false;
					}
				}

				int next = depth + 1;
				switch (token)
				{
				case 0x00: // local variable
				case 0x01: // instance variable
				case 0x02: // default variable
					operand(ScriptOperand::Kind::Property);
					break;

				case 0x20: // object constant
				case 0x29: // native parameter
					operand(ScriptOperand::Kind::Object);
					break;

				case 0x21: // name constant
					operand(ScriptOperand::Kind::Name);
					break;

				case 0x03:
				case 0x35:
					ThrowUnknownToken(owner, token, codeOffset() - 1);

				case 0x04: // return
					if (rules.ReturnValue)
					{
						depth = next;
						continue;
					}
					break;

				case 0x05: // switch
				case 0x2B:
					byte();
					depth = next;
					continue;

				case 0x06: // jump
					word();
					break;

				case 0x07: // jump if not
				case 0x09: // assert
				case 0x18: // skip
					word();
					depth = next;
					continue;

				case 0x08: // stop
				case 0x0B: // nothing
				case 0x15:
				case 0x16: // end of parameters
				case 0x17: // self
				case 0x25: // int zero
				case 0x26: // int one
				case 0x27: // true
				case 0x28: // false
				case 0x2A: // no object
				case 0x30: // iterator pop
				case 0x31: // iterator next
					break;

				case 0x0A: // case
					if (word() != 0xFFFF)
					{
						depth = next;
						continue;
					}
					break;

				case 0x0C: // label table: (name, offset) entries up to the one named None
					while (true)
					{
						makeRoom(2 * sizeof(int32_t));
						int32_t name = operand(ScriptOperand::Kind::Name);
						bytes(sizeof(int32_t));
						if (package->GetName(name).IsNone())
							break;
					}
					break;

				case 0x0D: // goto label
				case 0x0E: // eat string
				case 0x2D: // bool variable
					depth = next;
					continue;

				case 0x0F: // let
				case 0x10: // dynamic array element
				case 0x1A: // array element
					wait(Rest::Expressions, next, 0);
					depth = next;
					continue;

				case 0x11: // new
					wait(Rest::Expressions, next, 2);
					depth = next;
					continue;

				case 0x12: // class context
				case 0x19: // context
					wait(Rest::WordByteLast, next, 0);
					depth = next;
					continue;

				case 0x13: // meta cast
				case 0x2E: // dynamic cast
					operand(ScriptOperand::Kind::Class);
					depth = next;
					continue;

				case 0x36: // struct member
					operand(ScriptOperand::Kind::Property);
					depth = next;
					continue;

				case 0x14: // let bool
					if (rules.LetBoolExpressions)
					{
						wait(Rest::Expressions, next, 0);
						depth = next;
						continue;
					}
					// Byte pairs; a zero in the first place of a pair ends them.
					while (byteInOwnRoom() != 0)
						byteInOwnRoom();
					break;

				case 0x1B: // virtual function call
				case GlobalFunctionCall:
					operand(ScriptOperand::Kind::Name);
					wait(Rest::Params, next, 0);
					break;

				case 0x1C: // final function call
					operand(ScriptOperand::Kind::Function);
					wait(Rest::Params, next, 0);
					break;

				case 0x1D: // int constant
				case 0x1E: // float constant
					bytes(4);
					break;

				case 0x1F: // string constant
					text8();
					break;

				case 0x22: // rotation constant
				case 0x23: // vector constant
					bytes(12);
					break;

				case 0x24: // byte constant
				case 0x2C: // int constant in a byte
					byte();
					break;

				case 0x2F: // iterator
					wait(Rest::Word, next, 0);
					depth = next;
					continue;

				case 0x32: // struct comparison equal
				case 0x33: // struct comparison not equal
					operand(ScriptOperand::Kind::AnyStruct);
					wait(Rest::Expressions, next, 0);
					depth = next;
					continue;

				case 0x34: // unicode string constant
					text16();
					break;

				case 0x37: // game-specific
					if (rules.Unreal227)
					{
						index();
						int32_t count = index();
						wait(Rest::Entries, next, count);
						break;
					}
					if (rules.HarryPotter)
					{
						depth = next;
						continue;
					}
					ThrowUnknownToken(owner, token, codeOffset() - 1);

				default:
					if (token >= 0x39 && token <= 0x5F) // conversions
					{
						depth = next;
						continue;
					}
					if (token >= 0x60 && token <= 0x6F) // native call with an extended index
						byte();
					// 0x60 to 0xFF: native call
					wait(Rest::Params, next, 0);
					break;
				}

				// The token has ended, or waits on its first expression: the
				// innermost waiting token goes on, and ends in turn when nothing is
				// left for it.
				bool expression = false;
				while (!expression && waiting > 0)
				{
					Pending& waiter = pending[waiting - 1];
					depth = waiter.Depth;
					// Parameters, the most common by far, first.
					if (waiter.What == Rest::Params)
					{
						// The end token, a single byte, is copied here rather
						// than read as a token, when no limit or prefix could
						// make that reading do more. With prefixes a parameter
						// that began with it was the last.
						if constexpr (!SecondHarryPotter)
						{
							if (in != end && *in == EndFunctionParams && depth < UStruct::MaxTokenDepth)
							{
								byteInOwnRoom();
								waiting--;
								continue;
							}
						}
						else if (waiter.First == EndFunctionParams)
						{
							waiting--;
							continue;
						}
						firstOfParameter = SecondHarryPotter;
						expression = true;
						continue;
					}
					switch (waiter.What)
					{
					case Rest::Expressions:
						if (waiter.Count-- == 0)
							waiting--;
						expression = true;
						break;

					case Rest::WordByteLast:
						waiting--;
						makeRoom(sizeof(uint16_t) + 1);
						word();
						byte();
						expression = true;
						break;

					case Rest::Word:
						waiting--;
						makeRoom(sizeof(uint16_t));
						word();
						break;

					case Rest::Params: // gone on with above
						break;

					case Rest::Entries:
						if (waiter.Count > 0)
						{
							waiter.Count--;
							makeRoom(sizeof(int32_t));
							index();
							expression = true;
						}
						else
						{
							waiting--;
						}
						break;
					}
				}
				if (!expression)
					break;
			}
		}
		owner->Code.Count = codeOffset();
		operandCount = uint64_t(nextOperand - firstOperand);
		return in;
	}

#undef TOKENWALK_INLINE
}

void UStruct::ThrowCircularChildList()
{
	ThrowError("Circular child list in " + Name.ToString());
}

void UStruct::Load(ObjectStream* stream)
{
	ParsedScriptsScope::WaitBeforeScriptChanges(this);
	UField::Load(stream);
	ScriptText = stream->ReadObject<UTextBuffer>();
	Children = stream->ReadObject<UField>();
	FriendlyName = stream->ReadName();
	if (FriendlyName.IsNone())
		ThrowError("Struct FriendlyName must not be None: " + GetPathName());
	Line = stream->ReadInt32();
	TextPos = stream->ReadInt32();

	int32_t scriptSize = stream->ReadInt32();
	const uint8_t* scriptStart = stream->ReadPointer();
	// The stored bytes go behind the code in its block, which may move while
	// the code is written.
	RawScript.Clear();
	// Room for the whole script at once and then its stored bytes, which are
	// fewer than its code (it widens indices), and at least the room that the
	// walk makes for its last token; never more than four times the export's
	// remaining bytes, the most that they could fill with code (a stored byte
	// widens to at most four, a one-byte index).
	if (scriptSize > 0)
	{
		uint64_t remaining = uint64_t(stream->GetSize()) - stream->GetPosition();
		uint64_t behind = std::max(std::min<uint64_t>(uint64_t(scriptSize), remaining), TokenRoom);
		Code.Reserve(std::min(uint64_t(scriptSize) + behind, remaining * 4));
	}

	TokenRules rules;
	rules.SecondHarryPotter = IsSecondHarryPotterTitle();
	rules.HarryPotter = IsHarryPotterTitle();
	rules.Unreal227 = RunningGame().IsUnreal227();
	rules.ReturnValue = stream->GetVersion() >= FirstVersionWithReturnValue;
	rules.LetBoolExpressions = stream->GetVersion() >= FirstVersionWithLetBoolExpressions;
	TokenWalk walk(this, stream->GetPackage(), rules, scriptStart, stream->EndPointer());
	const uint8_t* scriptEnd = walk.Script(scriptSize);
	uint64_t storedSize = uint64_t(scriptEnd - scriptStart);
	stream->Skip(int64_t(storedSize));

	if (int64_t(Code.Count) != int64_t(scriptSize))
	{
		if (!rules.Unreal227)
		{
			ThrowError("Bytecode load failed: " + GetPathName() + " declares " + std::to_string(scriptSize) + " bytes of script, its tokens make " +
				std::to_string(Code.Count));
		}
		LogMessage("Unexpected bytecode for function " + Name.ToString() + " - expected = " + std::to_string(scriptSize) + ", got = " + std::to_string(Code.Count));
	}

	// The stored bytes again, exactly as they are, for Save.
	if (Code.Capacity - Code.Count < storedSize)
		Code.Reserve(Code.Count + storedSize);
	uint8_t* stored = Code.Data + Code.Count;
	if (storedSize)
		std::memcpy(stored, scriptStart, size_t(storedSize));
	RawScript = StoredScriptBytes{ stored, storedSize };

	// The script is parsed in the background where the machine can, and the
	// game has no tokens of its own that name things (the game-specific token
	// of Unreal 227 names a struct and its members): its operands are looked
	// up now, in the order the parse would.
	ScriptRuntime& runtime = ScriptRuntime::Get();
	::Package* package = stream->GetPackage();
	ScriptOperand* operands = nullptr;
	const uint64_t operandCount = walk.OperandCount();
	if (Code.Count > 0 && package && !rules.SecondHarryPotter && !rules.Unreal227)
		operands = runtime.ScriptOperandRoom(operandCount);
	if (operands)
	{
		const OperandSlot* slots = operandSlots.Items.get();
		for (uint64_t i = 0; i < operandCount; i++)
		{
			operands[i].Offset = slots[i].Offset;
			operands[i].What = slots[i].What;
		}
		Bytecode = runtime.NewBytecodeLater(this, package, operands, operandCount);
		ParsedScriptsScope::NoteHandedOver();
	}
	else
	{
		Bytecode = runtime.NewBytecode(Code, package);
	}

	LayOutProperties();

	ForEachChild([&](UField* child) {
		UFunction* function = As<UFunction>(child);
		if (function && (function->FunctionFlags & FunctionFlag::Native))
		{
			function->NativeOwner = this;
			ScriptRuntime::Get().RegisterFunctionByIndex(function);
		}
	});

	if (ScriptText)
	{
		ScriptText->LoadNow();
		// A text that could not be read is no source text: call stacks go
		// without its lines.
		if (ScriptText->Unreadable)
			ScriptText = nullptr;
	}
}

namespace
{
	// The layout's failures, made out of line: the walk over the children
	// keeps its values in registers.
	[[noreturn, gnu::noinline, gnu::cold]] void ThrowBoolArray(UStruct* owner, UBoolProperty* boolean)
	{
		ThrowError("Bool properties with ArrayDimension larger than 1 not supported: " + boolean->Name.ToString() + " of " + owner->GetPathName() +
			" has ArrayDimension " + std::to_string(boolean->ArrayDimension));
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowTooLarge(UStruct* owner, UProperty* property)
	{
		ThrowError("Struct " + owner->Name.ToString() + " is too large: its property " + property->Name.ToString() + " ends past " +
			std::to_string(MaxStructSize) + " bytes");
	}
}

void UStruct::LayOutProperties()
{
	if (!BaseStruct && SuperField)
		BaseStruct = Cast<UStruct>(SuperField);

	PropertyStretch properties;
	uint64_t size = 0;
	uint64_t align = 1;
	// The facts of the base's list, as they are when the list is copied:
	// they serve the copied properties unless a placed property moves or the
	// base's facts are worked out anew meanwhile.
	UStruct* factsBase = nullptr;
	uint64_t baseGeneration = 0;
	uint64_t baseSize = ~uint64_t(0);
	uint64_t epoch = 0;
	if (BaseStruct && !(FieldKinds & FieldKind::Function))
	{
		BaseStruct->LoadNow();
		properties.AddAll(BaseStruct->Properties);
		size = BaseStruct->StructSize;
		baseSize = size;
		align = std::max<uint64_t>(BaseStruct->Alignment, 1);
		if (BaseStruct != this && BaseStruct->CurrentLayoutFacts())
		{
			factsBase = BaseStruct;
			baseGeneration = BaseStruct->Facts.Generation;
			epoch = LayoutEpoch;
		}
	}

	// A property placed before by another layout (or by this one, loaded
	// again) moves under the facts worked out for that layout.
	auto place = [](UProperty* property) {
		if (property->Placed) [[unlikely]]
			LayoutEpoch++;
		property->Placed = true;
	};

	uint64_t bit = 1;
	ForEachChild([&](UField* child) {
		child->LoadNow();
		if (UBoolProperty* boolean = As<UBoolProperty>(child))
		{
			if (boolean->ArrayDimension > 1) [[unlikely]]
				ThrowBoolArray(this, boolean);
			properties.Add(boolean);
			place(boolean);
			if (bit == 1 || bit >= PastLastBoolBit)
			{
				uint64_t alignment = std::max<uint64_t>(boolean->Alignment(), 1);
				uint64_t offset = RoundUp(size, alignment);
				size = offset + boolean->Size();
				align = std::max(align, alignment);
				boolean->DataOffset = offset;
				boolean->BitMask = 1;
				bit = 2;
			}
			else
			{
				boolean->DataOffset = size - boolean->Size();
				boolean->BitMask = uint32_t(bit);
				bit <<= 1;
			}
		}
		else if (UProperty* property = As<UProperty>(child))
		{
			properties.Add(property);
			place(property);
			uint64_t alignment = std::max<uint64_t>(property->Alignment(), 1);
			property->DataOffset = RoundUp(size, alignment);
			size = property->DataOffset + property->ElementSize();
			// The stride only matters past the first element.
			if (property->ArrayDimension > 1)
				size += uint64_t(property->ArrayDimension - 1) * property->GetElementStride();
			if (size > MaxStructSize) [[unlikely]]
				ThrowTooLarge(this, property);
			align = std::max(align, alignment);
			bit = 1;
		}
		else if (UStruct* member = As<UStruct>(child))
		{
			member->OuterStruct = this;
			bit = 1;
		}
	});

	// The class "Object" was laid out by its constructor from the intrinsic
	// properties; the stored declarations must describe the same block.
	static const NameString objectName("Object");
	if (Name == objectName && (properties.Count() != Properties.Count || align != Alignment || size != StructSize))
	{
		ThrowError("UObject unexpected size! " + GetPathName() + " (class " + GetClassName().ToString() + "): the running game lays it out in " +
			std::to_string(StructSize) + " bytes (" + std::to_string(Properties.Count) + " properties, alignment " + std::to_string(Alignment) +
			"), the package declares " + std::to_string(size) + " bytes (" + std::to_string(properties.Count()) + " properties, alignment " +
			std::to_string(align) + ")");
	}

	Properties = properties.ToArray();
	Alignment = align;
	StructSize = size;
	bool baseFactsHold = factsBase && factsBase->Facts.Generation == baseGeneration && LayoutEpoch == epoch;
	NoteLayoutFacts(baseFactsHold ? &factsBase->Facts : nullptr, baseSize);
}

const UStruct::IdentityNames& UStruct::IdentityPropertyNames()
{
	static const IdentityNames names;
	return names;
}

void UStruct::NoteLayoutFacts(const LayoutFacts* leading, uint64_t baseSize)
{
	// A struct's own facts (never its leading ones) are worked out in place:
	// they hold for no list until the end, which an append that fails never
	// reaches, and their index lists keep their storage.
	LayoutFacts& facts = Facts;
	facts.List = nullptr;
	facts.Count = 0;
	facts.ClassProperty = nullptr;
	facts.NameProperty = nullptr;
	facts.FlagsProperty = nullptr;
	facts.OtherIndices.Clear();
	facts.ConfigIndices.Clear();
	uint64_t count = Properties.Count;
	UProperty* const* list = Properties.begin();
	uint64_t first = 0;
	uint64_t reach = 0;
	bool unstraddled = baseSize != ~uint64_t(0);
	if (leading && leading->Count <= count)
	{
		first = leading->Count;
		reach = leading->PlainValuesReach;
		// The leading values straddle no size that they all end before.
		unstraddled = unstraddled && reach <= baseSize;
		facts.ClassProperty = leading->ClassProperty;
		facts.NameProperty = leading->NameProperty;
		facts.FlagsProperty = leading->FlagsProperty;
		facts.ConfigIndices = leading->ConfigIndices;
		facts.OtherIndices = leading->OtherIndices;
	}
	for (uint64_t i = first; i < count; i++)
	{
		UProperty* property = list[i];
		uint64_t end = property->PlainReach();
		if (end == ~uint64_t(0))
		{
			facts.OtherIndices.Add(uint32_t(i));
		}
		else
		{
			reach = std::max(reach, end);
			if (property->DataOffset < baseSize && end > baseSize)
				unstraddled = false;
		}
		if (property->PropertyFlags & PropertyFlag::ConfigOrLocalized) [[unlikely]]
			facts.ConfigIndices.Add(uint32_t(i));
	}

	// The first of each name: the leading list's, else the first one after it.
	// A function's parameters and locals are no object's values: its facts
	// name none (the values would be set by name should a block of its ever
	// ask for them).
	if (!(FieldKinds & FieldKind::Function))
		FindIdentityProperties(list, first, count, facts.ClassProperty, facts.NameProperty, facts.FlagsProperty);

	facts.Generation++;
	facts.PlainValuesReach = reach;
	facts.PlainReach = facts.OtherIndices.IsEmpty() ? reach : ~uint64_t(0);
	facts.UnstraddledBaseSize = unstraddled ? baseSize : ~uint64_t(0);
	facts.Epoch = LayoutEpoch;
	facts.Count = count;
	facts.List = list;
}

void UStruct::Save(ObjectStreamWriter* stream)
{
	UField::Save(stream);
	stream->WriteObject(ScriptText);
	stream->WriteObject(Children);
	stream->WriteName(FriendlyName);
	stream->WriteInt32(Line);
	stream->WriteInt32(TextPos);
	stream->WriteInt32(int32_t(Code.Count));
	stream->WriteBytes(RawScript.Data, RawScript.Count);
}
