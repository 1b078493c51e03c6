#include "app/mods/pathfix.h"

#include "app/engine.h"
#include "app/mods/movementfixes.h"
#include "core/logger.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/scripthooks.h"

#include <cctype>
#include <cmath>
#include <unordered_map>

namespace HP1::Mods
{
	namespace
	{
		struct PathLinkRecord
		{
			const char* map;
			const char* from;
			const char* to;
		};

		// Links the titles' maps lack.
		const PathLinkRecord PathLinkTable[] = {
			{ "Lev_Tut3b", "HPath_F3", "baseStation1" },
		};

		// Compared only, never followed.
		ULevel* lastPathLevel = nullptr;

		struct FireCrabState
		{
			UClass* hookedClass = nullptr;
			UFunction* replaced = nullptr;
			ULevel* level = nullptr;
			std::unordered_map<UObject*, float> radii;
		};

		FireCrabState& FireCrab()
		{
			static FireCrabState state;
			return state;
		}

		bool EqualsFolded(const std::string& a, const std::string& b)
		{
			if (a.size() != b.size())
				return false;
			for (size_t i = 0; i < a.size(); i++)
			{
				if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
					return false;
			}
			return true;
		}

		ULevel* CurrentLevel()
		{
			return Engine::Instance ? Engine::Instance->Level : nullptr;
		}
	}

	void ApplyPathFixes()
	{
		ApplyPathFixes(CurrentLevel());
	}

	void ApplyPathFixes(ULevel* level)
	{
		if (!level || level == lastPathLevel)
			return;
		lastPathLevel = level;

		std::string map = level->Package ? level->Package->GetPackageName().ToString() : std::string();
		for (const PathLinkRecord& record : PathLinkTable)
		{
			if (!EqualsFolded(map, record.map))
				continue;
			UNavigationPoint* from = FindNavigationPoint(level, record.from);
			UNavigationPoint* to = FindNavigationPoint(level, record.to);
			if (from && to)
				AddPathLink(level, from, to);
		}
	}

	void ResetPathFixes()
	{
		lastPathLevel = nullptr;
	}

	UNavigationPoint* FindNavigationPoint(ULevel* level, const std::string& name)
	{
		if (!level)
			return nullptr;
		for (UActor* actor : level->Actors)
		{
			UNavigationPoint* point = UObject::TryCast<UNavigationPoint>(actor);
			if (point && EqualsFolded(point->Name.ToString(), name))
				return point;
		}
		return nullptr;
	}

	void AddPathLink(ULevel* level, UNavigationPoint* from, UNavigationPoint* to)
	{
		auto& paths = from->Paths();
		int slot = -1;
		for (int i = 0; i < 16; i++)
		{
			if (paths[i] < 0)
			{
				slot = i;
				break;
			}
		}
		if (slot < 0)
			return;

		ReachSpec spec;
		vec3 between = to->Location() - from->Location();
		spec.Distance = int32_t(std::sqrt(dot(between, between)));
		spec.Start = from;
		spec.End = to;
		spec.CollisionRadius = int32_t(from->CollisionRadius());
		spec.CollisionHeight = int32_t(from->CollisionHeight());
		spec.Flags = 2;
		spec.bPruned = 0;
		paths[slot] = int32_t(level->PathLinks.Count);
		level->PathLinks.Add(spec);
		LogMessage("Path fix: " + from->Name.ToString() + " -> " + to->Name.ToString());
	}

	void InstallFireCrabHook()
	{
		if (!Engine::Instance || !Engine::Instance->Packages)
			return;
		InstallFireCrabHook(Engine::Instance->Packages->FindClass(NameString("hgame.firecrab")));
	}

	void InstallFireCrabHook(UClass* crabClass)
	{
		FireCrabState& state = FireCrab();
		if (!crabClass || crabClass == state.hookedClass)
			return;
		state.hookedClass = crabClass;
		state.replaced = HookScriptFunction(crabClass, nullptr, "pushDirection",
			[](UObject* crab, ExpressionValue* args) { FireCrabPushDirection(crab, args, CurrentLevel()); });
	}

	void FireCrabPushDirection(UObject* object, ExpressionValue* args, ULevel* currentLevel)
	{
		UActor* crab = UObject::Cast<UActor>(object);
		FireCrabState& state = FireCrab();

		if (crab->GetStateName() == NameString("DoFlip"))
		{
			if (currentLevel != state.level)
			{
				state.radii.clear();
				state.level = currentLevel;
			}
			auto known = state.radii.find(crab);
			if (known == state.radii.end())
				state.radii.emplace(crab, crab->CollisionRadius());
			else if (crab->CollisionRadius() != known->second)
				crab->SetCollisionSize(known->second, crab->CollisionHeight());
		}

		if (UObject::TryCast<UMover>(crab->Base()))
		{
			args[0].Store(ExpressionValue::FromVector(vec3(0.0f, 0.0f, -1.0f)));
		}
		else if (state.replaced)
		{
			ExpressionValue result = Frame::Call(state.replaced, crab, nullptr, 0);
			if (!result.IsNone())
				args[0].Store(result);
		}
	}
}
