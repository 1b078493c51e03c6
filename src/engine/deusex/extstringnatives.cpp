#include "deusex/deusexregistrars.h"

#include "deusex/extension.h"
#include "vm/nativebinding.h"
#include "vm/scripterrors.h"

#include <string>

// The natives of script classes ExtString and ExtensionObject: each ExtString
// native casts Self to the string (raising for an object of another class)
// and calls the operation of its name.

namespace
{
	UDXExtString* Self(UObject* self)
	{
		UDXExtString* text = UObject::Cast<UDXExtString>(self);
		if (!text)
			RaiseScriptError("Accessed None");
		return text;
	}

	void SetText(UObject* self, const std::string& text) { Self(self)->SetText(text); }
	void AppendText(UObject* self, const std::string& text) { Self(self)->AppendText(text); }
	void GetText(UObject* self, std::string& result) { result = Self(self)->GetText(); }
	void GetTextLength(UObject* self, int32_t& result) { result = Self(self)->GetTextLength(); }

	// The piece is formed before anything is written: a start past the end
	// leaves both results as they were.
	void GetTextPart(UObject* self, int32_t start, int32_t count, std::string& part, int32_t& result)
	{
		std::string piece;
		const int32_t length = Self(self)->GetTextPart(start, count, piece);
		part = std::move(piece);
		result = length;
	}

	void GetFirstTextPart(UObject* self, std::string& part, int32_t& result) { result = Self(self)->GetFirstTextPart(part); }
	void GetNextTextPart(UObject* self, std::string& part, int32_t& result) { result = Self(self)->GetNextTextPart(part); }

	// The name of the text, whatever object it is asked of: names ignore
	// letter case, and the empty text is None.
	void StringToName(UObject*, const std::string& text, NameString& result) { result = NameString::Intern(text); }
}

void RegisterExtStringNatives()
{
	const char* S = "ExtString";
	RegisterVMNativeFunc_1(S, "SetText", &SetText, 1140);
	RegisterVMNativeFunc_1(S, "AppendText", &AppendText, 1141);
	RegisterVMNativeFunc_1(S, "GetText", &GetText, 1142);
	RegisterVMNativeFunc_1(S, "GetTextLength", &GetTextLength, 1143);
	RegisterVMNativeFunc_4(S, "GetTextPart", &GetTextPart, 1144);
	RegisterVMNativeFunc_2(S, "GetFirstTextPart", &GetFirstTextPart, 1145);
	RegisterVMNativeFunc_2(S, "GetNextTextPart", &GetNextTextPart, 1146);
}

void RegisterExtensionObjectNatives()
{
	RegisterVMNativeFunc_2("ExtensionObject", "StringToName", &StringToName, 1024);
}
