// ctest-labels: gamedata
// Actor animation on meshes built by the test, over actors of the real
// Engine.u: playing, looping and tweening sequences, the per-tick advance
// with its notifications, AnimEnd and the FinishAnim wait, the tween source,
// and Deus Ex's blend channels on a class that adds their properties.

#include "core/gc.h"
#include "level/propertyoffsets_actor.h"
#include "package/meshes.h"
#include "vm/frame.h"

#include "logcapture.h"
#include "realactorfixture.h"
#include "runninggamescope.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
	struct SequenceFixture
	{
		const char* Name;
		const char* Group;
		int32_t StartFrame;
		int32_t Frames;
		float Rate;
		std::vector<std::pair<float, const char*>> Notifies;
	};

	UMesh* NewMesh(const std::vector<SequenceFixture>& sequences, int32_t frameVertices = 5)
	{
		static int count = 0;
		auto* mesh = GC::New<UMesh>(NameString("AnimMesh" + std::to_string(++count)), nullptr, ObjectFlags(0));
		mesh->FrameVertexCount = frameVertices;
		for (const SequenceFixture& fixture : sequences)
		{
			MeshSequence sequence;
			sequence.Name = NameString(fixture.Name);
			sequence.Group = NameString(fixture.Group);
			sequence.StartFrame = fixture.StartFrame;
			sequence.FrameTotal = fixture.Frames;
			sequence.Rate = fixture.Rate;
			for (const auto& [time, function] : fixture.Notifies)
			{
				MeshNotify notify;
				notify.Time = time;
				notify.Function = NameString(function);
				sequence.Notifies.Add(notify);
			}
			mesh->Sequences.Add(sequence);
		}
		return mesh;
	}

	class AnimationReal : public leveltest::RealActors
	{
	protected:
		void SetUp() override
		{
			RealActors::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			cls = NewClass(actorClass, "Animated");
			Handle(cls, "AnimEnd", [this](UObject* object, ExpressionValue*) { endFrames.push_back(static_cast<UActor*>(object)->AnimFrame()); });
			level = NewLevel();
			mesh = NewMesh({
				{ "Still", "Poses", 0, 1, 10.0f, {} },
				{ "Run", "Moving", 1, 10, 10.0f, {} },
				{ "Wave", "Gestures", 11, 10, 10.0f, { { 0.3f, "Missing" }, { 0.5f, "Step" }, { 0.6f, "Step" } } },
			});
			actor = AddActor(level, cls);
			actor->Mesh() = mesh;
		}

		void TearDown() override
		{
			if (blendBound)
				PropOffsets_Actor = savedOffsets;
		}

		// An actor of a class under Engine.Actor with Deus Ex's blend-channel
		// properties behind the base's, bound until the test ends.
		UActor* NewBlendedActor()
		{
			if (!blendClass)
			{
				savedOffsets = PropOffsets_Actor;
				blendBound = true;
				blendClass = NewClass(actorClass, "Blended");
				uint64_t at = (blendClass->StructSize + 15) & ~uint64_t(15);
				auto place = [&](PropertyOffset& offset, uint64_t size) {
					offset = { at, 1 };
					at += size;
				};
				place(PropOffsets_Actor.BlendAnimSequence, 4 * sizeof(NameString));
				place(PropOffsets_Actor.BlendAnimFrame, 16);
				place(PropOffsets_Actor.BlendAnimRate, 16);
				place(PropOffsets_Actor.BlendAnimLast, 16);
				place(PropOffsets_Actor.BlendAnimMinRate, 16);
				place(PropOffsets_Actor.BlendTweenRate, 16);
				place(PropOffsets_Actor.OldBlendAnimRate, 16);
				place(PropOffsets_Actor.SimBlendAnim, 64);
				blendClass->StructSize = at;
				blendClass->PropertyData.Init(blendClass);
			}
			UActor* blended = AddActor(level, blendClass);
			blended->Mesh() = mesh;
			return blended;
		}

		static float* Floats(UActor* blended, const PropertyOffset& offset) { return PropertyRef<float[4]>(blended, offset); }
		static NameString* Names(UActor* blended) { return PropertyRef<NameString[4]>(blended, PropOffsets_Actor.BlendAnimSequence); }
		static float* Sim(UActor* blended, int channel) { return PropertyRef<float[16]>(blended, PropOffsets_Actor.SimBlendAnim) + 4 * channel; }

		size_t Count(const std::string& handler)
		{
			return size_t(std::count_if(log->begin(), log->end(), [&](const enginetest::HandledEvent& e) { return e.Handler.ends_with("." + handler); }));
		}

		UClass* cls = nullptr;
		ULevel* level = nullptr;
		UMesh* mesh = nullptr;
		UActor* actor = nullptr;
		std::vector<float> endFrames;
		UClass* blendClass = nullptr;
		PropertyOffsets_Actor savedOffsets;
		bool blendBound = false;
	};
}

TEST_F(AnimationReal, OneFrameSequenceTweensIntoItsPoseAndEndsOnce)
{
	actor->PlayAnim(NameString("Still"), 1.0f, 0.5f);
	EXPECT_EQ(actor->AnimFrame(), -1.0f);
	EXPECT_EQ(actor->AnimRate(), 0.0f);
	EXPECT_EQ(actor->AnimLast(), 0.0f);
	EXPECT_EQ(actor->TweenRate(), 2.0f);
	EXPECT_TRUE(actor->IsAnimating() == false);

	for (int i = 0; i < 3; i++)
		actor->UpdateAnimation(0.125f);
	EXPECT_EQ(actor->AnimFrame(), -0.25f);
	EXPECT_TRUE(endFrames.empty());
	actor->UpdateAnimation(0.125f);
	EXPECT_EQ(actor->AnimFrame(), 0.0f);
	EXPECT_TRUE(actor->bAnimFinished());
	ASSERT_EQ(endFrames.size(), 1u);

	// A still pose stays still: no further AnimEnd.
	for (int i = 0; i < 5; i++)
		actor->UpdateAnimation(0.125f);
	EXPECT_EQ(endFrames.size(), 1u);
	EXPECT_EQ(actor->AnimFrame(), 0.0f);
}

TEST_F(AnimationReal, TenFramesAtRateTenEndAtTheLastFrame)
{
	actor->PlayAnim(NameString("Run"), 1.0f, 0.0f);
	EXPECT_EQ(actor->AnimRate(), 1.0f);
	EXPECT_FLOAT_EQ(actor->AnimLast(), 0.9f);
	EXPECT_EQ(actor->AnimFrame(), 0.0f);
	EXPECT_EQ(actor->TweenRate(), 0.0f);
	EXPECT_EQ(actor->OldAnimRate(), 1.0f);
	EXPECT_FALSE(actor->bAnimLoop());

	for (int i = 0; i < 8; i++)
		actor->UpdateAnimation(0.1f);
	EXPECT_NEAR(actor->AnimFrame(), 0.8f, 1e-5f);
	EXPECT_TRUE(endFrames.empty());
	EXPECT_FALSE(actor->bAnimFinished());

	actor->UpdateAnimation(0.2f);
	EXPECT_EQ(actor->AnimFrame(), actor->AnimLast());
	EXPECT_EQ(actor->AnimRate(), 0.0f);
	EXPECT_TRUE(actor->bAnimFinished());
	ASSERT_EQ(endFrames.size(), 1u);
	EXPECT_EQ(endFrames[0], actor->AnimLast());

	actor->UpdateAnimation(0.5f);
	EXPECT_EQ(endFrames.size(), 1u);
}

TEST_F(AnimationReal, LoopEndsAtTheLastFrameAndWrapsAtOne)
{
	actor->LoopAnim(NameString("Run"), 1.0f, 0.0f, 0.0f);
	EXPECT_TRUE(actor->bAnimLoop());
	actor->UpdateAnimation(0.95f);
	ASSERT_EQ(endFrames.size(), 1u);
	EXPECT_EQ(endFrames[0], actor->AnimLast());
	EXPECT_NEAR(actor->AnimFrame(), 0.95f, 1e-5f);

	actor->UpdateAnimation(0.1f);
	EXPECT_NEAR(actor->AnimFrame(), 0.05f, 1e-5f);
	EXPECT_EQ(endFrames.size(), 1u);
	EXPECT_EQ(actor->AnimRate(), 1.0f);
	EXPECT_FALSE(actor->bAnimFinished());

	// Looping the running loop again changes its rates, not its frame.
	const float frame = actor->AnimFrame();
	actor->LoopAnim(NameString("Run"), 2.0f, 0.0f, 0.5f);
	EXPECT_EQ(actor->AnimFrame(), frame);
	EXPECT_EQ(actor->AnimRate(), 2.0f);
	EXPECT_EQ(actor->AnimMinRate(), 0.5f);
	EXPECT_EQ(actor->OldAnimRate(), 2.0f);
}

TEST_F(AnimationReal, NotificationIsCalledAtItsOwnTime)
{
	std::vector<float> stepFrames;
	Handle(cls, "Step", [&](UObject* object, ExpressionValue*) { stepFrames.push_back(static_cast<UActor*>(object)->AnimFrame()); });
	actor->PlayAnim(NameString("Wave"), 1.0f, 0.0f);
	EXPECT_TRUE(actor->bAnimNotify());

	// 0.3 names a function the class lacks: skipped. 0.5 is called with the
	// frame exactly there, and the tick goes on to 0.55.
	actor->UpdateAnimation(0.55f);
	ASSERT_EQ(stepFrames.size(), 1u);
	EXPECT_EQ(stepFrames[0], 0.5f);
	EXPECT_NEAR(actor->AnimFrame(), 0.55f, 1e-5f);
	EXPECT_EQ(Count("Missing"), 0u);

	// The next tick crosses 0.6 and ends the sequence in the same tick.
	actor->UpdateAnimation(1.0f);
	ASSERT_EQ(stepFrames.size(), 2u);
	EXPECT_EQ(stepFrames[1], 0.6f);
	EXPECT_EQ(actor->AnimFrame(), actor->AnimLast());
	EXPECT_EQ(endFrames.size(), 1u);
}

TEST_F(AnimationReal, ATickTakesAtMostTenSteps)
{
	// Each lap of the loop takes two steps (AnimEnd at the last frame, the
	// wrap at 1.0): ten seconds at one lap per second stop after five laps.
	actor->LoopAnim(NameString("Run"), 1.0f, 0.0f, 0.0f);
	actor->UpdateAnimation(10.0f);
	EXPECT_EQ(endFrames.size(), 5u);
	EXPECT_EQ(actor->AnimFrame(), 0.0f);
}

TEST_F(AnimationReal, RatePerUnitOfSpeedHasAMinimum)
{
	struct Case
	{
		float speed;
		float tick;
		float frame;
	};
	// AnimRate -0.1 per unit of speed, AnimMinRate 0.2.
	const Case cases[] = { { 300.0f, 0.01f, 0.3f }, { 1.0f, 0.5f, 0.1f } };
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.speed);
		actor->bAnimLoop() = false;
		actor->LoopAnim(NameString("Run"), -0.1f, 0.0f, 0.2f);
		EXPECT_FLOAT_EQ(actor->AnimRate(), -0.1f);
		EXPECT_FLOAT_EQ(actor->AnimMinRate(), 0.2f);
		actor->Velocity() = vec3(c.speed, 0.0f, 0.0f);
		actor->UpdateAnimation(c.tick);
		EXPECT_NEAR(actor->AnimFrame(), c.frame, 1e-5f);
	}
}

TEST_F(AnimationReal, FinishAnimWaitsForTheEndInTheLevelTick)
{
	// Role 1 keeps the state code (none here) from running once released.
	enginetest::AddState(cls, "Waiting", 0, ~uint64_t(0));
	actor->Role() = 1;
	actor->GotoState(NameString("Waiting"), NameString());
	ASSERT_TRUE(actor->StateFrame);
	actor->StateFrame->LatentAction = 0;

	actor->PlayAnim(NameString("Run"), 1.0f, 0.0f);
	actor->FinishAnim();
	EXPECT_EQ(actor->StateFrame->LatentAction, 3);
	int releasedIn = TicksUntilReleased(level, actor, 0.1f, 12);
	// The frame reaches 0.9 in the ninth or tenth tick of 0.1 s, whichever
	// way the sums round; the wait ends in the tick that reaches it.
	EXPECT_GE(releasedIn, 9);
	EXPECT_LE(releasedIn, 10);
	EXPECT_EQ(actor->AnimFrame(), actor->AnimLast());
	EXPECT_EQ(endFrames.size(), 1u);

	// FinishAnim on a loop lets it end at its last frame.
	actor->LoopAnim(NameString("Run"), 1.0f, 0.0f, 0.0f);
	actor->FinishAnim();
	EXPECT_FALSE(actor->bAnimLoop());
	EXPECT_EQ(actor->StateFrame->LatentAction, 3);
	level->TickActors(1.5f, false);
	EXPECT_EQ(actor->StateFrame->LatentAction, 0);
	EXPECT_EQ(actor->AnimFrame(), actor->AnimLast());
	EXPECT_EQ(actor->AnimRate(), 0.0f);

	// A wait on an animation that has stopped ends at the next tick.
	actor->FinishAnim();
	level->TickActors(0.01f, false);
	EXPECT_EQ(actor->StateFrame->LatentAction, 0);

	// Without state code there is nothing to wait.
	UActor* stateless = AddActor(level, cls);
	stateless->Mesh() = mesh;
	stateless->PlayAnim(NameString("Run"), 1.0f, 0.0f);
	stateless->FinishAnim();
	EXPECT_EQ(stateless->StateFrame, nullptr);
}

TEST_F(AnimationReal, LookupFallsBackToTheFirstSequence)
{
	EXPECT_TRUE(actor->HasAnim(NameString("Run")));
	EXPECT_TRUE(actor->HasAnim(NameString("NoSuchSequence")));
	EXPECT_EQ(actor->GetAnimGroup(NameString("Wave")), NameString("Gestures"));
	EXPECT_EQ(actor->GetAnimGroup(NameString("NoSuchSequence")), NameString("Poses"));

	// An unknown name plays the first sequence (one frame) under that name.
	actor->PlayAnim(NameString("NoSuchSequence"), 1.0f, 0.0f);
	EXPECT_EQ(actor->AnimSequence(), NameString("NoSuchSequence"));
	EXPECT_EQ(actor->AnimFrame(), -1.0f);
	EXPECT_EQ(actor->TweenRate(), 10.0f);

	// Without a mesh, or with a mesh without sequences, nothing changes.
	UMesh* empty = NewMesh({});
	for (UObject* noSequences : { static_cast<UObject*>(nullptr), static_cast<UObject*>(empty) })
	{
		UActor* bare = AddActor(level, cls);
		bare->Mesh() = noSequences;
		bare->AnimSequence() = NameString("Before");
		bare->AnimRate() = 0.5f;
		bare->PlayAnim(NameString("Run"), 1.0f, 0.0f);
		bare->LoopAnim(NameString("Run"), 1.0f, 0.0f, 0.0f);
		bare->TweenAnim(NameString("Run"), 0.5f);
		EXPECT_EQ(bare->AnimSequence(), NameString("Before"));
		EXPECT_EQ(bare->AnimRate(), 0.5f);
		EXPECT_FALSE(bare->HasAnim(NameString("Run")));
		EXPECT_TRUE(bare->GetAnimGroup(NameString("Run")).IsNone());
	}
}

TEST_F(AnimationReal, TweenAnimAndTheTweenSource)
{
	// Run at 0.25: position 2.5 of 10 frames, frames 2 and 3 of the sequence
	// (which starts at mesh frame 1), five vertices per frame.
	actor->PlayAnim(NameString("Run"), 1.0f, 0.0f);
	actor->AnimFrame() = 0.25f;
	actor->TweenAnim(NameString("Wave"), 0.5f);
	EXPECT_EQ(actor->AnimTween[0].Frame0, (2 + 1) * 5);
	EXPECT_EQ(actor->AnimTween[0].Frame1, (3 + 1) * 5);
	EXPECT_FLOAT_EQ(actor->AnimTween[0].Weight, 0.5f);
	EXPECT_EQ(actor->AnimSequence(), NameString("Wave"));
	EXPECT_FLOAT_EQ(actor->AnimFrame(), -0.1f);
	EXPECT_EQ(actor->AnimRate(), 0.0f);
	EXPECT_EQ(actor->AnimLast(), 0.0f);
	EXPECT_FLOAT_EQ(actor->TweenRate(), 0.2f);
	EXPECT_FALSE(actor->bAnimNotify());

	// The last frame wraps to the sequence's first; a tween (negative frame)
	// counts as frame 0.
	actor->AnimSequence() = NameString("Run");
	actor->AnimFrame() = 0.95f;
	actor->SaveTweenSource();
	EXPECT_EQ(actor->AnimTween[0].Frame0, (9 + 1) * 5);
	EXPECT_EQ(actor->AnimTween[0].Frame1, (0 + 1) * 5);
	actor->AnimFrame() = -0.5f;
	actor->SaveTweenSource();
	EXPECT_EQ(actor->AnimTween[0].Frame0, 1 * 5);
	EXPECT_EQ(actor->AnimTween[0].Weight, 0.0f);

	// The tween to a still pose ends the animation when it arrives.
	actor->TweenAnim(NameString("Run"), 0.5f);
	actor->UpdateAnimation(0.25f);
	EXPECT_TRUE(endFrames.empty());
	actor->UpdateAnimation(0.5f);
	EXPECT_EQ(actor->AnimFrame(), 0.0f);
	EXPECT_TRUE(actor->bAnimFinished());
	EXPECT_EQ(endFrames.size(), 1u);
}

TEST_F(AnimationReal, SequencesWithoutFramesCountAsOneFrame)
{
	// A hostile mesh: zero and negative frame counts, huge start frames.
	UMesh* hostile = NewMesh({ { "Empty", "None", 2147483000, 0, 10.0f, { { 0.0f, "Step" } } }, { "Negative", "None", -5, -3, 10.0f, {} } }, 1 << 20);
	actor->Mesh() = hostile;
	for (const char* name : { "Empty", "Negative" })
	{
		SCOPED_TRACE(name);
		actor->AnimFrame() = 0.5f;
		actor->PlayAnim(NameString(name), 1.0f, 0.25f);
		EXPECT_EQ(actor->AnimFrame(), -1.0f);
		EXPECT_EQ(actor->AnimLast(), 0.0f);
		EXPECT_EQ(actor->AnimRate(), 0.0f);
		EXPECT_EQ(actor->TweenRate(), 4.0f);
		actor->LoopAnim(NameString(name), 1.0f, 0.0f, 1.0f);
		actor->TweenAnim(NameString(name), 0.5f);
		EXPECT_EQ(actor->TweenRate(), 2.0f);
		actor->AnimFrame() = 0.75f;
		actor->SaveTweenSource();
		EXPECT_TRUE(std::isfinite(actor->AnimTween[0].Weight));
		actor->UpdateAnimation(1.0f);
		EXPECT_TRUE(std::isfinite(actor->AnimFrame()));
	}
}

TEST_F(AnimationReal, HarryPotterTitlesAnimateThemselves)
{
	actor->PlayAnim(NameString("Run"), 1.0f, 0.0f);
	for (const char* id : { "HP", "Game" })
	{
		qetest::AlteredGameScope game(id);
		actor->UpdateAnimation(0.5f);
		EXPECT_EQ(actor->AnimFrame(), 0.0f);
	}
}

TEST_F(AnimationReal, MessagesOfTheBlendNatives)
{
	UActor* blended = NewBlendedActor();
	UActor* bare = AddActor(level, blendClass);
	UActor* empty = AddActor(level, blendClass);
	empty->Mesh() = NewMesh({});
	struct Case
	{
		const char* what;
		std::function<void()> call;
		std::string message;
	};
	const Case cases[] = {
		{ "channel 4", [&] { blended->PlayBlendAnim(NameString("Run"), 1.0f, 0.0f, 4); }, "Invalid channel for PlayBlendAnim!" },
		{ "no mesh", [&] { bare->PlayBlendAnim(NameString("Run"), 1.0f, 0.0f, 0); }, "No mesh for PlayBlendAnim" },
		{ "no sequences", [&] { empty->PlayBlendAnim(NameString("Run"), 1.0f, 0.0f, 0); }, "Sequence not found for PlayBlendAnim" },
		{ "tween channel 5", [&] { blended->TweenBlendAnim(NameString("Run"), 1.0f, 5); }, "Invalid channel for TweenBlendAnim!" },
		{ "tween channel -1", [&] { blended->TweenBlendAnim(NameString("Run"), 1.0f, -1); }, "Invalid channel for TweenBlendAnim!" },
		{ "tween without mesh", [&] { bare->TweenBlendAnim(NameString("Run"), 1.0f, 0); }, "No mesh for TweenBlendAnim" },
		{ "tween of an unknown name", [&] { blended->TweenBlendAnim(NameString("Nope"), 1.0f, 2); }, "TweenBlendAnim: Sequence 'Nope' not found in mesh for slot 2" },
		{ "tween without sequences", [&] { empty->TweenBlendAnim(NameString("Run"), 1.0f, 1); }, "TweenBlendAnim: Sequence 'Run' not found in mesh for slot 1" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		std::vector<std::string> lines = qetest::LoggedDuring(c.call);
		EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end());
		EXPECT_TRUE(Names(blended)[0].IsNone());
	}
	// The channel is played all the same; the note that it is not all there
	// is logged once.
	std::vector<std::string> lines = qetest::LoggedDuring([&] {
		blended->PlayBlendAnim(NameString("Run"), 1.0f, 0.0f, 0);
		blended->PlayBlendAnim(NameString("Run"), 1.0f, 0.0f, 0);
	});
	EXPECT_LE(std::count(lines.begin(), lines.end(), "Unimplemented: Actor.PlayBlendAnim"), 1);
	EXPECT_EQ(Names(blended)[0], NameString("Run"));
}

TEST_F(AnimationReal, PlayBlendAnimSetsTheChannel)
{
	UActor* blended = NewBlendedActor();
	struct Case
	{
		const char* what;
		const char* sequence;
		float tweenTime;
		float minRate;
		float frame;
		float tweenRate;
	};
	// Run: 10 frames at rate 10, played at rate 2: BlendAnimRate 2, last 0.9.
	const Case cases[] = {
		{ "tween time 0.5", "Run", 0.5f, 0.0f, -0.1f, 0.2f },
		{ "no tween", "Run", 0.0f, 0.0f, 0.001f, 0.0f },
		{ "-1, minimum rate 3", "Run", -1.0f, 3.0f, 0.0f, 3.0f },
		{ "-1, no minimum", "Run", -1.0f, 0.0f, 0.0f, 4.0f },
		{ "-1, minimum per speed", "Run", -1.0f, -0.05f, 0.0f, 5.0f },
		{ "-1, minimum per speed below half the rate", "Run", -1.0f, -0.001f, 0.0f, 1.0f },
	};
	blended->Velocity() = vec3(0.0f, 100.0f, 0.0f);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		Floats(blended, PropOffsets_Actor.BlendAnimMinRate)[3] = c.minRate;
		blended->PlayBlendAnim(NameString(c.sequence), 2.0f, c.tweenTime, 3);
		EXPECT_EQ(Names(blended)[3], NameString(c.sequence));
		EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimFrame)[3], c.frame);
		EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimRate)[3], 2.0f);
		EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimLast)[3], 0.9f);
		EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.BlendTweenRate)[3], c.tweenRate);
		EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.OldBlendAnimRate)[3], 2.0f);
		EXPECT_FLOAT_EQ(Sim(blended, 3)[0], c.tweenRate * 1000.0f);
		EXPECT_FLOAT_EQ(Sim(blended, 3)[2], c.frame * 10000.0f);
		EXPECT_FLOAT_EQ(Sim(blended, 3)[3], 20000.0f);
	}
	// The same call again changes the network copy all the same.
	const float last = Sim(blended, 3)[1];
	blended->PlayBlendAnim(NameString("Run"), 2.0f, -1.0f, 3);
	EXPECT_EQ(Sim(blended, 3)[1], last + 1.0f);

	// A one-frame sequence: no rate, frame 0, a tween of 1 / time (10 without).
	blended->PlayBlendAnim(NameString("Still"), 1.0f, 0.25f, 1);
	EXPECT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimRate)[1], 0.0f);
	EXPECT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimFrame)[1], 0.0f);
	EXPECT_EQ(Floats(blended, PropOffsets_Actor.BlendTweenRate)[1], 4.0f);
	blended->PlayBlendAnim(NameString("Still"), 1.0f, 0.0f, 1);
	EXPECT_EQ(Floats(blended, PropOffsets_Actor.BlendTweenRate)[1], 10.0f);
}

TEST_F(AnimationReal, TweenAndUpdateOfTheChannels)
{
	UActor* blended = NewBlendedActor();
	blended->TweenBlendAnim(NameString("Run"), 0.5f, 0);
	EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimFrame)[0], -0.1f);
	EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.BlendTweenRate)[0], 0.2f);
	EXPECT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimLast)[0], 0.0f);
	blended->TweenBlendAnim(NameString("Run"), 0.0f, 0);
	EXPECT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimFrame)[0], 0.0f);
	EXPECT_EQ(Floats(blended, PropOffsets_Actor.BlendTweenRate)[0], 0.0f);

	// Channel 1 tweens in (0.5 s), channel 2 plays; a tick that finishes
	// channel 1's tween uses up the tick, so channel 2 waits.
	blended->PlayBlendAnim(NameString("Run"), 1.0f, 0.5f, 1);
	blended->PlayBlendAnim(NameString("Run"), 1.0f, 0.0f, 2);
	blended->RemoteRole() = 0;
	blended->UpdateBlendAnimation(0.25f);
	EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimFrame)[1], -0.05f);
	EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimFrame)[2], 0.251f);
	blended->UpdateBlendAnimation(0.5f);
	EXPECT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimFrame)[1], 0.0f);
	EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimFrame)[2], 0.251f);

	// Channel 1 now plays and reaches its end: the rate stops and the
	// network copy shows the end.
	blended->UpdateBlendAnimation(2.0f);
	EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimFrame)[1], 0.9f);
	EXPECT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimRate)[1], 0.0f);
	EXPECT_FLOAT_EQ(Sim(blended, 1)[2], 9000.0f);
	EXPECT_EQ(Sim(blended, 1)[3], 0.0f);
	EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimFrame)[2], 0.251f);
	// A finished channel is passed over; channel 2 goes on.
	blended->UpdateBlendAnimation(0.25f);
	EXPECT_FLOAT_EQ(Floats(blended, PropOffsets_Actor.BlendAnimFrame)[2], 0.501f);
}
