// The natives of the container window classes (ClipWindow, ScrollAreaWindow,
// TileWindow, ViewportWindow, ScaleWindow, ScaleManagerWindow) and of
// RootWindow: each casts Self to its class, takes its arguments as its
// binding converts them (all of them before the body runs) and calls the
// window's operation. The natives the windows do not provide still cast Self
// and convert their arguments, then log their name once and change nothing.

#include "deusex/deusexregistrars.h"

#include "deusex/windows.h"
#include "deusex/nativeregistration.h"
#include "vm/nativebinding.h"
#include "vm/scripterrors.h"

#include <optional>
#include <string>

namespace
{
	// Every native below reaches its window through this cast. A null result raises here, which is
	// why the one-line bodies can use the returned pointer without a check of their own.
	template<typename T>
	T* As(UObject* self)
	{
		T* window = UObject::Cast<T>(self);
		if (!window)
			RaiseScriptError("Accessed None");
		return window;
	}

	using OptBool = std::optional<bool>;
	using OptFloat = std::optional<float>;
	using OptObject = std::optional<UObject*>;
	using OptColor = std::optional<Color>;

	// ClipWindow.
	UClipWindow* Clip(UObject* self) { return As<UClipWindow>(self); }
	// The position is passed on as whole units with no clamping here, so negative coordinates
	// reach the window too.
	void SetChildPosition(UObject* self, int32_t x, int32_t y) { Clip(self)->SetChildPosition(x, y); }

	// The window fills two locals, and the script's variables are written only once it has
	// returned. If the cast raises, x and y keep their old values.
	void GetChildPosition(UObject* self, int32_t& x, int32_t& y)
	{
		// Starting from 0 means that a coordinate the window does not write comes back as 0 and
		// not as an indeterminate value.
		int32_t childX = 0;
		int32_t childY = 0;
		Clip(self)->GetChildPosition(childX, childY);
		// If a script passes the same variable twice, the second assignment wins and it ends up
		// with the y coordinate.
		x = childX;
		y = childY;
	}

	// Both flags go on as optionals, so an omitted one is still distinct from an explicit false
	// when the window sees it.
	void ForceChildSize(UObject* self, OptBool width, OptBool height) { Clip(self)->ForceChildSize(width, height); }
	// Reads the window's firstChild link directly, without calling an operation; nothing here
	// changes the child or its position.
	void GetChild(UObject* self, UObject*& result) { result = Clip(self)->firstChild(); }

	// The unit grid the clip window does not provide.
	template<NativeText Text, typename... Args>
	void ClipUnprovided(UObject* self, Args... args)
	{
		// Args is written out because deducing it from args would turn int32_t& into int32_t.
		// Spelled out, GetUnitSize still passes references to the script's own variables. The text
		// carries the class name already, unlike the bare names that the computer window's natives
		// use.
		UnprovidedNative<UClipWindow, Text, Args...>(self, args...);
	}

	// ScrollAreaWindow.
	UScrollAreaWindow* ScrollArea(UObject* self) { return As<UScrollAreaWindow>(self); }
	// The horizontal flag comes first. Both have the same type, so swapping them would compile and
	// turn the wrong direction on or off.
	void EnableScrolling(UObject* self, OptBool horizontal, OptBool vertical) { ScrollArea(self)->EnableScrolling(horizontal, vertical); }
	void SetScrollbarDistance(UObject* self, float distance) { ScrollArea(self)->SetScrollbarDistance(distance); }
	void SetAreaMargins(UObject* self, float width, float height) { ScrollArea(self)->SetAreaMargins(width, height); }
	void AutoHideScrollbars(UObject* self, OptBool hide) { ScrollArea(self)->AutoHideScrollbars(hide); }

	// TileWindow.
	UTileWindow* Tile(UObject* self) { return As<UTileWindow>(self); }
	// The tile window's natives take plain values throughout, with no optionals, so the window
	// cannot tell an omitted argument from a given one.
	void SetMargins(UObject* self, float h, float v) { Tile(self)->SetMargins(h, v); }
	// The orientation travels as a plain byte and is not range-checked here: whatever the script
	// sends, from 0 to 255, reaches the window. The same holds for the directions, the order and
	// the alignments below.
	void SetOrientation(UObject* self, uint8_t orientation) { Tile(self)->SetOrientation(orientation); }
	void SetDirections(UObject* self, uint8_t h, uint8_t v) { Tile(self)->SetDirections(h, v); }
	void SetOrder(UObject* self, uint8_t order) { Tile(self)->SetOrder(order); }
	void SetMinorSpacing(UObject* self, float spacing) { Tile(self)->SetMinorSpacing(spacing); }
	void SetMajorSpacing(UObject* self, float spacing) { Tile(self)->SetMajorSpacing(spacing); }
	void SetChildAlignments(UObject* self, uint8_t h, uint8_t v) { Tile(self)->SetChildAlignments(h, v); }
	void EnableWrapping(UObject* self, bool wrap) { Tile(self)->EnableWrapping(wrap); }
	void FillParent(UObject* self, bool fill) { Tile(self)->FillParent(fill); }
	void MakeWidthsEqual(UObject* self, bool equal) { Tile(self)->MakeWidthsEqual(equal); }
	void MakeHeightsEqual(UObject* self, bool equal) { Tile(self)->MakeHeightsEqual(equal); }

	// ViewportWindow.
	UViewportWindow* Viewport(UObject* self) { return As<UViewportWindow>(self); }
	// An OptObject has three states: omitted, given as None, and given as an object. Passing it on
	// unopened keeps the first two apart for the window, which a bare pointer could not do.
	void SetViewportActor(UObject* self, OptObject actor, OptBool eyeHeight, OptBool enable) { Viewport(self)->SetViewportActor(actor, eyeHeight, enable); }
	// The location is the one required argument here; SetRelativeLocation below takes an optional
	// one instead, so its omission can be seen by the window.
	void SetViewportLocation(UObject* self, vec3 location, OptBool enable) { Viewport(self)->SetViewportLocation(location, enable); }
	void SetWatchActor(UObject* self, OptObject actor, OptBool eyeHeight) { Viewport(self)->SetWatchActor(actor, eyeHeight); }
	// Rotation is optional as a whole: either all of the Rotator arrives or none of it, never a
	// single axis.
	void SetRotation(UObject* self, std::optional<Rotator> rotation) { Viewport(self)->SetRotation(rotation); }
	void EnableViewport(UObject* self, OptBool enable) { Viewport(self)->EnableViewport(enable); }
	void SetFOVAngle(UObject* self, OptFloat fov) { Viewport(self)->SetFOVAngle(fov); }
	void ShowViewportActor(UObject* self, OptBool show) { Viewport(self)->ShowViewportActor(show); }
	void ShowWeapons(UObject* self, OptBool show) { Viewport(self)->ShowWeapons(show); }
	void SetRelativeLocation(UObject* self, std::optional<vec3> location) { Viewport(self)->SetRelativeLocation(location); }
	void SetRelativeRotation(UObject* self, std::optional<Rotator> rotation) { Viewport(self)->SetRelativeRotation(rotation); }
	void SetDefaultTexture(UObject* self, OptObject texture, OptColor color) { Viewport(self)->SetDefaultTexture(texture, color); }
	void ClearZBuffer(UObject* self, OptBool clear) { Viewport(self)->ClearZBuffer(clear); }

	// RootWindow.
	URootWindow* Root(UObject* self) { return As<URootWindow>(self); }
	void SetDefaultEditCursor(UObject* self, OptObject cursor) { Root(self)->SetDefaultEditCursor(cursor); }

	// The five cursors share one type, so only their order tells them apart: move, horizontal,
	// vertical, top left, top right. It has to match in this signature, in the call and in the
	// window's method.
	void SetDefaultMovementCursors(UObject* self, OptObject move, OptObject horizontal, OptObject vertical, OptObject topLeft, OptObject topRight)
	{
		Root(self)->SetDefaultMovementCursors(move, horizontal, vertical, topLeft, topRight);
	}

	void EnableRendering(UObject* self, OptBool enable) { Root(self)->EnableRendering(enable); }
	// The result parameter is a BitfieldBool and not a bool, the same type that PropertyBool
	// returns for a script's bool property; the assignment goes through it.
	void IsRenderingEnabled(UObject* self, BitfieldBool& result) { result = Root(self)->IsRenderingEnabled(); }
	void SetRenderViewport(UObject* self, float x, float y, float width, float height) { Root(self)->SetRenderViewport(x, y, width, height); }
	void ResetRenderViewport(UObject* self) { Root(self)->ResetRenderViewport(); }
	// The background's texture and colour are set here, its size by the next native and its
	// stretching by the one after, so a script may change one without repeating the others.
	void SetRawBackground(UObject* self, OptObject texture, OptColor color) { Root(self)->SetRawBackground(texture, color); }
	void SetRawBackgroundSize(UObject* self, float width, float height) { Root(self)->SetRawBackgroundSize(width, height); }
	void StretchRawBackground(UObject* self, OptBool stretch) { Root(self)->StretchRawBackground(stretch); }
	void EnablePositionalSound(UObject* self, OptBool enable) { Root(self)->EnablePositionalSound(enable); }
	void IsPositionalSoundEnabled(UObject* self, BitfieldBool& result) { result = Root(self)->IsPositionalSoundEnabled(); }
	void ShowCursor(UObject* self, OptBool show) { Root(self)->ShowCursor(show); }
	void LockMouse(UObject* self, OptBool button, OptBool move) { Root(self)->LockMouse(button, move); }
	// The window's operation takes no size, so both numbers are dropped. The parameters stay in
	// the signature so that the binding still converts two floats, in step with the _2 of the
	// registration.
	void SetSnapshotSize(UObject* self, float /*width*/, float /*height*/) { Root(self)->SetSnapshotSize(); }
	// The result follows the script's own argument, as in every native here that returns a value.
	// The object comes from the window and is handed on as it is, with no null check.
	void GenerateSnapshot(UObject* self, OptBool filtered, UObject*& result) { result = Root(self)->GenerateSnapshot(filtered); }

	// ScaleManagerWindow.
	UScaleManagerWindow* Manager(UObject* self) { return As<UScaleManagerWindow>(self); }
	void SetScaleButtons(UObject* self, UObject* decrement, UObject* increment) { Manager(self)->SetScaleButtons(decrement, increment); }
	void SetValueField(UObject* self, UObject* field) { Manager(self)->SetValueField(field); }
	void SetScale(UObject* self, UObject* scale) { Manager(self)->SetScale(scale); }
	// The longer name is needed: TileWindow's SetOrientation above has the same parameters, and
	// two functions with one signature cannot share a name in this namespace. The window's own
	// method is still plain SetOrientation.
	void SetManagerOrientation(UObject* self, uint8_t orientation) { Manager(self)->SetOrientation(orientation); }
	void StretchScaleField(UObject* self, OptBool stretch) { Manager(self)->StretchScaleField(stretch); }
	void StretchValueField(UObject* self, OptBool stretch) { Manager(self)->StretchValueField(stretch); }
	// Both margins are optional here, while TileWindow.SetMargins requires its two.
	void SetManagerMargins(UObject* self, OptFloat width, OptFloat height) { Manager(self)->SetManagerMargins(width, height); }
	// Script name and method differ: SetMarginSpacing ends in the manager's SetSpacing.
	void SetMarginSpacing(UObject* self, OptFloat spacing) { Manager(self)->SetSpacing(spacing); }
	void SetManagerAlignments(UObject* self, uint8_t h, uint8_t v) { Manager(self)->SetManagerAlignments(h, v); }

	// ScaleWindow.
	UScaleWindow* Scale(UObject* self) { return As<UScaleWindow>(self); }
	// Named apart from the tile window's SetOrientation for the same reason as
	// SetManagerOrientation, and it too ends in a method called SetOrientation.
	void SetScaleOrientation(UObject* self, uint8_t orientation) { Scale(self)->SetOrientation(orientation); }

	// Only the texture is required. A width left out arrives as an empty optional, which is not
	// the same as a width of 0, so the fallback is the window's choice.
	void SetScaleTexture(UObject* self, UObject* texture, OptFloat width, OptFloat height, OptFloat start, OptFloat end)
	{
		Scale(self)->SetScaleTexture(texture, width, height, start, end);
	}

	void SetThumbTexture(UObject* self, UObject* texture, OptFloat width, OptFloat height) { Scale(self)->SetThumbTexture(texture, width, height); }

	// Here drawEnds stands between the texture and the sizes, unlike in SetThumbTexture, where the
	// width follows the texture at once. The order is the script's argument order and cannot be
	// changed on this side alone.
	void SetTickTexture(UObject* self, UObject* texture, OptBool drawEnds, OptFloat width, OptFloat height)
	{
		Scale(self)->SetTickTexture(texture, drawEnds, width, height);
	}

	// The sizes come as width and height of the first cap, then width and height of the second.
	// All four are optional floats, so the compiler would not notice a swapped pair.
	void SetThumbCaps(UObject* self, UObject* pre, UObject* post, OptFloat preWidth, OptFloat preHeight, OptFloat postWidth, OptFloat postHeight)
	{
		Scale(self)->SetThumbCaps(pre, post, preWidth, preHeight, postWidth, postHeight);
	}

	void EnableStretchedScale(UObject* self, OptBool stretch) { Scale(self)->EnableStretchedScale(stretch); }
	void SetBorderPattern(UObject* self, UObject* texture) { Scale(self)->SetBorderPattern(texture); }
	// Size and colour are separately optional, so a script can give the colour and leave the size
	// out, or the reverse.
	void SetScaleBorder(UObject* self, OptFloat size, OptColor color) { Scale(self)->SetScaleBorder(size, color); }
	void SetThumbBorder(UObject* self, OptFloat size, OptColor color) { Scale(self)->SetThumbBorder(size, color); }
	void SetScaleStyle(UObject* self, uint8_t style) { Scale(self)->SetScaleStyle(style); }
	void SetThumbStyle(UObject* self, uint8_t style) { Scale(self)->SetThumbStyle(style); }
	void SetTickStyle(UObject* self, uint8_t style) { Scale(self)->SetTickStyle(style); }
	// The three colour setters take a required Color, in contrast to the optional one of the
	// borders above.
	void SetScaleColor(UObject* self, Color color) { Scale(self)->SetScaleColor(color); }
	void SetThumbColor(UObject* self, Color color) { Scale(self)->SetThumbColor(color); }
	void SetTickColor(UObject* self, Color color) { Scale(self)->SetTickColor(color); }
	void SetScaleMargins(UObject* self, OptFloat width, OptFloat height) { Scale(self)->SetScaleMargins(width, height); }
	void SetNumTicks(UObject* self, int32_t count) { Scale(self)->SetNumTicks(count); }
	void GetNumTicks(UObject* self, int32_t& result) { result = Scale(self)->GetNumTicks(); }
	// The span may be omitted, whereas the tick count and the tick position are required.
	void SetThumbSpan(UObject* self, std::optional<int32_t> span) { Scale(self)->SetThumbSpan(span); }
	// The reading side of SetThumbSpan, but the window's method is called GetSpanRange; look there
	// when changing what a script reads back.
	void GetThumbSpan(UObject* self, int32_t& result) { result = Scale(self)->GetSpanRange(); }
	void SetTickPosition(UObject* self, int32_t position) { Scale(self)->SetTickPosition(position); }
	void GetTickPosition(UObject* self, int32_t& result) { result = Scale(self)->GetTickPosition(); }
	// The bounds go on in the order given, without sorting: a range from 10 to 0 reaches the
	// window as 10 and 0.
	void SetValueRange(UObject* self, float from, float to) { Scale(self)->SetValueRange(from, to); }
	void SetValue(UObject* self, float value) { Scale(self)->SetValue(value); }
	void GetValue(UObject* self, float& result) { result = Scale(self)->GetValue(); }

	// Works like GetChildPosition: the window fills locals that start at 0, and the script's
	// variables are assigned after it returns, so a raise leaves them untouched.
	void GetValues(UObject* self, float& from, float& to)
	{
		float low = 0.0f;
		float high = 0.0f;
		Scale(self)->GetValues(low, high);
		from = low;
		to = high;
	}

	void SetValueFormat(UObject* self, const std::string& format) { Scale(self)->SetValueFormat(format); }
	void GetValueString(UObject* self, std::string& result) { result = Scale(self)->GetValueString(); }
	// The position is not checked against the number of ticks here, so a negative or too large one
	// is left to the window.
	void SetEnumeration(UObject* self, int32_t position, const std::string& text) { Scale(self)->SetEnumeration(position, text); }
	void ClearAllEnumerations(UObject* self) { Scale(self)->ClearAllEnumerations(); }
	void MoveThumb(UObject* self, uint8_t move) { Scale(self)->MoveThumb(move); }
	void SetThumbStep(UObject* self, int32_t step) { Scale(self)->SetThumbStep(step); }
	// All three sounds are optional and keep the difference between omitted and None, so the
	// window can treat "leave it" and "no sound" as separate requests.
	void SetScaleSounds(UObject* self, OptObject set, OptObject click, OptObject drag) { Scale(self)->SetScaleSounds(set, click, drag); }

	void PlayScaleSound(UObject* self, UObject* sound, OptFloat volume, OptFloat pitch)
	{
		// The one place among these natives where defaults are filled in, because PlaySound is
		// given plain floats. With the volume omitted and a pitch of 0.5, the call gets 1.0 and
		// 0.5; an explicit 0 stays 0.
		Scale(self)->PlaySound(sound, volume.value_or(1.0f), pitch.value_or(1.0f));
	}
}

// Indices 1680 to 1691, each used once. Eight of the twelve entries go to ClipUnprovided; only the
// child's size, position and lookup reach the window.
void RegisterClipWindowNatives()
{
	const char* const C = "ClipWindow";
	RegisterVMNativeFunc_1(C, "EnableSnapToUnits", &ClipUnprovided<"ClipWindow.EnableSnapToUnits", OptBool>, 1690);
	RegisterVMNativeFunc_2(C, "ForceChildSize", &ForceChildSize, 1689);
	RegisterVMNativeFunc_1(C, "GetChild", &GetChild, 1691);
	RegisterVMNativeFunc_2(C, "GetChildPosition", &GetChildPosition, 1681);
	// The four int32_t& types mark variables of the script. Logging writes nothing to them, so
	// they keep the values they had before the call.
	RegisterVMNativeFunc_4(C, "GetUnitSize", &ClipUnprovided<"ClipWindow.GetUnitSize", int32_t&, int32_t&, int32_t&, int32_t&>, 1688);
	RegisterVMNativeFunc_0(C, "ResetUnitHeight", &ClipUnprovided<"ClipWindow.ResetUnitHeight">, 1687);
	RegisterVMNativeFunc_0(C, "ResetUnitSize", &ClipUnprovided<"ClipWindow.ResetUnitSize">, 1685);
	RegisterVMNativeFunc_0(C, "ResetUnitWidth", &ClipUnprovided<"ClipWindow.ResetUnitWidth">, 1686);
	RegisterVMNativeFunc_2(C, "SetChildPosition", &SetChildPosition, 1680);
	RegisterVMNativeFunc_1(C, "SetUnitHeight", &ClipUnprovided<"ClipWindow.SetUnitHeight", int32_t>, 1684);
	RegisterVMNativeFunc_2(C, "SetUnitSize", &ClipUnprovided<"ClipWindow.SetUnitSize", int32_t, int32_t>, 1682);
	RegisterVMNativeFunc_1(C, "SetUnitWidth", &ClipUnprovided<"ClipWindow.SetUnitWidth", int32_t>, 1683);
}

// Indices 1700 to 1703, each used once. Lines are sorted by name, so the next free index cannot be
// read off the last line.
void RegisterScrollAreaWindowNatives()
{
	const char* const S = "ScrollAreaWindow";
	RegisterVMNativeFunc_1(S, "AutoHideScrollbars", &AutoHideScrollbars, 1703);
	RegisterVMNativeFunc_2(S, "EnableScrolling", &EnableScrolling, 1700);
	RegisterVMNativeFunc_2(S, "SetAreaMargins", &SetAreaMargins, 1702);
	RegisterVMNativeFunc_1(S, "SetScrollbarDistance", &SetScrollbarDistance, 1701);
}

// Indices 1535 to 1545 without a gap. They lie just above those of RootWindow, which end at 1524,
// so additions to either class must be checked against the other's.
void RegisterTileWindowNatives()
{
	const char* const T = "TileWindow";
	RegisterVMNativeFunc_1(T, "EnableWrapping", &EnableWrapping, 1542);
	RegisterVMNativeFunc_1(T, "FillParent", &FillParent, 1543);
	RegisterVMNativeFunc_1(T, "MakeHeightsEqual", &MakeHeightsEqual, 1545);
	RegisterVMNativeFunc_1(T, "MakeWidthsEqual", &MakeWidthsEqual, 1544);
	RegisterVMNativeFunc_2(T, "SetChildAlignments", &SetChildAlignments, 1541);
	RegisterVMNativeFunc_2(T, "SetDirections", &SetDirections, 1537);
	RegisterVMNativeFunc_1(T, "SetMajorSpacing", &SetMajorSpacing, 1540);
	RegisterVMNativeFunc_2(T, "SetMargins", &SetMargins, 1535);
	RegisterVMNativeFunc_1(T, "SetMinorSpacing", &SetMinorSpacing, 1539);
	RegisterVMNativeFunc_1(T, "SetOrder", &SetOrder, 1538);
	RegisterVMNativeFunc_1(T, "SetOrientation", &SetOrientation, 1536);
}

// Indices between 1940 and 1956; 1944, 1949 and 1952 to 1954 are not registered by this function.
void RegisterViewportWindowNatives()
{
	const char* const V = "ViewportWindow";
	RegisterVMNativeFunc_1(V, "ClearZBuffer", &ClearZBuffer, 1956);
	RegisterVMNativeFunc_1(V, "EnableViewport", &EnableViewport, 1945);
	RegisterVMNativeFunc_2(V, "SetDefaultTexture", &SetDefaultTexture, 1955);
	RegisterVMNativeFunc_1(V, "SetFOVAngle", &SetFOVAngle, 1946);
	RegisterVMNativeFunc_1(V, "SetRelativeLocation", &SetRelativeLocation, 1950);
	RegisterVMNativeFunc_1(V, "SetRelativeRotation", &SetRelativeRotation, 1951);
	RegisterVMNativeFunc_1(V, "SetRotation", &SetRotation, 1943);
	RegisterVMNativeFunc_3(V, "SetViewportActor", &SetViewportActor, 1940);
	RegisterVMNativeFunc_2(V, "SetViewportLocation", &SetViewportLocation, 1941);
	RegisterVMNativeFunc_2(V, "SetWatchActor", &SetWatchActor, 1942);
	RegisterVMNativeFunc_1(V, "ShowViewportActor", &ShowViewportActor, 1947);
	RegisterVMNativeFunc_1(V, "ShowWeapons", &ShowWeapons, 1948);
}

// Indices 1510 to 1524, each used once.
void RegisterRootWindowNatives()
{
	const char* const R = "RootWindow";
	RegisterVMNativeFunc_1(R, "EnablePositionalSound", &EnablePositionalSound, 1519);
	RegisterVMNativeFunc_1(R, "EnableRendering", &EnableRendering, 1512);
	// The count of two is the optional flag plus the returned object; leaving the result out of
	// the count would not match the function's signature.
	RegisterVMNativeFunc_2(R, "GenerateSnapshot", &GenerateSnapshot, 1524);
	RegisterVMNativeFunc_1(R, "IsPositionalSoundEnabled", &IsPositionalSoundEnabled, 1520);
	RegisterVMNativeFunc_1(R, "IsRenderingEnabled", &IsRenderingEnabled, 1513);
	RegisterVMNativeFunc_2(R, "LockMouse", &LockMouse, 1521);
	RegisterVMNativeFunc_0(R, "ResetRenderViewport", &ResetRenderViewport, 1515);
	RegisterVMNativeFunc_1(R, "SetDefaultEditCursor", &SetDefaultEditCursor, 1510);
	RegisterVMNativeFunc_5(R, "SetDefaultMovementCursors", &SetDefaultMovementCursors, 1511);
	RegisterVMNativeFunc_2(R, "SetRawBackground", &SetRawBackground, 1516);
	RegisterVMNativeFunc_2(R, "SetRawBackgroundSize", &SetRawBackgroundSize, 1517);
	RegisterVMNativeFunc_4(R, "SetRenderViewport", &SetRenderViewport, 1514);
	RegisterVMNativeFunc_2(R, "SetSnapshotSize", &SetSnapshotSize, 1523);
	RegisterVMNativeFunc_1(R, "ShowCursor", &ShowCursor, 1522);
	RegisterVMNativeFunc_1(R, "StretchRawBackground", &StretchRawBackground, 1518);
}

// Indices 1660 to 1668, directly after the range of ScaleWindow with a gap of six. The script
// names carry "Manager" where the C++ functions do, so name and function agree line by line.
void RegisterScaleManagerWindowNatives()
{
	const char* const M = "ScaleManagerWindow";
	RegisterVMNativeFunc_2(M, "SetManagerAlignments", &SetManagerAlignments, 1668);
	RegisterVMNativeFunc_2(M, "SetManagerMargins", &SetManagerMargins, 1666);
	RegisterVMNativeFunc_1(M, "SetManagerOrientation", &SetManagerOrientation, 1663);
	RegisterVMNativeFunc_1(M, "SetMarginSpacing", &SetMarginSpacing, 1667);
	RegisterVMNativeFunc_1(M, "SetScale", &SetScale, 1662);
	RegisterVMNativeFunc_2(M, "SetScaleButtons", &SetScaleButtons, 1660);
	RegisterVMNativeFunc_1(M, "SetValueField", &SetValueField, 1661);
	RegisterVMNativeFunc_1(M, "StretchScaleField", &StretchScaleField, 1664);
	RegisterVMNativeFunc_1(M, "StretchValueField", &StretchValueField, 1665);
}

// Indices 1620 to 1653, each used once. The name, the function and the digit have to change
// together when a native gains or loses a parameter.
void RegisterScaleWindowNatives()
{
	const char* const S = "ScaleWindow";
	RegisterVMNativeFunc_0(S, "ClearAllEnumerations", &ClearAllEnumerations, 1649);
	RegisterVMNativeFunc_1(S, "EnableStretchedScale", &EnableStretchedScale, 1625);
	RegisterVMNativeFunc_1(S, "GetNumTicks", &GetNumTicks, 1637);
	RegisterVMNativeFunc_1(S, "GetThumbSpan", &GetThumbSpan, 1639);
	RegisterVMNativeFunc_1(S, "GetTickPosition", &GetTickPosition, 1641);
	RegisterVMNativeFunc_1(S, "GetValue", &GetValue, 1644);
	// Both counted parameters are outputs here: the script passes two variables and gets the low
	// and the high value back.
	RegisterVMNativeFunc_2(S, "GetValues", &GetValues, 1645);
	RegisterVMNativeFunc_1(S, "GetValueString", &GetValueString, 1647);
	RegisterVMNativeFunc_1(S, "MoveThumb", &MoveThumb, 1650);
	RegisterVMNativeFunc_3(S, "PlayScaleSound", &PlayScaleSound, 1653);
	RegisterVMNativeFunc_1(S, "SetBorderPattern", &SetBorderPattern, 1626);
	RegisterVMNativeFunc_2(S, "SetEnumeration", &SetEnumeration, 1648);
	RegisterVMNativeFunc_1(S, "SetNumTicks", &SetNumTicks, 1636);
	RegisterVMNativeFunc_2(S, "SetScaleBorder", &SetScaleBorder, 1627);
	RegisterVMNativeFunc_1(S, "SetScaleColor", &SetScaleColor, 1632);
	RegisterVMNativeFunc_2(S, "SetScaleMargins", &SetScaleMargins, 1635);
	RegisterVMNativeFunc_1(S, "SetScaleOrientation", &SetScaleOrientation, 1620);
	RegisterVMNativeFunc_3(S, "SetScaleSounds", &SetScaleSounds, 1652);
	RegisterVMNativeFunc_1(S, "SetScaleStyle", &SetScaleStyle, 1629);
	RegisterVMNativeFunc_5(S, "SetScaleTexture", &SetScaleTexture, 1621);
	RegisterVMNativeFunc_2(S, "SetThumbBorder", &SetThumbBorder, 1628);
	RegisterVMNativeFunc_6(S, "SetThumbCaps", &SetThumbCaps, 1624);
	RegisterVMNativeFunc_1(S, "SetThumbColor", &SetThumbColor, 1633);
	RegisterVMNativeFunc_1(S, "SetThumbSpan", &SetThumbSpan, 1638);
	RegisterVMNativeFunc_1(S, "SetThumbStep", &SetThumbStep, 1651);
	RegisterVMNativeFunc_1(S, "SetThumbStyle", &SetThumbStyle, 1630);
	RegisterVMNativeFunc_3(S, "SetThumbTexture", &SetThumbTexture, 1622);
	RegisterVMNativeFunc_1(S, "SetTickColor", &SetTickColor, 1634);
	RegisterVMNativeFunc_1(S, "SetTickPosition", &SetTickPosition, 1640);
	RegisterVMNativeFunc_1(S, "SetTickStyle", &SetTickStyle, 1631);
	RegisterVMNativeFunc_4(S, "SetTickTexture", &SetTickTexture, 1623);
	RegisterVMNativeFunc_1(S, "SetValue", &SetValue, 1643);
	RegisterVMNativeFunc_1(S, "SetValueFormat", &SetValueFormat, 1646);
	RegisterVMNativeFunc_2(S, "SetValueRange", &SetValueRange, 1642);
}
