/*
 * Binds script functions of class Window to the C++ window operations. RegisterWindowNatives
 * enters each wrapper under its script name and number; when a script calls one, the wrapper casts
 * the object, fills in or passes on absent optionals and forwards to UWindow, and results go back
 * through reference parameters. The wrappers hold no state: what a call changes lives in the
 * windows, and many layout calls just store values that ApplyAlignment uses later. Registration
 * has to come before any script calls these functions.
 */
#include "deusex/deusexregistrars.h"

#include "deusex/nativeregistration.h"
#include "deusex/windows.h"
#include "natives/objectnatives.h"
#include "package/ufield.h"
#include "vm/nativebinding.h"
#include "vm/scripterrors.h"

#include <optional>
#include <string>

// The natives of script class Window: each casts Self to a window, takes its
// arguments as its binding converts them and calls the window's operation;
// an absent optional takes the default its operation states.

void RegisterBoolNative(const char* className, const char* function, void (*body)(UObject* self, bool value), int32_t index)
{
	// Fixes the shape of the body to the object and one plain bool, which is why the count in the
	// registration is 1.
	RegisterVMNativeFunc_1(className, function, body, index);
}

namespace
{
	// Each wrapper goes through this, even where the object is not needed further, so that one
	// cast decides what happens to an object that is not a window.
	UWindow* Self(UObject* self) { return NativeSelf<UWindow>(self); }

	UWindow* WindowArgument(UObject* object)
	{
		return UObject::Cast<UWindow>(object);
	}

	void Destroy(UObject* self) { Self(self)->Destroy(); }

	void NewChild(UObject* self, UObject* windowClass, std::optional<bool> show, UObject*& result)
	{
		UWindow* window = Self(self);
		// The class is cast before the window sees it. The new child is asked to show unless the
		// script passes false, and whatever NewChild returns goes to the script unchanged.
		result = window->NewChild(UObject::Cast<UClass>(windowClass), show.value_or(true));
	}

	void Raise(UObject* self) { Self(self)->Raise(); }
	void Lower(UObject* self) { Self(self)->Lower(); }
	// Called without an argument it shows; false goes to the same operation, while Hide has an
	// operation of its own.
	void Show(UObject* self, std::optional<bool> show) { Self(self)->Show(show.value_or(true)); }
	void Hide(UObject* self) { Self(self)->Hide(); }
	void IsVisible(UObject* self, std::optional<bool> recurse, BitfieldBool& result) { result = Self(self)->IsVisible(recurse.value_or(false)); }
	void SetSensitivity(UObject* self, bool sensitive) { Self(self)->SetSensitivity(sensitive); }
	// Three script functions share SetSensitivity: this one with true as default, DisableWindow
	// with a fixed false and SetSensitivity with a flag the script must give.
	void EnableWindow(UObject* self, std::optional<bool> enable) { Self(self)->SetSensitivity(enable.value_or(true)); }
	void DisableWindow(UObject* self) { Self(self)->SetSensitivity(false); }
	void IsSensitive(UObject* self, std::optional<bool> recurse, BitfieldBool& result) { result = Self(self)->IsSensitive(recurse.value_or(false)); }
	// Selectability is half of what MayTakeFocus asks for; a window must also be sensitive before
	// FocusFirstSelectable or MoveFocus picks it.
	void SetSelectability(UObject* self, bool selectable) { Self(self)->SetbIsSelectable(selectable); }
	void SetBackground(UObject* self, UObject* texture) { Self(self)->SetBackground(texture); }
	void SetBackgroundStyle(UObject* self, uint8_t style) { Self(self)->SetBackgroundStyle(style); }
	void SetBackgroundSmoothing(UObject* self, bool smooth) { Self(self)->SetbSmoothBackground(smooth); }
	void SetBackgroundStretching(UObject* self, bool stretch) { Self(self)->SetbStretchBackground(stretch); }
	void GetRootWindow(UObject* self, UObject*& result) { result = Self(self)->GetRootWindow(); }
	void GetModalWindow(UObject* self, UObject*& result) { result = Self(self)->GetModalWindow(); }
	void GetTabGroupWindow(UObject* self, UObject*& result) { result = Self(self)->GetTabGroupWindow(); }
	// Reads the parentOwner field as it stands, without the GetParent method that the layout and
	// focus code use.
	void GetParent(UObject* self, UObject*& result) { result = Self(self)->parentOwner(); }
	void GetPlayerPawn(UObject* self, UObject*& result) { result = Self(self)->GetPlayerPawn(); }

	// Stores the position and the hardcoded size and marks the window; Width and Height take the
	// size when layout next sizes it or when ConfigureChild runs.
	void SetConfiguration(UObject* self, float x, float y, float width, float height) { Self(self)->SetConfiguration(x, y, width, height); }
	void SetSize(UObject* self, float width, float height) { Self(self)->SetSize(width, height); }
	// Only moves: unlike the size setters it raises no reconfigure, so no ConfigurationChanged
	// follows from it alone.
	void SetPos(UObject* self, float x, float y) { Self(self)->SetPos(x, y); }
	void SetWidth(UObject* self, float width) { Self(self)->SetWidth(width); }
	void SetHeight(UObject* self, float height) { Self(self)->SetHeight(height); }
	// Drops both fixed sides but keeps their stored numbers; the next size query can then ask the
	// background and the script again.
	void ResetSize(UObject* self) { Self(self)->ResetSize(); }
	void ResetWidth(UObject* self) { Self(self)->ResetWidth(); }
	void ResetHeight(UObject* self) { Self(self)->ResetHeight(); }

	void SetWindowAlignments(UObject* self, uint8_t hAlign, uint8_t vAlign, std::optional<float> hMargin0, std::optional<float> vMargin0,
		std::optional<float> hMargin1, std::optional<float> vMargin1)
	{
		// The margins stay optional here because an absent one has no fixed default: the second
		// margin of an axis follows the first, and without either the old ones stay.
		Self(self)->SetWindowAlignments(hAlign, vAlign, hMargin0, vMargin0, hMargin1, vMargin1);
	}

	void SetAcceleratorText(UObject* self, const std::string& text) { Self(self)->SetAcceleratorText(text); }

	void SetFocusWindow(UObject* self, UObject* window, BitfieldBool& result)
	{
		UWindow* w = Self(self);
		// True also when that window already had the focus; false when this window has no root.
		result = w->SetFocusWindow(WindowArgument(window));
	}

	void GetFocusWindow(UObject* self, UObject*& result) { result = Self(self)->GetFocusWindow(); }
	// Left, right and the tab-group moves only make sure a window has the focus.
	void MoveFocusLeft(UObject* self, UObject*& result) { result = Self(self)->MoveFocusLeft(); }
	// Up and down have operations of their own, whereas the other four moves are all registered to
	// MoveFocusLeft.
	void MoveFocusUp(UObject* self, UObject*& result) { result = Self(self)->MoveFocusUp(); }
	void MoveFocusDown(UObject* self, UObject*& result) { result = Self(self)->MoveFocusDown(); }
	void IsFocusWindow(UObject* self, BitfieldBool& result) { result = Self(self)->IsFocusWindow(); }

	void ConvertCoordinates(UObject* self, UObject* from, float x, float y, UObject* to, float& outX, float& outY)
	{
		// The object takes no part in the conversion; the call is made for its cast alone.
		Self(self);
		UWindow* fromWindow = WindowArgument(from);
		UWindow* toWindow = WindowArgument(to);
		// The leading :: selects the free function instead of this wrapper of the same name.
		vec2 point = ::ConvertCoordinates(fromWindow, vec2(x, y), toWindow);
		outX = point.x;
		outY = point.y;
	}

	void GrabMouse(UObject* self) { Self(self)->GrabMouse(); }
	void UngrabMouse(UObject* self) { Self(self)->UngrabMouse(); }
	void GetCursorPos(UObject* self, float& x, float& y) { Self(self)->GetCursorPos(x, y); }
	void SetCursorPos(UObject* self, float x, float y) { Self(self)->SetCursorPos(x, y); }

	void SetDefaultCursor(UObject* self, UObject* cursor, std::optional<UObject*> shadow, std::optional<float> hotX, std::optional<float> hotY,
		std::optional<Color> color)
	{
		// Absent values go on as absent, so SetDefaultCursor itself can tell an omitted value from
		// a null or zero one.
		Self(self)->SetDefaultCursor(cursor, shadow, hotX, hotY, color);
	}

	// The four child and sibling lookups ask for visible windows only by default; a script passes
	// false to have hidden ones considered too.
	void GetTopChild(UObject* self, std::optional<bool> visibleOnly, UObject*& result) { result = Self(self)->GetTopChild(visibleOnly.value_or(true)); }
	void GetBottomChild(UObject* self, std::optional<bool> visibleOnly, UObject*& result) { result = Self(self)->GetBottomChild(visibleOnly.value_or(true)); }
	void GetHigherSibling(UObject* self, std::optional<bool> visibleOnly, UObject*& result) { result = Self(self)->GetHigherSibling(visibleOnly.value_or(true)); }
	void GetLowerSibling(UObject* self, std::optional<bool> visibleOnly, UObject*& result) { result = Self(self)->GetLowerSibling(visibleOnly.value_or(true)); }
	void DestroyAllChildren(UObject* self) { Self(self)->DestroyAllChildren(); }
	void AskParentForReconfigure(UObject* self) { Self(self)->AskParentForReconfigure(); }
	// Places this window at once, where SetConfiguration waits for layout to apply the size, and
	// sets bConfigured, so a reconfigured parent no longer gives it its preferred size.
	void ConfigureChild(UObject* self, float x, float y, float width, float height) { Self(self)->ConfigureChild(x, y, width, height); }
	void ResizeChild(UObject* self) { Self(self)->ResizeChild(); }
	// The given side is passed in and the other returned; a hardcoded side is returned without
	// asking the script.
	void QueryPreferredWidth(UObject* self, float height, float& result) { result = Self(self)->QueryPreferredWidth(height); }
	void QueryPreferredHeight(UObject* self, float width, float& result) { result = Self(self)->QueryPreferredHeight(width); }
	// width and height go in with the values they hold, which survive when there is no background
	// bitmap, no hardcoded side and no answer from the script.
	void QueryPreferredSize(UObject* self, float& width, float& height) { Self(self)->QueryPreferredSize(width, height); }
	// Raises the event directly, with the addresses of the out variables; without a host's float
	// property the event gets None for both.
	void QueryGranularity(UObject* self, float& horizontal, float& vertical) { Self(self)->ParentRequestedGranularity(&horizontal, &vertical); }

	void SetChildVisibility(UObject* self, bool /*visible*/) { Self(self)->SetChildVisibility(); }

	void AskParentToShowArea(UObject* self, std::optional<float> x, std::optional<float> y, std::optional<float> width, std::optional<float> height)
	{
		// Absent values are filled in from the window's own position and size, so a call without
		// arguments asks for the whole window to be shown.
		Self(self)->AskParentToShowArea(x, y, width, height);
	}

	void ConvertScriptString(UObject* self, const std::string& text, std::string& result)
	{
		// The conversion is static and needs no window; this runs the same cast as the other
		// wrappers.
		Self(self);
		result = UWindow::ConvertScriptString(text);
	}

	void IsKeyDown(UObject* self, uint8_t key, BitfieldBool& result) { result = Self(self)->IsKeyDown(key); }
	void IsPointInWindow(UObject* self, float x, float y, BitfieldBool& result) { result = Self(self)->IsPointInWindow(x, y); }

	void FindWindow(UObject* self, float x, float y, float& relX, float& relY, UObject*& result)
	{
		// The locals start at 0 and are copied out whatever the search returns, so the script's
		// variables do not keep a value from an earlier call.
		float foundX = 0.0f;
		float foundY = 0.0f;
		UWindow* found = Self(self)->FindWindow(x, y, foundX, foundY);
		relX = foundX;
		relY = foundY;
		result = found;
	}

	void PlaySound(UObject* self, UObject* sound, std::optional<float> volume, std::optional<float> pitch, std::optional<float> posX, std::optional<float> posY)
	{
		// Volume and pitch become 1 when absent, but the position stays absent, since 0 would be a
		// real coordinate.
		Self(self)->PlaySound(sound, volume.value_or(1.0f), pitch.value_or(1.0f), posX, posY);
	}

	void SetSoundVolume(UObject* self, float volume) { Self(self)->SetSoundVolume(volume); }
	void SetTileColor(UObject* self, Color color) { Self(self)->SetTileColor(color); }
	void SetTextColor(UObject* self, Color color) { Self(self)->SetTextColor(color); }
	void SetFont(UObject* self, UObject* font) { Self(self)->SetFont(font); }
	void SetFonts(UObject* self, UObject* normal, UObject* bold) { Self(self)->SetFonts(normal, bold); }
	void SetNormalFont(UObject* self, UObject* font) { Self(self)->SetNormalFont(font); }
	void SetBoldFont(UObject* self, UObject* font) { Self(self)->SetBoldFont(font); }
	void EnableSpecialText(UObject* self, std::optional<bool> enable) { Self(self)->EnableSpecialText(enable.value_or(true)); }

	void CarriageReturn(UObject* self, std::string& result)
	{
		Self(self);
		result = UWindow::CarriageReturn();
	}

	// Leaving the argument out switches it on, as with EnableSpecialText and EnableWindow.
	void EnableTranslucentText(UObject* self, std::optional<bool> enable) { Self(self)->EnableTranslucentText(enable.value_or(true)); }
	void SetBaselineData(UObject* self, std::optional<float> baseline, std::optional<float> underline) { Self(self)->SetBaselineData(baseline, underline); }
	void GetGC(UObject* self, UObject*& result) { result = Self(self)->GetGC(); }
	void ReleaseGC(UObject* self, UObject* /*gc*/) { Self(self); }
	void SetClientObject(UObject* self, UObject* object) { Self(self)->SetClientObject(object); }
	void GetClientObject(UObject* self, UObject*& result) { result = Self(self)->GetClientObject(); }

	void ConvertVectorToCoordinates(UObject* self, vec3 location, float& x, float& y, BitfieldBool& result)
	{
		UWindow* window = Self(self);
		// The locals start from the script's values, so x and y stay unchanged if the conversion
		// does not write them.
		float relX = x;
		float relY = y;
		result = window->ConvertVectorToCoordinates(location, relX, relY);
		x = relX;
		y = relY;
	}

	void AddTimer(UObject* self, float timeout, std::optional<bool> loop, std::optional<int32_t> clientData, std::optional<NameString> function,
		int32_t& result)
	{
		// Without options the timer is asked not to loop and carries client data 0; an absent
		// function name goes on as absent for AddTimer to resolve.
		result = Self(self)->AddTimer(timeout, loop.value_or(false), clientData.value_or(0), function);
	}

	void RemoveTimer(UObject* self, int32_t id) { Self(self)->RemoveTimer(id); }
	void GetTickOffset(UObject* self, float& result) { result = Self(self)->GetTickOffset(); }
	void ChangeStyle(UObject* self) { Self(self)->ChangeStyle(); }
	// Absent and None stay distinct on the way in. SetRootFocusWindow plays a window's sounds on a
	// focus change and skips a null one.
	void SetFocusSounds(UObject* self, std::optional<UObject*> focus, std::optional<UObject*> unfocus) { Self(self)->SetFocusSounds(focus, unfocus); }

	void SetVisibilitySounds(UObject* self, std::optional<UObject*> visible, std::optional<UObject*> invisible)
	{
		Self(self)->SetVisibilitySounds(visible, invisible);
	}

	void AddActorRef(UObject* self, UObject* actor) { Self(self)->AddActorRef(actor); }
	void RemoveActorRef(UObject* self, UObject* actor) { Self(self)->RemoveActorRef(actor); }
	void IsActorValid(UObject* self, UObject* actor, BitfieldBool& result) { result = Self(self)->IsActorValid(actor); }
}

// The list is in alphabetical order by script name, while the numbers run from 1409 to 1499
// without 1494. In Unreal script a compiled call can carry this number in place of the name, so it
// has to agree with the script's declaration.
void RegisterWindowNatives()
{
	const char* const W = "Window";
	RegisterVMNativeFunc_1(W, "AddActorRef", &AddActorRef, 1497);
	// The digit in the registration name is the number of parameters after the object, results
	// included: AddTimer has four inputs and a result, so it uses the form for 5.
	RegisterVMNativeFunc_5(W, "AddTimer", &AddTimer, 1490);
	RegisterVMNativeFunc_0(W, "AskParentForReconfigure", &AskParentForReconfigure, 1460);
	RegisterVMNativeFunc_4(W, "AskParentToShowArea", &AskParentToShowArea, 1468);
	RegisterVMNativeFunc_1(W, "CarriageReturn", &CarriageReturn, 1482);
	RegisterVMNativeFunc_0(W, "ChangeStyle", &ChangeStyle, 1493);
	RegisterVMNativeFunc_4(W, "ConfigureChild", &ConfigureChild, 1461);
	RegisterVMNativeFunc_6(W, "ConvertCoordinates", &ConvertCoordinates, 1449);
	RegisterVMNativeFunc_2(W, "ConvertScriptString", &ConvertScriptString, 1469);
	RegisterVMNativeFunc_4(W, "ConvertVectorToCoordinates", &ConvertVectorToCoordinates, 1489);
	RegisterVMNativeFunc_0(W, "Destroy", &Destroy, 1409);
	RegisterVMNativeFunc_0(W, "DestroyAllChildren", &DestroyAllChildren, 1459);
	RegisterVMNativeFunc_0(W, "DisableWindow", &DisableWindow, 1418);
	RegisterVMNativeFunc_1(W, "EnableSpecialText", &EnableSpecialText, 1481);
	RegisterVMNativeFunc_1(W, "EnableTranslucentText", &EnableTranslucentText, 1483);
	RegisterVMNativeFunc_1(W, "EnableWindow", &EnableWindow, 1417);
	RegisterVMNativeFunc_5(W, "FindWindow", &FindWindow, 1472);
	RegisterVMNativeFunc_2(W, "GetBottomChild", &GetBottomChild, 1456);
	RegisterVMNativeFunc_1(W, "GetClientObject", &GetClientObject, 1488);
	RegisterVMNativeFunc_2(W, "GetCursorPos", &GetCursorPos, 1452);
	RegisterVMNativeFunc_1(W, "GetFocusWindow", &GetFocusWindow, 1441);
	RegisterVMNativeFunc_1(W, "GetGC", &GetGC, 1485);
	RegisterVMNativeFunc_2(W, "GetHigherSibling", &GetHigherSibling, 1457);
	RegisterVMNativeFunc_2(W, "GetLowerSibling", &GetLowerSibling, 1458);
	RegisterVMNativeFunc_1(W, "GetModalWindow", &GetModalWindow, 1426);
	RegisterVMNativeFunc_1(W, "GetParent", &GetParent, 1428);
	RegisterVMNativeFunc_1(W, "GetPlayerPawn", &GetPlayerPawn, 1429);
	RegisterVMNativeFunc_1(W, "GetRootWindow", &GetRootWindow, 1425);
	RegisterVMNativeFunc_1(W, "GetTabGroupWindow", &GetTabGroupWindow, 1427);
	RegisterVMNativeFunc_1(W, "GetTickOffset", &GetTickOffset, 1492);
	RegisterVMNativeFunc_2(W, "GetTopChild", &GetTopChild, 1455);
	RegisterVMNativeFunc_0(W, "GrabMouse", &GrabMouse, 1450);
	RegisterVMNativeFunc_0(W, "Hide", &Hide, 1414);
	RegisterVMNativeFunc_2(W, "IsActorValid", &IsActorValid, 1499);
	RegisterVMNativeFunc_1(W, "IsFocusWindow", &IsFocusWindow, 1448);
	RegisterVMNativeFunc_2(W, "IsKeyDown", &IsKeyDown, 1470);
	RegisterVMNativeFunc_3(W, "IsPointInWindow", &IsPointInWindow, 1471);
	RegisterVMNativeFunc_2(W, "IsSensitive", &IsSensitive, 1419);
	RegisterVMNativeFunc_2(W, "IsVisible", &IsVisible, 1415);
	RegisterVMNativeFunc_0(W, "Lower", &Lower, 1412);
	RegisterVMNativeFunc_1(W, "MoveFocusDown", &MoveFocusDown, 1445);
	RegisterVMNativeFunc_1(W, "MoveFocusLeft", &MoveFocusLeft, 1442);
	RegisterVMNativeFunc_1(W, "MoveFocusRight", &MoveFocusLeft, 1443);
	RegisterVMNativeFunc_1(W, "MoveFocusUp", &MoveFocusUp, 1444);
	RegisterVMNativeFunc_1(W, "MoveTabGroupNext", &MoveFocusLeft, 1446);
	RegisterVMNativeFunc_1(W, "MoveTabGroupPrev", &MoveFocusLeft, 1447);
	RegisterVMNativeFunc_3(W, "NewChild", &NewChild, 1410);
	RegisterVMNativeFunc_5(W, "PlaySound", &PlaySound, 1473);
	RegisterVMNativeFunc_2(W, "QueryGranularity", &QueryGranularity, 1466);
	RegisterVMNativeFunc_2(W, "QueryPreferredHeight", &QueryPreferredHeight, 1464);
	RegisterVMNativeFunc_2(W, "QueryPreferredSize", &QueryPreferredSize, 1465);
	RegisterVMNativeFunc_2(W, "QueryPreferredWidth", &QueryPreferredWidth, 1463);
	RegisterVMNativeFunc_0(W, "Raise", &Raise, 1411);
	RegisterVMNativeFunc_1(W, "ReleaseGC", &ReleaseGC, 1486);
	RegisterVMNativeFunc_1(W, "RemoveActorRef", &RemoveActorRef, 1498);
	RegisterVMNativeFunc_1(W, "RemoveTimer", &RemoveTimer, 1491);
	RegisterVMNativeFunc_0(W, "ResetHeight", &ResetHeight, 1437);
	RegisterVMNativeFunc_0(W, "ResetSize", &ResetSize, 1435);
	RegisterVMNativeFunc_0(W, "ResetWidth", &ResetWidth, 1436);
	RegisterVMNativeFunc_0(W, "ResizeChild", &ResizeChild, 1462);
	RegisterVMNativeFunc_1(W, "SetAcceleratorText", &SetAcceleratorText, 1439);
	RegisterVMNativeFunc_1(W, "SetBackground", &SetBackground, 1421);
	RegisterVMNativeFunc_1(W, "SetBackgroundSmoothing", &SetBackgroundSmoothing, 1423);
	RegisterVMNativeFunc_1(W, "SetBackgroundStretching", &SetBackgroundStretching, 1424);
	RegisterVMNativeFunc_1(W, "SetBackgroundStyle", &SetBackgroundStyle, 1422);
	RegisterVMNativeFunc_2(W, "SetBaselineData", &SetBaselineData, 1484);
	RegisterVMNativeFunc_1(W, "SetBoldFont", &SetBoldFont, 1480);
	RegisterVMNativeFunc_1(W, "SetChildVisibility", &SetChildVisibility, 1467);
	RegisterVMNativeFunc_1(W, "SetClientObject", &SetClientObject, 1487);
	RegisterVMNativeFunc_4(W, "SetConfiguration", &SetConfiguration, 1430);
	RegisterVMNativeFunc_2(W, "SetCursorPos", &SetCursorPos, 1453);
	RegisterVMNativeFunc_5(W, "SetDefaultCursor", &SetDefaultCursor, 1454);
	RegisterVMNativeFunc_2(W, "SetFocusSounds", &SetFocusSounds, 1495);
	RegisterVMNativeFunc_2(W, "SetFocusWindow", &SetFocusWindow, 1440);
	RegisterVMNativeFunc_1(W, "SetFont", &SetFont, 1477);
	RegisterVMNativeFunc_2(W, "SetFonts", &SetFonts, 1478);
	RegisterVMNativeFunc_1(W, "SetHeight", &SetHeight, 1434);
	RegisterVMNativeFunc_1(W, "SetNormalFont", &SetNormalFont, 1479);
	RegisterVMNativeFunc_2(W, "SetPos", &SetPos, 1432);
	// Registered through the bool helper, as is SetSensitivity; the other plain bool setters, such
	// as SetBackgroundSmoothing, go to the one-parameter form directly.
	RegisterBoolNative(W, "SetSelectability", &SetSelectability, 1420);
	RegisterBoolNative(W, "SetSensitivity", &SetSensitivity, 1416);
	RegisterVMNativeFunc_2(W, "SetSize", &SetSize, 1431);
	RegisterVMNativeFunc_1(W, "SetSoundVolume", &SetSoundVolume, 1474);
	RegisterVMNativeFunc_1(W, "SetTextColor", &SetTextColor, 1476);
	RegisterVMNativeFunc_1(W, "SetTileColor", &SetTileColor, 1475);
	RegisterVMNativeFunc_2(W, "SetVisibilitySounds", &SetVisibilitySounds, 1496);
	RegisterVMNativeFunc_1(W, "SetWidth", &SetWidth, 1433);
	RegisterVMNativeFunc_6(W, "SetWindowAlignments", &SetWindowAlignments, 1438);
	RegisterVMNativeFunc_1(W, "Show", &Show, 1413);
	RegisterVMNativeFunc_0(W, "UngrabMouse", &UngrabMouse, 1451);
}
