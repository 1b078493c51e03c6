// Input routing: the game window's events to the console's KeyEvent and
// KeyType, the key bindings of the user ini, and the buttons and axes they
// hold in the player actor.

#include "app/engine.h"
#include "app/commandtext.h"

#include "app/engineclasses.h"
#include "app/keynames.h"
#include "app/mods/modframe.h"
#include "core/errors.h"
#include "core/logger.h"
#include "deusex/windows.h"
#include "harrypotter/storygame.h"
#include "harrypotter/storyviewport.h"
#include "level/scriptevents.h"
#include "package/packagemanager.h"
#include "package/uproperty.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{
	// The divisor of the mouse axes per second of frame time.
	constexpr float StoryMouseAxisDivisor = 80.0f;
	// The divisor for titles other than the two that IsHP1OrHP2 names. TickInput divides aMouseX
	// and aMouseY by the frame time multiplied by this.
	constexpr float MouseAxisDivisor = 150.0f;
	// This code and the next are the places of "MouseX" and "MouseY" in KeyNames, so mouse
	// movement finds its binding as a key does.
	constexpr int32_t MouseXKey = 228;
	constexpr int32_t MouseYKey = 229;
	constexpr int32_t EscapeKey = 27;
	constexpr int32_t ShiftKey = 16;
	// The amount an axis binding gets from any key press, not just from the wheel: with "Speed=5"
	// the axis holds 20 * 5 = 100.
	constexpr int32_t WheelPressAmount = 20;

	// Alias names pass through here both when they are stored and when they are looked up, so
	// their case doesn't matter. Bytes outside A to Z stay as they are.
	std::string LowerAscii(std::string text)
	{
		for (char& c : text)
		{
			if (c >= 'A' && c <= 'Z')
				c = char(c - 'A' + 'a');
		}
		return text;
	}

	// Folds only the first text; the second must already be in lower case or nothing matches.
	bool EqualsNoCaseAscii(std::string_view text, std::string_view lower)
	{
		if (text.size() != lower.size())
			return false;
		for (size_t i = 0; i < text.size(); i++)
		{
			char c = text[i];
			if (c >= 'A' && c <= 'Z')
				c = char(c - 'A' + 'a');
			if (c != lower[i])
				return false;
		}
		return true;
	}

	// The first words of a command (as Engine::SplitWords cuts them) and how
	// many there are in all.
	struct CommandWords
	{
		// Views into the text that was cut: they are valid only as long as that text lives.
		std::string_view First[3];
		size_t Count = 0;
	};

	CommandWords CutWords(std::string_view text)
	{
		CommandWords words;
		ForEachWord(text, [&](std::string_view word) {
			// Counting goes on past the third word, so a command of four words is not mistaken for
			// an axis binding of three.
			if (words.Count < 3)
				words.First[words.Count] = word;
			words.Count++;
		});
		return words;
	}

	// One binding text run by Engine::ExecuteBinding. The text must be part of
	// a null-terminated string: a speed number is read in place.
	void RunBinding(Engine& engine, std::string_view command, int32_t key, int32_t amount)
	{
		ForEachCommand(command, [&](std::string_view piece) {
			CommandWords words = CutWords(piece);
			if (words.Count == 2 && EqualsNoCaseAscii(words.First[0], "button"))
			{
				// Held by name, not by key: when a second key presses the same button, it replaces
				// the first, and the button then ends with the second key's release.
				engine.HeldButtons[std::string(words.First[1])] = key;
			}
			else if (words.Count == 3 && EqualsNoCaseAscii(words.First[0], "axis"))
			{
				float factor = 1.0f;
				// Unlike "axis", the prefix "Speed=" must match in case, or the factor stays 1.
				// With amount 160, "Axis aMouseY Speed=-2.0" holds -320.
				std::string_view speed = words.First[2];
				// The number ends at the word's end: a blank, "|" or the end of the text.
				if (speed.size() > 6 && speed.substr(0, 6) == "Speed=")
					factor = float(std::strtod(speed.data() + 6, nullptr));
				// Replaces the value held under this name instead of adding to it. TickInput
				// counts on that when it resets the mouse axes with a zero.
				engine.HeldAxes[std::string(words.First[1])] = Engine::HeldAxis{ float(amount) * factor, key };
			}
			else
			{
				// Whatever is not a well-formed button or axis binding runs as a console command.
				engine.ExecCommand(Engine::SplitWords(std::string(piece)));
			}
		});
	}

	// Integer arithmetic that wraps instead of overflowing.
	int32_t WrappingAdd(int32_t a, int32_t b)
	{
		// Signed overflow is undefined in C++, unsigned arithmetic wraps; so the sum is made in
		// uint32_t and converted back.
		return int32_t(uint32_t(a) + uint32_t(b));
	}

	int32_t WrappingTimes16(int32_t a)
	{
		return int32_t(uint32_t(a) * 16u);
	}

	// The Deus Ex root window's share of the window events: it sees them
	// before the console and may take them. The pointer position comes from
	// the root's own MouseX and MouseY, which relative motion moves while a
	// modal window is open.
	namespace RootWindowInput
	{
		bool CapturesMouse(URootWindow* root) { return root->CapturesMouse(); }
		bool MouseButtonDown(URootWindow* root, const Point&, InputKey key) { return root->OnMouseButtonDown(uint8_t(key)); }
		bool MouseButtonUp(URootWindow* root, const Point&, InputKey key) { return root->OnMouseButtonUp(uint8_t(key)); }
		bool MouseWheel(URootWindow* root, const Point&, InputKey key) { return root->OnMouseWheel(uint8_t(key)); }
		bool RawMouseMove(URootWindow* root, int32_t dx, int32_t dy) { return root->OnRawMouseMove(dx, dy); }
		bool KeyChar(URootWindow* root, const std::string& text) { return root->OnKeyChar(text); }
		bool KeyDown(URootWindow* root, InputKey key) { return root->OnKeyDown(uint8_t(key)); }
		bool KeyUp(URootWindow* root, InputKey key) { return root->OnKeyUp(uint8_t(key)); }
	}

	UObject* PlayerActorOf(UViewport* viewport)
	{
		return viewport ? viewport->Actor() : nullptr;
	}

	// Writes a held value into the player actor by the property's own type: a
	// button into a bool's bit or a byte (1 or 0), an axis into a float. A
	// name the actor's class lacks, or of another type, is logged once per
	// name and gives false: the caller drops it.
	bool WriteHeldValue(Engine& engine, UObject* player, const std::string& name, bool button, float value)
	{
		// The first use of a name creates an empty entry. The entry is good for one class layout
		// only and is looked up again when the player's class differs, as offsets may differ too.
		Engine::HeldPropertyEntry& entry = engine.HeldPropertyCache[name];
		if (!entry.Layout || entry.Layout != player->PropertyData.Struct)
		{
			NameString propertyName(name);
			entry.Layout = player->PropertyData.Struct;
			// A missing property is cached as null, so a name the class lacks isn't searched for
			// again while the layout stays the same.
			entry.Property = player->HasProperty(propertyName) ? player->GetProperty(propertyName) : nullptr;
		}
		UProperty* property = entry.Property;
		if (property)
		{
			if (button && property->ValueKind == ValueKind::Bool)
			{
				// Several bools can share one 32-bit word, so the word is read, this property's
				// bit changed and the word written back with the other bits kept.
				void* at = player->PropertyData.ValueRef(property->DataOffset, sizeof(uint32_t));
				uint32_t word;
				std::memcpy(&word, at, sizeof(word));
				word = value != 0.0f ? (word | property->BitMask) : (word & ~property->BitMask);
				std::memcpy(at, &word, sizeof(word));
				return true;
			}
			if (button && property->ValueKind == ValueKind::Byte)
			{
				*static_cast<uint8_t*>(player->PropertyValueRef(property)) = value != 0.0f ? 1 : 0;
				return true;
			}
			if (!button && property->ValueKind == ValueKind::Float)
			{
				*static_cast<float*>(player->PropertyValueRef(property)) = value;
				return true;
			}
		}
		std::string kind = button ? "button" : "axis";
		// The kind is part of the entry, so a name bound both as a button and as an axis can be
		// reported once for each.
		if (engine.ReportedInputNames.insert(kind + " " + name).second)
		{
			std::string wanted = button ? "bool or byte" : "float";
			LogMessage("Key binding " + kind + " " + name + " ignored: " + player->GetClassName().ToString() + " has no " + wanted + " property of that name");
		}
		return false;
	}

	// A None result counts as not taken, so the key goes on to its binding. Any type but None and
	// bool is an error.
	bool KeyEventTaken(const ExpressionValue& result)
	{
		switch (result.GetType())
		{
		case ExpressionValueType::None: return false;
		case ExpressionValueType::Bool: return result.ToBool();
		default: ThrowError("Not a bool value");
		}
	}
}

/////////////////////////////////////////////////////////////////////////////
// Window events

void Engine::OnWindowPaint()
{
}

void Engine::OnWindowMouseMove(const Point& pos)
{
	if (PlayingMovie)
		return;
	// While the root window captures the mouse, it keeps its own pointer position, and the
	// viewport's stays as it was.
	if (RootWindow && RootWindowInput::CapturesMouse(RootWindow))
		return;
	if (LaunchInfo.EngineVersion < 220 || !Viewport)
		return;
	// Positions arrive in device-independent units and are stored in pixels: at a scale of 1.5, x
	// = 100 becomes 150. Without a scale callback they pass unscaled.
	double scale = InputWindow.DpiScale ? InputWindow.DpiScale() : 1.0;
	float x = float(pos.x * scale);
	float y = float(pos.y * scale);
	if (LaunchInfo.IsHP1OrHP2())
		MapMouseToStoryViewport(x, y);
	Viewport->WindowsMouseX() = x;
	Viewport->WindowsMouseY() = y;
}

void Engine::OnWindowMouseDown(const Point& pos, InputKey key)
{
	// The mouse button, wheel and key handlers share this order: a movie swallows the event, then
	// the root window may take it, and what is left goes to InputEvent.
	if (PlayingMovie)
		return;
	if (RootWindow && RootWindowInput::MouseButtonDown(RootWindow, pos, key))
	{
		// Once the root window takes an event, the player must not go on moving or firing from
		// keys pressed before, as their releases may go to the window too.
		ReleaseHeldInput();
		return;
	}
	InputEvent(int32_t(key), InputAction::Press, 0);
}

void Engine::OnWindowMouseDoubleclick(const Point& pos, InputKey key)
{
	(void)pos;
	// The root window gets no double-click call, only the question whether it captures the mouse.
	// Otherwise the double click counts as one more press; InputEvent drops it during a movie.
	if (RootWindow && RootWindowInput::CapturesMouse(RootWindow))
	{
		ReleaseHeldInput();
		return;
	}
	InputEvent(int32_t(key), InputAction::Press, 0);
}

void Engine::OnWindowMouseUp(const Point& pos, InputKey key)
{
	if (PlayingMovie)
		return;
	if (RootWindow && RootWindowInput::MouseButtonUp(RootWindow, pos, key))
	{
		ReleaseHeldInput();
		return;
	}
	InputEvent(int32_t(key), InputAction::Release, 0);
}

void Engine::OnWindowMouseWheel(const Point& pos, InputKey key)
{
	if (PlayingMovie)
		return;
	if (RootWindow && RootWindowInput::MouseWheel(RootWindow, pos, key))
	{
		ReleaseHeldInput();
		return;
	}
	// A wheel step has no release of its own, so press and release follow at once and no wheel key
	// stays held.
	InputEvent(int32_t(key), InputAction::Press, 0);
	InputEvent(int32_t(key), InputAction::Release, 0);
}

void Engine::OnWindowRawMouseMove(int32_t dx, int32_t dy)
{
	if (PlayingMovie)
		return;
	if (RootWindow && RootWindowInput::RawMouseMove(RootWindow, dx, dy))
		return;
	// Movement adds up over all events until TickInput takes the sum, so several small moves in a
	// frame become one axis event.
	RawMouseDeltaX = WrappingAdd(RawMouseDeltaX, dx);
	RawMouseDeltaY = WrappingAdd(RawMouseDeltaY, dy);
}

void Engine::OnWindowKeyChar(std::string chars)
{
	if (PlayingMovie)
		return;
	if (RootWindow && RootWindowInput::KeyChar(RootWindow, chars))
	{
		ReleaseHeldInput();
		return;
	}
	KeyTyped(chars);
}

void Engine::OnWindowKeyDown(InputKey key)
{
	// The first title's key hook sees the key even during a movie.
	if (LaunchInfo.IsHP1() && HP1::Mods::OnKeyDown(int32_t(key)))
		return;
	if (PlayingMovie)
	{
		// The key only sets a flag here; nothing else of the key reaches the console or the
		// bindings while the movie plays.
		if (int32_t(key) == EscapeKey)
			MovieEscapePressed = true;
		return;
	}
	if (RootWindow && RootWindowInput::KeyDown(RootWindow, key))
	{
		ReleaseHeldInput();
		return;
	}
	InputEvent(int32_t(key), InputAction::Press, 0);
}

void Engine::OnWindowKeyUp(InputKey key)
{
	if (PlayingMovie)
		return;
	if (RootWindow && RootWindowInput::KeyUp(RootWindow, key))
	{
		ReleaseHeldInput();
		return;
	}
	InputEvent(int32_t(key), InputAction::Release, 0);
}

void Engine::OnWindowGeometryChanged()
{
}

void Engine::OnWindowClose()
{
	// Only a flag is set, so nothing is torn down while window events are still being handled.
	QuitRequested = true;
}

void Engine::OnWindowActivated()
{
}

void Engine::OnWindowDeactivated()
{
	// Key releases go to another window once the focus is gone, so keys held now would otherwise
	// stay down in the player.
	ReleaseHeldInput();
}

void Engine::OnWindowUnused()
{
}

/////////////////////////////////////////////////////////////////////////////
// Events, bindings and held input

void Engine::InputEvent(int32_t key, InputAction action, int32_t delta)
{
	// The path of every key: the console's KeyEvent comes first and may end it; a press or axis
	// then runs its binding, which fills the held maps; a release empties them. The debugger
	// callback may be unset, so it is tested before the call.
	if ((ScriptDebuggerHalted && ScriptDebuggerHalted()) || PlayingMovie)
		return;
	if (LaunchInfo.IsHP2())
		StoryGame::ToggleDebugPause(key, int32_t(action));

	Array<ExpressionValue> args;
	args.Add(ExpressionValue::FromByte(uint8_t(key & 255)));
	args.Add(ExpressionValue::FromByte(uint8_t(action)));
	args.Add(ExpressionValue::FromFloat(float(delta)));
	if (KeyEventTaken(CallEvent(Console, EventName::KeyEvent, std::move(args))))
		return;

	// Guards the index into KeyNames. A release needs no such guard, as it only compares the code
	// with the held ones.
	bool inRange = key >= 0 && key <= 255;
	if ((action == InputAction::Press || action == InputAction::Axis) && inRange)
	{
		// A copy: a binding's exec command may change the bindings.
		std::string binding = KeyBindings[KeyNames[key]];
		// A press gives the fixed amount, an axis event its movement times 16: a delta of 5
		// becomes 80.
		int32_t amount = action == InputAction::Press ? WheelPressAmount : WrappingTimes16(delta);
		ForEachCommand(binding, [&](std::string_view piece) {
			// The whole piece must be the alias name. Aliases are resolved one level deep:
			// RunBinding doesn't look for further aliases in the command it gets.
			auto alias = Aliases.find(LowerAscii(std::string(piece)));
			if (alias != Aliases.end())
			{
				// A copy, as the binding text.
				std::string aliasCommand = alias->second;
				RunBinding(*this, aliasCommand, key, amount);
			}
			else
				RunBinding(*this, piece, key, amount);
		});
	}
	else if (action == InputAction::Release)
	{
		UObject* player = PlayerActorOf(Viewport);
		for (auto it = HeldButtons.begin(); it != HeldButtons.end();)
		{
			if (it->second != key)
			{
				++it;
				continue;
			}
			// The name is copied first because erasing the entry destroys it.
			std::string name = it->first;
			it = HeldButtons.erase(it);
			// TickInput writes only names still held, so without this zero the player would keep
			// the last value written.
			if (player)
				WriteHeldValue(*this, player, name, true, 0.0f);
		}
		for (auto it = HeldAxes.begin(); it != HeldAxes.end();)
		{
			if (it->second.Key != key)
			{
				++it;
				continue;
			}
			std::string name = it->first;
			it = HeldAxes.erase(it);
			if (player)
				WriteHeldValue(*this, player, name, false, 0.0f);
		}
	}
}

void Engine::KeyTyped(const std::string& text)
{
	if ((ScriptDebuggerHalted && ScriptDebuggerHalted()) || PlayingMovie)
		return;
	if (LaunchInfo.IsDeusEx() && text == "~" && Console && InputWindow.IsKeyHeld && InputWindow.IsKeyHeld(ShiftKey))
		Console->GotoState(NameString("Typing"), NameString());
	// One event per byte, not per character: a UTF-8 letter of two bytes raises KeyType twice.
	for (char c : text)
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromByte(uint8_t(c)));
		CallEvent(Console, EventName::KeyType, std::move(args));
	}
}

void Engine::ExecuteBinding(const std::string& command, int32_t key, int32_t amount)
{
	// Goes straight to the command: neither the console's KeyEvent nor the aliases are consulted.
	RunBinding(*this, command, key, amount);
}

void Engine::TickInput(float elapsed)
{
	// Written as a negation so that NaN is refused along with zero and negative times; the time is
	// a divisor further down.
	if (!(elapsed > 0.0f))
		return;

	if (InputWindow.SetCursorLock && LaunchInfo.EngineVersion >= 220 && Viewport)
	{
		// Set anew each tick, so the lock follows the script's flags: the cursor is free only
		// while both are true.
		bool showMouse = Viewport->bShowWindowsMouse() && Viewport->bWindowsMouseAvailable();
		InputWindow.SetCursorLock(!showMouse);
	}

	// The mouse axes go back to zero every frame through their bindings.
	InputEvent(MouseXKey, InputAction::Axis, 0);
	InputEvent(MouseYKey, InputAction::Axis, 0);

	// This must stand between the zeroing above and the reading of the deltas below, so that this
	// frame's movement replaces the zeros.
	if (InputWindow.ProcessEvents)
		InputWindow.ProcessEvents();

	int32_t dx = RawMouseDeltaX;
	int32_t dy = RawMouseDeltaY;
	if (dx != 0 || dy != 0)
	{
		RawMouseDeltaX = 0;
		RawMouseDeltaY = 0;
		if (dx != 0)
			InputEvent(MouseXKey, InputAction::Axis, dx);
		// Vertical movement changes sign, so 5 becomes -5. The unsigned subtraction also wraps for
		// the lowest int32_t, which plain negation would overflow.
		if (dy != 0)
			InputEvent(MouseYKey, InputAction::Axis, int32_t(0u - uint32_t(dy)));
	}

	// Fetched only after the events, since script and commands run by them may have changed the
	// viewport's actor.
	UObject* player = PlayerActorOf(Viewport);
	if (!player)
		return;

	// Held values are written again each tick. A name that can't be written is dropped, so it
	// isn't tried every frame.
	for (auto it = HeldButtons.begin(); it != HeldButtons.end();)
	{
		if (WriteHeldValue(*this, player, it->first, true, 1.0f))
			++it;
		else
			it = HeldButtons.erase(it);
	}

	float divisor = LaunchInfo.IsHP1OrHP2() ? StoryMouseAxisDivisor : MouseAxisDivisor;
	for (auto it = HeldAxes.begin(); it != HeldAxes.end();)
	{
		float value = it->second.Amount;
		// Turns movement per frame into a rate, so turning doesn't depend on the frame rate: a
		// delta of 10 is held as 160, and at 0.02 seconds gives 160 / (0.02 * 150) = 53.3, or 100
		// with the divisor 80.
		if (it->first == "aMouseX" || it->first == "aMouseY")
			value = value / (elapsed * divisor);
		if (WriteHeldValue(*this, player, it->first, false, value))
			++it;
		else
			it = HeldAxes.erase(it);
	}
}

void Engine::ReleaseHeldInput()
{
	UObject* player = PlayerActorOf(Viewport);
	std::map<std::string, int32_t> buttons = std::move(HeldButtons);
	std::map<std::string, HeldAxis> axes = std::move(HeldAxes);
	// A moved-from map is valid but its content is unspecified, so both are cleared explicitly.
	// The names are forgotten even when there is no player to write to.
	HeldButtons.clear();
	HeldAxes.clear();
	if (!player)
		return;
	for (const auto& button : buttons)
		WriteHeldValue(*this, player, button.first, true, 0.0f);
	for (const auto& axis : axes)
		WriteHeldValue(*this, player, axis.first, false, 0.0f);
}

bool Engine::IsButtonKeyHeld(uint8_t key) const
{
	// The map is keyed by button name, so the key is searched among the values. Keys that hold
	// only an axis, or ran a command, don't count.
	for (const auto& button : HeldButtons)
	{
		if (button.second == int32_t(key))
			return true;
	}
	return false;
}

/////////////////////////////////////////////////////////////////////////////
// Bindings from the user ini

void Engine::LoadKeyBindings()
{
	const NameString ini("user");
	const NameString section("Engine.Input");
	// Every code gets an entry, empty where the ini has none, so a reload also removes bindings
	// that are gone.
	for (int code = 0; code < 256; code++)
		KeyBindings[KeyNames[code]] = Packages->GetIniValue(ini, section, NameString(KeyNames[code]), std::string());

	// Aliases[n]=(Command="<command>",Alias=<alias>): the first ten
	// characters are taken on trust.
	const std::string separator = "\",Alias=";
	for (int n = 0; n < 40; n++)
	{
		std::string value = Packages->GetIniValue(ini, section, NameString("Aliases[" + std::to_string(n) + "]"), std::string());
		// The shortest usable entry has ten characters before the command, the eight of the
		// separator, one of the alias and the closing bracket: 20 in all.
		if (value.size() < 20)
			continue;
		size_t at = value.find(separator, 10);
		if (at == std::string::npos)
			continue;
		size_t close = value.find(')', at);
		if (close == std::string::npos)
			continue;
		// In (Command="Jump",Alias=Up) the separator is found at 14, the alias starts at 14 + 8 =
		// 22 and the bracket is at 24, which leaves "Up".
		std::string alias = value.substr(at + separator.size(), close - (at + separator.size()));
		if (alias.empty() || alias == "None")
			continue;
		// The command lies between the ten leading characters and the separator. A later entry
		// with the same alias, whatever its case, replaces the earlier one.
		Aliases[LowerAscii(alias)] = value.substr(10, at - 10);
	}
}
