// Deus Ex's flag store over the stand-in classes laid out in memory, holding
// 5,000 int and bool flags: GetBool through the native table (target median
// 150 ns) and a walk of an iteration over every flag (target 1 ms). And a
// conversation of 50 events bound to a level of 2,000 actors through
// BindEvents (target 1 ms).

#include "deusex/consys.h"
#include "deusex/deusexinstall.h"
#include "deusex/deusexregistrars.h"
#include "deusex/flags.h"
#include "level/level.h"
#include "level/levelinstall.h"
#include "natives/objectservices.h"
#include "level/scriptevents.h"
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"
#include "vm/vminstall.h"

#include "deusexclassesinmemory.h"
#include "gamelaunch.h"
#include "scratch.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// A Deus Ex manager over an empty folder, the classes in memory, an
	// Extension package whose class exports are those classes, and a store of
	// 5,000 flags: made once for the program.
	struct Flags
	{
		Flags()
		{
			InstallVmSubsystem();
			InstallLevelScriptRuntime();
			InstallNativeSubsystem();
			InstallLevelSubsystem();
			InstallDeusExSubsystem();
			InstallNativeClasses();
			enginetest::InMemoryDeusEx deusEx = enginetest::StartInMemoryDeusEx(folder.Path());
			manager = std::move(deusEx.Manager);
			classes = std::move(deusEx.Classes);

			// The linked root in the manager's package map holds the package, so it is found under
			// the name Extension without a package file in the scratch folder.
			Package* extension = NewPackageFromStrings(manager.get(), "Extension", "");
			auto root = std::make_unique<GCRoot>();
			root->Link();
			root->Object = extension;
			manager->packages[NameString("Extension")] = std::move(root);
			// Slot i of objects belongs to export i, so each class in memory takes the place of
			// the export with its name. An export whose name is not in the map keeps its slot as
			// it was.
			for (uint64_t i = 0; i < extension->exports.Count; i++)
			{
				auto found = classes.find(extension->GetName(extension->exports[i].ObjectName).ToString());
				if (found != classes.end())
					extension->objects[i] = found->second;
			}
			// Emptying the tables first means that what BM_FlagGetBool finds there was put in by
			// the registrar on the next line, not left by the installs above.
			NativeFunctions::ClearNativeTables();
			RegisterFlagBaseNatives();

			store = UObject::Cast<UFlagBase>(manager->GetTransientPackage()->NewObject(NameString("FlagBase"), classes.at("FlagBase"), ObjectFlags(0x4000), true));
			for (int i = 0; i < 5000; i++)
			{
				// The running number makes each name unique while the prefix repeats every 16:
				// flag 17 is the bool M1_Flag17, flag 32 the int M0_Flag32 with the value 32.
				NameString name("M" + std::to_string(i % 16) + "_Flag" + std::to_string(i));
				if (i % 2)
					store->SetFlag<UFlagBool>(name, true, std::nullopt, std::nullopt);
				else
					store->SetFlag<UFlagInt>(name, i, std::nullopt, std::nullopt);
				names.push_back(name);
			}
		}

		static Flags& Get()
		{
			// Made on the first call and shared by the benchmarks. The Conversations constructor
			// calls this too, so the flags are complete before the conversations are and are
			// destroyed after them.
			static Flags flags;
			return flags;
		}

		// Declared before the manager, so the folder is destroyed after the manager that was
		// started on it.
		qetest::ScratchFolder folder;
		std::unique_ptr<PackageManager> manager;
		std::map<std::string, UClass*> classes;
		UFlagBase* store = nullptr;
		std::vector<NameString> names;
	};

	// Asks for every flag name in turn as a bool: half are bools, half ints.
	void BM_FlagGetBool(benchmark::State& state)
	{
		Flags& flags = Flags::Get();
		const NativeFunc* body = NativeFunctions::FindNative(1110);
		if (!body)
		{
			qebench::Fail(state, "GetBool is not registered");
			return;
		}
		// The first value carries the flag's name and the second is read back as the result. Both
		// are set again before each call, so a true left by a bool flag can't be read as the
		// answer for the int flag after it.
		std::vector<ExpressionValue> values(2);
		size_t next = 0;
		for (auto _ : state)
		{
			values[0] = ExpressionValue::FromName(flags.names[next]);
			values[1] = ExpressionValue::FromBool(false);
			(*body)(flags.store, values.data());
			benchmark::DoNotOptimize(values[1].ToBool());
			next = next + 1 == flags.names.size() ? 0 : next + 1;
		}
		qebench::Work(state, "flags", double(state.iterations()));
	}
	BENCHMARK(BM_FlagGetBool);

	void BM_FlagIterateAll(benchmark::State& state)
	{
		Flags& flags = Flags::Get();
		// Counts flags over all rounds, so the work is reported per flag returned and not per
		// walk.
		double returned = 0;
		for (auto _ : state)
		{
			// Each round needs an iterator of its own, since the walk runs it to its end. Creating
			// and destroying it is part of the time measured.
			int32_t handle = flags.store->CreateIterator(std::nullopt);
			NameString name;
			uint8_t type = 0;
			int count = 0;
			while (flags.store->GetNextFlag(handle, name, &type))
				count++;
			flags.store->DestroyIterator(handle);
			if (count != 5000)
				qebench::Fail(state, "the iteration did not return every flag once");
			returned += count;
			benchmark::DoNotOptimize(count);
		}
		qebench::Work(state, "flags", returned);
	}
	BENCHMARK(BM_FlagIterateAll)->Unit(benchmark::kMicrosecond);

	// The level the conversation natives bind from.
	struct LevelOnly : ObjectNativesHost
	{
		ULevelBase* level = nullptr;
		ULevelBase* CurrentLevel() override { return level; }
	};

	// 2,000 scripted pawns of 500 names (four of each, in other letter
	// cases), and a conversation of 50 events of the five kinds that bind,
	// naming them and some no one carries.
	struct Conversations
	{
		Conversations()
		{
			// The pawns and events below are made from the classes and the manager of this store,
			// so it has to exist first.
			Flags& flags = Flags::Get();
			Package* map = NewPackageFromStrings(flags.manager.get(), "ConMap", "");
			auto root = std::make_unique<GCRoot>();
			root->Link();
			root->Object = map;
			flags.manager->packages[NameString("ConMap")] = std::move(root);
			UClass* pawn = flags.classes.at("ScriptedPawn");
			// These offsets are shared state outside this struct, looked up in the ScriptedPawn
			// class before the first actor is given its name.
			PropOffsets_Actor.BindName = FindPropertyOffset(pawn, "BindName");
			PropOffsets_Actor.BarkBindName = FindPropertyOffset(pawn, "BarkBindName");
			level = GC::New<ULevel>(NameString("MyLevel"), nullptr, ObjectFlags(0));
			level->Package = map;
			for (int i = 0; i < 2000; i++)
			{
				UActor* actor = UObject::Cast<UActor>(map->NewObject(NameString(), pawn, ObjectFlags(0), true));
				// Actors 7 and 507 become Person7, actors 1007 and 1507 person7: four carriers of
				// one name in two spellings.
				std::string name = "Person" + std::to_string(i % 500);
				if (i >= 1000)
					name[0] = 'p';
				actor->BindName<std::string>() = name;
				level->Actors.Add(actor);
			}
			host.level = level;

			conversation = UObject::Cast<UConversation>(map->NewObject(NameString("Con"), flags.classes.at("Conversation"), ObjectFlags(0), true));
			struct Kind
			{
				const char* Class;
				uint8_t Code;
				std::vector<PropertyOffset> Names;
			};
			// The offsets are copied into this table, so they must have their values before this
			// line runs. Code is what goes into eventType, and Names are the string properties to
			// fill for that class.
			const std::vector<Kind> kinds = {
				{ "ConEventSpeech", 0, { PropOffsets_ConEventSpeech.speakerName, PropOffsets_ConEventSpeech.speakingToName } },
				{ "ConEventTransferObject", 5, { PropOffsets_ConEventTransferObject.fromName, PropOffsets_ConEventTransferObject.toName } },
				{ "ConEventMoveCamera", 6, { PropOffsets_ConEventMoveCamera.cameraActorName } },
				{ "ConEventAnimation", 7, { PropOffsets_ConEventAnimation.eventOwnerName } },
				{ "ConEventTrade", 8, { PropOffsets_ConEventTrade.eventOwnerName } },
			};
			// The list is built from its tail: event 0 gets a null successor and each later event
			// points to the one made before it. The head is therefore event 49, and 49 % 5 = 4
			// makes it a ConEventTrade, which BM_ConversationBindEvents relies on.
			UObject* next = nullptr;
			for (int i = 0; i < 50; i++)
			{
				const Kind& kind = kinds[size_t(i) % kinds.size()];
				auto* event = UObject::Cast<UConEvent>(map->NewObject(NameString(), flags.classes.at(kind.Class), ObjectFlags(0), true));
				event->eventType() = kind.Code;
				event->nextEvent() = next;
				int n = 0;
				// Event 1 gets PERSON7 and PERSON8, event 49 gets PERSON343. Every tenth event is
				// a ConEventSpeech, and both its names are Nobody. The capitals match neither
				// spelling of the actors, so a name binds only where letter case is ignored.
				for (const PropertyOffset& offset : kind.Names)
					PropertyRef<std::string>(event, offset) = i % 10 == 0 ? "Nobody" : "PERSON" + std::to_string((i * 7 + n++) % 500);
				next = event;
			}
			conversation->eventList() = next;
		}

		static Conversations& Get()
		{
			static Conversations conversations;
			return conversations;
		}

		ULevel* level = nullptr;
		UConversation* conversation = nullptr;
		LevelOnly host;
	};

	void BM_ConversationBindEvents(benchmark::State& state)
	{
		Conversations& conversations = Conversations::Get();
		// The host supplies the level through CurrentLevel. It is taken out again after the loop,
		// so that no later benchmark sees this level.
		ObjectNativesHost::Install(&conversations.host);
		UObject* headOwner = nullptr;
		for (auto _ : state)
		{
			conversations.conversation->BindEvents(nullptr);
			// Reading through the ConEventTrade offset is valid only because the head of the list
			// is of that class. Its name, PERSON343, has carriers, so a null owner after the loop
			// means that the binding did not work.
			headOwner = PropertyRef<UObject*>(conversations.conversation->eventList(), PropOffsets_ConEventTrade.eventOwner);
			benchmark::DoNotOptimize(headOwner);
		}
		ObjectNativesHost::Install(nullptr);
		if (!headOwner)
			qebench::Fail(state, "the conversation bound no one");
		qebench::Work(state, "conversations", double(state.iterations()));
	}
	BENCHMARK(BM_ConversationBindEvents)->Unit(benchmark::kMicrosecond);
}
