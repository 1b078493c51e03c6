// Actor ownership: the owners' child lists, the LostChild and GainedChild
// events and when they are raised, and the owner chain (with a chain that
// loops).
#include "level/actor.h"

#include "core/scriptruntime.h"

#include "actorfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
	// A script runtime whose named events reach handlers bound by name.
	class HandlerRuntime : public ScriptRuntime
	{
	public:
		using Handler = std::function<void(UObject* object, UObject* argument)>;

		void CallEventByName(UObject* object, const NameString& event, UObject* argument) override
		{
			auto it = Handlers.find(event.ToString());
			if (it != Handlers.end())
				it->second(object, argument);
		}

		std::map<std::string, Handler> Handlers;
	};

	std::vector<std::string> Names(const Array<UActor*>& actors)
	{
		std::vector<std::string> names;
		for (UActor* actor : actors)
			names.push_back(actor->Name.ToString());
		return names;
	}

	class Ownership : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Each handler records the event, the owner, the child and the
			// owner's children at the moment it runs.
			for (const char* event : { "LostChild", "GainedChild" })
			{
				runtime.Handlers[event] = [this, event](UObject* object, UObject* argument) {
					std::string line = std::string(event) + " " + object->Name.ToString() + " " + argument->Name.ToString() + " [";
					for (const std::string& name : Names(static_cast<UActor*>(object)->Children))
						line += " " + name;
					calls.push_back(line + " ]");
				};
			}
			ScriptRuntime::Install(&runtime);
			a = actors.New("A", vec3(), 0.0f, 0.0f);
			b = actors.New("B", vec3(), 0.0f, 0.0f);
			c = actors.New("C", vec3(), 0.0f, 0.0f);
			d = actors.New("D", vec3(), 0.0f, 0.0f);
		}

		void TearDown() override { ScriptRuntime::Install(nullptr); }

		leveltest::ActorFixture actors;
		HandlerRuntime runtime;
		std::vector<std::string> calls;
		UActor* a = nullptr;
		UActor* b = nullptr;
		UActor* c = nullptr;
		UActor* d = nullptr;
	};

	TEST_F(Ownership, EventsComeBeforeTheListChanges)
	{
		ASSERT_TRUE(actors.LevelInfo->bBegunPlay());

		// No owner and none given: nothing happens.
		a->SetOwner(nullptr);
		EXPECT_TRUE(calls.empty());
		EXPECT_EQ(a->Owner(), nullptr);

		a->SetOwner(b);
		d->SetOwner(b);
		EXPECT_EQ(a->Owner(), b);
		EXPECT_EQ(Names(b->Children), (std::vector<std::string>{ "A", "D" }));

		// A new owner: LostChild while the child is still listed, GainedChild
		// before it is listed by the new one.
		calls.clear();
		a->SetOwner(c);
		EXPECT_EQ(calls, (std::vector<std::string>{ "LostChild B A [ A D ]", "GainedChild C A [ ]" }));
		EXPECT_EQ(Names(b->Children), (std::vector<std::string>{ "D" }));
		EXPECT_EQ(Names(c->Children), (std::vector<std::string>{ "A" }));

		// Back to no owner.
		calls.clear();
		a->SetOwner(nullptr);
		EXPECT_EQ(calls, (std::vector<std::string>{ "LostChild C A [ A ]" }));
		EXPECT_EQ(a->Owner(), nullptr);
		EXPECT_TRUE(c->Children.IsEmpty());
	}

	TEST_F(Ownership, TheSameOwnerAgainMovesTheChildToTheEnd)
	{
		a->SetOwner(d);
		b->SetOwner(d);
		c->SetOwner(d);
		calls.clear();
		a->SetOwner(d);
		EXPECT_EQ(calls, (std::vector<std::string>{ "LostChild D A [ A B C ]", "GainedChild D A [ B C ]" }));
		EXPECT_EQ(Names(d->Children), (std::vector<std::string>{ "B", "C", "A" }));
	}

	TEST_F(Ownership, AChildMissingFromTheListChangesNothingThere)
	{
		// A handler that takes the child out itself: the list keeps the others.
		a->SetOwner(d);
		b->SetOwner(d);
		runtime.Handlers["LostChild"] = [](UObject* object, UObject* argument) {
			Array<UActor*>& children = static_cast<UActor*>(object)->Children;
			if (children.Count > 0 && children[0] == argument)
			{
				children[0] = children[1];
				children.Pop();
			}
		};
		a->SetOwner(nullptr);
		EXPECT_EQ(Names(d->Children), (std::vector<std::string>{ "B" }));
	}

	TEST_F(Ownership, OwnedByItsChainOfOwners)
	{
		// a owned by b owned by c.
		a->SetOwner(b);
		b->SetOwner(c);
		struct Case
		{
			UActor* actor;
			UActor* other;
			bool owned;
		};
		const Case cases[] = {
			{ a, a, true },
			{ a, b, true },
			{ a, c, true },
			{ b, c, true },
			{ c, a, false },
			{ b, a, false },
			{ a, d, false },
			{ nullptr, a, false },
			{ a, nullptr, false },
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(std::string(test.actor ? test.actor->Name.ToString() : "null") + " by " + (test.other ? test.other->Name.ToString() : "null"));
			EXPECT_EQ(UActor::IsOwnedBy(test.actor, test.other), test.owned);
		}
	}

	TEST_F(Ownership, AnOwnerLoopEnds)
	{
		// a -> b -> c -> b: the walk ends without finding d, wherever it starts;
		// everything on the loop is still found.
		a->Owner() = b;
		b->Owner() = c;
		c->Owner() = b;
		EXPECT_FALSE(UActor::IsOwnedBy(a, d));
		EXPECT_FALSE(UActor::IsOwnedBy(c, d));
		EXPECT_TRUE(UActor::IsOwnedBy(a, c));
		EXPECT_TRUE(UActor::IsOwnedBy(c, b));

		// An actor that owns itself.
		d->Owner() = d;
		EXPECT_FALSE(UActor::IsOwnedBy(d, a));
		EXPECT_TRUE(UActor::IsOwnedBy(d, d));

		// A long loop: every member is found, the outsider is not.
		std::vector<UActor*> ring;
		for (int i = 0; i < 37; i++)
			ring.push_back(actors.New("R" + std::to_string(i), vec3(), 0.0f, 0.0f));
		for (size_t i = 0; i < ring.size(); i++)
			ring[i]->Owner() = ring[(i + 1) % ring.size()];
		for (UActor* member : ring)
			EXPECT_TRUE(UActor::IsOwnedBy(ring[5], member)) << member->Name.ToString();
		EXPECT_FALSE(UActor::IsOwnedBy(ring[5], a));
	}
}
