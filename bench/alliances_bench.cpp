#include "deusex/alliances.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>

namespace
{
	// A scripted pawn's alliance table filled to its 16 entries, laid out as
	// the script struct is (a name, the level, the agitation, a bool).
	struct FullTable
	{
		FullTable()
		{
			for (size_t i = 0; i < 16; i++)
			{
				uint8_t* entry = bytes.data() + i * PawnAlliances::EntrySize;
				NameString name("Alliance" + std::to_string(i));
				const float level = i % 3 == 0 ? -1.0f : 0.5f;
				const float agitation = i % 5 == 0 ? 1.0f : 0.0f;
				std::memcpy(entry, &name, sizeof(name));
				std::memcpy(entry + PawnAlliances::LevelOffset, &level, sizeof(level));
				std::memcpy(entry + PawnAlliances::AgitationOffset, &agitation, sizeof(agitation));
			}
		}

		PawnAlliances::Table View() const { return { bytes.data(), 16, PawnAlliances::EntrySize }; }

		std::array<uint8_t, 16 * PawnAlliances::EntrySize> bytes{};
	};

	// The type of the last entry's alliance and of one not in the table: the
	// whole table scanned.
	void GetAllianceType(benchmark::State& state)
	{
		const FullTable table;
		const NameString last("Alliance15"), missing("Player");
		const bool likesNeutral = state.range(0) != 0;
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(PawnAlliances::TypeOf(table.View(), last, likesNeutral, true));
			benchmark::DoNotOptimize(PawnAlliances::TypeOf(table.View(), missing, likesNeutral, false));
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * 2);
	}
	BENCHMARK(GetAllianceType)->Arg(0)->Arg(1);
}
