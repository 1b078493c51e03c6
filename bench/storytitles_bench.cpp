// ctest-labels: gamedata
// The story titles' work at a load and a level start: a 1920 x 1080 24-bit
// BMP decoded (target: 10 ms), and the second title's game-state tokens
// resolved over 5,000 actors of the real Engine.u (target: 5 ms; skipped
// without the game data).
#include "benchcheck.h"
#include "harrypotter/bmpdecode.h"
#include "harrypotter/gamestate.h"
#include "level/pawn.h"

#include "runninggamescope.h"
#include "storyroom.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// Builds an uncompressed bitmap in memory: 54 bytes of headers (14 for the file, 40 for the
	// image), then the rows. Header fields that are not written stay zero, which for the
	// compression field means none.
	std::vector<uint8_t> Bitmap24(int32_t width, int32_t height)
	{
		// Rows are padded to whole 32-bit words: a width of 1 gives (24 + 31) / 32 * 4 = 4 bytes,
		// while 1920 gives 5760 and needs no padding.
		const uint32_t rowSize = (uint32_t(24 * width) + 31) / 32 * 4;
		std::vector<uint8_t> bytes(54 + size_t(rowSize) * size_t(height));
		// Writes the low count bytes of value, lowest first, as the format stores its numbers.
		auto put = [&](size_t at, uint32_t value, int count) {
			for (int i = 0; i < count; i++)
				bytes[at + i] = uint8_t(value >> (8 * i));
		};
		bytes[0] = 'B';
		bytes[1] = 'M';
		put(10, 54, 4);
		put(14, 40, 4);
		put(18, uint32_t(width), 4);
		put(22, uint32_t(height), 4);
		put(26, 1, 2);
		put(28, 24, 2);
		for (size_t i = 54; i < bytes.size(); i++)
			bytes[i] = uint8_t(i * 31);
		return bytes;
	}

	void BM_DecodeBmp1080p(benchmark::State& state)
	{
		const std::vector<uint8_t> file = Bitmap24(1920, 1080);
		// Kept outside the loop, so that later decodes can reuse its storage.
		std::vector<uint8_t> pixels;
		for (auto _ : state)
		{
			int32_t width = 0;
			int32_t height = 0;
			if (!DecodeBmp(file, width, height, pixels))
				state.SkipWithError("the bitmap was refused");
			benchmark::DoNotOptimize(pixels.data());
		}
		// Counts the file's bytes, headers included: 5760 * 1080 + 54 = 6,220,854 for each decode.
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
	}
	BENCHMARK(BM_DecodeBmp1080p)->Unit(benchmark::kMillisecond);

	// 5,000 actors of the story game, a third in each of three stretches of
	// the story, some excluded, and the player in the second.
	struct TokenWorld
	{
		std::unique_ptr<leveltest::RealWorld> World;
		std::unique_ptr<qetest::AlteredGameScope> Second;
	};

	TokenWorld* LoadTokenWorld()
	{
		// Built on the first call and kept until the program ends; a null result is kept too, so a
		// failed start is not tried again.
		static std::unique_ptr<TokenWorld> loaded = []() -> std::unique_ptr<TokenWorld> {
			storytest::StartStoryGame();
			auto& game = leveltest::SharedGame();
			if (!game || !game->Started())
				return nullptr;
			auto data = std::make_unique<TokenWorld>();
			// The altered game is set before the world is made, so that the world and its actors
			// are created under it.
			data->Second = std::make_unique<qetest::AlteredGameScope>("Game");
			data->World = std::make_unique<leveltest::RealWorld>();
			leveltest::RealWorld& world = *data->World;
			auto* player = world.Spawn<UPlayerPawn>(world.Class("PlayerPawn"), vec3(0.0f));
			player->bIsPlayer() = true;
			player->SetStringPropertyByName(NameString("CurrentGameState"), "GSTATE020");
			player->SetStringPropertyByName(NameString("GameStateMasterList"), "GSTATE010,GSTATE020,GSTATE030");
			// The length of one token: "GSTATE020" has nine characters.
			player->SetIntPropertyByName(NameString("GameStateTokenLen"), 9);
			// Taken in turn, 1,250 actors each: the first group lacks the player's state, the
			// second and third name it among two, in differing case and order, and the last holds
			// no state token at all.
			const char* groups[] = { "gstate010", "gstate010,gstate020", "GSTATE030,GSTATE020", "Doors" };
			for (int i = 0; i < 5000; i++)
			{
				UActor* actor = world.Spawn(world.Class("Actor"), vec3(float(i % 100) * 40.0f, float(i / 100) * 40.0f, 0.0f), 10.0f, 10.0f, false);
				actor->Group() = NameString(groups[i % 4]);
				// Seven and four share no factor, so the 715 exclusions are spread over all four
				// groups.
				if (i % 7 == 0)
					actor->SetStringPropertyByName(NameString("ExcludeGameStates"), "GSTATE020");
			}
			return data;
		}();
		return loaded.get();
	}

	void BM_ResolveForLevel5000(benchmark::State& state)
	{
		TokenWorld* data = LoadTokenWorld();
		if (!data)
		{
			qebench::NoGameData(state, "the real game could not be loaded");
			return;
		}
		// Every pass resolves the same world, and nothing is reset in between, so later passes
		// start from what the first one left.
		for (auto _ : state)
			GameState::ResolveForLevel(data->World->Level);
		state.SetItemsProcessed(int64_t(state.iterations()) * 5000);
	}
	BENCHMARK(BM_ResolveForLevel5000)->Unit(benchmark::kMillisecond);
}
