/*
 * Binds script functions of five window classes to C++ functions. Each bound function turns the
 * script object into its window class; the border ones then write properties directly, while the
 * button, check box and modal ones forward to the window's own methods. Arguments that the script
 * may leave out travel as optionals, so the code that finally stores them decides what absence
 * means. The register functions at the end attach everything by class name, function name and
 * number.
 */
#include "deusex/deusexregistrars.h"

#include "deusex/nativeregistration.h"
#include "deusex/windows.h"
#include "core/logger.h"
#include "package/sounds.h"
#include "package/textures.h"
#include "vm/nativebinding.h"

#include <optional>

// The natives of the border, button, check box, radio box and modal windows.
// Every argument is converted by the binding before the body runs, so a value
// of the wrong kind leaves the window as it was; an object of the wrong class
// stops the body at its cast, after what the arguments before it stored.

namespace
{
	// Returned as a plain UWindow because the border functions reach their fields only through
	// property offsets, never through members of the class.
	UWindow* Border(UObject* self) { return NativeSelf<UBorderWindow>(self); }
	UButtonWindow* Button(UObject* self) { return NativeSelf<UButtonWindow>(self); }
	UCheckboxWindow* Checkbox(UObject* self) { return NativeSelf<UCheckboxWindow>(self); }
	UModalWindow* Modal(UObject* self) { return NativeSelf<UModalWindow>(self); }

	// Each given texture into its property, in argument order.
	template<size_t N>
	void StoreTextures(UWindow* window, const PropertyOffset* (&properties)[N], const std::optional<UObject*> (&textures)[N])
	{
		// Both arrays share the size N, so lists of different lengths do not compile. Their order
		// is not checked: entry i of one simply goes with entry i of the other.
		for (size_t i = 0; i < N; i++)
		{
			if (textures[i])
				PropertyRef<UObject*>(window, *properties[i]) = UObject::Cast<UTexture>(*textures[i]);
		}
	}

	void SetBorders(UObject* self, std::optional<UObject*> topLeft, std::optional<UObject*> topRight, std::optional<UObject*> bottomLeft,
		std::optional<UObject*> bottomRight, std::optional<UObject*> left, std::optional<UObject*> right, std::optional<UObject*> top,
		std::optional<UObject*> bottom, std::optional<UObject*> center)
	{
		const PropertyOffsets_BorderWindow& p = PropOffsets_BorderWindow;
		// This order must match the braced list passed below. Index 4, for example, is the left
		// edge in both; swapping two entries in only one list would put textures on the wrong
		// sides without an error.
		const PropertyOffset* properties[9] = { &p.borderTopLeft, &p.borderTopRight, &p.borderBottomLeft, &p.borderBottomRight, &p.borderLeft,
			&p.borderRight, &p.borderTop, &p.borderBottom, &p.center };
		StoreTextures(Border(self), properties, { topLeft, topRight, bottomLeft, bottomRight, left, right, top, bottom, center });
	}

	void SetBorderMargins(UObject* self, std::optional<float> left, std::optional<float> right, std::optional<float> top, std::optional<float> bottom)
	{
		UWindow* window = Border(self);
		const PropertyOffsets_BorderWindow& p = PropOffsets_BorderWindow;
		// Each value sits beside its own property here, so the order of the pairs does not matter.
		// A margin left out keeps its former value, while a given 0 is stored.
		const std::pair<std::optional<float>, const PropertyOffset*> margins[4] = { { left, &p.childLeftMargin }, { right, &p.childRightMargin },
			{ top, &p.childTopMargin }, { bottom, &p.childBottomMargin } };
		for (const auto& [value, property] : margins)
		{
			if (value)
				PropertyRef<float>(window, *property) = *value;
		}
	}

	// A call without an argument switches the flag on. The default is applied here because the
	// property is written directly, with no window method in between.
	void BaseMarginsFromBorder(UObject* self, std::optional<bool> enable)
	{
		PropertyBool(Border(self), PropOffsets_BorderWindow.bMarginsFromBorder) = enable.value_or(true);
	}

	// As with the margins flag, leaving the argument out means true.
	void EnableResizing(UObject* self, std::optional<bool> enable) { PropertyBool(Border(self), PropOffsets_BorderWindow.bResizeable) = enable.value_or(true); }

	void SetMoveCursors(UObject* self, std::optional<UObject*> move, std::optional<UObject*> horizontal, std::optional<UObject*> vertical,
		std::optional<UObject*> topLeft, std::optional<UObject*> topRight)
	{
		const PropertyOffsets_BorderWindow& p = PropOffsets_BorderWindow;
		// Paired by index with the braced list below, so index 3 must be the top left cursor in
		// both.
		const PropertyOffset* properties[5] = { &p.MoveCursor, &p.hMoveCursor, &p.vMoveCursor, &p.tlMoveCursor, &p.trMoveCursor };
		StoreTextures(Border(self), properties, { move, horizontal, vertical, topLeft, topRight });
	}

	// The key is handed on, but UButtonWindow::ActivateButton does not use it: the owners are told
	// which button was activated, not by which key.
	void ActivateButton(UObject* self, uint8_t key) { Button(self)->ActivateButton(key); }
	void SetActivateDelay(UObject* self, std::optional<float> delay) { Button(self)->SetActivateDelay(delay); }

	void SetButtonTextures(UObject* self, std::optional<UObject*> normal, std::optional<UObject*> pressed, std::optional<UObject*> focused,
		std::optional<UObject*> focusedPressed, std::optional<UObject*> insensitive, std::optional<UObject*> insensitivePressed)
	{
		// The braces build an array of exactly six, whose positions are the indices of StateLooks:
		// 0 normal, 1 pressed, 2 focused, 3 focused and pressed, 4 insensitive, 5 insensitive and
		// pressed. The order must stay in step with StateLookIndex.
		Button(self)->SetButtonTextures({ normal, pressed, focused, focusedPressed, insensitive, insensitivePressed });
	}

	// The colours are taken by reference: copying an absent one would read
	// its unset value.
	using ColorArg = const std::optional<Color>&;

	void SetButtonColors(UObject* self, ColorArg normal, ColorArg pressed, ColorArg focused, ColorArg focusedPressed, ColorArg insensitive,
		ColorArg insensitivePressed)
	{
		// Same order of six as the textures; these become the tints drawn over them.
		Button(self)->SetButtonColors({ normal, pressed, focused, focusedPressed, insensitive, insensitivePressed });
	}

	void SetTextColors(UObject* self, ColorArg normal, ColorArg pressed, ColorArg focused, ColorArg focusedPressed, ColorArg insensitive,
		ColorArg insensitivePressed)
	{
		// Same order again, stored apart from the tints, so a label can change colour while its
		// background does not.
		Button(self)->SetTextColors({ normal, pressed, focused, focusedPressed, insensitive, insensitivePressed });
	}

	void EnableAutoRepeat(UObject* self, std::optional<bool> enable, std::optional<float> delay, std::optional<float> rate)
	{
		// No defaults are filled in here. The window stores just the values that are given, but
		// restarts its repeat time on every call, even one without arguments.
		Button(self)->EnableAutoRepeat(enable, delay, rate);
	}

	void EnableRightMouseClick(UObject* self, std::optional<bool> enable) { Button(self)->EnableRightMouseClick(enable); }
	// The press sound is cast and stored before the click sound, so a click of the wrong class
	// still leaves the new press sound in place.
	void SetButtonSounds(UObject* self, std::optional<UObject*> press, std::optional<UObject*> click) { Button(self)->SetButtonSounds(press, click); }
	void PressButton(UObject* self, std::optional<uint8_t> key) { Button(self)->PressButton(key); }

	void SetCheckboxTextures(UObject* self, std::optional<UObject*> off, std::optional<UObject*> on, std::optional<float> width, std::optional<float> height)
	{
		// Off comes before on, both here and in the window method. Both have the same type, so a
		// swap would compile and show the boxes reversed.
		Checkbox(self)->SetCheckboxTextures(off, on, width, height);
	}

	void SetCheckboxSpacing(UObject* self, float spacing) { Checkbox(self)->SetCheckboxSpacing(spacing); }
	void ShowCheckboxOnRightSide(UObject* self, std::optional<bool> right) { Checkbox(self)->ShowCheckboxOnRightSide(right); }
	void SetCheckboxStyle(UObject* self, uint8_t style) { Checkbox(self)->SetCheckboxStyle(style); }
	void SetCheckboxColor(UObject* self, const Color& color) { Checkbox(self)->SetCheckboxColor(color); }

	// Not provided: logs its notice once a run and answers None.
	void GetEnabledToggle(UObject* self, UObject*& result)
	{
		NativeSelf<URadioBoxWindow>(self);
		LogUnimplemented("RadioBoxWindow.GetEnabledToggle");
		// The answer goes out through the reference parameter, so it is set explicitly and the
		// script receives None.
		result = nullptr;
	}

	void SetMouseFocusMode(UObject* self, uint8_t mode) { Modal(self)->SetFocusMode(mode); }
	// The result is the last parameter rather than a C++ return value, and it counts as a
	// parameter when the function is registered.
	void IsCurrentModal(UObject* self, BitfieldBool& result) { result = Modal(self)->IsCurrentModal(); }
}

// The digit in the registration call is the number of parameters after self: SetBorders takes nine
// textures and uses the form with 9. A changed signature needs the matching form. The last
// argument is the function's number, different for each function registered here.
void RegisterBorderWindowNatives()
{
	const char* const B = "BorderWindow";
	RegisterVMNativeFunc_1(B, "BaseMarginsFromBorder", &BaseMarginsFromBorder, 1532);
	RegisterVMNativeFunc_1(B, "EnableResizing", &EnableResizing, 1533);
	RegisterVMNativeFunc_4(B, "SetBorderMargins", &SetBorderMargins, 1531);
	RegisterVMNativeFunc_9(B, "SetBorders", &SetBorders, 1530);
	RegisterVMNativeFunc_5(B, "SetMoveCursors", &SetMoveCursors, 1534);
}

// The entries are sorted by name, not by number; the numbers run from 1590 to 1598 without a gap,
// which makes a missing one easy to spot.
void RegisterButtonWindowNatives()
{
	const char* const B = "ButtonWindow";
	RegisterVMNativeFunc_1(B, "ActivateButton", &ActivateButton, 1590);
	RegisterVMNativeFunc_3(B, "EnableAutoRepeat", &EnableAutoRepeat, 1595);
	RegisterVMNativeFunc_1(B, "EnableRightMouseClick", &EnableRightMouseClick, 1596);
	RegisterVMNativeFunc_1(B, "PressButton", &PressButton, 1598);
	RegisterVMNativeFunc_1(B, "SetActivateDelay", &SetActivateDelay, 1591);
	RegisterVMNativeFunc_6(B, "SetButtonColors", &SetButtonColors, 1593);
	RegisterVMNativeFunc_2(B, "SetButtonSounds", &SetButtonSounds, 1597);
	RegisterVMNativeFunc_6(B, "SetButtonTextures", &SetButtonTextures, 1592);
	RegisterVMNativeFunc_6(B, "SetTextColors", &SetTextColors, 1594);
}

// Only what the check box adds is bound here, under its own class name; the numbers are 1840 to
// 1844.
void RegisterCheckboxWindowNatives()
{
	const char* const C = "CheckboxWindow";
	RegisterVMNativeFunc_1(C, "SetCheckboxColor", &SetCheckboxColor, 1844);
	RegisterVMNativeFunc_1(C, "SetCheckboxSpacing", &SetCheckboxSpacing, 1841);
	RegisterVMNativeFunc_1(C, "SetCheckboxStyle", &SetCheckboxStyle, 1843);
	RegisterVMNativeFunc_4(C, "SetCheckboxTextures", &SetCheckboxTextures, 1840);
	RegisterVMNativeFunc_1(C, "ShowCheckboxOnRightSide", &ShowCheckboxOnRightSide, 1842);
}

void RegisterRadioBoxWindowNatives()
{
	// The single parameter counted here is the result; the script passes no argument.
	RegisterVMNativeFunc_1("RadioBoxWindow", "GetEnabledToggle", &GetEnabledToggle, 1820);
}

void RegisterModalWindowNatives()
{
	const char* const M = "ModalWindow";
	// Here too the one parameter is the result, whereas for SetMouseFocusMode below it is the mode
	// passed in.
	RegisterVMNativeFunc_1(M, "IsCurrentModal", &IsCurrentModal, 1501);
	RegisterVMNativeFunc_1(M, "SetMouseFocusMode", &SetMouseFocusMode, 1500);
}
