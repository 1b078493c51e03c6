// ctest-labels: gamedata
// Travel records of actor classes of the real Engine.u: they are spawned by
// the arriving pawn, which also owns them, and get their travelling values.

#include "level/actortravel.h"
#include "level/pawn.h"

#include "realactorfixture.h"

namespace
{
	class ActorTravelReal : public leveltest::RealActors
	{
	};
}

TEST_F(ActorTravelReal, ActorRecordsAreSpawnedByThePawn)
{
	ULevel* level = NewLevel();
	UActor* pawn = AddActor(level, NewClass(Find("Engine.Pawn"), "Traveller"));
	pawn->Location() = vec3(100.0f, 200.0f, 300.0f);
	uint64_t before = level->Actors.Count;

	// "Player" is not the pawn's travel name: it is a new actor like any other.
	Array<UObject*> objects = ActorTravelInfo::Accept(pawn, "Engine.Camera#player:Health=40?Engine.Camera#Player:Health=7;Owner=player?", &Manager());
	ASSERT_EQ(objects.Count, 2u);
	EXPECT_EQ(objects[0], pawn);
	EXPECT_EQ(pawn->GetIntPropertyByName("Health"), 40);

	auto* camera = UObject::TryCast<UActor>(objects[1]);
	ASSERT_NE(camera, nullptr);
	EXPECT_NE(camera, pawn);
	EXPECT_EQ(camera->GetClassName(), NameString("Camera"));
	EXPECT_EQ(camera->XLevel(), level);
	EXPECT_EQ(level->Actors.Count, before + 1);
	EXPECT_EQ(camera->Owner(), pawn);
	EXPECT_EQ(camera->GetIntPropertyByName("Health"), 7);
	// Spawned where the spawner stands (no location given).
	EXPECT_EQ(camera->Location().x, 100.0f);

	// And written back the same way.
	std::string text = ActorTravelInfo::Collect(camera, false);
	EXPECT_EQ(text.rfind("Engine.Camera#player:", 0), 0u) << text;
	EXPECT_NE(text.find(";Health=7;"), std::string::npos) << text;
}
