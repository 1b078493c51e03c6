// The tagged property list with which every object stores its values, and the
// record of a running state frame that comes before it.

#include "core/errors.h"
#include "core/eventnames.h"
#include "core/logger.h"
#include "package/objectproperties.h"
#include "package/propertytag.h"
#include "core/runninggame.h"
#include "core/scriptruntime.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/uproperty.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packageformat.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>

namespace
{
	constexpr uint8_t InfoTypeMask = 0x0F;
	constexpr int InfoSizeShift = 4;
	constexpr uint8_t InfoSizeMask = 0x07;
	constexpr uint8_t InfoArrayFlag = 0x80;

	// The value sizes of the size codes 0 to 4, which store no size bytes.
	constexpr int32_t FixedSizes[] = { 1, 2, 4, 12, 16 };

	// The code offset of a state frame whose state code has not started.
	constexpr int32_t NotStarted = -1;
	// The latent-action id of state code that waits to start at its label.
	constexpr int32_t Halted = 1;

	constexpr uint32_t NotSavedFlags = PropertyFlag::Native | PropertyFlag::Transient;

	int32_t ReadTagSize(ObjectStream* stream, int sizeCode)
	{
		switch (sizeCode)
		{
		case 5:
			return stream->ReadUInt8();
		case 6:
			return stream->ReadUInt16();
		case 7:
		{
			// A negative size would make the skip of an unknown value run backwards.
			int32_t size = stream->ReadInt32();
			if (size < 0)
				ObjectStream::ThrowEndOfFile();
			return size;
		}
		default:
			return FixedSizes[sizeCode];
		}
	}

	int32_t ReadArrayIndex(ObjectStream* stream)
	{
		uint32_t b0 = stream->ReadUInt8();
		if (b0 < 0x80)
			return static_cast<int32_t>(b0);
		if (b0 < 0xC0)
		{
			uint32_t b1 = stream->ReadUInt8();
			return static_cast<int32_t>(((b0 & 0x7F) << 8) | b1);
		}
		uint32_t b1 = stream->ReadUInt8();
		uint32_t b2 = stream->ReadUInt8();
		uint32_t b3 = stream->ReadUInt8();
		return static_cast<int32_t>(((b0 & 0x3F) << 24) | (b1 << 16) | (b2 << 8) | b3);
	}

	// The header of a tag after its name: type, struct name, size and array index.
	void ReadTagHeader(ObjectStream* stream, PropertyTag& tag)
	{
		uint8_t info = stream->ReadUInt8();
		tag.Type = info & InfoTypeMask;
		int sizeCode = (info >> InfoSizeShift) & InfoSizeMask;
		bool arrayFlag = (info & InfoArrayFlag) != 0;
		if (tag.Type == PropertyTagType::Struct)
			tag.StructName = stream->ReadName();
		tag.Size = ReadTagSize(stream, sizeCode);
		if (tag.Type == PropertyTagType::Bool)
			tag.BoolValue = arrayFlag ? 1 : 0;
		else if (arrayFlag)
			tag.ArrayIndex = ReadArrayIndex(stream);
	}

	// The longest header: the type byte, a five-byte struct name, a four-byte
	// size and a four-byte array index.
	constexpr std::ptrdiff_t LongestTagHeader = 1 + 5 + 4 + 4;

	// The size and array index of a tag from bytes of the stream's data at
	// start, which follow its type byte (and struct name), as the type byte
	// gives their forms. Returns their length.
	[[gnu::always_inline]] inline std::ptrdiff_t DecodeTagSizeAndIndexAt(const uint8_t* start, uint8_t info, PropertyTag& tag)
	{
		const uint8_t* p = start;
		int sizeCode = (info >> InfoSizeShift) & InfoSizeMask;
		bool arrayFlag = (info & InfoArrayFlag) != 0;
		switch (sizeCode)
		{
		case 5:
			tag.Size = *p++;
			break;
		case 6:
		{
			uint16_t size;
			std::memcpy(&size, p, sizeof(size));
			p += sizeof(size);
			tag.Size = size;
			break;
		}
		case 7:
		{
			int32_t size;
			std::memcpy(&size, p, sizeof(size));
			p += sizeof(size);
			// A negative size would make the skip of an unknown value run backwards.
			if (size < 0)
				ObjectStream::ThrowEndOfFile();
			tag.Size = size;
			break;
		}
		default:
			tag.Size = FixedSizes[sizeCode];
			break;
		}
		if (tag.Type == PropertyTagType::Bool)
		{
			tag.BoolValue = arrayFlag ? 1 : 0;
		}
		else if (arrayFlag)
		{
			uint32_t b0 = *p++;
			if (b0 < 0x80)
			{
				tag.ArrayIndex = static_cast<int32_t>(b0);
			}
			else if (b0 < 0xC0)
			{
				tag.ArrayIndex = static_cast<int32_t>(((b0 & 0x7F) << 8) | uint32_t(p[0]));
				p += 1;
			}
			else
			{
				tag.ArrayIndex = static_cast<int32_t>(((b0 & 0x3F) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]));
				p += 3;
			}
		}
		return p - start;
	}

	// ReadTagHeader from bytes of the stream's data at start, of which at least
	// LongestTagHeader remain: one bounds check for the whole header, made by
	// the caller. Returns the header's length.
	[[gnu::always_inline]] inline std::ptrdiff_t DecodeTagHeaderAt(const uint8_t* start, ObjectStream* stream, PropertyTag& tag)
	{
		const uint8_t* p = start;
		uint8_t info = *p++;
		tag.Type = info & InfoTypeMask;
		if (tag.Type == PropertyTagType::Struct)
		{
			int32_t nameIndex;
			p += DecodeCompactIndexAt(p, nameIndex);
			tag.StructName = stream->GetPackage()->GetName(nameIndex);
		}
		p += DecodeTagSizeAndIndexAt(p, info, tag);
		return p - start;
	}

	// The property a tag names: the last of that name, so that a subclass's
	// property wins over a base class's; a struct tag passes over properties
	// that hold no struct.
	// The count of properties passed over is added to steps.
	UProperty* FindTaggedProperty(UStruct* layout, const NameString& name, const PropertyTag& tag, uint64_t& steps)
	{
		if (!layout)
			return nullptr;
		uint64_t count = layout->Properties.Count;
		for (uint64_t i = count; i > 0; i--)
		{
			UProperty* property = layout->Properties[i - 1];
			if (property->Name != name)
				continue;
			if (tag.Type == PropertyTagType::Struct && !UObject::TryCast<UStructProperty>(property))
				continue;
			steps += count - i;
			return property;
		}
		steps += count;
		return nullptr;
	}

	// The properties of a long layout by name, for the tags of one list: one
	// walk from the end, which never passes a property twice, goes on as far
	// as each tag needs. Every name it passes over is noted with its place
	// (the first met, which is the last of its name and what a walk from the
	// end finds), and a tag looks at its name's note before the walk goes on.
	// A struct tag takes the last of its name too when that holds structs;
	// else it walks, since it passes over properties of other types.
	// The notes are the thread's table with a slot for every name of the name
	// table, by folded index: noting a name or looking one up is one access.
	// A list loaded while another one holds the table (a value's load that
	// loads another object) walks for every tag.
	class TaggedPropertyIndex
	{
	public:
		TaggedPropertyIndex() = default;
		TaggedPropertyIndex(const TaggedPropertyIndex&) = delete;
		TaggedPropertyIndex& operator=(const TaggedPropertyIndex&) = delete;
		~TaggedPropertyIndex()
		{
			if (holding)
				notes.Held = false;
		}

		UProperty* Find(UStruct* layout, const NameString& name, const PropertyTag& tag)
		{
			if (!layout || layout->Properties.Count < MinIndexedProperties)
				return FindTaggedProperty(layout, name, tag, stepsWalked);
			UProperty* property = FindLastOfName(layout, name, tag);
			// A struct tag passes over properties of other types: the walk
			// finds the one it names when the last of its name is none.
			if (property && tag.Type == PropertyTagType::Struct && !UObject::TryCast<UStructProperty>(property)) [[unlikely]]
				return FindTaggedProperty(layout, name, tag, stepsWalked);
			return property;
		}

	private:
		// The last property of the name in the layout's list.
		UProperty* FindLastOfName(UStruct* layout, const NameString& name, const PropertyTag& tag)
		{
			if (!holding)
			{
				if (notes.Held)
					return FindTaggedProperty(layout, name, tag, stepsWalked);
				notes.Held = holding = true;
				Start(layout);
			}
			// A value's load may load other objects: the walk starts again
			// should the layout's list have been replaced meanwhile, or names
			// have been added past the table's end.
			uint32_t wanted = uint32_t(name.FoldedIndex);
			if (layout->Properties.begin() != indexed || layout->Properties.Count != indexedCount || wanted >= capacity)
			{
				Start(layout);
				if (wanted >= capacity)
					return FindTaggedProperty(layout, name, tag, stepsWalked);
			}
			if (slots[wanted].Stamp == stamp)
				return indexed[slots[wanted].Entry];
			// The walk in locals: the slots written are no members of ours.
			Slot* table = slots;
			UProperty* const* list = indexed;
			uint64_t left = unwalked;
			while (left > 0)
			{
				uint64_t index = --left;
				uint32_t folded = uint32_t(list[index]->Name.FoldedIndex);
				if (folded >= capacity) [[unlikely]]
				{
					// A name the table has no slot for: the next tag starts anew.
					indexed = nullptr;
					return FindTaggedProperty(layout, name, tag, stepsWalked);
				}
				if (table[folded].Stamp == stamp)
					continue;
				table[folded] = Slot{ stamp, uint32_t(index) };
				// The wanted name had no slot: this is its last property.
				if (folded == wanted)
				{
					unwalked = left;
					return list[index];
				}
			}
			unwalked = 0;
			return nullptr;
		}

		// Shorter layouts are walked for every tag.
		static constexpr uint64_t MinIndexedProperties = 24;

		// The place in the list of the last property of a name. A slot is
		// taken when its stamp is the table's: the table is made anew by
		// moving to the next stamp, without clearing its slots.
		struct Slot
		{
			uint32_t Stamp;
			uint32_t Entry;
		};

		struct Notes
		{
			std::unique_ptr<Slot[]> Slots;
			size_t Capacity = 0;
			uint32_t Stamp = 0;
			bool Held = false;
		};

		// An empty table for the layout's list, none of it walked, with a slot
		// for every name there is.
		void Start(UStruct* layout)
		{
			indexed = layout->Properties.begin();
			indexedCount = layout->Properties.Count;
			unwalked = indexedCount;
			Notes& held = notes;
			size_t names = size_t(NameString::Texts.Count);
			if (names > held.Capacity)
			{
				// Zeroed: stamp 0 is never a table's.
				size_t grown = std::bit_ceil(names);
				held.Slots = std::make_unique<Slot[]>(grown);
				held.Capacity = grown;
				held.Stamp = 0;
			}
			if (++held.Stamp == 0)
			{
				std::memset(static_cast<void*>(held.Slots.get()), 0, held.Capacity * sizeof(Slot));
				held.Stamp = 1;
			}
			slots = held.Slots.get();
			capacity = held.Capacity;
			stamp = held.Stamp;
		}

		bool holding = false;
		uint64_t stepsWalked = 0;
		UProperty* const* indexed = nullptr;
		uint64_t indexedCount = 0;
		uint64_t unwalked = 0;
		// The thread's table, while this list holds it.
		Slot* slots = nullptr;
		size_t capacity = 0;
		uint32_t stamp = 0;

		static thread_local Notes notes;
	};

	thread_local TaggedPropertyIndex::Notes TaggedPropertyIndex::notes;

	// The address of element i of a property in a block; the whole element must
	// lie inside the block.
	void* ElementRef(const PropertyDataBlock& block, UProperty* property, uint64_t index)
	{
		block.ValueRef(property->DataOffset);
		uint64_t offset = property->DataOffset + index * property->GetElementStride();
		return block.ValueRef(offset, property->Size());
	}

	// Out of line: few objects carry a frame, and its frame would make every
	// object's load set up a larger one.
	[[gnu::noinline]] void LoadStateFrame(UObject* object, ObjectStream* stream)
	{
		UStruct* function = stream->ReadObject<UStruct>();
		UState* state = stream->ReadObject<UState>();
		uint64_t eventBits = stream->ReadUInt64();
		int32_t latentIndex = stream->ReadInt32();

		if (function)
		{
			int32_t codeOffset = stream->ReadIndex();
			if (state && codeOffset == NotStarted)
			{
				state->LoadNow();
				ScriptRuntime& runtime = ScriptRuntime::Get();
				object->StateFrame = runtime.NewFrame(object, state, 0, true, state);
				runtime.SetFrameLatentAction(*object->StateFrame, Halted);
			}
			else if (state)
			{
				function->LoadNow();
				state->LoadNow();
				ScriptRuntime& runtime = ScriptRuntime::Get();
				int64_t statement = -1;
				if (function->Bytecode)
					statement = runtime.StatementIndexAt(*function->Bytecode, static_cast<uint16_t>(codeOffset & 0xFFFF));
				if (statement != -1)
				{
					UStruct* frameState = RunningGame().GameExecutableName == "Game" ? static_cast<UStruct*>(state) : function;
					object->StateFrame = runtime.NewFrame(object, function, statement, true, frameState);
					int32_t latentAction = 0;
					if (!runtime.LatentActionOfNative(latentIndex, latentAction))
					{
						LogMessage("UObject::Load encountered out of bounds latent action index");
						latentAction = 0;
					}
					runtime.SetFrameLatentAction(*object->StateFrame, latentAction);
				}
				else
				{
					LogMessage("UObject::Load could not find statement index");
				}
			}
		}
		else if (state)
		{
			LogMessage("UObject::Load encountered object with a state object but no function");
		}

		if (eventBits != 0)
		{
			for (int32_t i = 0; i < MaskedEventCount; i++)
			{
				if ((eventBits & (uint64_t(1) << i)) == 0)
					object->DisableEvent(GetEventName(i));
			}
		}
	}

	// The identity values, written where the three properties lie.
	[[gnu::always_inline]] inline void WriteIdentityValues(UObject* object, UProperty* classProperty, UProperty* nameProperty, UProperty* flagsProperty)
	{
		// All three places are checked before the first write: a write could
		// be the block's own members, so the block is read once.
		PropertyDataBlock& block = object->PropertyData;
		void* classValue = block.ValueRef(classProperty->DataOffset, sizeof(UObject*));
		void* nameValue = block.ValueRef(nameProperty->DataOffset, sizeof(NameString));
		void* flagsValue = block.ValueRef(flagsProperty->DataOffset, sizeof(int32_t));
		UObject* cls = object->Class;
		NameString name = object->Name;
		int32_t flags = static_cast<int32_t>(object->Flags);
		std::memcpy(classValue, &cls, sizeof(UObject*));
		std::memcpy(nameValue, &name, sizeof(NameString));
		std::memcpy(flagsValue, &flags, sizeof(int32_t));
	}

	// SetIdentityValues without the layout's facts, or for a layout that lacks
	// one of the properties: the first property of each name is found in one
	// walk; should one be missing, each is set by name, which raises the error
	// of the first one missing.
	[[gnu::noinline]] void SetIdentityValuesByName(UObject* object, UStruct* layout, const UStruct::LayoutFacts* facts)
	{
		UProperty* classProperty = nullptr;
		UProperty* nameProperty = nullptr;
		UProperty* flagsProperty = nullptr;
		if (facts)
		{
			classProperty = facts->ClassProperty;
			nameProperty = facts->NameProperty;
			flagsProperty = facts->FlagsProperty;
		}
		else if (layout)
		{
			UStruct::FindIdentityProperties(layout->Properties.begin(), 0, layout->Properties.Count, classProperty, nameProperty, flagsProperty);
		}
		if (!classProperty || !nameProperty || !flagsProperty)
		{
			const UStruct::IdentityNames& names = UStruct::IdentityPropertyNames();
			object->SetObjectPropertyByName(names.Class, object->Class);
			object->SetNamePropertyByName(names.Name, object->Name);
			object->SetIntPropertyByName(names.ObjectFlags, static_cast<int32_t>(object->Flags));
			return;
		}
		WriteIdentityValues(object, classProperty, nameProperty, flagsProperty);
	}

	// Every loaded object sets its "Class", "Name" and "ObjectFlags" values:
	// the layout's facts name the three properties (the intrinsic properties
	// lead every layout).
	void SetIdentityValues(UObject* object)
	{
		UStruct* layout = object->PropertyData.Struct;
		const UStruct::LayoutFacts* facts = layout ? layout->CurrentLayoutFacts() : nullptr;
		if (facts && facts->ClassProperty && facts->NameProperty && facts->FlagsProperty) [[likely]]
			WriteIdentityValues(object, facts->ClassProperty, facts->NameProperty, facts->FlagsProperty);
		else
			SetIdentityValuesByName(object, layout, facts);
	}

	void SaveStateFrame(UObject* object, ObjectStreamWriter* stream)
	{
		UStruct* function = nullptr;
		UState* state = nullptr;
		int32_t latentIndex = 0;
		int32_t codeOffset = NotStarted;

		if (object->StateFrame)
		{
			ScriptRuntime& runtime = ScriptRuntime::Get();
			const Frame& frame = *object->StateFrame;
			function = runtime.FrameFunction(frame);
			state = UObject::TryCast<UState>(runtime.FrameState(frame));
			int32_t latentAction = runtime.FrameLatentAction(frame);
			if (function && latentAction != Halted)
			{
				latentIndex = runtime.NativeOfLatentAction(latentAction);
				if (function->Bytecode)
					codeOffset = runtime.StatementOffset(*function->Bytecode, runtime.FrameStatement(frame));
			}
		}

		uint64_t eventBits = 0;
		for (int32_t i = 0; i < MaskedEventCount; i++)
		{
			if (!object->IsEventDisabled(GetEventName(i)))
				eventBits |= uint64_t(1) << i;
		}

		stream->WriteObject(function);
		stream->WriteObject(state);
		stream->WriteInt64(static_cast<int64_t>(eventBits));
		stream->WriteInt32(latentIndex);
		if (function)
			stream->WriteIndex(codeOffset);
	}
}

void UObject::Save(ObjectStreamWriter* stream)
{
	if (Flags & ObjectFlag::HasStateFrame)
		SaveStateFrame(this, stream);

	if (TryCast<UClass>(this))
		return;

	PropertyData.SaveTagged(stream, Class ? &Class->PropertyData : nullptr);
}

namespace
{
	// The longest compact index, that of a tag's name.
	constexpr std::ptrdiff_t LongestIndex = 5;

	// The name of a tag from bytes of the stream's data at start, of which at
	// least LongestIndex remain; length is set to the name's length.
	[[gnu::always_inline]] inline const NameString& DecodeTagNameAt(const uint8_t* start, ObjectStream* stream, std::ptrdiff_t& length)
	{
		int32_t nameIndex;
		length = DecodeCompactIndexAt(start, nameIndex);
		return stream->GetPackage()->GetName(nameIndex);
	}

	// The name that starts a tag, read in place where its longest form fits.
	[[gnu::always_inline]] inline NameString ReadTagName(ObjectStream* stream)
	{
		const uint8_t* at = stream->ReadPointer();
		if (stream->EndPointer() - at < LongestIndex)
			return stream->ReadName();
		std::ptrdiff_t length;
		const NameString& name = DecodeTagNameAt(at, stream, length);
		stream->Advance(uint64_t(length));
		return name;
	}

	// The header of a tag whose name has been read.
	[[gnu::always_inline]] inline void ReadTagHeaderAnywhere(ObjectStream* stream, PropertyTag& tag)
	{
		const uint8_t* at = stream->ReadPointer();
		if (stream->EndPointer() - at >= LongestTagHeader)
			stream->Advance(uint64_t(DecodeTagHeaderAt(at, stream, tag)));
		else
			ReadTagHeader(stream, tag);
	}

	// The bytes that began the last tag read in place, its name and type
	// byte, when that was no struct's: the elements of a static array follow
	// each other, each in a tag that begins with the same bytes, so a tag
	// that does is the same name and type again, and only its size and array
	// index are left to decode. Bytes holds them as the stream does, in the
	// part of a word that Mask covers; the mask of none (0) matches no tag.
	struct TagStart
	{
		uint64_t Bytes = 1;
		uint64_t Mask = 0;
		std::ptrdiff_t Length = 0;

		static TagStart Of(const uint8_t* at, std::ptrdiff_t length)
		{
			uint64_t word;
			std::memcpy(&word, at, sizeof(word));
			int unused = int(sizeof(word) - size_t(length)) * 8;
			uint64_t mask = std::endian::native == std::endian::little ? ~uint64_t(0) >> unused : ~uint64_t(0) << unused;
			return TagStart{ word & mask, mask, length };
		}
	};

	// The name of the next tag and, unless it is None (the list's end, when
	// false is returned), its header. Both are read in place with one
	// bounds check where their longest forms fit: most tags of a list. A tag
	// that begins as the last one did (see TagStart) leaves name as it is.
	[[gnu::always_inline]] inline bool ReadNextTag(ObjectStream* stream, NameString& name, PropertyTag& tag, TagStart& last)
	{
		tag = PropertyTag();
		const uint8_t* at = stream->ReadPointer();
		if (stream->EndPointer() - at < LongestIndex + LongestTagHeader) [[unlikely]]
		{
			last = TagStart();
			name = ReadTagName(stream);
			if (name.IsNone())
				return false;
			ReadTagHeaderAnywhere(stream, tag);
			return true;
		}
		// A word of the stream's data: its longest tag fits past at.
		uint64_t word;
		std::memcpy(&word, at, sizeof(word));
		if ((word & last.Mask) == last.Bytes)
		{
			std::ptrdiff_t length = last.Length;
			uint8_t info = at[length - 1];
			tag.Type = info & InfoTypeMask;
			length += DecodeTagSizeAndIndexAt(at + length, info, tag);
			stream->Advance(uint64_t(length));
			return true;
		}
		std::ptrdiff_t length;
		name = DecodeTagNameAt(at, stream, length);
		if (name.IsNone())
		{
			stream->Advance(uint64_t(length));
			return false;
		}
		std::ptrdiff_t headerLength = DecodeTagHeaderAt(at + length, stream, tag);
		last = tag.Type == PropertyTagType::Struct ? TagStart() : TagStart::Of(at, length + 1);
		stream->Advance(uint64_t(length + headerLength));
		return true;
	}

	// The values of a tagged list from its first tag, named name (not None),
	// to its None.
	[[gnu::noinline]] void LoadTaggedValues(PropertyDataBlock& block, ObjectStream* stream, NameString name)
	{
		static const NameString commentStruct("ConEventComment");
		static const NameString commentText("commentText");

		TaggedPropertyIndex index;
		// The property the last tag named: the elements of a static array
		// follow each other, each in a tag of the same name. It serves a tag
		// of that name and kind (a struct's or not) while the layout and its
		// list are the ones it was found in. Its key is the name and the kind
		// in one word; a tag skipped leaves none.
		constexpr uint64_t NoKey = ~uint64_t(0);
		uint64_t lastKey = NoKey;
		UStruct* lastLayout = nullptr;
		UProperty* lastProperty = nullptr;
		UProperty* const* lastList = nullptr;
		uint64_t lastCount = 0;
		TagStart lastStart;
		PropertyTag tag;
		ReadTagHeaderAnywhere(stream, tag);
		do
		{
			UStruct* layout = block.Struct;
			uint64_t key = uint64_t(uint32_t(name.FoldedIndex)) | (uint64_t(tag.Type == PropertyTagType::Struct) << 32);
			UProperty* property = lastProperty;
			if (key != lastKey || layout != lastLayout || layout->Properties.begin() != lastList || layout->Properties.Count != lastCount)
			{
				lastKey = NoKey;
				if (name == commentText && layout && layout->Name == commentStruct)
				{
					stream->Skip(tag.Size);
					continue;
				}

				property = index.Find(layout, name, tag);
				if (!property)
				{
					LogMessage("Skipping unknown property " + name.ToString());
					if (tag.Type != PropertyTagType::Bool)
						stream->Skip(tag.Size);
					continue;
				}
				lastKey = key;
				lastLayout = layout;
				lastProperty = property;
				lastList = layout->Properties.begin();
				lastCount = layout->Properties.Count;
			}

			block.ValueRef(property->DataOffset);
			if (tag.ArrayIndex < 0 || tag.ArrayIndex >= property->ArrayDimension)
			{
				ThrowError("Array property is out of bounds!: element " + std::to_string(tag.ArrayIndex) + " of property " + name.ToString() + ", which has " +
					std::to_string(property->ArrayDimension));
			}
			// The element's start was checked above; the whole element must lie in the block.
			uint64_t offset = property->DataOffset + static_cast<uint64_t>(tag.ArrayIndex) * property->GetElementStride();
			property->LoadValue(block.ValueRef(offset, property->ElementSize()), stream, tag);
		} while (ReadNextTag(stream, name, tag, lastStart));
	}

	// Most lists are empty: nothing to set up for them. Inline in every
	// object's load.
	[[gnu::always_inline]] inline void LoadTaggedList(PropertyDataBlock& block, ObjectStream* stream)
	{
		NameString name = ReadTagName(stream);
		if (!name.IsNone())
			LoadTaggedValues(block, stream, name);
	}
}

void PropertyDataBlock::LoadTagged(ObjectStream* stream)
{
	LoadTaggedList(*this, stream);
}

void UObject::Load(ObjectStream* stream)
{
	if (Class)
		Class->LoadNow();

	if (Flags & ObjectFlag::HasStateFrame)
		LoadStateFrame(this, stream);

	if (TryCast<UClass>(this))
		return;

	if (Class)
		PropertyData.Init(Class);
	LoadTaggedList(PropertyData, stream);

	if (Class && Class->Properties.Count > 0)
		SetIdentityValues(this);
}

void PropertyDataBlock::SaveTagged(ObjectStreamWriter* stream, PropertyDataBlock* defaults)
{
	if (Struct)
	{
		for (UProperty* property : Struct->Properties)
		{
			if (property->PropertyFlags & NotSavedFlags)
				continue;

			for (int32_t i = 0; i < property->ArrayDimension; i++)
			{
				void* value = ElementRef(*this, property, static_cast<uint64_t>(i));
				if (defaults && property->Equals(value, ElementRef(*defaults, property, static_cast<uint64_t>(i))))
					continue;

				PropertyTag tag;
				tag.ArrayIndex = i;
				property->SaveHeader(value, tag);
				if (tag.Type == PropertyTagType::None)
				{
					LogMessage("Skipping saving invalid property " + property->Name.ToString());
					continue;
				}

				stream->BeginProperty(property->Name);
				property->SaveValue(value, stream);
				stream->EndProperty(tag);
			}
		}
	}

	stream->WriteName(NameString());
}
