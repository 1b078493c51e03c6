// ctest-labels: gamedata
// The story titles' Actor property table bound from a real Engine.Actor that
// lacks those properties: every entry stays unbound and reading one raises
// the accessor error; a manager without Engine.Actor raises the table's own.

#include "core/errors.h"
#include "level/hp1actorproperties.h"
#include "package/propertyoffset.h"

#include "realworld.h"

#include <gtest/gtest.h>

namespace
{
	using HP1ActorPropertiesReal = leveltest::RealWorldTest;

	// The message without the call stack that follows it.
	std::string FirstLine(const std::exception& e)
	{
		const std::string text = e.what();
		return text.substr(0, text.find('\n'));
	}
}

TEST_F(HP1ActorPropertiesReal, AGameWithoutTheStoryPropertiesLeavesEveryEntryUnbound)
{
	const HP1ActorProperties& table = HP1ActorProperties::Get(world->Manager());
	ASSERT_NE(table.BoundClass, nullptr);
	EXPECT_EQ(table.BoundClass, world->Class("Actor"));
	// Of the 21, this game's Actor has only VisibilityRadius and
	// VisibilityHeight; they are bound where the class keeps them.
	const PropertyOffset* entries = &table.AuxAnims;
	int unbound = 0;
	for (int i = 0; i < 21; i++)
	{
		if (entries[i].DataOffset == ~uint64_t(0))
			unbound++;
	}
	EXPECT_EQ(unbound, 19);
	EXPECT_EQ(table.VisibilityRadius.DataOffset, FindPropertyOffset(world->Class("Actor"), "VisibilityRadius").DataOffset);
	EXPECT_EQ(table.VisibilityHeight.DataOffset, FindPropertyOffset(world->Class("Actor"), "VisibilityHeight").DataOffset);
	EXPECT_NE(table.VisibilityHeight.DataOffset, ~uint64_t(0));
	EXPECT_EQ(&HP1ActorProperties::Get(world->Manager()), &table) << "bound once";

	UActor* actor = world->Spawn("Actor", vec3(0.0f), 10.0f, 10.0f, false);
	ASSERT_NE(actor, nullptr);
	EXPECT_EQ(&HP1ActorProperties::Get(actor), &table);
	try
	{
		PropertyRef<float>(actor, table.Opacity);
		ADD_FAILURE() << "an unbound entry was read";
	}
	catch (const std::exception& e)
	{
		EXPECT_EQ(FirstLine(e), "Property offset out of bounds!");
	}
}

TEST(HP1ActorProperties, WithoutAPackageManagerThereIsNoActorClass)
{
	try
	{
		HP1ActorProperties::Get(static_cast<UObject*>(nullptr));
		ADD_FAILURE() << "no error";
	}
	catch (const std::exception& e)
	{
		EXPECT_EQ(FirstLine(e), "HP1: Engine.Actor class not found");
	}
}
