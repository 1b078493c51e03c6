// The window services: the actor references the player keeps for windows,
// sounds played for the player, the key state, the graphics context, and the
// text helpers.
#include "core/logger.h"
#include "deusex/extension.h"
#include "level/actor.h"
#include "level/propertyoffsets_actor.h"
#include "package/sounds.h"

#include "../natives/recordingaudio.h"
#include "logcapture.h"
#include "windowfixture.h"

#include <array>

namespace
{
	// Runs a window's service calls against a player whose class is built by hand, so the tests
	// decide every value the services read. SetUp lays out that class, points the shared actor
	// offsets at it, then makes the player and hangs one window under the root. The tests call the
	// services on that window and check the player's actor list, the recorded sounds or the log.
	// The actor offsets are global, so TearDown has to put the earlier ones back.
	class WindowServices : public dxtest::WindowFixture
	{
	protected:
		void SetUp() override
		{
			WindowFixture::SetUp();
			// The player's class: PlayerPawnExt's layout with the Actor
			// properties the services read behind it.
			UClass* base = classes.at("PlayerPawnExt");
			pawnClass = GC::New<UClass>(NameString("ServicePawn"), nullptr, ObjectFlags(0));
			pawnClass->SuperField = base;
			pawnClass->BaseStruct = base;
			// The inherited properties keep their offsets, so the base class's fields stay where
			// they were and the new ones only go after them.
			pawnClass->Properties = base->Properties;
			uint64_t size = (base->StructSize + 7) / 8 * 8;
			// Places a property at the current end and moves the end on in steps of 8 bytes: the
			// 12 bytes of Location take 16, the single byte of SoundRadius takes 8.
			auto add = [&](UProperty* property, uint64_t bytes, int32_t dimension = 1) {
				property->DataOffset = size;
				property->ArrayDimension = dimension;
				pawnClass->Properties.Add(property);
				size += (bytes + 7) / 8 * 8;
			};
			add(GC::New<UFloatProperty>(NameString("Location"), nullptr, ObjectFlags(0)), 12, 3);
			add(GC::New<UByteProperty>(NameString("SoundRadius"), nullptr, ObjectFlags(0)), 1);
			add(GC::New<UBoolProperty>(NameString("bDeleteMe"), nullptr, ObjectFlags(0)), 4);
			pawnClass->StructSize = size;
			pawnClass->Alignment = 8;
			pawnClass->PropertyData.Init(pawnClass);
			// Saved in the order TearDown restores them by index: Location, SoundRadius,
			// bDeleteMe.
			saved = { PropOffsets_Actor.Location, PropOffsets_Actor.SoundRadius, PropOffsets_Actor.bDeleteMe };
			PropOffsets_Actor.Location = FindPropertyOffset(pawnClass, "Location");
			PropOffsets_Actor.SoundRadius = FindPropertyOffset(pawnClass, "SoundRadius");
			PropOffsets_Actor.bDeleteMe = FindPropertyOffset(pawnClass, "bDeleteMe");

			// Comes after the layout is finished, because NewActor initialises the object's data
			// from pawnClass.
			player = NewActor<UPlayerPawnExt>("Player");
			root->parentPawn() = player;
			window = Child(root, "window");
		}

		void TearDown() override
		{
			PropOffsets_Actor.Location = saved[0];
			PropOffsets_Actor.SoundRadius = saved[1];
			PropOffsets_Actor.bDeleteMe = saved[2];
			WindowFixture::TearDown();
		}

		// T picks only the C++ type; the class is pawnClass either way, so a plain UActor also has
		// the bDeleteMe property the tests set.
		template<typename T = UActor>
		T* NewActor(const std::string& name)
		{
			T* actor = GC::New<T>(NameString(name), pawnClass, ObjectFlags(0));
			actor->PropertyData.Init(pawnClass);
			return actor;
		}

		// The records in use, as "name count".
		std::vector<std::string> Records()
		{
			std::vector<std::string> records;
			// Trusts actorCount as the bound, so call it only while the count is within the list;
			// a negative count gives no records.
			for (int32_t i = 0; i < player->actorCount(); i++)
				records.push_back(player->actorList()[i].Actor->Name.ToString() + " " + std::to_string(player->actorList()[i].RefCount));
			return records;
		}

		UClass* pawnClass = nullptr;
		std::array<PropertyOffset, 3> saved;
		UPlayerPawnExt* player = nullptr;
		UWindow* window = nullptr;
	};
}

TEST_F(WindowServices, ActorReferences)
{
	UActor* a = NewActor("a");
	UActor* b = NewActor("b");
	for (int i = 0; i < 3; i++)
		window->AddActorRef(a);
	window->AddActorRef(b);
	EXPECT_EQ(Records(), (std::vector<std::string>{ "a 3", "b 1" }));
	window->RemoveActorRef(a);
	window->RemoveActorRef(a);
	EXPECT_EQ(Records(), (std::vector<std::string>{ "a 1", "b 1" }));
	// The last reference takes the record out: b moves from slot 1 to slot 0, and the slot it left
	// is cleared.
	window->RemoveActorRef(a);
	EXPECT_EQ(Records(), (std::vector<std::string>{ "b 1" }));
	EXPECT_EQ(player->actorList()[1].Actor, nullptr);
	EXPECT_FALSE(window->IsActorValid(a));
	EXPECT_TRUE(window->IsActorValid(b));
	// Removing an actor without a record and adding null both leave the list as it was.
	window->RemoveActorRef(a);
	window->AddActorRef(nullptr);
	EXPECT_EQ(Records(), (std::vector<std::string>{ "b 1" }));

	// A deleted actor is a new record, and still valid.
	b->bDeleteMe() = true;
	window->AddActorRef(b);
	EXPECT_EQ(Records(), (std::vector<std::string>{ "b 1", "b 1" }));
	EXPECT_TRUE(window->IsActorValid(b));

	// The 33rd actor drops the oldest record.
	player->actorCount() = 0;
	std::vector<UActor*> many;
	// m0 to m31 fill the 32 slots; m32 pushes m0 out and shifts the others down, so m1 is first.
	for (int i = 0; i < 33; i++)
	{
		many.push_back(NewActor("m" + std::to_string(i)));
		window->AddActorRef(many.back());
	}
	EXPECT_EQ(player->actorCount(), 32);
	EXPECT_EQ(player->actorList()[0].Actor, many[1]);
	EXPECT_EQ(player->actorList()[31].Actor, many[32]);
	EXPECT_FALSE(window->IsActorValid(many[0]));

	// A count out of range (set by a script or a save) is taken within the
	// list: nothing is read or written past it.
	player->actorCount() = 1000;
	EXPECT_TRUE(window->IsActorValid(many[32]));
	// The count of 1000 is taken as a full list of 32, so the oldest record goes and a lands in
	// slot 31.
	window->AddActorRef(a);
	EXPECT_EQ(player->actorCount(), 32);
	EXPECT_EQ(player->actorList()[31].Actor, a);
	// A negative count is taken as an empty list, so the next actor added becomes the first
	// record.
	player->actorCount() = -5;
	EXPECT_FALSE(window->IsActorValid(many[32]));
	window->AddActorRef(a);
	EXPECT_EQ(Records(), (std::vector<std::string>{ "a 1" }));

	// Without a player nothing is kept.
	root->parentPawn() = nullptr;
	window->AddActorRef(b);
	EXPECT_FALSE(window->IsActorValid(a));
}

TEST_F(WindowServices, SoundsKeysAndHelpers)
{
	natives_test::RecordingAudio audio;
	USound* sound = GC::New<USound>(NameString("Beep"), nullptr, ObjectFlags(0));
	player->Location() = vec3(1, 2, 3);
	player->SoundRadius() = 31;
	window->PlaySound(sound, 0.5f, 1.5f, 40.0f);
	// A null sound must reach neither the ids nor the plays, which is why both counts below stay
	// at one.
	window->PlaySound(nullptr);
	ASSERT_EQ(audio.Ids.size(), 1u);
	EXPECT_EQ(audio.Ids[0].Actor, player);
	EXPECT_EQ(audio.Ids[0].Slot, 1);
	EXPECT_FALSE(audio.Ids[0].NoOverride);
	ASSERT_EQ(audio.Plays.size(), 1u);
	const auto& played = audio.Plays[0];
	EXPECT_EQ(played.Actor, player);
	EXPECT_EQ(played.Sound, sound);
	// The fourth argument, 40, replaces the player's x; y and z stay the player's own.
	EXPECT_EQ(played.Location, vec3(40, 2, 3));
	EXPECT_EQ(played.Volume, 0.5f);
	EXPECT_EQ(played.Pitch, 1.5f);
	// 800 is 25 * (31 + 1), from the player's SoundRadius of 31.
	EXPECT_EQ(played.Radius, 800.0f);
	EXPECT_FALSE(played.FollowListener);
	EXPECT_FALSE(played.Loop);

	struct Host : WindowHost
	{
		UProperty* FloatRefProperty() override { return nullptr; }
		bool IsKeyHeld(uint8_t key) override { return key == 'K'; }
		UObject* GraphicsContext() override { return gc; }
		UObject* gc = nullptr;
	} host;
	// Without a host no key is down and there is no graphics context.
	EXPECT_FALSE(window->IsKeyDown('K'));
	EXPECT_EQ(window->GetGC(), nullptr);
	InstallWindowHost(&host);
	host.gc = player;
	EXPECT_TRUE(window->IsKeyDown('K'));
	EXPECT_FALSE(window->IsKeyDown('J'));
	EXPECT_EQ(window->GetGC(), player);
	// The host lives on this test's stack, so it has to be uninstalled before the test returns.
	InstallWindowHost(nullptr);

	EXPECT_EQ(UWindow::CarriageReturn(), "\r\n");
	EXPECT_EQ(UWindow::ConvertScriptString("a|&b"), "a|&b");
	// Each function is called twice but logged once.
	std::vector<std::string> lines = qetest::LoggedDuring([&] {
		EXPECT_EQ(window->GetTickOffset(), 0.0f);
		EXPECT_EQ(window->GetTickOffset(), 0.0f);
		window->SetChildVisibility();
		window->SetChildVisibility();
	});
	EXPECT_EQ(lines, (std::vector<std::string>{ "Unimplemented: Window.GetTickOffset", "Unimplemented: Window.SetChildVisibility" }));
}

// A focus change plays the old window's unfocus sound and the new window's
// focus sound for the player, in that order; a window without one is silent.
TEST_F(WindowServices, FocusSounds)
{
	natives_test::RecordingAudio audio;
	USound* in = GC::New<USound>(NameString("In"), nullptr, ObjectFlags(0));
	USound* out = GC::New<USound>(NameString("Out"), nullptr, ObjectFlags(0));
	UWindow* other = Child(root, "other");
	window->focusSound() = in;
	window->unfocusSound() = out;
	root->SetRootFocusWindow(window);
	// Focusing the window that already has the focus plays nothing. The next call plays only Out,
	// as other has no focus sound, and clearing the focus is silent because other has no unfocus
	// sound either.
	root->SetRootFocusWindow(window);
	root->SetRootFocusWindow(other);
	root->SetRootFocusWindow(nullptr);
	ASSERT_EQ(audio.Plays.size(), 2u);
	EXPECT_EQ(audio.Plays[0].Sound, in);
	EXPECT_EQ(audio.Plays[1].Sound, out);
	EXPECT_EQ(audio.Plays[0].Actor, player);
	EXPECT_EQ(audio.Plays[0].Volume, 1.0f);
	EXPECT_EQ(audio.Plays[0].Pitch, 1.0f);
}
