/*
 * Binds the script class ComputerWindow to UComputerWindow: thin functions cast Self and pass the
 * call on, and one registrar gives each its script name and native index. A call comes in with its
 * arguments already converted to the types in the function's signature, passes through Computer()
 * for the cast and ends in a method of the window; a result goes back through a trailing reference
 * parameter. No state is kept here, so what a script prints or sets lives in the window object.
 * The names without a working method share one template that ends in the window's LogUnprovided.
 */
#include "deusex/deusexregistrars.h"

#include "deusex/nativeregistration.h"
#include "deusex/windows.h"
#include "vm/nativebinding.h"

#include <optional>
#include <string>

// The natives of the computer window. The ones the terminal does not provide
// still convert their arguments, so a value of the wrong kind raises as it
// would for a provided one; then they log their notice once a run.

namespace
{
	UComputerWindow* Computer(UObject* self) { return NativeSelf<UComputerWindow>(self); }

	// The name is a template argument, so each name makes a function of its own whose address can
	// be registered. Args has to spell out the script's parameters at the registration, because
	// the signature is what tells the binding which types to convert to.
	template<NativeText Name, typename... Args>
	void Unprovided(UObject* self, Args... /*ignored*/)
	{
		// Only the bare function name goes in: LogUnprovided puts the class in front, so "Pause"
		// is logged as "ComputerWindow.Pause".
		Computer(self)->LogUnprovided(Name.chars);
	}

	void SetTextSize(UObject* self, int32_t cols, int32_t rows) { Computer(self)->SetTextSize(cols, rows); }

	// Only the font is taken.
	void SetTextFont(UObject* self, UObject* font, int32_t /*width*/, int32_t /*height*/, const Color& /*color*/) { Computer(self)->SetTextFont(font); }

	void SetFontColor(UObject* self, const Color& color) { Computer(self)->SetFontColor(color); }
	void SetTextTiming(UObject* self, float seconds) { Computer(self)->SetTextTiming(seconds); }
	void SetFadeSpeed(UObject* self, float speed) { Computer(self)->SetFadeSpeed(speed); }
	void SetCursorColor(UObject* self, const Color& color) { Computer(self)->SetCursorColor(color); }
	void SetCursorBlinkSpeed(UObject* self, float speed) { Computer(self)->SetCursorBlinkSpeed(speed); }
	// The optional goes on unopened, so the window decides what an omitted argument means and can
	// tell it from an explicit false.
	void ShowTextCursor(UObject* self, std::optional<bool> show) { Computer(self)->ShowTextCursor(show); }
	void ClearScreen(UObject* self) { Computer(self)->ClearScreen(); }
	void Print(UObject* self, const std::string& text, std::optional<bool> newLine) { Computer(self)->Print(text, newLine); }
	// This native and the next two have a result to write, so they cannot use Unprovided, which
	// hands nothing back. The window logs the call and answers false, or 0 for the throttle.
	void IsBufferFlushed(UObject* self, BitfieldBool& result) { result = Computer(self)->IsBufferFlushed(); }
	void IsPaused(UObject* self, BitfieldBool& result) { result = Computer(self)->IsPaused(); }
	void GetThrottle(UObject* self, float& result) { result = Computer(self)->GetThrottle(); }
	void EnableWordWrap(UObject* self, std::optional<bool> wrap) { Computer(self)->EnableWordWrap(wrap); }

	using OptionalInt = std::optional<int32_t>;
	using OptionalBool = std::optional<bool>;
	using OptionalString = std::optional<std::string>;
}

// The indices 1970 to 2002 are each used once, though the lines are sorted by name. A new entry
// needs an index that no other native holds, since the native table drops one offered under a
// taken index.
void RegisterComputerWindowNatives()
{
	const char* const C = "ComputerWindow";
	RegisterVMNativeFunc_1(C, "ClearLine", &Unprovided<"ClearLine", int32_t>, 1986);
	RegisterVMNativeFunc_0(C, "ClearScreen", &ClearScreen, 1985);
	RegisterVMNativeFunc_1(C, "EnableWordWrap", &EnableWordWrap, 2001);
	RegisterVMNativeFunc_1(C, "FadeOutText", &Unprovided<"FadeOutText", std::optional<float>>, 2002);
	RegisterVMNativeFunc_2(C, "GetChar", &Unprovided<"GetChar", std::string, OptionalBool>, 1990);
	RegisterVMNativeFunc_4(C, "GetInput", &Unprovided<"GetInput", int32_t, std::string, OptionalString, OptionalString>, 1989);
	// The digit in the registering function's name counts the parameters after Self, the result
	// included, so a getter without arguments is registered with _1.
	RegisterVMNativeFunc_1(C, "GetThrottle", &GetThrottle, 1999);
	RegisterVMNativeFunc_1(C, "IsBufferFlushed", &IsBufferFlushed, 1994);
	RegisterVMNativeFunc_1(C, "IsPaused", &IsPaused, 1997);
	RegisterVMNativeFunc_1(C, "Pause", &Unprovided<"Pause", std::optional<float>>, 1995);
	RegisterVMNativeFunc_1(C, "PlaySoundLater", &Unprovided<"PlaySoundLater", UObject*>, 1992);
	RegisterVMNativeFunc_2(C, "Print", &Print, 1987);
	RegisterVMNativeFunc_7(C, "PrintGraphic", &Unprovided<"PrintGraphic", UObject*, int32_t, int32_t, OptionalInt, OptionalInt, OptionalBool, OptionalBool>, 1991);
	RegisterVMNativeFunc_0(C, "PrintLn", &Unprovided<"PrintLn">, 1988);
	RegisterVMNativeFunc_0(C, "ResetThrottle", &Unprovided<"ResetThrottle">, 2000);
	RegisterVMNativeFunc_0(C, "Resume", &Unprovided<"Resume">, 1996);
	RegisterVMNativeFunc_6(C, "SetBackgroundTextures", &Unprovided<"SetBackgroundTextures", UObject*, UObject*, UObject*, UObject*, UObject*, UObject*>, 1970);
	RegisterVMNativeFunc_1(C, "SetComputerSoundVolume", &Unprovided<"SetComputerSoundVolume", float>, 1983);
	RegisterVMNativeFunc_1(C, "SetCursorBlinkSpeed", &SetCursorBlinkSpeed, 1979);
	RegisterVMNativeFunc_1(C, "SetCursorColor", &SetCursorColor, 1978);
	RegisterVMNativeFunc_3(C, "SetCursorTexture", &Unprovided<"SetCursorTexture", UObject*, OptionalInt, OptionalInt>, 1977);
	RegisterVMNativeFunc_1(C, "SetFadeSpeed", &SetFadeSpeed, 1976);
	RegisterVMNativeFunc_1(C, "SetFontColor", &SetFontColor, 1974);
	RegisterVMNativeFunc_4(C, "SetTextFont", &SetTextFont, 1973);
	RegisterVMNativeFunc_2(C, "SetTextPosition", &Unprovided<"SetTextPosition", int32_t, int32_t>, 1993);
	RegisterVMNativeFunc_2(C, "SetTextSize", &SetTextSize, 1971);
	RegisterVMNativeFunc_1(C, "SetTextSound", &Unprovided<"SetTextSound", UObject*>, 1981);
	RegisterVMNativeFunc_1(C, "SetTextTiming", &SetTextTiming, 1975);
	RegisterVMNativeFunc_2(C, "SetTextWindowPosition", &Unprovided<"SetTextWindowPosition", int32_t, int32_t>, 1972);
	RegisterVMNativeFunc_1(C, "SetThrottle", &Unprovided<"SetThrottle", float>, 1998);
	RegisterVMNativeFunc_1(C, "SetTypingSound", &Unprovided<"SetTypingSound", UObject*>, 1982);
	RegisterVMNativeFunc_1(C, "SetTypingSoundVolume", &Unprovided<"SetTypingSoundVolume", float>, 1984);
	RegisterVMNativeFunc_1(C, "ShowTextCursor", &ShowTextCursor, 1980);
}
