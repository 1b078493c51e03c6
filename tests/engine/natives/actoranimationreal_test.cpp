// ctest-labels: gamedata
// The animation natives of class Actor through the script machine, with the
// engine's registrars run by the manager's start-up over the real Engine.u:
// each animation function that Actor declares reaches its native with the
// same number of values, state code waiting in FinishAnim goes on when the
// level tick ends the sequence, and the player meshes of the game data play
// their sequences with every notification at its own time.

#include "app/engineinstall.h"
#include "core/gc.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/scriptevents.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"
#include "package/meshes.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/frame.h"
#include "vm/functionlookup.h"
#include "vm/nativefunctions.h"
#include "vm/scriptruntime.h"

#include "eventhandlers.h"
#include "gamedata.h"
#include "realactorfixture.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
	class ActorAnimationReal : public leveltest::RealActors
	{
	protected:
		static void SetUpTestSuite()
		{
			StartGame([] {
				InstallEngineSubsystems();
				InstallGameNatives();
			});
		}

		static void TearDownTestSuite()
		{
			InstallGameNativeRegistrars(nullptr);
			RealActors::TearDownTestSuite();
		}

		void SetUp() override
		{
			RealActors::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			cls = NewClass(actorClass, "AnimatedByScript");
			Handle(cls, "AnimEnd");
			level = NewLevel();
		}

		// An actor of the test's class at the end of the level's list.
		UActor* AddActor() { return RealActors::AddActor(level, cls); }

		// Calls Engine.u's Actor function of that name on the actor through the
		// script machine; omitted arguments are None.
		ExpressionValue CallScript(UActor* actor, const char* name, std::vector<ExpressionValue> args = {})
		{
			UFunction* function = FindGlobalFunction(actorClass, NameString(name));
			EXPECT_NE(function, nullptr) << name;
			if (!function)
				return ExpressionValue();
			size_t parameters = 0;
			for (UProperty* property : function->Properties)
			{
				if ((property->PropertyFlags & PropertyFlag::Parm) && !(property->PropertyFlags & PropertyFlag::ReturnParm))
					parameters++;
			}
			args.resize(std::max(parameters, args.size()));
			return Frame::Call(function, actor, args.data(), args.size());
		}

		size_t Count(const std::string& handler) const
		{
			size_t n = 0;
			for (const enginetest::HandledEvent& e : *log)
				n += e.Handler == cls->Name.ToString() + "." + handler;
			return n;
		}

		static UMesh* FixtureMesh()
		{
			auto* mesh = GC::New<UMesh>(NameString("ScriptAnimMesh"), nullptr, ObjectFlags(0));
			mesh->FrameVertexCount = 4;
			MeshSequence run;
			run.Name = NameString("Run");
			run.Group = NameString("Moving");
			run.FrameTotal = 10;
			run.Rate = 10.0f;
			mesh->Sequences.Add(run);
			return mesh;
		}

		UClass* cls = nullptr;
		ULevel* level = nullptr;
	};
}

TEST_F(ActorAnimationReal, EngineFunctionsReachTheirNatives)
{
	// Each animation native Engine.u's Actor declares, with the index it
	// carries and the number of values its native reads.
	const std::map<std::string, int32_t> indices = {
		{ "PlayAnim", 259 }, { "LoopAnim", 260 }, { "TweenAnim", 294 }, { "FinishAnim", 261 },
		{ "IsAnimating", 282 }, { "HasAnim", 263 }, { "GetAnimGroup", 293 },
	};
	size_t checked = 0;
	for (const auto& [name, index] : indices)
	{
		SCOPED_TRACE(name);
		UFunction* function = FindGlobalFunction(actorClass, NameString(name));
		ASSERT_NE(function, nullptr);
		EXPECT_EQ(function->NativeIndex, index);
		uint32_t values = 0;
		for (UProperty* property : function->Properties)
			values += (property->PropertyFlags & PropertyFlag::Parm) != 0;
		const NativeThunk* thunk = NativeFunctions::FindThunk(index);
		ASSERT_TRUE(thunk && *thunk);
		EXPECT_EQ(thunk->ValueCount, values);
		checked++;
	}
	EXPECT_EQ(checked, indices.size());
}

TEST_F(ActorAnimationReal, FinishAnimReleasesStateCodeWhenTheSequenceEnds)
{
	enginetest::AddState(cls, "Waiting", 0, ~uint64_t(0));
	UActor* actor = AddActor();
	actor->Mesh() = FixtureMesh();
	// Role 1: the state code (none here) is not run once released.
	actor->Role() = 1;
	actor->GotoState(NameString("Waiting"), NameString());
	ASSERT_TRUE(actor->StateFrame);
	actor->StateFrame->LatentAction = 0;

	// The optional rate and tween time left out: 1.0 and 0.
	CallScript(actor, "PlayAnim", { ExpressionValue::FromName(NameString("Run")) });
	EXPECT_EQ(actor->AnimSequence(), NameString("Run"));
	EXPECT_EQ(actor->AnimRate(), 1.0f);
	EXPECT_EQ(actor->AnimFrame(), 0.0f);
	EXPECT_TRUE(CallScript(actor, "IsAnimating").ToBool());
	EXPECT_EQ(CallScript(actor, "GetAnimGroup", { ExpressionValue::FromName(NameString("Other")) }).ToName(), NameString("Moving"));

	CallScript(actor, "FinishAnim");
	EXPECT_EQ(actor->StateFrame->LatentAction, 3);
	int releasedIn = TicksUntilReleased(level, actor, 0.1f, 12);
	EXPECT_GE(releasedIn, 9);
	EXPECT_LE(releasedIn, 10);
	EXPECT_EQ(actor->AnimFrame(), actor->AnimLast());
	EXPECT_FALSE(CallScript(actor, "IsAnimating").ToBool());
	EXPECT_EQ(Count("AnimEnd"), 1u);

	// An actor without state code gets no wait.
	UActor* stateless = AddActor();
	stateless->Mesh() = actor->Mesh();
	CallScript(stateless, "LoopAnim", { ExpressionValue::FromName(NameString("Run")) });
	EXPECT_TRUE(stateless->bAnimLoop());
	CallScript(stateless, "FinishAnim");
	EXPECT_EQ(stateless->StateFrame, nullptr);
	EXPECT_FALSE(stateless->bAnimLoop());
}

TEST_F(ActorAnimationReal, PlayerMeshesPlayTheirSequences)
{
	Package* models = Manager().GetPackage(NameString("EpicCustomModels"));
	ASSERT_NE(models, nullptr);
	models->LoadAllObjects();

	size_t sequencesPlayed = 0;
	size_t notificationsCalled = 0;
	for (UObject* object : models->objects)
	{
		auto* mesh = UObject::TryCast<UMesh>(object);
		if (!mesh)
			continue;
		for (const MeshSequence& sequence : mesh->Sequences)
		{
			if (sequence.FrameTotal < 2 || sequence.Rate <= 0.0f || sequence.Notifies.Count == 0)
				continue;
			SCOPED_TRACE(mesh->Name.ToString() + "." + sequence.Name.ToString());
			// Each notification's function records the frame it is called at.
			std::vector<std::pair<std::string, float>> calls;
			std::set<std::string> functions;
			handlers.clear();
			Handle(cls, "AnimEnd");
			for (const MeshNotify& notify : sequence.Notifies)
			{
				std::string function = notify.Function.ToString();
				if (functions.insert(function).second)
				{
					Handle(cls, function.c_str(), [&calls, function](UObject* self, ExpressionValue*) { calls.push_back({ function, static_cast<UActor*>(self)->AnimFrame() }); });
				}
			}
			log->clear();
			UActor* actor = AddActor();
			actor->Mesh() = mesh;
			CallScript(actor, "PlayAnim", { ExpressionValue::FromName(sequence.Name), ExpressionValue::FromFloat(1.0f), ExpressionValue::FromFloat(0.0f) });
			EXPECT_TRUE(actor->bAnimNotify());
			const float last = actor->AnimLast();

			// The calls the sequence should make: the first notification of
			// each time inside (0, last], in time order.
			std::vector<std::pair<std::string, float>> expected;
			float previous = 0.0f;
			for (const MeshNotify& notify : sequence.Notifies)
			{
				if (notify.Time > previous && notify.Time <= last)
				{
					expected.push_back({ notify.Function.ToString(), notify.Time });
					previous = notify.Time;
				}
			}

			// Ticks of 1/60 s until the sequence ends.
			for (int tick = 0; tick < 100000 && actor->AnimRate() != 0.0f; tick++)
				level->TickActors(1.0f / 60.0f, false);
			EXPECT_EQ(actor->AnimFrame(), last);
			EXPECT_TRUE(actor->bAnimFinished());
			EXPECT_EQ(Count("AnimEnd"), 1u);
			EXPECT_EQ(calls, expected);
			notificationsCalled += calls.size();

			// Looped, it passes the end and wraps, still at the sequence's rate.
			CallScript(actor, "LoopAnim", { ExpressionValue::FromName(sequence.Name) });
			EXPECT_FLOAT_EQ(actor->AnimRate(), sequence.Rate / float(sequence.FrameTotal));
			float before = actor->AnimFrame();
			bool wrapped = false;
			for (int tick = 0; tick < 100000 && !wrapped; tick++)
			{
				level->TickActors(1.0f / 60.0f, false);
				wrapped = actor->AnimFrame() < before;
				before = actor->AnimFrame();
			}
			EXPECT_TRUE(wrapped);
			EXPECT_EQ(Count("AnimEnd"), 2u);
			EXPECT_TRUE(actor->bAnimLoop());
			EXPECT_FALSE(actor->bAnimFinished());
			// Stopped, so that the next sequence's ticks leave it be.
			actor->AnimRate() = 0.0f;
			actor->bAnimLoop() = false;
			sequencesPlayed++;
		}
	}
	handlers.clear();
	std::printf("played %zu sequences with notifications, %zu notifications called\n", sequencesPlayed, notificationsCalled);
	EXPECT_GT(sequencesPlayed, 0u);
	EXPECT_GT(notificationsCalled, 0u);
}
