/*
 * Connects script calls on three window classes to the C++ windows, and gives three further
 * classes stubs in place of real work. The register functions pair a script class and function
 * name with an adapter and, for the windows, a native number. When a script makes the call, the
 * adapter turns self into its window type, forwards the arguments and writes an answer, if there
 * is one, through its trailing reference parameter. No state is kept here: what a call changes
 * belongs to the window.
 */
#include "deusex/deusexregistrars.h"

#include "deusex/nativeregistration.h"
#include "deusex/windows.h"
#include "natives/objectnatives.h"
#include "vm/nativebinding.h"

#include <optional>
#include <string>

// The natives of the text, text log and toggle windows, and the placeholders
// of TimeDemo, WebRequest and WebResponse. Each window native converts its
// arguments by its binding, casts Self and calls the window's operation.

namespace
{
	// Self arrives untyped, so an adapter using one of these three casts has to be registered
	// under a script class whose objects are of that C++ type.
	UTextWindow* Text(UObject* self) { return NativeSelf<UTextWindow>(self); }
	UTextLogWindow* TextLog(UObject* self) { return NativeSelf<UTextLogWindow>(self); }
	UToggleWindow* Toggle(UObject* self) { return NativeSelf<UToggleWindow>(self); }

	void SetText(UObject* self, const std::string& text) { Text(self)->SetText(text); }
	void AppendText(UObject* self, const std::string& text) { Text(self)->AppendText(text); }
	void GetText(UObject* self, std::string& result) { result = Text(self)->GetText(); }
	void GetTextLength(UObject* self, int32_t& result) { result = Text(self)->GetTextLength(); }

	void GetTextPart(UObject* self, int32_t start, int32_t count, std::string& part, int32_t& result)
	{
		UTextWindow* window = Text(self);
		// The window fills a local first, so part is written only once the window has finished
		// reading. A script variable that shares storage with the text being read cannot change
		// halfway through.
		std::string taken;
		const int32_t length = window->GetTextPart(start, count, taken);
		part = taken;
		result = length;
	}

	void SetWordWrap(UObject* self, bool wrap) { Text(self)->SetWordWrap(wrap); }
	void SetTextAlignments(UObject* self, uint8_t horizontal, uint8_t vertical) { Text(self)->SetTextAlignments(horizontal, vertical); }
	void SetTextMargins(UObject* self, float horizontal, float vertical) { Text(self)->SetTextMargins(horizontal, vertical); }
	void SetLines(UObject* self, int32_t minimum, int32_t maximum) { Text(self)->SetLines(minimum, maximum); }
	void SetMinLines(UObject* self, int32_t minimum) { Text(self)->SetMinLines(minimum); }
	void SetMaxLines(UObject* self, int32_t maximum) { Text(self)->SetMaxLines(maximum); }
	void ResetLines(UObject* self) { Text(self)->ResetLines(); }
	void SetMinWidth(UObject* self, float width) { Text(self)->SetMinWidth(width); }
	void ResetMinWidth(UObject* self) { Text(self)->ResetMinWidth(); }
	// The optional is passed on as it came, so the window can tell an omitted argument from an
	// explicit false and choose the default itself.
	void EnableTextAsAccelerator(UObject* self, std::optional<bool> enable) { Text(self)->EnableTextAsAccelerator(enable); }

	void AddLog(UObject* self, const std::string& text, const Color& color) { TextLog(self)->AddLog(text, color); }
	void ClearLog(UObject* self) { TextLog(self)->ClearLog(); }
	void SetTextTimeout(UObject* self, float seconds) { TextLog(self)->SetTextTimeout(seconds); }
	void PauseLog(UObject* self, bool pause) { TextLog(self)->PauseLog(pause); }

	void ChangeToggle(UObject* self) { Toggle(self)->ChangeToggle(); }
	void SetToggle(UObject* self, bool state) { Toggle(self)->SetToggle(state); }
	void GetToggle(UObject* self, BitfieldBool& result) { result = Toggle(self)->GetToggle(); }
	// An omitted sound stays distinct from a null one, because the optionals go to the window
	// unopened.
	void SetToggleSounds(UObject* self, std::optional<UObject*> enable, std::optional<UObject*> disable) { Toggle(self)->SetToggleSounds(enable, disable); }

	// A placeholder: registered by name, it logs "<class>.<function>" once a
	// run and answers an empty string or 0 in its result slot.
	void Placeholder(const char* className, const char* function, const StubResult& result = StubResult::Nothing())
	{
		// The joined label, such as "WebRequest.GetVariable", is a temporary that dies at the end
		// of this statement. The pointer is good only during the call, so the text must be copied
		// if it is to be kept.
		RegisterObjectStub(className, function, 0, (std::string(className) + "." + function).c_str(), result);
	}

	StubResult EmptyString(int32_t slot) { return StubResult::At(slot, ExpressionValue::FromString("")); }
}

void RegisterTextLogWindowNatives()
{
	// The digit in the registering call counts the adapter's parameters after self, the result
	// included: AddLog has text and color, hence 2. Adapters taking a plain bool go through
	// RegisterBoolNative instead.
	const char* const T = "TextLogWindow";
	RegisterVMNativeFunc_2(T, "AddLog", &AddLog, 1570);
	RegisterVMNativeFunc_0(T, "ClearLog", &ClearLog, 1571);
	RegisterBoolNative(T, "PauseLog", &PauseLog, 1573);
	RegisterVMNativeFunc_1(T, "SetTextTimeout", &SetTextTimeout, 1572);
}

void RegisterTextWindowNatives()
{
	// The entries are sorted by name, not by number, so the numbers jump. Each must stay unique
	// and keep its function, since compiled script can call a native by number alone.
	const char* const T = "TextWindow";
	RegisterVMNativeFunc_1(T, "AppendText", &AppendText, 1551);
	RegisterVMNativeFunc_1(T, "EnableTextAsAccelerator", &EnableTextAsAccelerator, 1564);
	RegisterVMNativeFunc_1(T, "GetText", &GetText, 1552);
	RegisterVMNativeFunc_1(T, "GetTextLength", &GetTextLength, 1553);
	RegisterVMNativeFunc_4(T, "GetTextPart", &GetTextPart, 1554);
	RegisterVMNativeFunc_0(T, "ResetLines", &ResetLines, 1561);
	RegisterVMNativeFunc_0(T, "ResetMinWidth", &ResetMinWidth, 1563);
	RegisterVMNativeFunc_2(T, "SetLines", &SetLines, 1558);
	RegisterVMNativeFunc_1(T, "SetMaxLines", &SetMaxLines, 1560);
	RegisterVMNativeFunc_1(T, "SetMinLines", &SetMinLines, 1559);
	RegisterVMNativeFunc_1(T, "SetMinWidth", &SetMinWidth, 1562);
	RegisterVMNativeFunc_1(T, "SetText", &SetText, 1550);
	RegisterVMNativeFunc_2(T, "SetTextAlignments", &SetTextAlignments, 1556);
	RegisterVMNativeFunc_2(T, "SetTextMargins", &SetTextMargins, 1557);
	RegisterBoolNative(T, "SetWordWrap", &SetWordWrap, 1555);
}

void RegisterToggleWindowNatives()
{
	const char* const T = "ToggleWindow";
	RegisterVMNativeFunc_0(T, "ChangeToggle", &ChangeToggle, 1610);
	RegisterVMNativeFunc_1(T, "GetToggle", &GetToggle, 1612);
	// SetToggle takes a plain bool and so needs the bool form, while GetToggle's only parameter is
	// its result and counts as 1 above.
	RegisterBoolNative(T, "SetToggle", &SetToggle, 1611);
	RegisterVMNativeFunc_2(T, "SetToggleSounds", &SetToggleSounds, 1613);
}

void RegisterTimeDemoNatives()
{
	// With no result given, the default StubResult::Nothing applies and no answer is written.
	Placeholder("TimeDemo", "CloseFile");
	Placeholder("TimeDemo", "OpenFile");
	Placeholder("TimeDemo", "WriteToFile");
}

void RegisterWebRequestNatives()
{
	Placeholder("WebRequest", "AddVariable");
	// The number is the slot the answer is written to, so it has to agree with the parameters of
	// the script function: 1 here, 3 for GetVariableNumber.
	Placeholder("WebRequest", "DecodeBase64", EmptyString(1));
	Placeholder("WebRequest", "GetVariable", EmptyString(2));
	Placeholder("WebRequest", "GetVariableCount", StubResult::At(1, ExpressionValue::FromInt(0)));
	Placeholder("WebRequest", "GetVariableNumber", EmptyString(3));
}

void RegisterWebResponseNatives()
{
	Placeholder("WebResponse", "ClearSubst");
	Placeholder("WebResponse", "IncludeBinaryFile");
	Placeholder("WebResponse", "IncludeUHTM");
	Placeholder("WebResponse", "Subst");
}
