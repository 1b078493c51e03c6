/*
 * Plays a list of timed text commands from the HP1_EXEC environment variable against the running
 * level. RunExecScript parses the variable on its first call, then takes at most one due entry off
 * the front of the queue per call and hands it to RunExecCommand. That picks a handler by the
 * command's beginning; text that fits no handler goes to the engine's console. Handlers that look
 * up actors by name or tag walk the list from ExecActors. The parsed script is the one piece of
 * state kept between calls, and ResetExecScript drops it.
 */
#include "app/mods/envhooks.h"
#include "app/mods/envgeometry.h"
#include "app/mods/modclock.h"
#include "app/mods/modframe.h"

#include "app/engine.h"
#include "core/logger.h"
#include "level/actor.h"
#include "level/level.h"
#include "level/model.h"
#include "level/scriptevents.h"
#include "package/packagemanager.h"
#include "package/propertyoffset.h"
#include "package/uobject.h"
#include "package/uproperty.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace HP1::EnvHooks
{
	namespace
	{
		struct ExecEntry
		{
			float Time = 0.0f;
			std::string Command;
		};

		// Read is kept apart from the queue because an empty queue can also mean an unset variable
		// or a finished script, and neither may cause a second parse.
		struct ExecScript
		{
			bool Read = false;
			std::vector<ExecEntry> Queue;
		};

		ExecScript& Script()
		{
			static ExecScript script;
			return script;
		}

		// The rest of the stream after its white space, as std::getline gives it.
		std::string RestOfLine(std::istringstream& in)
		{
			in >> std::ws;
			std::string rest;
			std::getline(in, rest);
			return rest;
		}

		void ParseScript(ExecScript& script)
		{
			// Set before the early return, so an unset variable is looked up once and not on every
			// frame.
			script.Read = true;
			const char* text = std::getenv("HP1_EXEC");
			if (!text)
				return;
			std::istringstream in(text);
			std::string item;
			while (std::getline(in, item, ';'))
			{
				// Only the first colon separates time from command, so later colons stay in the
				// command: "2.5:open a:b" gives 2.5 and "open a:b". A semicolon always ends the
				// item and so cannot be part of a command.
				const size_t colon = item.find(':');
				if (item.empty() || colon == std::string::npos)
					continue;
				ExecEntry entry;
				// std::stof raises std::invalid_argument or std::out_of_range for
				// a time that is not a number: the tester's own variable ends the
				// run through the fatal-error path.
				entry.Time = std::stof(item.substr(0, colon));
				entry.Command = item.substr(colon + 1);
				// Entries keep the order in which they were written; they are not sorted by time.
				script.Queue.push_back(std::move(entry));
			}
		}

		std::string CountText(int count)
		{
			return std::to_string(count);
		}

		// Moves the player, then shifts each HPBase.BaseCam actor and its stored location history
		// by the same displacement, so that the camera keeps its place relative to the player.
		void Teleport(const std::string& rest)
		{
			float x = 0.0f, y = 0.0f, z = 0.0f;
			if (std::sscanf(rest.c_str(), "%f %f %f", &x, &y, &z) < 3)
				return;
			const Mods::ModWorld world = Mods::CurrentModWorld();
			UActor* player = UObject::TryCast<UActor>(world.player);
			if (!player)
				return;
			const vec3 before = player->Location();
			const bool ok = player->SetLocation(vec3(x, y, z));
			LogMessage(std::string("HP1 exec: teleport ") + (ok ? "ok" : "blocked"));
			if (!ok || !world.packages)
				return;
			UClass* camClass = world.packages->FindClass(NameString("HPBase.BaseCam"));
			if (!camClass)
				return;
			// Measured from where the player really ended up, which need not be the requested
			// point.
			const vec3 delta = player->Location() - before;
			const PropertyOffset history = FindPropertyOffset(camClass, "previousLocations");
			for (UActor* actor : ExecActors())
			{
				if (!actor->IsA(camClass->Name))
					continue;
				actor->SetLocation(actor->Location() + delta);
				for (uint64_t i = 0; i < 16; i++)
				{
					// Each element is a vec3 of 12 bytes, so element 3 lies 36 bytes after the
					// first. An offset of all ones is left as it is, because adding 12 to it would
					// wrap around to 11 and look like a real offset.
					PropertyOffset element = history;
					if (history.DataOffset != ~uint64_t(0))
						element.DataOffset = history.DataOffset + 12 * i;
					PropertyRef<vec3>(actor, element) += delta;
				}
			}
		}

		// The name must match in full and holds at most 127 characters without white space. Each
		// actor that bears it is moved and gets its own log line.
		void Place(const std::string& rest)
		{
			char name[128] = {};
			float x = 0.0f, y = 0.0f, z = 0.0f;
			if (std::sscanf(rest.c_str(), "%127s %f %f %f", name, &x, &y, &z) < 4)
				return;
			for (UActor* actor : ExecActors())
			{
				if (actor->Name.ToString() != name)
					continue;
				const bool ok = actor->SetLocation(vec3(x, y, z));
				LogMessage(std::string("HP1 exec: place ") + name + (ok ? " ok" : " blocked"));
			}
		}

		// Sends the Trigger event to each actor with this tag, passing the player as both
		// arguments. The loop runs over the copy made by ExecActors, so an event that changes the
		// level's actor list does not disturb the iteration.
		void Trigger(const std::string& tag)
		{
			UObject* player = Mods::CurrentModWorld().player;
			const NameString tagName(tag);
			int count = 0;
			for (UActor* actor : ExecActors())
			{
				if (actor->Tag() != tagName)
					continue;
				Array<ExpressionValue> args;
				args.Add(ExpressionValue::FromObject(player));
				args.Add(ExpressionValue::FromObject(player));
				CallEvent(actor, EventName::Trigger, std::move(args));
				count++;
			}
			LogMessage("HP1 exec: triggered " + CountText(count) + " actors");
		}

		void Travel(const std::string& url)
		{
			UObject* console = Mods::CurrentModWorld().console;
			if (!console)
				return;
			Array<ExpressionValue> args;
			args.Add(ExpressionValue::FromString(std::string(url)));
			args.Add(ExpressionValue::FromBool(true));
			CallEventByName(console, NameString("ChangeLevel"), std::move(args));
		}

		// The first space ends the name prefix and everything after it is the state name. Without
		// a space nothing happens and nothing is logged.
		void State(const std::string& rest)
		{
			const size_t space = rest.find(' ');
			if (space == std::string::npos)
				return;
			const std::string prefix = rest.substr(0, space);
			const std::string state = rest.substr(space + 1);
			int count = 0;
			for (UActor* actor : ExecActors())
			{
				if (!BeginsWith(actor->Name.ToString(), prefix))
					continue;
				actor->GotoState(NameString(state), NameString("None"));
				count++;
			}
			LogMessage("HP1 exec: " + CountText(count) + " actors to state " + state);
		}

		// Sends Bump to each actor whose name begins with the first word, with the actor named in
		// full by the second word as the argument. If no actor has that name, the log reports 0
		// bumped actors.
		void Bump(const std::string& rest)
		{
			std::istringstream in(rest);
			std::string prefix, bumperName;
			in >> prefix >> bumperName;
			const std::vector<UActor*> actors = ExecActors();
			UActor* bumper = nullptr;
			for (UActor* actor : actors)
			{
				if (actor->Name.ToString() == bumperName)
					bumper = actor;
			}
			int count = 0;
			if (bumper)
			{
				for (UActor* actor : actors)
				{
					if (!BeginsWith(actor->Name.ToString(), prefix))
						continue;
					Array<ExpressionValue> args;
					args.Add(ExpressionValue::FromObject(bumper));
					CallEvent(actor, EventName::Bump, std::move(args));
					count++;
				}
			}
			LogMessage("HP1 exec: bumped " + CountText(count) + " actors");
		}

		// Calls the function without arguments. The count tells how many actors matched the prefix
		// and says nothing about what the calls did.
		void Call(const std::string& rest)
		{
			std::istringstream in(rest);
			std::string prefix, function;
			in >> prefix >> function;
			int count = 0;
			for (UActor* actor : ExecActors())
			{
				if (!BeginsWith(actor->Name.ToString(), prefix))
					continue;
				CallEventByName(actor, NameString(function));
				count++;
			}
			LogMessage("HP1 exec: called " + function + " on " + CountText(count) + " actors");
		}

		// Logs the property of each matching actor, one line per element for a fixed-size array.
		// Actors without the property are passed over silently.
		void Get(const std::string& rest)
		{
			std::istringstream in(rest);
			std::string prefix, name;
			in >> prefix >> name;
			for (UActor* actor : ExecActors())
			{
				if (!BeginsWith(actor->Name.ToString(), prefix))
					continue;
				UProperty* property = FindActorProperty(actor, name);
				if (!property)
					continue;
				const std::string head = "HP1 get " + actor->Name.ToString() + "." + name;
				if (property->ArrayDimension > 1)
				{
					// The elements lie one stride apart from the property's own address, so
					// element i is read at base + stride * i.
					uint8_t* base = static_cast<uint8_t*>(actor->PropertyValueRef(property));
					const size_t stride = property->GetElementStride();
					for (int32_t i = 0; i < property->ArrayDimension; i++)
						LogMessage(head + "[" + std::to_string(i) + "] = " + property->ValueToString(base + stride * size_t(i)));
				}
				else
				{
					LogMessage(head + " = " + actor->GetPropertyAsString(property->Name));
				}
			}
		}

		// Takes a name prefix, a property with an optional [index], and the rest of the line as
		// the value, which may therefore contain spaces.
		void Set(const std::string& rest)
		{
			std::istringstream in(rest);
			std::string prefix, spec;
			in >> prefix >> spec;
			const std::string value = RestOfLine(in);
			std::string name = spec;
			int index = -1;
			const size_t bracket = spec.find('[');
			if (bracket != std::string::npos)
			{
				// atoi stops at the closing bracket, so "Foo[2]" gives index 2 and the name "Foo".
				// Without a bracket the index stays -1, which selects the assignment by property
				// name below.
				index = std::atoi(spec.c_str() + bracket + 1);
				name = spec.substr(0, bracket);
			}
			int count = 0;
			for (UActor* actor : ExecActors())
			{
				if (!BeginsWith(actor->Name.ToString(), prefix))
					continue;
				UProperty* property = FindActorProperty(actor, name);
				if (!property)
					continue;
				const int32_t dimension = property->ArrayDimension;
				// Checked per actor, since the same name may belong to different properties in
				// different classes. With dimension 4 the indexes 0 to 3 pass; a property of
				// dimension 1 is no array and refuses even [0].
				if (index >= dimension || (index == 0 && dimension == 1))
				{
					LogMessage("HP1 exec: " + actor->Name.ToString() + "." + name + " has no element " + std::to_string(index));
					continue;
				}
				if (index < 0)
				{
					actor->SetPropertyFromString(property->Name, value);
				}
				else
				{
					uint8_t* base = static_cast<uint8_t*>(actor->PropertyValueRef(property));
					property->SetValueFromString(base + property->GetElementStride() * size_t(index), value);
				}
				count++;
			}
			LogMessage("HP1 exec: set " + name + " on " + CountText(count) + " actors");
		}

		// Calls a function on the console object or on an object reached from it through a dotted
		// path of object properties.
		void Console(const std::string& command)
		{
			std::istringstream in(command);
			std::string first, function;
			in >> first >> function;
			const std::string argumentText = RestOfLine(in);

			UObject* target = Mods::CurrentModWorld().console;
			// "@console" has 8 characters, so anything longer carries a path. "@console.A.B"
			// leaves ".A.B", which splits into an empty piece, "A" and "B"; the empty one is
			// skipped, and a null object on the way ends the walk.
			if (first.size() > 8)
			{
				std::istringstream path(first.substr(8));
				std::string piece;
				while (target && std::getline(path, piece, '.'))
				{
					if (!piece.empty())
						target = target->GetObjectPropertyByName(NameString(piece));
				}
			}

			Array<ExpressionValue> args;
			std::istringstream words(argumentText);
			std::string word;
			while (words >> word)
			{
				// One word that is neither a number, a boolean nor an object turns the whole
				// argument text into a single string. "3 true" passes an Int and a Bool, while "3
				// big doors" passes just the string "3 big doors".
				ExpressionValue value = ParsePropertyValue(word);
				if (value.GetType() == ExpressionValueType::String)
				{
					args = Array<ExpressionValue>();
					args.Add(ExpressionValue::FromString(std::string(argumentText)));
					break;
				}
				args.Add(std::move(value));
			}

			if (target && !function.empty())
				CallEventByName(target, NameString(function), std::move(args));
			else
				LogMessage("HP1 exec: no object for " + first);
		}

		void ConsoleLine(const std::string& command)
		{
			Engine* engine = Engine::Instance;
			if (!engine)
				return;
			// Gives BitfieldBool a bit to write its answer to; the answer is not used here.
			uint32_t handledWord = 0;
			engine->ConsoleCommand(Mods::CurrentModWorld().player, command, BitfieldBool(&handledWord, 1));
		}
	}

	// Returns a fresh vector on each call, empty when there is no level, so callers may run script
	// code while they iterate over it.
	std::vector<UActor*> ExecActors()
	{
		std::vector<UActor*> actors;
		ULevel* level = Mods::CurrentModWorld().level;
		if (!level)
			return actors;
		for (UActor* actor : level->Actors)
		{
			if (actor)
				actors.push_back(actor);
		}
		return actors;
	}

	// The front entry holds back those behind it: with "5:a;2:b", b waits until a has run at 5 and
	// follows on the next call.
	void RunExecScript(float t)
	{
		ExecScript& script = Script();
		if (!script.Read)
			ParseScript(script);
		if (script.Queue.empty() || t < script.Queue.front().Time)
			return;
		const Mods::ModWorld world = Mods::CurrentModWorld();
		// Tested before the entry leaves the queue, so a due command waits for the viewport and
		// the player and is not lost.
		if (!world.hasViewport || !world.player)
			return;
		// The text is moved out and the entry erased before the command runs, so each entry runs
		// once, whatever its outcome.
		const std::string command = std::move(script.Queue.front().Command);
		script.Queue.erase(script.Queue.begin());
		char time[64];
		std::snprintf(time, sizeof(time), "%f", double(t));
		LogMessage("HP1 exec t=" + std::string(time) + ": " + command);
		RunExecCommand(command);
	}

	void RunExecCommand(const std::string& command)
	{
		struct Prefixed
		{
			const char* Beginning;
			void (*Run)(const std::string& rest);
		};
		// The beginnings end in a space, so a bare "@polys" matches none of them and goes to the
		// console as plain text.
		static const Prefixed commands[] = {
			{ "@teleport ", &Teleport },
			{ "@place ", &Place },
			{ "@trigger ", &Trigger },
			{ "@travel ", &Travel },
			{ "@state ", &State },
			{ "@bump ", &Bump },
			{ "@call ", &Call },
			{ "@polys ", &DumpPolys },
			{ "@surfs ", &DumpSurfaces },
			{ "@sweep ", &DumpSweep },
			{ "@hull ", &DumpHull },
			{ "@get ", &Get },
			{ "@set ", &Set },
		};
		for (const Prefixed& entry : commands)
		{
			if (BeginsWith(command, entry.Beginning))
			{
				entry.Run(command.substr(std::char_traits<char>::length(entry.Beginning)));
				return;
			}
		}
		// Compared without a trailing space because a property path may follow directly, as in
		// "@console.A".
		if (BeginsWith(command, "@console"))
			Console(command);
		else
			ConsoleLine(command);
	}

	// Tries boolean, integer and quoted object in that order and falls back to String. "-5"
	// becomes an Int, but "1.5" stays a String because of its dot.
	ExpressionValue ParsePropertyValue(const std::string& word)
	{
		// Only the word is lowered, so the text to compare with must be given in lower case.
		auto equalsNoCase = [&](const char* text) {
			const size_t length = std::char_traits<char>::length(text);
			if (word.size() != length)
				return false;
			for (size_t i = 0; i < length; i++)
			{
				if (std::tolower(static_cast<unsigned char>(word[i])) != text[i])
					return false;
			}
			return true;
		};
		if (equalsNoCase("true"))
			return ExpressionValue::FromBool(true);
		if (equalsNoCase("false"))
			return ExpressionValue::FromBool(false);
		if (!word.empty() && word.find_first_not_of("-0123456789") == std::string::npos)
			return ExpressionValue::FromInt(std::atoi(word.c_str()));
		auto quoted = [&](const char* head) {
			return word.size() >= 6 && BeginsWith(word, head) && word.back() == '\'';
		};
		if (quoted("Class'") || quoted("Actor'"))
		{
			// Drops the six characters of the head and the closing quote: "Actor'Foo1'" has 11
			// characters, so 4 are taken from position 6, giving "Foo1".
			const std::string inner = word.substr(6, word.size() - 7);
			if (word[0] == 'C')
			{
				PackageManager* packages = Mods::CurrentModWorld().packages;
				return ExpressionValue::FromObject(packages ? packages->FindClass(NameString(inner)) : nullptr);
			}
			for (UActor* actor : ExecActors())
			{
				if (actor->Name.ToString() == inner)
					return ExpressionValue::FromObject(actor);
			}
			// An unknown actor name yields a null object and not a String, so the argument keeps
			// its type.
			return ExpressionValue::FromObject(nullptr);
		}
		return ExpressionValue::FromString(std::string(word));
	}

	// HasProperty is asked first, so GetProperty is reached only for a name that the object has.
	UProperty* FindActorProperty(UObject* object, const std::string& name)
	{
		if (!object || name.empty())
			return nullptr;
		const NameString propertyName(name);
		if (!object->HasProperty(propertyName))
			return nullptr;
		return object->GetProperty(propertyName);
	}

	void ResetExecScript()
	{
		// A fresh ExecScript also clears Read, so the next RunExecScript reads the variable again.
		Script() = ExecScript();
	}
}
