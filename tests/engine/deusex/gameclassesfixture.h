#pragma once

// The draw fixture with what the Deus Ex game classes need around them: the
// packages Extension, DeusEx and ConSys whose class exports are the stand-in
// classes (so that FindClass finds them by path), a map package with a level
// whose actor list the test fills, and hosts that give the natives that
// level, that package and the mission's conversations and keep the root
// window and the save the natives hand to the Engine. The manager entered
// the Deus Ex natives.
#include "deusex/consys.h"
#include "deusex/deusexclasses.h"
#include "deusex/deusexregistrars.h"
#include "deusex/gamehost.h"
#include "level/level.h"
#include "natives/objectservices.h"
#include "package/packageformat.h"
#include "vm/nativefunctions.h"

#include "drawfixture.h"
#include "nativecalls.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dxtest
{
	struct GameClassHosts : ObjectNativesHost, LevelHost, DeusExGameHost
	{
		ULevelBase* level = nullptr;
		Package* map = nullptr;
		UObject* conversations = nullptr;
		URootWindow* root = nullptr;
		// Each request, in order.
		std::vector<std::pair<int32_t, std::string>> saves;

		ULevelBase* CurrentLevel() override { return level; }
		Package* LevelPackage() override { return map; }
		UObject* FindMissionConversations() override { return conversations; }
		void SetRootWindow(URootWindow* window) override { root = window; }
		void RequestSave(int32_t slot, const std::string& description) override { saves.emplace_back(slot, description); }
	};

	class GameClassFixture : public DrawFixture
	{
	protected:
		void SetUp() override
		{
			DrawFixture::SetUp();
			if (HasFatalFailure())
				return;
			savedActorOffsets = PropOffsets_Actor;
			for (const char* name : { "Extension", "DeusEx", "ConSys" })
				ClassPackage(name);
			map = NewPackageFromStrings(manager.get(), "ConMap", "");
			Keep(map);
			level = GC::New<ULevel>(NameString("MyLevel"), nullptr, ObjectFlags(0));
			level->Package = map;
			gameHosts.level = level;
			gameHosts.map = map;
			ObjectNativesHost::Install(&gameHosts);
			LevelHost::Install(&gameHosts);
			DeusExGameHost::Install(&gameHosts);

			// The actors of these tests are scripted pawns.
			ActorNamesOf("ScriptedPawn");
		}

		void TearDown() override
		{
			DeusExGameHost::Install(nullptr);
			LevelHost::Install(nullptr);
			ObjectNativesHost::Install(nullptr);
			PropOffsets_Actor = savedActorOffsets;
			DrawFixture::TearDown();
		}

		// The Actor properties of the Deus Ex names bound to that class's
		// layout: the stand-ins lay each actor class out on its own.
		void ActorNamesOf(const char* className)
		{
			UClass* cls = classes.at(className);
			PropOffsets_Actor.BindName = FindPropertyOffset(cls, "BindName");
			PropOffsets_Actor.BarkBindName = FindPropertyOffset(cls, "BarkBindName");
			PropOffsets_Actor.ConListItems = FindPropertyOffset(cls, "ConListItems");
		}

		void Keep(Package* package)
		{
			auto root = std::make_unique<GCRoot>();
			root->Link();
			root->Object = package;
			manager->packages[package->GetPackageName()] = std::move(root);
		}

		// The package without a file, its class exports (the native classes
		// registered under it, and the stand-in classes of it that have none)
		// standing for the stand-ins.
		Package* ClassPackage(const char* name)
		{
			Package* package = NewPackageFromStrings(manager.get(), name, "");
			Keep(package);
			std::map<std::string, bool> present;
			for (uint64_t i = 0; i < package->exports.Count; i++)
			{
				std::string exported = package->GetName(package->exports[i].ObjectName).ToString();
				auto found = classes.find(exported);
				if (found != classes.end())
					package->objects[i] = found->second;
				present[exported] = true;
			}
			for (const enginetest::StandInPackage& standIn : enginetest::DeusExStandInPackages())
			{
				if (standIn.Name != name)
					continue;
				for (const enginetest::StandInClass& cls : standIn.Classes)
				{
					if (!present[cls.Name])
						AddExport(package, classes.at(cls.Name), 0);
				}
			}
			return package;
		}

		// Enters the object as an export of the package (of the class at
		// classRef; 0 for a class); returns its reference.
		static int32_t AddExport(Package* package, UObject* object, int32_t classRef)
		{
			package->names.Add(NameTableEntry{ object->Name, 0 });
			ExportTableEntry entry;
			entry.ClassRef = classRef;
			entry.ObjectName = int32_t(package->names.Count - 1);
			package->exports.Add(entry);
			package->objects.push_back(object);
			return int32_t(package->exports.Count);
		}

		UObject* New(const char* className, const char* name = "")
		{
			return map->NewObject(NameString(name), classes.at(className), ObjectFlags(0), true);
		}

		// A scripted pawn of the level with those names.
		UActor* Actor(const std::string& bindName, const std::string& barkName = "")
		{
			UActor* actor = UObject::Cast<UActor>(New("ScriptedPawn"));
			actor->BindName<std::string>() = bindName;
			actor->BarkBindName<std::string>() = barkName;
			level->Actors.Add(actor);
			return actor;
		}

		// A conversation whose chain is the events in order.
		UConversation* Conversation(const std::vector<UObject*>& events, bool firstPerson = false)
		{
			UConversation* conversation = UObject::Cast<UConversation>(New("Conversation", "Con"));
			conversation->bFirstPerson() = firstPerson;
			UObject* next = nullptr;
			for (auto it = events.rbegin(); it != events.rend(); ++it)
			{
				UObject::Cast<UConEvent>(*it)->nextEvent() = next;
				next = *it;
			}
			conversation->eventList() = next;
			return conversation;
		}

		// An event of that class and kind (its names and actors are set by
		// the test).
		UObject* Event(const char* className, uint8_t kind)
		{
			UConEvent* event = UObject::Cast<UConEvent>(New(className));
			event->eventType() = kind;
			return event;
		}

		static UObject*& Ref(UObject* object, const PropertyOffset& offset) { return PropertyRef<UObject*>(object, offset); }
		static std::string& Text(UObject* object, const PropertyOffset& offset) { return PropertyRef<std::string>(object, offset); }

		PropertyOffsets_Actor savedActorOffsets;
		Package* map = nullptr;
		ULevel* level = nullptr;
		GameClassHosts gameHosts;
	};
}
