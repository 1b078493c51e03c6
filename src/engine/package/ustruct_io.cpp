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
#include "package/scriptprescan.h"
#include "package/tokenwalk.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// A bool starts a new 32-bit word when its mask would pass bit 31.
	constexpr uint64_t PastLastBoolBit = uint64_t(1) << 32;

	// The largest data block a struct or class may lay out. Real classes stay
	// far below it (a few hundred kilobytes at most); a damaged property's
	// array dimension would otherwise have every object of the class take
	// gigabytes.
	constexpr uint64_t MaxStructSize = uint64_t(16) << 20;

	// alignment is at least 1. Real alignments are powers of two, rounded up
	// to without a division; any other (a damaged struct's) takes one.
	uint64_t RoundUp(uint64_t value, uint64_t alignment)
	{
		if ((alignment & (alignment - 1)) == 0)
			return (value + alignment - 1) & ~(alignment - 1);
		return (value + alignment - 1) / alignment * alignment;
	}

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

	// The notes of the scripts walked here, reused from one script to the next.
	OperandSlots operandSlots;

	UStruct::BeforeLayoutHook beforeLayout = nullptr;
}

void UStruct::InstallBeforeLayoutHook(BeforeLayoutHook hook)
{
	beforeLayout = hook;
}

void UStruct::ThrowCircularChildList()
{
	ThrowError("Circular child list in " + Name.ToString());
}

void UStruct::Load(ObjectStream* stream)
{
	ParsedScriptsScope::WaitBeforeScriptChanges(this);
	::Package* package = stream->GetPackage();
	if (package && package->scriptPrescan)
		package->scriptPrescan->Prefetch(stream->GetFileExport());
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
	const TokenRules rules = TokenRules::For(stream->GetVersion());
	WalkedScript walked;
	const OperandSlot* slots = nullptr;
	PrescannedScript prescanned;
	if (Code.Count == 0 && package && package->scriptPrescan &&
		package->scriptPrescan->Take(stream->GetFileExport(), stream->GetDataOwner(), scriptStart, scriptSize, prescanned))
	{
		Code = std::move(prescanned.Code);
		walked.StoredSize = prescanned.StoredSize;
		walked.OperandCount = prescanned.SlotCount;
		slots = prescanned.Slots;
	}
	else
	{
		walked = WalkStoredScript(this, Code, operandSlots, LabelNames{ package }, rules, scriptStart, stream->EndPointer(), scriptSize);
		slots = operandSlots.Items.get();
	}
	stream->Skip(int64_t(walked.StoredSize));

	if (int64_t(Code.Count) != int64_t(scriptSize))
	{
		if (!rules.Unreal227)
		{
			ThrowError("Bytecode load failed: " + GetPathName() + " declares " + std::to_string(scriptSize) + " bytes of script, its tokens make " +
				std::to_string(Code.Count));
		}
		LogMessage("Unexpected bytecode for function " + Name.ToString() + " - expected = " + std::to_string(scriptSize) + ", got = " + std::to_string(Code.Count));
	}
	RawScript = StoredScriptBytes{ Code.Data + Code.Count, walked.StoredSize };

	// The script is parsed in the background where the machine can, and the
	// game has no tokens of its own that name things (the game-specific token
	// of Unreal 227 names a struct and its members): its operands are looked
	// up now, in the order the parse would.
	ScriptRuntime& runtime = ScriptRuntime::Get();
	ScriptOperand* operands = nullptr;
	const uint64_t operandCount = walked.OperandCount;
	if (Code.Count > 0 && package && !rules.SecondHarryPotter && !rules.Unreal227)
		operands = runtime.ScriptOperandRoom(operandCount);
	if (operands)
	{
		for (uint64_t i = 0; i < operandCount; i++)
		{
			operands[i].Offset = slots[i].Offset;
			operands[i].What = slots[i].What;
			operands[i].Ref = slots[i].Ref;
		}
		Bytecode = runtime.NewBytecodeLater(this, package, operands, operandCount);
		ParsedScriptsScope::NoteHandedOver();
	}
	else
	{
		Bytecode = runtime.NewBytecode(Code, package);
	}

	if (beforeLayout) [[unlikely]]
		beforeLayout(this);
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
	LayoutsMade++;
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
