// Tagged property lists read into property data blocks: 10,000 objects of a
// class with twenty properties of mixed types, their lists one after another
// in one buffer, as in a level's export data.
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/ufield.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
	constexpr int ObjectCount = 10000;

	GameLaunchInfo LaunchInfo()
	{
		GameLaunchInfo info;
		info.EngineVersion = 436;
		info.MajorPatch = 469;
		info.GameExecutableName = "UnrealTournament";
		return info;
	}

	// Appends values to one growing buffer in the package format's byte order, lowest byte first.
	class ListWriter
	{
	public:
		void U8(uint8_t v) { bytes.push_back(v); }
		void I32(int32_t v)
		{
			for (int i = 0; i < 4; i++)
				bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
		}
		void F32(float v)
		{
			int32_t bits;
			std::memcpy(&bits, &v, 4);
			I32(bits);
		}
		// Writes a compact index: the first byte holds the sign (0x80), a continuation flag (0x40)
		// and six bits, and later bytes hold a flag (0x80) and seven bits. So 100 becomes 0x64
		// 0x01, and -5 becomes 0x85.
		void Index(int32_t value)
		{
			// Negated in 64 bits, because the lowest int32_t has no positive counterpart in 32.
			uint32_t m = value < 0 ? uint32_t(-int64_t(value)) : uint32_t(value);
			bytes.push_back(uint8_t((m & 0x3F) | (value < 0 ? 0x80 : 0) | (m >= 0x40 ? 0x40 : 0)));
			for (m >>= 6; m > 0; m >>= 7)
				bytes.push_back(uint8_t((m & 0x7F) | (m >= 0x80 ? 0x80 : 0)));
		}

		std::vector<uint8_t> bytes;
	};

	// Tag info bytes: type | size code << 4 | 0x80 (array index follows, or a true bool).
	constexpr uint8_t ByteTag = 0x01;  // size 1
	constexpr uint8_t IntTag = 0x22;   // size 4
	// A bool has no value bytes after its tag; the 0x80 bit is the value itself.
	constexpr uint8_t BoolTag = 0x03;
	constexpr uint8_t FloatTag = 0x24; // size 4
	constexpr uint8_t ObjectTag = 0x05; // size 1: a one-byte compact index
	constexpr uint8_t NameTag = 0x06;   // size 1
	// Type 13 with size code 5.
	constexpr uint8_t StrTag = 0x5D;    // size in one byte that follows

	// Holds what the timed loop needs, built once: the class, the bytes of all lists and one block
	// for each object. Stream hands out a fresh reader over the same bytes.
	struct Fixture
	{
		PackageManager Manager{ LaunchInfo() };
		Package* Source = nullptr;
		UClass* Class = nullptr;
		std::vector<uint8_t> Lists;
		std::vector<std::unique_ptr<PropertyDataBlock>> Blocks;

		// Gives the name's index in the source package and appends the name on first use, so a
		// repeated text keeps its index and the lists can be written without preparing the table.
		int32_t Name(const char* text)
		{
			NameString name(text);
			auto it = Source->nameMap.find(name);
			if (it != Source->nameMap.end())
				return it->second;
			Source->names.Add(NameTableEntry{ name, 0 });
			Source->nameMap[name] = int32_t(Source->names.Count - 1);
			return int32_t(Source->names.Count - 1);
		}

		Fixture()
		{
			Source = NewPackageFromStrings(&Manager, "QeTaggedSource", "");
			Source->version = 69;
			// The name that closes each list.
			Name("None");

			// The class: five ints, four floats, four bools in one word, two bytes,
			// two names, two strings and an object, laid out as a struct's Load does.
			Class = AllocNativeObject<UClass>(NameString("QeTagged"), nullptr, 0);
			uint64_t size = 0;
			uint64_t align = 1;
			uint32_t bit = 1;
			// Aligns each property, but packs consecutive bools into one word. A bit of 1 means
			// that no word is open, and 0 that all 32 bits were shifted out; both start a new
			// word.
			auto add = [&](UProperty* p) {
				bool isBool = UObject::TryCast<UBoolProperty>(p) != nullptr;
				if (isBool && bit != 1 && bit != 0)
				{
					// The open word is the last thing laid out, because any other property resets
					// bit to 1; stepping back by its size therefore finds it. The second, third
					// and fourth bool get the masks 2, 4 and 8 there.
					p->DataOffset = size - p->Size();
					p->BitMask = bit;
					bit <<= 1;
				}
				else
				{
					p->DataOffset = (size + p->Alignment() - 1) / p->Alignment() * p->Alignment();
					size = p->DataOffset + p->Size();
					align = std::max<uint64_t>(align, p->Alignment());
					bit = isBool ? 2 : 1;
				}
				Class->Properties.Add(p);
			};
			for (const char* n : { "QeHealth", "QeArmor", "QeScore", "QeTeam", "QeLives" })
				add(AllocNativeObject<UIntProperty>(NameString(n), nullptr, 0));
			for (const char* n : { "QeSpeed", "QeJump", "QeMass", "QeScale" })
				add(AllocNativeObject<UFloatProperty>(NameString(n), nullptr, 0));
			for (const char* n : { "bQeHidden", "bQeStatic", "bQeSolid", "bQeActive" })
				add(AllocNativeObject<UBoolProperty>(NameString(n), nullptr, 0));
			for (const char* n : { "QeRole", "QePhysics" })
				add(AllocNativeObject<UByteProperty>(NameString(n), nullptr, 0));
			for (const char* n : { "QeTag", "QeEvent" })
				add(AllocNativeObject<UNameProperty>(NameString(n), nullptr, 0));
			for (const char* n : { "QeTitle", "QeMessage" })
				add(AllocNativeObject<UStrProperty>(NameString(n), nullptr, 0));
			add(AllocNativeObject<UObjectProperty>(NameString("QeOwner"), nullptr, 0));
			Class->StructSize = size;
			Class->Alignment = align;
			Class->PropertyData.Init(Class);

			// The object every list refers to: export 1 of the source package.
			UObject* owner = AllocNativeObject<UObject>(NameString("QeOwnerObject"), nullptr, 0);
			ExportTableEntry e;
			e.ObjectName = Name("QeOwnerObject");
			Source->exports.Add(e);
			// Pushed along with the export entry, so that the object sits at the same position as
			// its entry.
			Source->objects.push_back(owner);

			ListWriter w;
			for (int i = 0; i < ObjectCount; i++)
			{
				const char* ints[] = { "QeHealth", "QeArmor", "QeScore", "QeTeam", "QeLives" };
				for (int k = 0; k < 5; k++)
				{
					w.Index(Name(ints[k]));
					w.U8(IntTag);
					// Values differ between objects and properties: the third int of object 2 is 2
					// * 5 + 2 = 12.
					w.I32(i * 5 + k);
				}
				const char* floats[] = { "QeSpeed", "QeJump", "QeMass", "QeScale" };
				for (int k = 0; k < 4; k++)
				{
					w.Index(Name(floats[k]));
					w.U8(FloatTag);
					w.F32(float(i) * 0.5f + float(k));
				}
				const char* bools[] = { "bQeHidden", "bQeStatic", "bQeSolid", "bQeActive" };
				for (int k = 0; k < 4; k++)
				{
					w.Index(Name(bools[k]));
					// Alternates by object and property: object 0 gets false, true, false, true,
					// and object 1 the reverse.
					w.U8(uint8_t(BoolTag | (((i + k) & 1) ? 0x80 : 0)));
				}
				for (const char* n : { "QeRole", "QePhysics" })
				{
					w.Index(Name(n));
					w.U8(ByteTag);
					w.U8(uint8_t(i));
				}
				w.Index(Name("QeTag"));
				w.U8(NameTag);
				// NameTag promises a value of one byte, so this name's index must stay below 64;
				// from 64 on, Index writes two bytes and the tag's size would be wrong.
				w.Index(Name("QeTaggedThing"));
				w.Index(Name("QeEvent"));
				w.U8(NameTag);
				w.Index(Name("QeTriggered"));
				for (const char* n : { "QeTitle", "QeMessage" })
				{
					std::string text = std::string(n) + " of object " + std::to_string(i);
					w.Index(Name(n));
					w.U8(StrTag);
					// Counting one byte for the length index holds only while the length is below
					// 64. The longest text, "QeMessage of object 9999", has 24 characters, which
					// gives a length of 25 and a size of 26.
					w.U8(uint8_t(1 + text.size() + 1)); // length index, characters, terminator
					w.Index(int32_t(text.size() + 1));
					for (char c : text)
						w.U8(uint8_t(c));
					w.U8(0);
				}
				w.Index(Name("QeOwner"));
				w.U8(ObjectTag);
				// Positive references count exports from 1, as 0 stands for no object.
				w.Index(1);
				w.Index(Name("None"));
			}
			Lists = std::move(w.bytes);

			for (int i = 0; i < ObjectCount; i++)
			{
				// The blocks are set up once and loaded again in every iteration, so later passes
				// write over values already there.
				Blocks.push_back(std::make_unique<PropertyDataBlock>());
				Blocks.back()->Init(Class);
			}
		}

		// A block frees its buffer without destroying the values in it.
		~Fixture()
		{
			// Runs before the members are destroyed, while the blocks still have their buffers and
			// the class still lists the properties that know how to destroy each value.
			for (auto& block : Blocks)
			{
				for (UProperty* p : Class->Properties)
					p->DestroyValues(block->ValueRef(p->DataOffset));
			}
		}
		Fixture(const Fixture&) = delete;
		Fixture& operator=(const Fixture&) = delete;

		// The stream takes ownership of its buffer, so each call copies the lists.
		std::shared_ptr<ObjectStream> Stream()
		{
			// The buffer is rounded up to a multiple of 8, but the stream is told the true length,
			// so the uninitialised tail is not part of its data.
			auto data = std::make_unique_for_overwrite<uint8_t[]>((Lists.size() + 7) & ~size_t(7));
			std::memcpy(data.get(), Lists.data(), Lists.size());
			return std::make_shared<ObjectStream>(Source, std::move(data), 0, int32_t(Lists.size()), NameString("QeTaggedLists"), Class);
		}
	};

	void BM_LoadTaggedLists(benchmark::State& state)
	{
		Fixture f;
		for (auto _ : state)
		{
			// Copying the lists is left out of the measured time.
			state.PauseTiming();
			std::shared_ptr<ObjectStream> stream = f.Stream();
			state.ResumeTiming();
			// All blocks read from one stream in the order the lists were written, so each load
			// has to stop right behind its own closing name for the next to start correctly.
			for (auto& block : f.Blocks)
				block->LoadTagged(stream.get());
			// A load that read too little leaves bytes over, which shows here after the last
			// block.
			if (!stream->IsEnd())
			{
				state.SkipWithError("the lists were not read to their end");
				break;
			}
		}
		if (f.Blocks.back()->Struct != f.Class)
			state.SkipWithError("the blocks lost their layout");
		state.SetItemsProcessed(int64_t(state.iterations()) * ObjectCount);
		// Bytes are those of the lists as stored, not of the blocks they fill.
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.Lists.size()));
	}
	BENCHMARK(BM_LoadTaggedLists)->Unit(benchmark::kMillisecond);
}
