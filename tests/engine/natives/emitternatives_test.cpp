// The natives of Unreal 227's emitter and projector classes without game
// data: the eleven rows only for 227, and their stubs called the way the
// script machine calls them, on objects of the native classes.

#include "core/gc.h"
#include "core/logger.h"
#include "level/classes227.h"
#include "level/emitters.h"
#include "natives/nativeregistrars.h"
#include "vm/expressionvalue.h"
#include "vm/iterator.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "nativecalls.h"
#include "registrationfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using EV = ExpressionValue;
using nativetest::Values;

namespace
{
	struct Row
	{
		const char* ClassName;
		const char* Function;
		int32_t Index;
		const char* Logged;
	};

	// In the registrars' order: XParticleEmitter, XEmitter, Projector.
	const Row Rows[] = {
		{ "XParticleEmitter", "SetParticlesProps", 1770, "XParticleEmitter.SetParticlesProps() [U227]" },
		{ "XParticleEmitter", "AllParticles", 1771, "" },
		{ "XEmitter", "SpawnParticles", 1766, "XEmitter.SpawnParticles() [U227]" },
		{ "XEmitter", "SetMaxParticles", 1767, "XEmitter.SetMaxParticles() [U227]" },
		{ "XEmitter", "Kill", 1768, "XEmitter.Kill() [U227]" },
		{ "XEmitter", "EmTrigger", 1769, "XEmitter.EmTrigger() [U227]" },
		{ "Projector", "AttachPrjDecal", 350, "Projector.AttachPrjDecal() [U227]" },
		{ "Projector", "DeattachPrjDecal", 351, "Projector.DeattachPrjDecal() [U227]" },
		{ "Projector", "AttachActor", 352, "Projector.AttachActor() [U227]" },
		{ "Projector", "DeattachActor", 353, "Projector.DetachActor() [U227]" },
		{ "Projector", "DeattachAllActors", 354, "Projector.DetachAllActors() [U227]" },
	};

	void RegisterEmitterTables()
	{
		RegisterXParticleEmitterNatives();
		RegisterXEmitterNatives();
		RegisterProjectorNatives();
	}

	class EmitterNatives : public natives_test::RegistrationFixture<RegisterEmitterTables>
	{
	protected:
		void SetUp() override
		{
			RegistrationFixture::SetUp();
			game = natives_test::LaunchOf(natives_test::LaunchRecords[2]);
			ASSERT_TRUE(game.IsUnreal227());
			RegisterFor(game);
			// Each text is logged once per process: start from none logged.
			for (const Row& row : Rows)
				Logger::Instance().ReportedUnimplemented.erase(row.Logged);
		}

		void TearDown() override
		{
			delete PendingIterator;
			PendingIterator = nullptr;
			RegistrationFixture::TearDown();
		}

		static void Call(int32_t index, UObject* self, Values values)
		{
			const NativeFunc* body = NativeFunctions::FindNative(index);
			ASSERT_TRUE(body && *body) << index;
			(*body)(self, values.data());
		}

		static size_t Count(const std::vector<std::string>& lines, const std::string& text)
		{
			return size_t(std::count(lines.begin(), lines.end(), "Unimplemented: " + text));
		}

		GameLaunchInfo game;
		UXEmitter* emitter = GC::New<UXEmitter>(NameString("QeEmitter"), nullptr, ObjectFlags(0));
		UXParticleEmitter* particleEmitter = GC::New<UXParticleEmitter>(NameString("QeParticleEmitter"), nullptr, ObjectFlags(0));
		UActor* notAnEmitter = GC::New<UActor>(NameString("QeNotAnEmitter"), nullptr, ObjectFlags(0));
	};
}

// The eleven rows under their indices for Unreal 227 (both minor patches);
// no game else registers any of them, so a script call there finds no native.
TEST_F(EmitterNatives, RowsOnlyForUnreal227)
{
	for (const natives_test::LaunchRecord& record : natives_test::LaunchRecords)
	{
		SCOPED_TRACE(record.Label);
		const GameLaunchInfo launch = natives_test::LaunchOf(record);
		RegisterFor(launch);
		std::vector<std::string> expected;
		if (launch.IsUnreal227())
		{
			for (const Row& row : Rows)
				expected.push_back(std::string(row.ClassName) + "." + row.Function + "@" + std::to_string(row.Index));
		}
		std::vector<std::string> seen;
		for (const auto& r : natives_test::ObservedRegistrations())
			seen.push_back(r.ClassName + "." + r.FunctionName + "@" + std::to_string(r.Index));
		EXPECT_EQ(seen, expected);
		for (const Row& row : Rows)
		{
			const NativeFunc* body = NativeFunctions::FindNative(row.Index);
			EXPECT_EQ(body && *body, launch.IsUnreal227()) << row.Function;
		}
	}
}

// Each stub logs its text once however often it runs; a None emitter passes
// the cast and logs; the Projector stubs log whatever Self and the argument
// are.
TEST_F(EmitterNatives, StubsLogTheirTextsOnce)
{
	nativetest::LoggedLines log;
	for (int i = 0; i < 2; i++)
	{
		Call(1770, nullptr, { EV::FromObject(particleEmitter), EV::FromFloat(1.0f), EV() });
		Call(1766, nullptr, { EV::FromObject(emitter), EV::FromInt(5) });
		Call(1767, nullptr, { EV::FromObject(emitter), EV::FromInt(50) });
		Call(1768, nullptr, { EV::FromObject(emitter) });
		Call(1768, nullptr, { EV::FromObject(nullptr) });
		Call(1769, nullptr, { EV::FromObject(emitter) });
		Call(350, notAnEmitter, {});
		Call(351, nullptr, {});
		Call(352, emitter, { EV::FromObject(notAnEmitter) });
		Call(353, notAnEmitter, { EV::FromObject(emitter) });
		Call(354, notAnEmitter, {});
	}
	const std::vector<std::string> lines = log.Texts();
	for (const Row& row : Rows)
	{
		if (*row.Logged)
		{
			EXPECT_EQ(Count(lines, row.Logged), 1u) << row.Function;
		}
	}
	// The first value of another kind than an object is refused.
	EXPECT_EQ(qetest::ErrorMessage([&] { Call(1768, nullptr, { EV::FromInt(1) }); }), "Not an object value");
}

// An emitter value of another actor class raises the cast error naming the
// native class before anything is logged: XEmitter's four name UXEmitter (an
// XParticleEmitter is not one), SetParticlesProps UXParticleEmitter.
TEST_F(EmitterNatives, AWrongActorRaisesTheCastErrorBeforeAnyLog)
{
	struct Case
	{
		int32_t Index;
		UObject* Emitter;
		Values Rest;
		const char* Target;
		const char* Logged;
	};
	const Case cases[] = {
		{ 1768, notAnEmitter, {}, "class UXEmitter", "XEmitter.Kill() [U227]" },
		{ 1768, particleEmitter, {}, "class UXEmitter", "XEmitter.Kill() [U227]" },
		{ 1769, notAnEmitter, {}, "class UXEmitter", "XEmitter.EmTrigger() [U227]" },
		{ 1766, notAnEmitter, { EV::FromInt(1) }, "class UXEmitter", "XEmitter.SpawnParticles() [U227]" },
		{ 1767, particleEmitter, { EV::FromInt(1) }, "class UXEmitter", "XEmitter.SetMaxParticles() [U227]" },
		{ 1770, notAnEmitter, { EV(), EV() }, "class UXParticleEmitter", "XParticleEmitter.SetParticlesProps() [U227]" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Logged);
		nativetest::LoggedLines log;
		Values values{ EV::FromObject(c.Emitter) };
		values.insert(values.end(), c.Rest.begin(), c.Rest.end());
		const std::string error = qetest::ErrorMessage([&] { Call(c.Index, emitter, values); });
		EXPECT_TRUE(error.ends_with(std::string(") to ") + c.Target)) << error;
		EXPECT_EQ(Count(log.Texts(), c.Logged), 0u);
	}
	// A subclass passes: an XEmitter is an XParticleEmitter.
	nativetest::LoggedLines log;
	Call(1770, nullptr, { EV::FromObject(emitter), EV(), EV() });
	EXPECT_EQ(Count(log.Texts(), "XParticleEmitter.SetParticlesProps() [U227]"), 1u);
}

// AllParticles hands the foreach an iterator whose first Next ends the loop:
// the body runs zero times and the loop variable keeps its value. An iterator
// still waiting is replaced. The loop variable must be a variable.
TEST_F(EmitterNatives, AllParticlesRunsItsBodyZeroTimes)
{
	const NativeFunc* body = NativeFunctions::FindNative(1771);
	ASSERT_TRUE(body && *body);
	Values values{ EV::FromObject(emitter), EV::FromObject(particleEmitter) };
	(*body)(emitter, values.data());
	(*body)(emitter, values.data());
	std::unique_ptr<Iterator> iterator(PendingIterator);
	PendingIterator = nullptr;
	ASSERT_NE(iterator, nullptr);
	int runs = 0;
	while (runs < 10 && iterator->Next())
		runs++;
	EXPECT_EQ(runs, 0);
	EXPECT_EQ(values[1].ToObject(), particleEmitter);

	Values noVariable{ EV::FromObject(emitter), EV() };
	EXPECT_EQ(qetest::ErrorMessage([&] { (*body)(emitter, noVariable.data()); }), "Accessed None");
	Values wrongKind{ EV::FromObject(emitter), EV::FromInt(3) };
	EXPECT_EQ(qetest::ErrorMessage([&] { (*body)(emitter, wrongKind.data()); }), "Accessed mismatched value type");
}
