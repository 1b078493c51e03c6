/*
 * Plays scripted input from environment variables: every hook reads its setting on its first call,
 * keeps it in the shared State(), and acts on it from then on. Key and mouse events go through
 * InputHost(), which is the override host if one is set and the engine otherwise. A key that is
 * pressed in one call is released by a later one, so the timed hooks have to run again and again
 * with a time that moves forward. ResetInputState makes the next calls read the environment
 * afresh.
 */
#include "app/mods/envautomation.h"

#include "app/mods/modframe.h"
#include "app/mods/modprops.h"

#include "app/engine.h"
#include "app/gamewindowhost.h"
#include "core/logger.h"
#include "level/actor.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/uobject.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

// The hooks that play input into the game: timed keys and mouse moves, the
// waypoint walk, the cut-scene skip's Space, the fly toggle, full life
// potions and the fixed camera. Injected input takes the road of the
// window's own events, so the fixes' key hook sees it too.

namespace HP1::EnvHooks
{
	namespace
	{
		// The same codes KeyCodeOfText returns: 38 is its "Up", and 70 is the character code of F.
		constexpr int32_t KeyEnter = 13;
		constexpr int32_t KeyCtrl = 17;
		constexpr int32_t KeySpace = 32;
		constexpr int32_t KeyForward = 38;
		constexpr int32_t KeyFly = 70;

		// An entry goes from waiting to down to done; done keeps it from being pressed again while
		// t is still past its time.
		struct KeyScriptEntry
		{
			float time = 0.0f;
			int32_t key = 0;
			float duration = 0.1f;
			bool down = false;
			bool done = false;
		};

		// The move is sent again in every call inside the time window, so the total distance grows
		// with the frame rate. A duration of 0 sends nothing.
		struct MouseScriptEntry
		{
			float time = 0.0f;
			int32_t dx = 0;
			int32_t dy = 0;
			float duration = 0.0f;
		};

		// An action of 0 is a plain point to pass; number is read for 'w' as the seconds to wait.
		struct Waypoint
		{
			float x = 0.0f;
			float y = 0.0f;
			char action = 0;
			float number = 0.0f;
		};

		struct WaypointGroup
		{
			float start = 0.0f;
			std::vector<Waypoint> points;
		};

		// A switch of -1 has not been read yet, and a release time of 0 means that no key is
		// waiting to be let go.
		struct InputHookState
		{
			bool keysRead = false;
			std::vector<KeyScriptEntry> keys;
			bool mouseRead = false;
			std::vector<MouseScriptEntry> mouse;

			bool waypointsRead = false;
			std::vector<WaypointGroup> groups;
			// Index into the points of the first group; it goes back to 0 when that group is
			// removed.
			size_t pointIndex = 0;
			// The nearest the player has come to the current point, with 0 for not measured yet.
			float bestDistance = 0.0f;
			float lastProgress = 0.0f;
			float jumpRelease = 0.0f;
			float waitUntil = 0.0f;
			bool forwardHeld = false;

			bool cameraRead = false;
			bool cameraActive = false;
			vec3 cameraLocation = vec3(0.0f);
			Rotator cameraRotation;

			int skipCuts = -1;
			float spaceRelease = 0.0f;
			float nextPress = 0.0f;
			int fly = -1;
			bool flyKeyNoted = false;
			int god = -1;

			GameWindowHost* hostOverride = nullptr;
		};

		InputHookState& State()
		{
			static InputHookState state;
			return state;
		}

		// Split with the standard line reader: an empty last item is not one.
		std::vector<std::string> SplitItems(const std::string& text, char separator)
		{
			std::vector<std::string> items;
			std::istringstream stream(text);
			std::string item;
			// "a,,b" gives three items with an empty one in the middle, "a," gives one and an
			// empty text gives none.
			while (std::getline(stream, item, separator))
				items.push_back(item);
			return items;
		}

		// An unset variable reads as empty text, which splits into no items, so its script stays
		// empty.
		std::string Variable(const char* name)
		{
			const char* value = std::getenv(name);
			return value ? std::string(value) : std::string();
		}

		int ReadSwitch(const char* name)
		{
			const char* value = std::getenv(name);
			// Only the first character counts: "0" and "01" are off, while "false" is on.
			return value && value[0] != '\0' && value[0] != '0' ? 1 : 0;
		}

		// May return null when there is neither an override nor an engine; the callers then drop
		// the event.
		GameWindowHost* InputHost()
		{
			InputHookState& state = State();
			if (state.hostOverride)
				return state.hostOverride;
			return Engine::Instance;
		}

		void KeyDown(int32_t key)
		{
			if (GameWindowHost* host = InputHost())
				host->OnWindowKeyDown(InputKey(key));
		}

		void KeyUp(int32_t key)
		{
			if (GameWindowHost* host = InputHost())
				host->OnWindowKeyUp(InputKey(key));
		}

		UObject* Player()
		{
			return HP1::Mods::CurrentModWorld().player;
		}

		// Items look like time:key[:duration]. "2:Space:0.5" holds Space from 2 s to 2.5 s;
		// without the third field it is held for 0.1 s.
		void ReadKeyScript(InputHookState& state)
		{
			// Set before parsing, so a number that makes HookFloat throw is reported once and not
			// in every frame.
			state.keysRead = true;
			for (const std::string& item : SplitItems(Variable("HP1_KEYS"), ','))
			{
				std::vector<std::string> fields = SplitItems(item, ':');
				if (fields.size() > 3)
					fields.resize(3);
				if (fields.size() < 2)
					continue;
				KeyScriptEntry entry;
				entry.key = KeyCodeOfText(fields[1]);
				// An unknown key name comes back as 0 from KeyCodeOfText and is dropped here.
				if (entry.key < 1 || entry.key > 255)
					continue;
				entry.time = HookFloat(fields[0]);
				if (fields.size() > 2 && !fields[2].empty())
					entry.duration = HookFloat(fields[2]);
				state.keys.push_back(entry);
			}
		}

		void ReadMouseScript(InputHookState& state)
		{
			state.mouseRead = true;
			for (const std::string& item : SplitItems(Variable("HP1_MOUSE"), ','))
			{
				MouseScriptEntry entry;
				// All four fields are needed. "1.5:10:-4:0.5" moves by (10, -4) in each frame from
				// 1.5 s to 2 s.
				if (std::sscanf(item.c_str(), "%f:%d:%d:%f", &entry.time, &entry.dx, &entry.dy, &entry.duration) == 4)
					state.mouse.push_back(entry);
			}
		}

		void ReadWaypoints(InputHookState& state)
		{
			state.waypointsRead = true;
			for (const std::string& item : SplitItems(Variable("HP1_GOTO"), '|'))
			{
				// Groups look like start:x,y[,action];x,y and are parted by '|'.
				// "5:100,200;300,400,w2" starts at 5 s, passes the first point and waits 2 s at
				// the second.
				size_t colon = item.find(':');
				if (colon == std::string::npos)
					continue;
				WaypointGroup group;
				group.start = HookFloat(item.substr(0, colon));
				for (const std::string& pointText : SplitItems(item.substr(colon + 1), ';'))
				{
					Waypoint point;
					char action[16] = {};
					// The width of 15 leaves room for the terminator in the 16-byte buffer.
					int fields = std::sscanf(pointText.c_str(), "%f,%f,%15s", &point.x, &point.y, action);
					if (fields < 2)
						continue;
					if (fields == 3)
					{
						point.action = action[0];
						// The letter is followed directly by its number: "w2" is action 'w' with
						// 2. Text there that is no number makes HookFloat throw.
						if (action[1] != '\0')
							point.number = HookFloat(std::string(action + 1));
					}
					group.points.push_back(point);
				}
				// WalkToWaypoints indexes the points without a size check, so a group without
				// points must not be stored.
				if (!group.points.empty())
					state.groups.push_back(std::move(group));
			}
		}

		void ReadCamera(InputHookState& state)
		{
			state.cameraRead = true;
			const char* text = std::getenv("HP1_CAMERA");
			if (!text)
				return;
			std::vector<float> values;
			for (const std::string& item : SplitItems(text, ','))
			{
				// Items after the fifth are ignored; fewer than five leave the camera override
				// off.
				if (values.size() == 5)
					break;
				values.push_back(HookFloat(item));
			}
			if (values.size() != 5)
				return;
			state.cameraActive = true;
			state.cameraLocation = vec3(values[0], values[1], values[2]);
			// The fourth value is the pitch and the fifth the yaw, cut to whole rotation units;
			// the roll is 0.
			state.cameraRotation = Rotator(int32_t(values[3]), int32_t(values[4]), 0);
		}

		// Text beyond 199 characters is cut off, not overrun.
		std::string Format(const char* format, auto... values)
		{
			char buffer[200];
			std::snprintf(buffer, sizeof(buffer), format, values...);
			return buffer;
		}
	}

	namespace Detail
	{
		void ResetInputState()
		{
			// The override is carried over the reset, so a host set beforehand goes on receiving
			// the input.
			GameWindowHost* host = State().hostOverride;
			State() = InputHookState();
			State().hostOverride = host;
		}
	}

	// Only the pointer is kept, so the host must outlive its use here. Null hands the input back
	// to the engine.
	void SetInputHostOverride(GameWindowHost* host)
	{
		State().hostOverride = host;
	}

	// Reads a leading number as std::stof does, so "2.5x" gives 2.5, and throws on text without
	// one. The exceptions are thrown anew with fixed messages, because the standard libraries word
	// theirs differently.
	float HookFloat(const std::string& text)
	{
		try
		{
			return std::stof(text);
		}
		catch (const std::out_of_range&)
		{
			throw std::out_of_range("stof argument out of range");
		}
		catch (const std::invalid_argument&)
		{
			throw std::invalid_argument("invalid stof argument");
		}
	}

	// Tries the names first (case matters), then a single letter or digit, then a decimal code. So
	// "f" and "70" both give 70, but "7" gives 55, the code of the character.
	int32_t KeyCodeOfText(const std::string& text)
	{
		static const struct
		{
			const char* name;
			int32_t code;
		} named[] = {
			{ "Up", 38 }, { "Down", 40 }, { "Left", 37 }, { "Right", 39 }, { "Space", KeySpace },
			{ "Shift", 16 }, { "Ctrl", KeyCtrl }, { "Enter", KeyEnter }, { "Escape", 27 },
		};
		for (const auto& entry : named)
		{
			if (text == entry.name)
				return entry.code;
		}
		if (text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0])))
			return std::toupper(static_cast<unsigned char>(text[0]));
		return std::atoi(text.c_str());
	}

	void PlayKeyScript(float t)
	{
		InputHookState& state = State();
		if (!state.keysRead)
			ReadKeyScript(state);
		for (KeyScriptEntry& entry : state.keys)
		{
			// The release and the press are two branches of one test, so a key never goes down and
			// up in the same call. If t jumps past the whole entry, the press comes now and the
			// release in the next call.
			if (entry.down && t >= entry.time + entry.duration)
			{
				entry.down = false;
				entry.done = true;
				KeyUp(entry.key);
				LogMessage("HP1 key up " + std::to_string(entry.key));
			}
			else if (!entry.down && !entry.done && t >= entry.time)
			{
				entry.down = true;
				KeyDown(entry.key);
				LogMessage("HP1 key down " + std::to_string(entry.key));
			}
		}
	}

	void PlayMouseScript(float t)
	{
		InputHookState& state = State();
		if (!state.mouseRead)
			ReadMouseScript(state);
		for (const MouseScriptEntry& entry : state.mouse)
		{
			// The window includes its start and excludes its end.
			if (entry.time <= t && t < entry.time + entry.duration)
			{
				if (GameWindowHost* host = InputHost())
					host->OnWindowRawMouseMove(entry.dx, entry.dy);
			}
		}
	}

	void SkipCutscenes(float t)
	{
		InputHookState& state = State();
		if (state.skipCuts < 0)
			state.skipCuts = ReadSwitch("HP1_SKIPCUTS");
		if (state.skipCuts == 0)
			return;
		// Done before the checks below, so that Space is also let go when the cut-scene ends or
		// the player vanishes while it is held.
		if (state.spaceRelease != 0.0f && t >= state.spaceRelease)
		{
			KeyUp(KeySpace);
			state.spaceRelease = 0.0f;
		}
		UObject* player = Player();
		if (!player)
			return;
		UObject* hud = player->HasProperty(NameString("myHUD")) ? player->GetObjectPropertyByName(NameString("myHUD")) : nullptr;
		if (!hud || !HP1::Mods::GetBoolProp(hud, "bCutSceneMode"))
			return;
		UObject* scene = HP1::Mods::GetObjectProp(hud, "curCutScene");
		// A press at t = 10 is released from 10.1 on, and the next one can come from 11 on if the
		// scene is still running.
		if (!scene || t < state.nextPress)
			return;
		LogMessage("HP1 skipcuts: Space during " + scene->Name.ToString());
		KeyDown(KeySpace);
		state.spaceRelease = t + 0.1f;
		state.nextPress = t + 1.0f;
	}

	// Only a flag is kept for ToggleFly, so several presses between two frames count as one.
	void NoteFlyToggleKey(int32_t key)
	{
		if (key == KeyFly)
			State().flyKeyNoted = true;
	}

	bool TakeNotedFlyKey()
	{
		const bool noted = State().flyKeyNoted;
		State().flyKeyNoted = false;
		return noted;
	}

	void ToggleFly()
	{
		InputHookState& state = State();
		if (state.fly < 0)
			state.fly = ReadSwitch("HP1_FLY");
		// The note is taken even if flying is off or there is no player, so an old press can't
		// toggle it later.
		const bool noted = TakeNotedFlyKey();
		UObject* player = state.fly == 1 && noted ? Player() : nullptr;
		if (!player)
			return;
		// The player's script state decides the direction, so the toggle stays right when
		// something else started or ended the flight.
		if (CaseInsensitiveEquals(player->GetStateName().ToString(), "CheatFlying"))
		{
			CallEventByName(player, NameString("Walk"));
			player->GotoState(NameString("PlayerWalking"), NameString());
			LogMessage("HP1 fly: off");
		}
		else
		{
			// Set before the event, so the script's Fly already sees cheats enabled.
			player->SetPropertyFromString(NameString("bCheatsEnabled"), "True");
			CallEventByName(player, NameString("Fly"));
			LogMessage("HP1 fly: on");
		}
	}

	void KeepLifePotionsFull()
	{
		InputHookState& state = State();
		if (state.god < 0)
			state.god = ReadSwitch("HP1_GOD");
		if (state.god == 0)
			return;
		UObject* player = Player();
		if (!player || !player->HasProperty(NameString("MaxLifePotions")))
			return;
		std::string most = player->GetPropertyAsString(NameString("MaxLifePotions"));
		// Compared as text and written only on a difference, so a full count causes no write.
		if (player->GetPropertyAsString(NameString("lifePotions")) != most)
			player->SetPropertyFromString(NameString("lifePotions"), most);
	}

	// Makes one step per call: either it marks the current point as reached and returns, or it
	// turns the player towards it and holds the forward key.
	void WalkToWaypoints(float t)
	{
		InputHookState& state = State();
		if (!state.waypointsRead)
			ReadWaypoints(state);
		// Comes before the early returns, so the jump key is let go during a wait and after the
		// last group too.
		if (state.jumpRelease != 0.0f && t >= state.jumpRelease)
		{
			KeyUp(KeyCtrl);
			state.jumpRelease = 0.0f;
		}
		// Only the first group is looked at; a later one waits until those before it are finished,
		// even if its start has passed.
		if (state.groups.empty() || t < state.groups.front().start || t < state.waitUntil)
			return;
		UActor* player = UObject::TryCast<UActor>(Player());
		if (!player)
			return;

		WaypointGroup& group = state.groups.front();
		const Waypoint& target = group.points[state.pointIndex];
		const vec3 location = player->Location();
		// Height is left out, so a point counts as reached from above or below.
		const float distance = std::sqrt((target.x - location.x) * (target.x - location.x) + (target.y - location.y) * (target.y - location.y));
		// A jump has to begin close to its point, hence 8 units instead of 40.
		const float radius = target.action == 'J' ? 8.0f : 40.0f;

		if (distance < radius)
		{
			LogMessage(Format("HP1 goto reached %d at t=%.1f (%.0f,%.0f,%.0f)", int(state.pointIndex), double(t), double(location.x), double(location.y), double(location.z)));
			if (target.action == 'J')
			{
				KeyDown(KeyCtrl);
				state.jumpRelease = t + 0.2f;
			}
			else if (target.action == 'w')
			{
				// The player must stand still during the wait; the first walking step after it
				// presses forward again.
				if (state.forwardHeld)
				{
					KeyUp(KeyForward);
					state.forwardHeld = false;
				}
				state.waitUntil = t + target.number;
			}
			state.pointIndex++;
			state.bestDistance = 0.0f;
			if (state.pointIndex >= group.points.size())
			{
				if (state.forwardHeld)
				{
					KeyUp(KeyForward);
					state.forwardHeld = false;
				}
				// This ends the life of group and target, so nothing after it may read them.
				state.groups.erase(state.groups.begin());
				state.pointIndex = 0;
			}
			return;
		}

		// Only a gain of more than 8 units counts as progress: with a best of 100, a distance of
		// 93 changes nothing and 91 becomes the new best. After over 3 s without progress the
		// stuck message is logged and the timer starts again; the walk itself goes on.
		if (state.bestDistance == 0.0f || state.bestDistance - distance > 8.0f)
		{
			state.bestDistance = distance;
			state.lastProgress = t;
		}
		else if (t - state.lastProgress > 3.0f)
		{
			std::string stateName = player->GetStateName().ToString();
			LogMessage(Format("HP1 goto stuck on %d at (%.0f,%.0f,%.0f) state=%s", int(state.pointIndex), double(location.x), double(location.y), double(location.z), stateName.c_str()));
			state.lastProgress = t;
		}
		// In other states the script keeps its own facing; only names that begin with "Player",
		// such as PlayerWalking, are turned.
		if (player->GetStateName().ToString().rfind("Player", 0) == 0)
		{
			// Half a turn is 32768 units, and the mask brings negative angles into 0 to 65535:
			// straight towards -y is -16384, stored as 49152.
			const int32_t yaw = int32_t(std::atan2(target.y - location.y, target.x - location.x) * 32768.0f / 3.1415927f) & 0xffff;
			player->Rotation().Yaw = yaw;
			if (UPawn* pawn = UObject::TryCast<UPawn>(player))
				pawn->ViewRotation().Yaw = yaw;
		}
		// Pressed once and then held, not sent again in each frame.
		if (!state.forwardHeld)
		{
			KeyDown(KeyForward);
			state.forwardHeld = true;
		}
	}

	// Leaves both arguments as they are unless five camera values were read.
	void ApplyCameraOverride(vec3& location, Rotator& rotation)
	{
		InputHookState& state = State();
		if (!state.cameraRead)
			ReadCamera(state);
		if (!state.cameraActive)
			return;
		location = state.cameraLocation;
		rotation = state.cameraRotation;
	}
}
