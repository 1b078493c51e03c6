// The walk over a struct's stored script tokens (package/tokenwalk.h).

#include "package/tokenwalk.h"

#include "core/errors.h"
#include "core/runninggame.h"
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packageformat.h"
#include "package/ufield.h"

#include <algorithm>
#include <cstring>
#include <string>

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

	// Where the token starts in the struct's code, and the struct where one
	// is named.
	std::string WhereInScript(const UStruct* owner, uint64_t offset)
	{
		return std::to_string(offset) + " of " + (owner ? owner->GetPathName() : std::string("a script"));
	}

	[[noreturn]] void ThrowUnknownToken(const UStruct* owner, uint8_t token, uint64_t offset)
	{
		ThrowError("Unknown script bytecode token encountered: " + std::to_string(token) + " at code offset " + WhereInScript(owner, offset));
	}

	[[noreturn]] void ThrowTooDeep(const UStruct* owner, uint64_t offset)
	{
		ThrowError("Bytecode parsing error: tokens nest more than " + std::to_string(UStruct::MaxTokenDepth) + " deep at code offset " +
			WhereInScript(owner, offset));
	}

	// Tokens 57 to 70 of the second Harry Potter title are one lower elsewhere.
	uint8_t RemapHP2Token(uint8_t token)
	{
		return (token >= 57 && token <= 70) ? uint8_t(token - 1) : token;
	}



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
		TokenWalk(const UStruct* owner, Array<uint8_t>& code, OperandSlots& slots, const LabelNames& names, const TokenRules& rules,
			const uint8_t* in, const uint8_t* end)
			: owner(owner), code(code), slots(slots), names(names), rules(rules), in(in), end(end)
		{
			slots.Reserve(uint64_t(end - in) / 2 + 1);
		}

		// Tokens until the code holds at least size bytes; returns where the
		// reading stopped.
		const uint8_t* Script(int64_t size)
		{
			return rules.SecondHarryPotter ? Walk<true>(size) : Walk<false>(size);
		}

		// The operands noted by Script, in the slots.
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
			code.Count = codeSize;
			code.Reserve(std::max(code.Count + count, code.Capacity * 2 + 2));
		}

		const UStruct* owner;
		Array<uint8_t>& code;
		OperandSlots& slots;
		const LabelNames& names;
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
		uint8_t* code = this->code.Data;
		uint8_t* out = code + this->code.Count;
		uint8_t* room = code + this->code.Capacity;
		// Where fewer than TokenRoom bytes of room are left, or the code's
		// start in a block smaller than that.
		auto tokenRoomEndOf = [](uint8_t* code, uint64_t capacity) TOKENWALK_INLINE { return code + (capacity - std::min(capacity, TokenRoom)); };
		uint8_t* tokenRoomEnd = tokenRoomEndOf(code, this->code.Capacity);
		const TokenRules rules = this->rules;
		OperandSlot* const firstOperand = slots.Items.get();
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
				code = this->code.Data;
				out = code + offset;
				room = code + this->code.Capacity;
				tokenRoomEnd = tokenRoomEndOf(code, this->code.Capacity);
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
			OperandSlot* slot = nextOperand++;
			slot->Offset = uint32_t(codeOffset());
			slot->What = what;
			slot->Ref = index();
			return slot->Ref;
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
						if (names.IsNone(name))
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
		this->code.Count = codeOffset();
		operandCount = uint64_t(nextOperand - firstOperand);
		return in;
	}

#undef TOKENWALK_INLINE
}

TokenRules TokenRules::For(int32_t packageVersion)
{
	const auto& game = RunningGame();
	TokenRules rules;
	rules.SecondHarryPotter = game.IsHP2();
	rules.HarryPotter = game.IsHarryPotter();
	rules.Unreal227 = game.IsUnreal227();
	rules.ReturnValue = packageVersion >= FirstVersionWithReturnValue;
	rules.LetBoolExpressions = packageVersion >= FirstVersionWithLetBoolExpressions;
	return rules;
}

void OperandSlots::Reserve(uint64_t count)
{
	if (count <= Size)
		return;
	Size = std::max(count, Size * 2);
	Items.reset(new OperandSlot[Size]);
}

bool LabelNames::IsNone(int32_t index) const
{
	if (FromPackage)
		return FromPackage->GetName(index).IsNone();
	if (uint64_t(int64_t(index)) >= Count)
		ThrowError("Name index out of bounds!: " + std::to_string(index));
	return NoneFlags[uint64_t(index)] != 0;
}

WalkedScript WalkStoredScript(
	const UStruct* owner, Array<uint8_t>& code, OperandSlots& slots, const LabelNames& names, const TokenRules& rules, const uint8_t* in,
	const uint8_t* end, int32_t scriptSize)
{
	// Room for the whole script at once and then its stored bytes, which are
	// fewer than its code (it widens indices), and at least the room that the
	// walk makes for its last token; never more than four times the export's
	// remaining bytes, the most that they could fill with code (a stored byte
	// widens to at most four, a one-byte index).
	if (scriptSize > 0)
	{
		uint64_t remaining = uint64_t(end - in);
		uint64_t behind = std::max(std::min<uint64_t>(uint64_t(scriptSize), remaining), TokenRoom);
		code.Reserve(std::min(uint64_t(scriptSize) + behind, remaining * 4));
	}

	TokenWalk walk(owner, code, slots, names, rules, in, end);
	const uint8_t* scriptEnd = walk.Script(scriptSize);
	WalkedScript walked;
	walked.StoredSize = uint64_t(scriptEnd - in);
	walked.OperandCount = walk.OperandCount();

	// The stored bytes again, exactly as they are, behind the code.
	if (code.Capacity - code.Count < walked.StoredSize)
		code.Reserve(code.Count + walked.StoredSize);
	if (walked.StoredSize)
		std::memcpy(code.Data + code.Count, in, size_t(walked.StoredSize));
	return walked;
}
