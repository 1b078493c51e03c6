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

#include <algorithm>
#include <cstring>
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
	// (grown when a token needs more) and counted once at the end.
	class TokenWalk
	{
	public:
		TokenWalk(UStruct* owner, Package* package, const TokenRules& rules, const uint8_t* in, const uint8_t* end)
			: owner(owner), package(package), rules(rules), in(in), end(end)
		{
			out = owner->Code.Data + owner->Code.Count;
			room = owner->Code.Data + owner->Code.Capacity;
		}

		// Tokens until the code holds at least size bytes; returns where the
		// reading stopped.
		const uint8_t* Script(int64_t size)
		{
			while (int64_t(CodeOffset()) < size)
				Token(0);
			owner->Code.Count = CodeOffset();
			return in;
		}

	private:
		uint64_t CodeOffset() const { return uint64_t(out - owner->Code.Data); }

		// Reads one token with its operands; returns the token (renumbered in
		// the second Harry Potter title).
		uint8_t Token(int depth);

		void Room(uint64_t count)
		{
			if (uint64_t(room - out) < count)
				Grow(count);
		}

		[[gnu::noinline]] void Grow(uint64_t count)
		{
			Array<uint8_t>& code = owner->Code;
			code.Count = CodeOffset();
			code.Reserve(std::max(code.Count + count, code.Capacity * 2 + 2));
			out = code.Data + code.Count;
			room = code.Data + code.Capacity;
		}

		void Need(uint64_t count)
		{
			if (uint64_t(end - in) < count)
				ObjectStream::ThrowEndOfFile();
		}

		uint8_t Byte()
		{
			Need(1);
			Room(1);
			uint8_t value = *in++;
			*out++ = value;
			return value;
		}

		void Bytes(uint64_t count)
		{
			Need(count);
			Copy(count);
		}

		// count bytes known to be there.
		void Copy(uint64_t count)
		{
			Room(count);
			std::memcpy(out, in, size_t(count));
			in += count;
			out += count;
		}

		uint16_t Word()
		{
			uint16_t value;
			Need(sizeof(value));
			std::memcpy(&value, in, sizeof(value));
			Copy(sizeof(value));
			return value;
		}

		// A compact index of the package, widened to four bytes.
		int32_t Index()
		{
			int32_t value;
			if (in != end && DecodeOneByteIndex(*in, value))
				in++;
			else
				value = LongIndex();
			Room(sizeof(value));
			std::memcpy(out, &value, sizeof(value));
			out += sizeof(value);
			return value;
		}

		[[gnu::noinline]] int32_t LongIndex()
		{
			return DecodeCompactIndex([this]() -> uint8_t {
				Need(1);
				return *in++;
			});
		}

		// 8-bit characters up to and including the zero byte.
		void Text8()
		{
			Need(1);
			const void* zero = std::memchr(in, 0, size_t(end - in));
			if (!zero)
				ObjectStream::ThrowEndOfFile();
			Copy(uint64_t(static_cast<const uint8_t*>(zero) - in) + 1);
		}

		// 16-bit characters up to and including the zero character.
		void Text16()
		{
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
			Copy(uint64_t(at - in));
		}

		// Parameters up to the one that ends them. The end token, a single
		// byte, is copied here rather than by a nested turn, when no limit or
		// prefix could make that turn do more.
		void Params(int depth)
		{
			while (true)
			{
				if (in != end && *in == EndFunctionParams && depth < UStruct::MaxTokenDepth && !rules.SecondHarryPotter)
				{
					Byte();
					return;
				}
				if (Token(depth) == EndFunctionParams)
					return;
			}
		}

		UStruct* owner;
		Package* package;
		TokenRules rules;
		const uint8_t* in;
		const uint8_t* end;
		uint8_t* out;
		uint8_t* room;
	};

	uint8_t TokenWalk::Token(int depth)
	{
		// An operand that ends its token is read by the next turn of the loop,
		// one level deeper, rather than by a call: most tokens end with one.
		uint8_t first = 0;
		bool atFirst = true;
		while (true)
		{
			if (depth >= UStruct::MaxTokenDepth)
				ThrowTooDeep(owner, CodeOffset());

			uint8_t token = Byte();

			if (rules.SecondHarryPotter)
			{
				while (token == HP2TokenPrefix)
				{
					Bytes(3 * sizeof(int32_t));
					Text8();
					token = Byte();
				}
				token = RemapHP2Token(token);
			}
			if (atFirst)
			{
				first = token;
				atFirst = false;
			}

			int next = depth + 1;
			switch (token)
			{
			case 0x00: // local variable
			case 0x01: // instance variable
			case 0x02: // default variable
			case 0x20: // object constant
			case 0x21: // name constant
			case 0x29: // native parameter
				Index();
				break;

			case 0x03:
			case 0x35:
				ThrowUnknownToken(owner, token, CodeOffset() - 1);

			case 0x04: // return
				if (rules.ReturnValue)
				{
					depth = next;
					continue;
				}
				break;

			case 0x05: // switch
			case 0x2B:
				Byte();
				depth = next;
				continue;

			case 0x06: // jump
				Word();
				break;

			case 0x07: // jump if not
			case 0x09: // assert
			case 0x18: // skip
				Word();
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
				if (Word() != 0xFFFF)
				{
					depth = next;
					continue;
				}
				break;

			case 0x0C: // label table: (name, offset) entries up to the one named None
				while (true)
				{
					int32_t name = Index();
					Bytes(sizeof(int32_t));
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
				Token(next);
				depth = next;
				continue;

			case 0x11: // new
				for (int i = 0; i < 3; i++)
					Token(next);
				depth = next;
				continue;

			case 0x12: // class context
			case 0x19: // context
				Token(next);
				Word();
				Byte();
				depth = next;
				continue;

			case 0x13: // meta cast
			case 0x2E: // dynamic cast
			case 0x36: // struct member
				Index();
				depth = next;
				continue;

			case 0x14: // let bool
				if (rules.LetBoolExpressions)
				{
					Token(next);
					depth = next;
					continue;
				}
				// Byte pairs; a zero in the first place of a pair ends them.
				while (Byte() != 0)
					Byte();
				break;

			case 0x1B: // virtual function call
			case 0x1C: // final function call
			case GlobalFunctionCall:
				Index();
				Params(next);
				break;

			case 0x1D: // int constant
			case 0x1E: // float constant
				Bytes(4);
				break;

			case 0x1F: // string constant
				Text8();
				break;

			case 0x22: // rotation constant
			case 0x23: // vector constant
				Bytes(12);
				break;

			case 0x24: // byte constant
			case 0x2C: // int constant in a byte
				Byte();
				break;

			case 0x2F: // iterator
				Token(next);
				Word();
				break;

			case 0x32: // struct comparison equal
			case 0x33: // struct comparison not equal
				Index();
				Token(next);
				depth = next;
				continue;

			case 0x34: // unicode string constant
				Text16();
				break;

			case 0x37: // game-specific
				if (rules.Unreal227)
				{
					Index();
					int32_t count = Index();
					for (int32_t i = 0; i < count; i++)
					{
						Index();
						Token(next);
					}
					break;
				}
				if (rules.HarryPotter)
				{
					depth = next;
					continue;
				}
				ThrowUnknownToken(owner, token, CodeOffset() - 1);

			default:
				if (token >= 0x39 && token <= 0x5F) // conversions
				{
					depth = next;
					continue;
				}
				if (token >= 0x60 && token <= 0x6F) // native call with an extended index
					Byte();
				// 0x60 to 0xFF: native call
				Params(next);
				break;
			}
			return first;
		}
	}
}

void UStruct::ThrowCircularChildList()
{
	ThrowError("Circular child list in " + Name.ToString());
}

void UStruct::Load(ObjectStream* stream)
{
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
	// A stored byte widens to at most four in memory (a one-byte index): room for
	// the whole script at once, never more than the stored data could fill.
	if (scriptSize > 0)
		Code.Reserve(std::min<uint64_t>(uint64_t(scriptSize), (uint64_t(stream->GetSize()) - stream->GetPosition()) * 4));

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
	RawScript.ResizeForOverwrite(storedSize);
	if (storedSize)
		std::memcpy(RawScript.Data, scriptStart, size_t(storedSize));

	Bytecode = ScriptRuntime::Get().NewBytecode(Code, stream->GetPackage());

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
	if (BaseStruct && !(FieldKinds & FieldKind::Function))
	{
		BaseStruct->LoadNow();
		properties.AddAll(BaseStruct->Properties);
		size = BaseStruct->StructSize;
		align = std::max<uint64_t>(BaseStruct->Alignment, 1);
	}

	uint64_t bit = 1;
	ForEachChild([&](UField* child) {
		child->LoadNow();
		if (UBoolProperty* boolean = As<UBoolProperty>(child))
		{
			if (boolean->ArrayDimension > 1) [[unlikely]]
				ThrowBoolArray(this, boolean);
			properties.Add(boolean);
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
