// ctest-labels: gamedata
// The natives of class Decal against the real Engine.u, with the engine's
// registrars run by the manager's start-up: both natives that Decal declares
// find their bodies with the package's parameter lists; and a Decal of the
// real Engine.u, with Engine's DefaultTexture, laid on DM-Fetid's floor below
// each player start (the level model taken from the map export by export, in
// a test level with a LevelInfo of its own), then taken off again.

#include "app/engineinstall.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/scriptevents.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/textures.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "declarednatives.h"
#include "gamedata.h"
#include "nativecalls.h"
#include "fetidworld.h"
#include "realmap.h"
#include "realworld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

using EV = ExpressionValue;
using nativetest::Values;

namespace
{
	class DecalNativesReal : public leveltest::FetidWorldTest
	{
	protected:
		static void Call(const char* name, UObject* self, Values& values)
		{
			const NativeFunc* body = NativeFunctions::FindNative(NameString(name), NameString("Decal"));
			ASSERT_TRUE(body && *body) << name;
			(*body)(self, values.data());
		}
	};
}

TEST_F(DecalNativesReal, EveryDeclaredNativeResolves)
{
	const enginetest::DeclaredNatives natives = enginetest::CheckDeclaredNatives(world->Class("Decal"), "Decal", {}, true);
	EXPECT_EQ(natives.Count, 2);
	EXPECT_TRUE(natives.Missing.empty()) << "natives of Decal without a body:" << enginetest::ListedLines(natives.Missing);
	EXPECT_TRUE(natives.Mismatched.empty()) << "natives whose parameters differ:" << enginetest::ListedLines(natives.Mismatched);
}

// Below each player start a trace finds the floor; a Decal 8 units above it,
// facing up, attaches: AttachDecal answers the test level's LevelInfo and
// lists the nodes that hold its pieces, each piece a polygon on its node's
// plane with texture coordinates inside the texture. DetachDecal leaves no
// piece of it on any node.
TEST_F(DecalNativesReal, DecalsOnFetidsFloors)
{
	ASSERT_NE(Fetid->Level, nullptr);
	ASSERT_EQ(Fetid->Starts.size(), leveltest::FetidMap::PlayerStarts);
	world->Level->Model = Fetid->Level;
	world->Level->Collision.Init(world->Info, world->Level, Fetid->Level);
	Package* engine = world->Manager().GetPackage(NameString("Engine"));
	ASSERT_NE(engine, nullptr);
	auto* texture = UObject::Cast<UTexture>(engine->GetUObject(NameString("Texture"), NameString("DefaultTexture")));
	ASSERT_NE(texture, nullptr);
	const float uSize = float(texture->USize());
	const float vSize = float(texture->VSize());
	ASSERT_GT(uSize, 0.0f);
	ASSERT_GT(vSize, 0.0f);

	size_t attached = 0;
	size_t pieces = 0;
	for (UActor* start : Fetid->Starts)
	{
		const vec3 at = start->Location();
		SCOPED_TRACE(start->Name.ToString() + " at " + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z));
		TraceHitList down = world->Level->Collision.TraceWorld(at, 0.0f, vec3(0.0f, 0.0f, -1.0f), 1000.0f, false);
		ASSERT_FALSE(down.IsEmpty()) << "a player start stands above a floor";
		ASSERT_GT(down[0].Normal.z, 0.7f) << "a floor faces up";
		const vec3 floor = at + vec3(0.0f, 0.0f, -down[0].Time);

		UDecal* decal = world->Spawn<UDecal>(world->Class("Decal"), floor + vec3(0.0f, 0.0f, 8.0f), 0.0f, 0.0f, false);
		decal->Texture() = texture;
		decal->DrawScale() = 1.0f;
		decal->Rotation() = Rotator(16384, 0, 0);
		Values attach{ EV::FromFloat(32.0f), EV(), EV::FromObject(nullptr) };
		Call("AttachDecal", decal, attach);
		EXPECT_EQ(attach[2].ToObject(), world->Info);
		ASSERT_GE(decal->AttachedNodes.Count, 1u);
		EXPECT_NE(std::find(decal->AttachedNodes.begin(), decal->AttachedNodes.end(), down[0].SurfaceNode), decal->AttachedNodes.end())
			<< "the node the trace hit holds a piece";

		for (BspNode* node : decal->AttachedNodes)
		{
			size_t own = 0;
			for (const BspNodeDecal& piece : node->Decals)
			{
				if (piece.Decal != decal)
					continue;
				own++;
				pieces++;
				ASSERT_GE(piece.Polygon.Count, 3u);
				ASSERT_EQ(piece.TexCoords.Count, piece.Polygon.Count);
				const vec3 normal(node->Plane[0], node->Plane[1], node->Plane[2]);
				for (uint64_t k = 0; k < piece.Polygon.Count; k++)
				{
					EXPECT_NEAR(dot(normal, piece.Polygon[k]), node->Plane[3], 0.1f) << "point " << k;
					EXPECT_GE(piece.TexCoords[k].x, -0.01f);
					EXPECT_LE(piece.TexCoords[k].x, uSize + 0.01f);
					EXPECT_GE(piece.TexCoords[k].y, -0.01f);
					EXPECT_LE(piece.TexCoords[k].y, vSize + 0.01f);
				}
			}
			EXPECT_GE(own, 1u);
		}
		attached++;

		Values none;
		Call("DetachDecal", decal, none);
		EXPECT_EQ(decal->AttachedNodes.Count, 0u);
		for (const BspNode& node : Fetid->Level->Nodes)
		{
			for (const BspNodeDecal& piece : node.Decals)
				ASSERT_NE(piece.Decal, decal);
		}
	}
	std::cout << attached << " decals attached, " << pieces << " pieces\n";
	EXPECT_EQ(attached, leveltest::FetidMap::PlayerStarts);
}
