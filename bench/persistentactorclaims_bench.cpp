// The persistent-actor reader over crafted blocks whose arrays claim far more
// memory than their bytes (each refused before anything is set up), over a
// block of inner counts that reads whole, and the memory that the walk of a
// block of a million tags takes. The classes are laid out in memory.
#include "benchcheck.h"
#include "memorygrowth.h"
#include "propertylayout.h"

#include "core/logger.h"
#include "level/persistentactors.h"
#include "package/packageformat.h"
#include "package/scriptarray.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace
{
	using fuzzprops::ArrayOf;
	using fuzzprops::Laid;
	using fuzzprops::NewProperty;
	using fuzzprops::StructOf;

	// Holder: Refs (references), Nested (arrays of references) and Wides
	// (structs of 64 references).
	UClass* HolderClass()
	{
		static UClass* cls = [] {
			std::vector<UProperty*> fields;
			for (int i = 0; i < 64; i++)
				fields.push_back(NewProperty<UObjectProperty>(("R" + std::to_string(i)).c_str()));
			UStruct* wide = Laid(GC::New<UStruct>(NameString("Wide"), nullptr, ObjectFlags(0)), fields);
			UClass* made = GC::New<UClass>(NameString("Holder"), nullptr, ObjectFlags(0));
			Laid(made, { ArrayOf("Refs", NewProperty<UObjectProperty>("Refs")),
				ArrayOf("Nested", ArrayOf("Nested", NewProperty<UObjectProperty>("Nested"))), ArrayOf("Wides", StructOf("Wides", wide)) });
			made->PropertyData.Init(made);
			return made;
		}();
		return cls;
	}

	void AppendIndex(std::vector<uint8_t>& bytes, int32_t value)
	{
		uint8_t encoded[5];
		const int size = EncodeCompactIndex(value, encoded);
		bytes.insert(bytes.end(), encoded, encoded + size);
	}

	void AppendString(std::vector<uint8_t>& bytes, const std::string& text)
	{
		PersistentActorWriter writer;
		writer.WriteString(text);
		bytes.insert(bytes.end(), writer.Bytes.begin(), writer.Bytes.end());
	}

	// A tag of the array property (size code 7) with the counts as its payload.
	void AppendArrayTag(std::vector<uint8_t>& bytes, const char* name, const std::vector<int32_t>& counts)
	{
		std::vector<uint8_t> payload;
		for (int32_t count : counts)
			AppendIndex(payload, count);
		AppendString(bytes, name);
		bytes.push_back(0x79);
		const uint32_t size = uint32_t(payload.size());
		for (int i = 0; i < 4; i++)
			bytes.push_back(uint8_t(size >> (8 * i)));
		bytes.insert(bytes.end(), payload.begin(), payload.end());
	}

	std::vector<uint8_t> Crafted(int which)
	{
		const int32_t most = PersistentActorReader::MaxArrayCount;
		std::vector<uint8_t> block;
		switch (which)
		{
		case 0: // 39 bytes: the most structs of 64 references an array holds
			AppendArrayTag(block, "Wides", { most });
			break;
		case 1: // 110 tags of the most references
			for (int i = 0; i < 110; i++)
				AppendArrayTag(block, "Refs", { most });
			break;
		case 2: // 400 inner arrays of the most references
		{
			std::vector<int32_t> counts = { 400 };
			counts.insert(counts.end(), 400, most);
			AppendArrayTag(block, "Nested", counts);
			break;
		}
		default: // 4 MiB of inner counts, each claiming the most references
		{
			std::vector<int32_t> counts = { most };
			counts.insert(counts.end(), size_t(most), most);
			AppendArrayTag(block, "Nested", counts);
			break;
		}
		}
		AppendString(block, "None");
		return block;
	}

	void BM_RefuseCraftedClaims(benchmark::State& state)
	{
		UClass* cls = HolderClass();
		UObject* holder = GC::New<UObject>(NameString("Holder0"), cls, ObjectFlags(0));
		holder->PropertyData.Init(cls);
		const std::vector<uint8_t> block = Crafted(int(state.range(0)));
		for (auto _ : state)
		{
			PersistentActorReader reader(block, 0);
			if (reader.ReadProperties(holder) || !reader.ArraysTooLarge())
			{
				qebench::Fail(state, "the crafted block was not refused for its memory");
				return;
			}
		}
		state.counters["block_bytes"] = double(block.size());
		qebench::Work(state, "blocks", double(state.iterations()));
	}
	BENCHMARK(BM_RefuseCraftedClaims)->ArgName("wides/ref_tags/inner_arrays/inner_counts_4MiB")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

	// 4 MiB of inner counts that the budget holds, read whole: four tags of
	// a million inner arrays each, every inner array empty (arg 0) or of one
	// reference (arg 1), the tags read one over the other.
	void BM_ReadInnerCounts(benchmark::State& state)
	{
		UClass* cls = HolderClass();
		UObject* holder = GC::New<UObject>(NameString("Holder0"), cls, ObjectFlags(0));
		holder->PropertyData.Init(cls);
		const int32_t inner = int32_t(state.range(0));
		std::vector<int32_t> counts = { PersistentActorReader::MaxArrayCount - 16 };
		counts.insert(counts.end(), size_t(PersistentActorReader::MaxArrayCount - 16), inner);
		std::vector<uint8_t> block;
		for (int i = 0; i < 4; i++)
			AppendArrayTag(block, "Nested", counts);
		AppendString(block, "None");
		for (auto _ : state)
		{
			PersistentActorReader reader(block, 0);
			if (!reader.ReadProperties(holder))
			{
				qebench::Fail(state, "the block of inner counts did not read: " + reader.RefusalText());
				return;
			}
		}
		state.counters["block_bytes"] = double(block.size());
		qebench::Work(state, "blocks", double(state.iterations()));
	}
	BENCHMARK(BM_ReadInnerCounts)->ArgName("references_each")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

	// Scorer: Score (an int) and bLit (a bool).
	UClass* ScorerClass()
	{
		static UClass* cls = [] {
			UClass* made = GC::New<UClass>(NameString("Scorer"), nullptr, ObjectFlags(0));
			Laid(made, { NewProperty<UIntProperty>("Score"), NewProperty<UBoolProperty>("bLit") });
			made->PropertyData.Init(made);
			return made;
		}();
		return cls;
	}

	// What the million tags of a block are: the class's "Score" ints (21
	// bytes each, 21 MB in all), bools of the property "Gone" that the class
	// lacks (15 bytes each), bools of a million names the class lacks,
	// each of its own ("000000" to "999999", 19 bytes each), or the shortest
	// tags a block may hold: the name "A" of one unit and no zero, a bool
	// (7 bytes each).
	enum class MillionKind
	{
		Known,
		OneUnknownName,
		DistinctUnknownNames,
		ShortestTags,
	};

	std::vector<uint8_t> MillionTags(MillionKind kind)
	{
		std::vector<uint8_t> block;
		block.reserve(21 * 1000000 + 16);
		std::vector<uint8_t> tag;
		if (kind == MillionKind::Known)
		{
			AppendString(tag, "Score");
			tag.insert(tag.end(), { 0x22, 7, 0, 0, 0 });
		}
		else if (kind == MillionKind::ShortestTags)
			tag = { 2, 0, 0, 0, 'A', 0, 0x03 };
		else
		{
			AppendString(tag, "Gone");
			tag.push_back(0x03);
		}
		for (int i = 0; i < 1000000; i++)
		{
			if (kind == MillionKind::DistinctUnknownNames)
			{
				AppendString(block, std::to_string(1000000 + i).substr(1));
				block.push_back(0x03);
			}
			else
				block.insert(block.end(), tag.begin(), tag.end());
		}
		AppendString(block, "None");
		return block;
	}

	// The growth of the process's peak memory over a million tags, in bytes
	// and over the block's size: the walk that checks the block (arg 0) and
	// the read that applies it (arg 1), on known tags, on tags of one
	// property the class lacks (which the read logs once), on tags of a
	// million names it lacks (the read logs the first few, then one line
	// that counts the rest) and on the shortest tags.
	void BM_MillionTagsMemory(benchmark::State& state)
	{
		const bool read = state.range(0) != 0;
		const MillionKind kind = MillionKind(state.range(1));
		if (!qetest::PeakMemoryGrowth([] {}))
		{
			qebench::Skip(state, "/proc/self/clear_refs can't be written here: the peak memory can't be measured");
			return;
		}
		UClass* cls = ScorerClass();
		UObject* scorer = GC::New<UObject>(NameString("Scorer0"), cls, ObjectFlags(0));
		scorer->PropertyData.Init(cls);
		const std::vector<uint8_t> block = MillionTags(kind);
		int64_t peak = 0;
		size_t lines = 0;
		for (auto _ : state)
		{
			PersistentActorReader reader(block, 0);
			bool whole = false;
			// The lines of earlier rounds are dropped, and what earlier cases
			// gave back goes back to the system first, so that the walk's
			// memory shows as growth.
			Logger::Instance().Clear();
			malloc_trim(0);
			const size_t linesBefore = Logger::Instance().LineCount();
			const std::optional<int64_t> growth = qetest::PeakMemoryGrowth([&] {
				whole = read ? reader.ReadProperties(scorer) : reader.ScanProperties(cls);
				reader.TellUntold();
			});
			if (!whole || !growth || reader.Remaining() != 0)
			{
				qebench::Fail(state, "the block of a million tags did not read whole");
				return;
			}
			peak = std::max(peak, *growth);
			lines = Logger::Instance().LineCount() - linesBefore;
		}
		state.counters["block_bytes"] = double(block.size());
		state.counters["peak_growth_bytes"] = double(peak);
		state.counters["peak_over_block"] = double(peak) / double(block.size());
		state.counters["log_lines"] = double(lines);
		qebench::Work(state, "blocks", double(state.iterations()));
	}
	BENCHMARK(BM_MillionTagsMemory)->ArgNames({ "read", "unknown" })->ArgsProduct({ { 0, 1 }, { 0, 1, 2, 3 } })->Unit(benchmark::kMillisecond)->Iterations(3);
}
