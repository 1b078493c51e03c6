/*
 * Binds the script operations of DeusExTextParser to the native parser object. The registration
 * function at the end ties each small wrapper to its script name and a number, and a wrapper then
 * runs with the script object and the converted arguments. The wrappers return void, so results go
 * back through trailing reference parameters. They hold no state: whatever carries over from one
 * call to the next lives in the parser object itself.
 */
#include "deusex/deusexregistrars.h"

#include "core/logger.h"
#include "deusex/deusexclasses.h"
#include "vm/nativebinding.h"
#include "vm/scripterrors.h"

#include <optional>
#include <string>

// The natives of script class DeusExTextParser: each casts Self to the parser
// (raising for an object of another class), takes its arguments as its binding
// converts them and calls the parser's operation.

namespace
{
	// Each wrapper gets its parser here before using it, so a cast that yields null ends in a
	// script error and not in a call on a null pointer.
	UDXTextParser* Self(UObject* self)
	{
		UDXTextParser* parser = UObject::Cast<UDXTextParser>(self);
		if (!parser)
			RaiseScriptError("Accessed None");
		return parser;
	}

	void OpenText(UObject* self, const NameString& textName, std::optional<std::string> packageName, BitfieldBool& result)
	{
		// An omitted package name reaches the parser as an empty string, so the parser can't tell
		// it from one the script passed empty.
		result = Self(self)->OpenText(textName, packageName.value_or(std::string()));
	}

	void CloseText(UObject* self) { Self(self)->CloseText(); }
	void ProcessText(UObject* self, BitfieldBool& result) { result = Self(self)->ProcessText(); }
	void IsEOF(UObject* self, BitfieldBool& result) { result = Self(self)->IsEOF(); }
	void GetText(UObject* self, std::string& result) { result = Self(self)->GetText(); }

	void GotoLabel(UObject* self, const std::string&)
	{
		// The returned parser isn't needed; the call is there so that a wrong Self raises before
		// the log line is written.
		Self(self);
		LogUnimplemented("DeusExTextParser.GotoLabel()");
	}

	void GetTag(UObject* self, uint8_t& result) { result = Self(self)->GetTag(); }
	void GetName(UObject* self, NameString& result) { result = Self(self)->GetName(); }
	void GetColor(UObject* self, Color& result) { result = Self(self)->GetColor(); }

	void GetEmailInfo(UObject* self, std::string& name, std::string& subject, std::string& from, std::string& to, std::string& cc)
	{
		Self(self)->GetEmailInfo(name, subject, from, to, cc);
	}

	void GetFileInfo(UObject* self, std::string& fileName, std::string& description) { Self(self)->GetFileInfo(fileName, description); }
	void SetPlayerName(UObject* self, const std::string& name) { Self(self)->SetPlayerName(name); }
}

void RegisterDeusExTextParserNatives()
{
	const char* P = "DeusExTextParser";
	// The digit in the helper's name counts the parameters after Self, results included: OpenText
	// takes a name, a package and a result, hence 3.
	RegisterVMNativeFunc_3(P, "OpenText", &OpenText, 2210);
	RegisterVMNativeFunc_0(P, "CloseText", &CloseText, 2211);
	RegisterVMNativeFunc_1(P, "ProcessText", &ProcessText, 2212);
	RegisterVMNativeFunc_1(P, "IsEOF", &IsEOF, 2213);
	RegisterVMNativeFunc_1(P, "GetText", &GetText, 2214);
	RegisterVMNativeFunc_1(P, "GotoLabel", &GotoLabel, 2215);
	RegisterVMNativeFunc_1(P, "GetTag", &GetTag, 2216);
	RegisterVMNativeFunc_1(P, "GetName", &GetName, 2217);
	RegisterVMNativeFunc_1(P, "GetColor", &GetColor, 2218);
	RegisterVMNativeFunc_5(P, "GetEmailInfo", &GetEmailInfo, 2219);
	RegisterVMNativeFunc_2(P, "GetFileInfo", &GetFileInfo, 2220);
	RegisterVMNativeFunc_1(P, "SetPlayerName", &SetPlayerName, 2221);
}
