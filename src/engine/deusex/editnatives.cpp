/*
 * Connects the script functions of EditWindow to the C++ edit window. RegisterEditWindowNatives
 * enters each wrapper under a name and an index; when a script calls that function, the binding
 * turns the script arguments into C++ ones and runs the wrapper, which forwards to the UEditWindow
 * method. Answers travel back through reference parameters, placed last, because the wrappers
 * themselves return void. No state is kept here: text, caret and selection live in the window.
 */
#include "deusex/deusexregistrars.h"

#include "deusex/nativeregistration.h"
#include "deusex/windows.h"
#include "vm/nativebinding.h"

#include <optional>
#include <string>

// The natives of the edit window. Each converts its arguments by its binding,
// casts Self and calls the edit window's operation; after an edit the caret
// stays where the edit left it.

namespace
{
	// The one place where Self becomes an edit window; the wrappers below go through it instead of
	// casting on their own.
	UEditWindow* Edit(UObject* self) { return NativeSelf<UEditWindow>(self); }

	// An optional stands for a script argument that may be left out. It is passed on as it came,
	// so the window picks the default: a missing select counts as false in SetInsertionPoint.
	void MoveInsertionPoint(UObject* self, uint8_t move, std::optional<bool> select) { Edit(self)->MoveInsertionPoint(move, select); }
	void SetInsertionPoint(UObject* self, int32_t position, std::optional<bool> select) { Edit(self)->SetInsertionPoint(position, select); }
	void GetInsertionPoint(UObject* self, int32_t& result) { result = Edit(self)->GetInsertionPoint(); }
	void SetSelectedArea(UObject* self, int32_t start, int32_t count) { Edit(self)->SetSelectedArea(start, count); }

	void GetSelectedArea(UObject* self, int32_t& start, int32_t& count)
	{
		// The window fills two locals first, so the script's variables change only once both
		// values are known. Count is written last and would win if both references named one
		// variable.
		int32_t first = 0;
		int32_t length = 0;
		Edit(self)->GetSelectedArea(first, length);
		start = first;
		count = length;
	}

	void EnableEditing(UObject* self, std::optional<bool> enable) { Edit(self)->EnableEditing(enable); }
	void IsEditingEnabled(UObject* self, BitfieldBool& result) { result = Edit(self)->IsEditingEnabled(); }
	void EnableSingleLineEditing(UObject* self, std::optional<bool> enable) { Edit(self)->EnableSingleLineEditing(enable); }
	void IsSingleLineEditingEnabled(UObject* self, BitfieldBool& result) { result = Edit(self)->IsSingleLineEditingEnabled(); }
	void EnableUppercaseOnly(UObject* self, std::optional<bool> enable) { Edit(self)->EnableUppercaseOnly(enable); }
	void ClearTextChangedFlag(UObject* self) { Edit(self)->ClearTextChangedFlag(); }
	void SetTextChangedFlag(UObject* self, std::optional<bool> changed) { Edit(self)->SetTextChangedFlag(changed); }
	void HasTextChanged(UObject* self, BitfieldBool& result) { result = Edit(self)->HasTextChanged(); }
	void SetMaxSize(UObject* self, int32_t size) { Edit(self)->SetMaxSize(size); }
	void SetMaxUndos(UObject* self, int32_t count) { Edit(self)->SetMaxUndos(count); }

	// The two bools are read and not used.
	void InsertText(UObject* self, std::optional<std::string> text, std::optional<bool> /*select*/, std::optional<bool> /*sound*/, BitfieldBool& result)
	{
		result = Edit(self)->InsertText(text);
	}

	// The unnamed sound flag has to stay in the parameter list: the binding takes its arguments
	// from this signature, and without the flag the function would no longer fit the two-argument
	// registration below.
	void DeleteChar(UObject* self, std::optional<bool> backwards, std::optional<bool> /*sound*/) { Edit(self)->DeleteChar(backwards); }

	void SetInsertionPointBlinkRate(UObject* self, std::optional<float> start, std::optional<float> period)
	{
		Edit(self)->SetInsertionPointBlinkRate(start, period);
	}

	// An optional object has two different empty states. A left-out argument is an empty optional
	// and keeps the window's present texture, while a null object that was passed still counts as
	// given.
	void SetInsertionPointTexture(UObject* self, std::optional<UObject*> texture, std::optional<Color> color)
	{
		Edit(self)->SetInsertionPointTexture(texture, color);
	}

	void SetInsertionPointType(UObject* self, uint8_t type, std::optional<float> width, std::optional<float> height)
	{
		Edit(self)->SetInsertionPointType(type, width, height);
	}

	void SetSelectedAreaTexture(UObject* self, std::optional<UObject*> texture, std::optional<Color> color) { Edit(self)->SetSelectedAreaTexture(texture, color); }
	void SetSelectedAreaTextColor(UObject* self, std::optional<Color> color) { Edit(self)->SetSelectedAreaTextColor(color); }

	void SetEditCursor(UObject* self, std::optional<UObject*> cursor, std::optional<UObject*> shadow, std::optional<Color> color)
	{
		Edit(self)->SetEditCursor(cursor, shadow, color);
	}

	void Undo(UObject* self) { Edit(self)->Undo(); }
	void Redo(UObject* self) { Edit(self)->Redo(); }
	void ClearUndo(UObject* self) { Edit(self)->ClearUndo(); }
	// The clipboard natives carry no text through the script: the window exchanges it with the
	// host's clipboard directly.
	void Copy(UObject* self) { Edit(self)->Copy(); }
	void Cut(UObject* self) { Edit(self)->Cut(); }
	void Paste(UObject* self) { Edit(self)->Paste(); }

	void SetEditSounds(UObject* self, std::optional<UObject*> type, std::optional<UObject*> remove, std::optional<UObject*> enter, std::optional<UObject*> move)
	{
		Edit(self)->SetEditSounds(type, remove, enter, move);
	}

	// The sound is a required argument, unlike volume and pitch, which the window replaces by 1.0
	// when they are left out.
	void PlayEditSound(UObject* self, UObject* sound, std::optional<float> volume, std::optional<float> pitch) { Edit(self)->PlayEditSound(sound, volume, pitch); }
}

// Enters the wrappers in order of function name, not of index. Compiled script calls a native by
// its index, so each number must equal the one in the script's own declaration, and renumbering
// would send existing script code to another function.
void RegisterEditWindowNatives()
{
	const char* const E = "EditWindow";
	// The suffix counts the wrapper's parameters after Self, with the result included.
	// ClearTextChangedFlag has none and uses _0.
	RegisterVMNativeFunc_0(E, "ClearTextChangedFlag", &ClearTextChangedFlag, 1890);
	RegisterVMNativeFunc_0(E, "ClearUndo", &ClearUndo, 1912);
	RegisterVMNativeFunc_0(E, "Copy", &Copy, 1915);
	RegisterVMNativeFunc_0(E, "Cut", &Cut, 1916);
	RegisterVMNativeFunc_2(E, "DeleteChar", &DeleteChar, 1901);
	RegisterVMNativeFunc_1(E, "EnableEditing", &EnableEditing, 1885);
	RegisterVMNativeFunc_1(E, "EnableSingleLineEditing", &EnableSingleLineEditing, 1887);
	RegisterVMNativeFunc_1(E, "EnableUppercaseOnly", &EnableUppercaseOnly, 1889);
	// GetInsertionPoint takes nothing from the script, yet it is _1, since its result reference
	// counts.
	RegisterVMNativeFunc_1(E, "GetInsertionPoint", &GetInsertionPoint, 1882);
	RegisterVMNativeFunc_2(E, "GetSelectedArea", &GetSelectedArea, 1884);
	RegisterVMNativeFunc_1(E, "HasTextChanged", &HasTextChanged, 1892);
	// Four parameters: text, the two unused bools and the result. Changing the wrapper's signature
	// means changing this suffix as well.
	RegisterVMNativeFunc_4(E, "InsertText", &InsertText, 1900);
	RegisterVMNativeFunc_1(E, "IsEditingEnabled", &IsEditingEnabled, 1886);
	RegisterVMNativeFunc_1(E, "IsSingleLineEditingEnabled", &IsSingleLineEditingEnabled, 1888);
	RegisterVMNativeFunc_2(E, "MoveInsertionPoint", &MoveInsertionPoint, 1880);
	RegisterVMNativeFunc_0(E, "Paste", &Paste, 1917);
	RegisterVMNativeFunc_3(E, "PlayEditSound", &PlayEditSound, 1921);
	RegisterVMNativeFunc_0(E, "Redo", &Redo, 1911);
	RegisterVMNativeFunc_3(E, "SetEditCursor", &SetEditCursor, 1909);
	RegisterVMNativeFunc_4(E, "SetEditSounds", &SetEditSounds, 1920);
	RegisterVMNativeFunc_2(E, "SetInsertionPoint", &SetInsertionPoint, 1881);
	RegisterVMNativeFunc_2(E, "SetInsertionPointBlinkRate", &SetInsertionPointBlinkRate, 1902);
	RegisterVMNativeFunc_2(E, "SetInsertionPointTexture", &SetInsertionPointTexture, 1905);
	RegisterVMNativeFunc_3(E, "SetInsertionPointType", &SetInsertionPointType, 1906);
	RegisterVMNativeFunc_1(E, "SetMaxSize", &SetMaxSize, 1895);
	RegisterVMNativeFunc_1(E, "SetMaxUndos", &SetMaxUndos, 1896);
	RegisterVMNativeFunc_2(E, "SetSelectedArea", &SetSelectedArea, 1883);
	RegisterVMNativeFunc_1(E, "SetSelectedAreaTextColor", &SetSelectedAreaTextColor, 1908);
	RegisterVMNativeFunc_2(E, "SetSelectedAreaTexture", &SetSelectedAreaTexture, 1907);
	RegisterVMNativeFunc_1(E, "SetTextChangedFlag", &SetTextChangedFlag, 1891);
	RegisterVMNativeFunc_0(E, "Undo", &Undo, 1910);
}
