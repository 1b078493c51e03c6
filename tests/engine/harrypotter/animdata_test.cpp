// The first title's animation data, read from animation exports built byte by
// byte in its layout (no such data exists in the data the tests have): the
// key expansion, the loop time, the look-ups, the registry, and damaged data
// refused with a clear error that leaves an earlier entry in place.
#include "harrypotter/harrypotterinstall.h"
#include "harrypotter/hp1animdata.h"

#include "level/storyhooks.h"

#include "core/gamelaunchinfo.h"
#include "package/meshes.h"
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/properties.h"

#include "errorcapture.h"
#include "logcapture.h"
#include "packagefixture.h"
#include "resourcefixture.h"
#include "storyanimbytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace pkgtest;
using namespace storytest;

namespace
{
	// The package's name table, by index.
	const char* const AnimNames[] = { "None", "Root", "Spine", "Head", "Walk", "Idle", "Moves", "Step", "Land" };
	enum AnimName : int32_t
	{
		None,
		Root,
		Spine,
		Head,
		Walk,
		Idle,
		Moves,
		Step,
		Land
	};

	// Two bones, a walk of two tracks over three keys each and an idle
	// without keys, and a sequence past the last move.
	AnimSpec WalkSpec()
	{
		AnimSpec spec;
		spec.Bones = { { Root, 7, -1 }, { Spine, 8, 0 } };
		spec.Moves = {
			{ 2.0f, { { 3, 1, 3, 10.0f, 0.5f, 11 }, { 3, 3, 3, 32767.0f, 0.25f, 12 } }, { 5, -6 } },
			{ 1.0f, {}, {} },
		};
		spec.Sequences = {
			{ Walk, Moves, 3, 12, 15.0f, { { 0.25f, Step }, { 0.75f, Land } } },
			{ Idle, None, 0, 1, 1.0f, {} },
			{ Land, None, 0, 4, 2.0f, {} },
		};
		spec.RotKeys = { { 0, 0, 0 }, { 32767, 0, 0 }, { 0, 0, 0 }, { 0, -32767, 0 }, { 0, 0, 16384 }, { 1000, 2000, 3000 } };
		spec.PosKeys = { { 32767, -32767, 0 }, { 1, 2, 3 }, { -4, 5, -6 }, { 0, 0, 32767 } };
		spec.TimeKeys = { 0, 2, 4, 0, 1, 255 };
		return spec;
	}

	UClass* ObjectClass()
	{
		static UClass* cls = [] {
			UClass* c = AllocNativeObject<UClass>(NameString("QeStoryAnimObject"), nullptr, 0);
			c->Properties = Array<UProperty*>();
			AddProperty<UPointerProperty>(c, "Outer", 0, PropertyFlag::Native);
			AddProperty<UPointerProperty>(c, "Class", 8, PropertyFlag::Native);
			AddProperty<UNameProperty>(c, "Name", 16, PropertyFlag::Native);
			AddProperty<UIntProperty>(c, "ObjectFlags", 24, PropertyFlag::Native);
			c->StructSize = 32;
			c->Alignment = 8;
			c->PropertyData.Init(c);
			return c;
		}();
		return cls;
	}

	GameLaunchInfo LaunchOf(const char* gameId)
	{
		GameLaunchInfo info = UT469();
		info.GameExecutableName = gameId;
		return info;
	}

	void ExpectQuat(const quaternion& q, float x, float y, float z, float w, const std::string& label)
	{
		EXPECT_NEAR(q.x, x, 1e-6f) << label;
		EXPECT_NEAR(q.y, y, 1e-6f) << label;
		EXPECT_NEAR(q.z, z, 1e-6f) << label;
		EXPECT_NEAR(q.w, w, 1e-6f) << label;
	}

	void ExpectVec(const vec3& v, float x, float y, float z, const std::string& label)
	{
		EXPECT_NEAR(v.x, x, 1e-5f * std::max(1.0f, std::fabs(x))) << label;
		EXPECT_NEAR(v.y, y, 1e-5f * std::max(1.0f, std::fabs(y))) << label;
		EXPECT_NEAR(v.z, z, 1e-5f * std::max(1.0f, std::fabs(z))) << label;
	}

	// Animation exports of an in-memory package of the first title (or of
	// another game), read through the titles' loader as the install puts it.
	class AnimData : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			savedHooks = GetStoryPhysicsHooks();
			InstallHarryPotterSubsystem();
		}

		void TearDown() override
		{
			HP1Anim::InstallLoader({});
			InstallStoryPhysicsHooks(savedHooks);
		}

		Package* MakePackage(PackageManager& owner)
		{
			Package* package = NewPackageFromStrings(&owner, ("QeStoryAnims" + std::to_string(packages++)).c_str(), "");
			package->version = 69;
			for (const char* name : AnimNames)
			{
				package->names.Add(NameTableEntry{ NameString(name), 0 });
				package->nameMap[NameString(name)] = int32_t(package->names.Count - 1);
			}
			return package;
		}

		UAnimation* NewAnimation(const char* name = "QeAnim") { return AddExport<UAnimation>(package, name, ObjectClass()); }

		// Reads the bytes through the reader itself; the error's message, or
		// "(no error)".
		static std::string Read(UAnimation* animation, const Bytes& bytes)
		{
			return qetest::ErrorMessage([&] { LoadObjectFrom(animation, bytes); });
		}

		int packages = 0;
		PackageManager manager{ LaunchOf("HP") };
		Package* package = MakePackage(manager);
		StoryPhysicsHooks* savedHooks = nullptr;
	};

	// Every field lands where the layout puts it, and the keys are expanded
	// once: rotations from their sines, positions by PosScale / 32767, times
	// as they are.
	TEST_F(AnimData, ReadsTheLayoutAndExpandsTheKeys)
	{
		UAnimation* animation = NewAnimation();
		ASSERT_EQ(Read(animation, WalkSpec().Build()), "(no error)");
		const HP1AnimData* data = HP1Anim::FindAnimData(animation);
		ASSERT_NE(data, nullptr);
		EXPECT_EQ(HP1Anim::GetAnimData(animation), data);

		ASSERT_EQ(data->Bones.Count, 2u);
		EXPECT_EQ(data->Bones[1].Name, NameString("Spine"));
		EXPECT_EQ(data->Bones[0].Reserved, 7);
		EXPECT_EQ(data->Bones[0].ParentIndex, -1);
		EXPECT_EQ(data->Bones[1].ParentIndex, 0);

		ASSERT_EQ(data->Moves.Count, 2u);
		const HP1AnimMove& walk = data->Moves[0];
		EXPECT_EQ(walk.Reserved0, 100u);
		EXPECT_EQ(walk.Reserved2, 102u);
		EXPECT_EQ(walk.Reserved4, 104u);
		EXPECT_EQ(walk.Duration, 2.0f);
		ASSERT_EQ(walk.ReservedList.Count, 2u);
		EXPECT_EQ(walk.ReservedList[1], -6);
		ASSERT_EQ(walk.Tracks.Count, 2u);
		EXPECT_EQ(data->Moves[1].Reserved0, 105u);
		EXPECT_EQ(data->Moves[1].Tracks.Count, 0u);

		const HP1AnimTrack& root = walk.Tracks[0];
		EXPECT_EQ(root.Reserved, 11);
		EXPECT_EQ(root.PosScale, 10.0f);
		EXPECT_EQ(root.TimeScale, 0.5f);
		ASSERT_EQ(root.RotKeys.Count, 3u);
		ExpectQuat(root.RotKeys[0], 0, 0, 0, 1, "key (0, 0, 0)");
		ExpectQuat(root.RotKeys[1], 1, 0, 0, 0, "key (32767, 0, 0)");
		ASSERT_EQ(root.PosKeys.Count, 1u);
		ExpectVec(root.PosKeys[0], 10.0f, -10.0f, 0.0f, "position at full scale");
		ASSERT_EQ(root.KeyTimes.Count, 3u);
		EXPECT_EQ(root.KeyTimes[2], 4.0f);

		const HP1AnimTrack& spine = walk.Tracks[1];
		ASSERT_EQ(spine.RotKeys.Count, 3u);
		ExpectQuat(spine.RotKeys[0], 0, -1, 0, 0, "key (0, -32767, 0)");
		// sin(16384 × (π/2)/32767) ≈ sin(π/4): half a right angle about z.
		const float half = std::sin(16384.0f * 1.5707963f / 32767.0f);
		ExpectQuat(spine.RotKeys[1], 0, 0, half, std::sqrt(1.0f - half * half), "key (0, 0, 16384)");
		const float a = std::sin(1000.0f * 1.5707963f / 32767.0f), b = std::sin(2000.0f * 1.5707963f / 32767.0f),
					c = std::sin(3000.0f * 1.5707963f / 32767.0f);
		ExpectQuat(spine.RotKeys[2], a, b, c, std::sqrt(1.0f - a * a - b * b - c * c), "key (1000, 2000, 3000)");
		ASSERT_EQ(spine.PosKeys.Count, 3u);
		ExpectVec(spine.PosKeys[0], 1, 2, 3, "PosScale 32767 keeps the stored values");
		ExpectVec(spine.PosKeys[2], 0, 0, 32767, "PosScale 32767 keeps the stored values");
		ASSERT_EQ(spine.KeyTimes.Count, 3u);
		EXPECT_EQ(spine.KeyTimes[1], 1.0f);
		EXPECT_EQ(spine.KeyTimes[2], 255.0f);

		ASSERT_EQ(data->Sequences.Count, 3u);
		const HP1AnimSequence& sequence = data->Sequences[0];
		EXPECT_EQ(sequence.Name, NameString("Walk"));
		EXPECT_EQ(sequence.Group, NameString("Moves"));
		EXPECT_EQ(sequence.StartFrame, 3);
		EXPECT_EQ(sequence.NumFrames, 12);
		EXPECT_EQ(sequence.Rate, 15.0f);
		ASSERT_EQ(sequence.Notifies.Count, 2u);
		EXPECT_EQ(sequence.Notifies[1].Time, 0.75f);
		EXPECT_EQ(sequence.Notifies[1].Function, NameString("Land"));
	}

	// Sequences are found by name whatever its case; a move only below the
	// move count, so a sequence past the last move has none.
	TEST_F(AnimData, LooksUpSequencesAndTheirMoves)
	{
		UAnimation* animation = NewAnimation();
		ASSERT_EQ(Read(animation, WalkSpec().Build()), "(no error)");
		const HP1AnimData* data = HP1Anim::FindAnimData(animation);
		ASSERT_NE(data, nullptr);
		EXPECT_EQ(data->FindSequence(NameString("walk")), &data->Sequences[0]);
		EXPECT_EQ(data->FindMove(NameString("WALK")), &data->Moves[0]);
		EXPECT_EQ(data->FindMove(NameString("Idle")), &data->Moves[1]);
		EXPECT_EQ(data->FindSequence(NameString("Land")), &data->Sequences[2]);
		EXPECT_EQ(data->FindMove(NameString("Land")), nullptr);
		EXPECT_EQ(data->FindSequence(NameString("Head")), nullptr);
		EXPECT_EQ(data->FindMove(NameString("Head")), nullptr);
	}

	// No bones, moves or sequences and three empty pools: the data loads and
	// every look-up finds nothing.
	TEST_F(AnimData, EmptyListsLoad)
	{
		UAnimation* animation = NewAnimation();
		ASSERT_EQ(Read(animation, AnimSpec().Build()), "(no error)");
		const HP1AnimData* data = HP1Anim::GetAnimData(animation);
		ASSERT_NE(data, nullptr);
		EXPECT_EQ(data->Bones.Count + data->Moves.Count + data->Sequences.Count, 0u);
		for (const char* name : { "None", "Walk", "Idle" })
		{
			EXPECT_EQ(data->FindSequence(NameString(name)), nullptr) << name;
			EXPECT_EQ(data->FindMove(NameString(name)), nullptr) << name;
		}
	}

	// Tracks whose counts take exactly the rest of every pool load; one key
	// more in any count fails naming the animation, and the entry stored
	// before for it stays.
	TEST_F(AnimData, KeysPastTheirPoolAreRefused)
	{
		UAnimation* animation = NewAnimation("QeKeyPool");
		const Bytes exact = WalkSpec().Build();
		ASSERT_EQ(Read(animation, exact), "(no error)");
		const HP1AnimData* before = HP1Anim::FindAnimData(animation);
		ASSERT_NE(before, nullptr);

		struct Case
		{
			const char* Label;
			int32_t TrackSpec::*Count;
		};
		const Case cases[] = { { "rotation", &TrackSpec::RotKeys }, { "position", &TrackSpec::PosKeys }, { "time", &TrackSpec::TimeKeys } };
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			AnimSpec spec = WalkSpec();
			spec.Moves[0].Tracks[1].*c.Count += 1;
			EXPECT_EQ(Read(animation, spec.Build()), "HP1 UAnimation key pool overflow in QeKeyPool");
			EXPECT_EQ(HP1Anim::FindAnimData(animation), before);
			EXPECT_EQ(before->Moves[0].Tracks[1].RotKeys.Count, 3u);
		}
	}

	// Damaged data ends the load with "Unexpected end of file" before
	// anything is allocated for a count: a count larger than the bytes left
	// could hold, a negative pool count, and data that ends inside the time
	// pool. Nothing is stored; an earlier entry stays.
	TEST_F(AnimData, DamagedCountsEndTheFile)
	{
		struct Case
		{
			const char* Label;
			std::function<void(AnimSpec&)> Damage;
			size_t CutBytes = 0;
		};
		const Case cases[] = {
			{ "huge bone count", [](AnimSpec& s) { s.BoneCount = 0x3fffffff; } },
			{ "negative rotation pool", [](AnimSpec& s) { s.RotCount = -1; } },
			{ "huge position pool", [](AnimSpec& s) { s.PosCount = 0x3fffffff; } },
			{ "negative time pool", [](AnimSpec& s) { s.TimeCount = -100000; } },
			{ "time pool one byte short", [](AnimSpec&) {}, 1 },
			{ "time pool half there", [](AnimSpec&) {}, 3 },
		};
		UAnimation* animation = NewAnimation("QeDamaged");
		ASSERT_EQ(Read(animation, AnimSpec().Build()), "(no error)");
		const HP1AnimData* before = HP1Anim::FindAnimData(animation);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			AnimSpec spec = WalkSpec();
			c.Damage(spec);
			Bytes bytes = spec.Build();
			bytes.resize(bytes.size() - c.CutBytes);
			EXPECT_EQ(Read(animation, bytes), "Unexpected end of file");
			EXPECT_EQ(HP1Anim::FindAnimData(animation), before);

			UAnimation* fresh = NewAnimation("QeDamagedFresh");
			EXPECT_EQ(Read(fresh, bytes), "Unexpected end of file");
			EXPECT_EQ(HP1Anim::FindAnimData(fresh), nullptr);
		}
	}

	// A name outside the package's name table fails as the package's name
	// look-up does.
	TEST_F(AnimData, BadNamesAreRefused)
	{
		AnimSpec spec = WalkSpec();
		spec.Sequences[1].Group = 200;
		UAnimation* animation = NewAnimation();
		EXPECT_TRUE(qetest::StartsWith(Read(animation, spec.Build()), "Name index out of bounds!")) << Read(animation, spec.Build());
		EXPECT_EQ(HP1Anim::FindAnimData(animation), nullptr);
	}

	// Loading the object again replaces its data.
	TEST_F(AnimData, ASecondLoadReplaces)
	{
		UAnimation* animation = NewAnimation();
		ASSERT_EQ(Read(animation, WalkSpec().Build()), "(no error)");
		ASSERT_NE(HP1Anim::FindAnimData(animation), nullptr);
		ASSERT_EQ(Read(animation, AnimSpec().Build()), "(no error)");
		const HP1AnimData* data = HP1Anim::FindAnimData(animation);
		ASSERT_NE(data, nullptr);
		EXPECT_EQ(data->Sequences.Count, 0u);
		EXPECT_EQ(data->FindSequence(NameString("Walk")), nullptr);
	}

	// The animation load hands both titles' data to the installed loader,
	// which reads it for the first title only: the second title's data stays
	// unread and nothing is stored; other games read the standard layout.
	// The placeholder's message is gone.
	TEST_F(AnimData, TheAnimationLoadReadsTheFirstTitlesDataOnly)
	{
		const Bytes bytes = WalkSpec().Build();
		struct Case
		{
			const char* GameId;
			bool Stored;
			bool WholeRead;
		};
		const Case cases[] = { { "HP", true, true }, { "Game", false, false } };
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.GameId);
			PackageManager game{ LaunchOf(c.GameId) };
			Package* gamePackage = MakePackage(game);
			UAnimation* animation = AddExport<UAnimation>(gamePackage, "QeTitleAnim", ObjectClass());
			bool whole = false;
			std::vector<std::string> lines = qetest::LoggedDuring([&] { whole = LoadObjectFrom(animation, bytes); });
			EXPECT_EQ(whole, c.WholeRead);
			EXPECT_EQ(HP1Anim::FindAnimData(animation) != nullptr, c.Stored);
			EXPECT_EQ(animation->Moves.Count, 0u);
			for (const std::string& line : lines)
				EXPECT_EQ(line.find("Story title animation loading"), std::string::npos) << line;
		}
	}

	// The data is kept by the animation's address: an animation of another
	// game loaded where one of the first title's lived (its space given back
	// and handed out again) finds no data of the first title's.
	TEST_F(AnimData, AnotherGamesAnimationAtTheSameAddressFindsNoData)
	{
		const Bytes bytes = WalkSpec().Build();
		UAnimation* animation = NewAnimation("QeReusedAnim");
		ASSERT_EQ(Read(animation, bytes), "(no error)");
		ASSERT_NE(HP1Anim::FindAnimData(animation), nullptr);

		PackageManager other{ LaunchOf("Game") };
		animation->Package = MakePackage(other);
		LoadObjectFrom(animation, bytes);
		EXPECT_EQ(HP1Anim::FindAnimData(animation), nullptr);
		EXPECT_EQ(HP1Anim::GetAnimData(animation), nullptr);
	}

	struct LoopTrack
	{
		std::vector<quaternion> Rot;
		std::vector<vec3> Pos;
		std::vector<float> Times;
		float TimeScale = 1.0f;
	};

	HP1AnimMove LoopMove(float duration, const std::vector<LoopTrack>& tracks)
	{
		HP1AnimMove move;
		move.Duration = duration;
		for (const LoopTrack& t : tracks)
		{
			HP1AnimTrack track;
			for (const quaternion& q : t.Rot)
				track.RotKeys.Add(q);
			for (const vec3& p : t.Pos)
				track.PosKeys.Add(p);
			for (float time : t.Times)
				track.KeyTimes.Add(time);
			track.TimeScale = t.TimeScale;
			move.Tracks.Add(std::move(track));
		}
		return move;
	}

	// The loop time: every animated track ends where it starts and takes the
	// same scaled time T below the duration; else 0.
	TEST(AnimLoopTime, TracksThatCloseOnThemselves)
	{
		const quaternion id(0, 0, 0, 1);
		const quaternion turned(0, 0, 0.6f, 0.8f);
		// Within the thresholds: the dot of the ends 0.999995, the ends 0.009
		// apart.
		const quaternion nearId(0, 0, 0.0031623f, std::sqrt(1.0f - 0.0031623f * 0.0031623f));
		const LoopTrack closing{ { id, turned, nearId }, { vec3(0.0f), vec3(5.0f), vec3(0.009f, 0, 0) }, { 9, 2, 3 }, 0.5f };
		const LoopTrack oneTime{ { turned }, { vec3(1.0f), vec3(2.0f) }, { 4 }, 1.0f };
		const LoopTrack fewRot{ { id, turned }, { vec3(0.0f) }, { 0, 7, 7 }, 1.0f };
		// 2.5 with one position key.
		const LoopTrack still{ { turned, id, turned }, { vec3(3.0f) }, { 0, 1, 1.5f }, 1.0f };
		LoopTrack longer = still;
		longer.Times = { 0, 1, 1.5002f };
		LoopTrack farEnd = closing;
		farEnd.Pos[2] = vec3(0.0f, 0.011f, 0.0f);
		LoopTrack turnedEnd = closing;
		turnedEnd.Rot[2] = quaternion(0, 0, 0.0045f, std::sqrt(1.0f - 0.0045f * 0.0045f));
		LoopTrack twoPos = closing;
		twoPos.Pos.pop_back();

		struct Case
		{
			const char* Label;
			float Duration;
			std::vector<LoopTrack> Tracks;
			float LoopTime;
		};
		const Case cases[] = {
			{ "one closing track", 3.0f, { closing }, 2.5f },
			{ "two tracks of the same time", 3.0f, { closing, still }, 2.5f },
			{ "one track 0.0002 longer", 3.0f, { closing, longer }, 0.0f },
			{ "a single time key and fewer rotations take no part", 3.0f, { oneTime, closing, fewRot }, 2.5f },
			{ "no track takes part", 3.0f, { oneTime, fewRot }, 0.0f },
			{ "ends 0.011 apart", 3.0f, { closing, farEnd }, 0.0f },
			{ "rotation ends apart", 3.0f, { turnedEnd }, 0.0f },
			{ "two positions of three keys", 3.0f, { twoPos }, 0.0f },
			{ "not below the duration", 2.5f, { closing }, 0.0f },
			{ "just below the duration", 2.50011f, { closing }, 2.5f },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			EXPECT_EQ(HP1Anim::ComputeLoopTime(LoopMove(c.Duration, c.Tracks)), c.LoopTime);
		}
	}

	// The loop time is computed at load, from the expanded keys.
	TEST_F(AnimData, LoadComputesTheLoopTime)
	{
		AnimSpec spec;
		spec.Bones = { { Root, 0, -1 } };
		spec.Moves = { { 4.0f, { { 3, 3, 3, 8.0f, 0.5f }, { 1, 1, 1 } } }, { 4.0f, { { 3, 3, 3, 8.0f, 0.5f } } } };
		spec.Sequences = { { Walk }, { Idle } };
		spec.RotKeys = { { 0, 0, 0 }, { 0, 0, 9000 }, { 0, 0, 0 }, { 5, 5, 5 }, { 0, 0, 0 }, { 0, 0, 9000 }, { 0, 0, 9000 } };
		spec.PosKeys = { { 1, 1, 1 }, { 900, 0, 0 }, { 1, 1, 1 }, { 0, 0, 0 }, { 1, 1, 1 }, { 900, 0, 0 }, { 1, 1, 1 } };
		spec.TimeKeys = { 0, 2, 3, 7, 0, 2, 3 };
		UAnimation* animation = NewAnimation();
		ASSERT_EQ(Read(animation, spec.Build()), "(no error)");
		const HP1AnimData* data = HP1Anim::FindAnimData(animation);
		ASSERT_NE(data, nullptr);
		EXPECT_EQ(data->Moves[0].LoopTime, 2.5f);
		// The second walk's rotation ends away from where it starts.
		EXPECT_EQ(data->Moves[1].LoopTime, 0.0f);
	}
}
