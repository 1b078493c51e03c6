// ctest-labels: gamedata
// The titles' TraceTexture straight down from each player start of Entry (an
// Engine over a scratch copy of the real game with a stand-in Botpack.u; its
// textures are in the data) and of DM-Fetid's level model (whose texture
// packages are absent): the texture and flags are those of the first surface
// that the model itself is hit on (polygon flags with the texture's word of
// bool flags), whatever actors stand on the line; a line that meets nothing
// leaves 0 and None; no level leaves them too.
#include "app/engine.h"
#include "harrypotter/hptracetexture.h"
#include "level/modelcollider.h"
#include "level/model.h"
#include "package/textures.h"
#include "render/renderhost.h"

#include "engineonscratchgame.h"
#include "fetidworld.h"
#include "nativecalls.h"
#include "worldwalking.h"

#include <string>

namespace
{
	using EV = ExpressionValue;

	struct Traced
	{
		int32_t Flags = 0;
		UObject* Texture = nullptr;
	};

	// TraceTexture through the native table, its outputs first set to
	// something else.
	Traced TraceNative(UObject* self, const vec3& start, const vec3& end)
	{
		const nativetest::Values values =
			nativetest::CallNative(285, self, EV::FromVector(end), EV::FromVector(start), EV::FromInt(0x5555), EV(), EV::FromObject(self));
		return { values[2].ToInt(), values[4].ToObject() };
	}

	// The first surface that the model is hit on along the line, read from
	// the model itself; false when the line meets none.
	bool FirstSurface(UModel* model, const vec3& start, const vec3& end, Traced& out)
	{
		TraceHit hit;
		if (ModelCollider::Trace(hit, ModelCollider(model), end, start, vec3(0.0f)) || hit.Item < 0)
			return false;
		const int32_t surface = model->Nodes[uint64_t(hit.Item)].Surface;
		if (surface < 0)
			return false;
		const BspSurface& found = model->Surfaces[uint64_t(surface)];
		out.Texture = found.Texture;
		out.Flags = int32_t(found.PolyFlags | (found.Texture ? *found.Texture->bInvisible().Word() : 0u));
		return true;
	}

	// Straight down from each start: the native gives the model's first surface.
	size_t CompareDownFromStarts(UObject* self, UModel* model, const std::vector<vec3>& starts, size_t& textured)
	{
		size_t compared = 0;
		for (const vec3& start : starts)
		{
			SCOPED_TRACE(std::to_string(start.x) + " " + std::to_string(start.y) + " " + std::to_string(start.z));
			const vec3 end = start - vec3(0.0f, 0.0f, 2000.0f);
			Traced expected;
			if (!FirstSurface(model, start, end, expected))
			{
				ADD_FAILURE() << "no floor below the start";
				continue;
			}
			const Traced traced = TraceNative(self, start, end);
			EXPECT_EQ(traced.Texture, expected.Texture);
			EXPECT_EQ(traced.Flags, expected.Flags);
			// A line in the open air meets nothing.
			const Traced nothing = TraceNative(self, start, start + vec3(0.0f, 0.0f, -2.0f));
			EXPECT_EQ(nothing.Flags, 0);
			EXPECT_EQ(nothing.Texture, nullptr);
			compared++;
			if (traced.Texture)
				textured++;
		}
		return compared;
	}

	// The host whose current level is the test's.
	class LevelHost : public RenderHost
	{
	public:
		ULevel* CurrentLevel() override { return Level; }
		ULevel* Level = nullptr;
	};
}

TEST(TraceTextureEntry, DownFromEachPlayerStartTheFirstSurfacesTextureAndFlags)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions(true));
	Engine& engine = *game.engine;
	ASSERT_NE(engine.Level, nullptr);
	ASSERT_NE(engine.Level->Model, nullptr);
	ASSERT_EQ(RenderHost::Get().CurrentLevel(), engine.Level) << "the native traces the engine's level";
	HPTraceTextureNatives::RegisterNatives();

	std::vector<vec3> starts;
	UActor* self = nullptr;
	for (UActor* actor : engine.Level->Actors)
	{
		if (actor && actor->GetClassName().ToString() == "PlayerStart")
		{
			starts.push_back(actor->Location());
			self = actor;
		}
	}
	ASSERT_EQ(starts.size(), 3u);
	size_t textured = 0;
	EXPECT_EQ(CompareDownFromStarts(self, engine.Level->Model, starts, textured), starts.size());
	EXPECT_EQ(textured, starts.size()) << "Entry's textures are in the data";
}

namespace
{
	class TraceTextureFetid : public leveltest::FetidWorldTest
	{
	protected:
		void SetUp() override
		{
			FetidWorldTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			HPTraceTextureNatives::RegisterNatives();
		}
		void TearDown() override { RenderHost::Install(nullptr); }

		LevelHost host;
	};
}

TEST_F(TraceTextureFetid, DownFromEachPlayerStartActorsIgnored)
{
	ASSERT_NE(Fetid->Level, nullptr);
	storytest::ModelInWorld inWorld(*world, Fetid->Level);
	UActor* self = world->Spawn("Actor", vec3(0.0f));

	// No level: nothing is traced.
	const Traced none = TraceNative(self, Fetid->Starts[0]->Location(), Fetid->Starts[0]->Location() - vec3(0.0f, 0.0f, 2000.0f));
	EXPECT_EQ(none.Flags, 0);
	EXPECT_EQ(none.Texture, nullptr);

	host.Level = world->Level;
	RenderHost::Install(&host);
	std::vector<vec3> starts;
	for (UActor* start : Fetid->Starts)
	{
		starts.push_back(start->Location());
		// A blocking actor on the line, halfway down to the floor.
		UActor* blocker = world->Spawn("Actor", start->Location() - vec3(0.0f, 0.0f, 20.0f), 30.0f, 30.0f, true);
		blocker->bBlockActors() = true;
		blocker->bBlockPlayers() = true;
	}
	size_t textured = 0;
	EXPECT_EQ(CompareDownFromStarts(self, world->Level->Model, starts, textured), leveltest::FetidMap::PlayerStarts);
	EXPECT_EQ(textured, 0u) << "Fetid's texture packages are absent";
}
