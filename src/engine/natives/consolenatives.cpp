// The natives of script classes Console, Commandlet, ScriptedTexture, StatLog
// and StatLogFile. The console's commands go to the engine through the
// installed ObjectNativesHost and their text comes back as a "Message" event;
// the scripted texture draws with its own operations; the statistics logs
// write nothing at all.
#include "natives/nativeregistrars.h"

#include "natives/objectservices.h"
#include "natives/statlog.h"

#include "core/errors.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "level/scriptevents.h"
#include "package/textures.h"
#include "vm/nativebinding.h"

#include <string>

namespace
{
	const char* const ConsoleClass = "Console";
	const char* const CommandletClass = "Commandlet";
	const char* const ScriptedTextureClass = "ScriptedTexture";
	const char* const StatLogClass = "StatLog";
	const char* const StatLogFileClass = "StatLogFile";

	/////////////////////////////////////////////////////////////////////////
	// Console

	// Runs the line and echoes a non-empty answer to the console's Message
	// event: from engine 220 on with a leading None (no player), before it
	// with the text and the name alone. The result is whether a handler took
	// the command.
	template<bool LeadingNone>
	void ConsoleCommand(UObject* self, const std::string& command, BitfieldBool& result)
	{
		bool found = false;
		std::string answer = ObjectNativesHost::Get().ConsoleCommandFound(command, found);
		// Set before the early return below, so a command that answers with no text still reports
		// whether it was handled.
		result = found;
		if (answer.empty())
			return;
		Array<ExpressionValue> args;
		if (LeadingNone)
			args.Add(ExpressionValue::FromObject(nullptr));
		// The order of these additions is the order of the event's parameters: "ok" arrives as
		// (None, "ok", 'Console') with LeadingNone and as ("ok", 'Console') without it. The answer
		// is moved out here and must not be read afterwards.
		args.Add(ExpressionValue::FromString(std::move(answer)));
		args.Add(ExpressionValue::FromName(NameString("Console")));
		CallEventByName(self, NameString("Message"), std::move(args));
	}

	void SaveTimeDemo(UObject* self, const std::string& text)
	{
		(void)self;
		// The text becomes part of the logged message; nothing is saved.
		LogUnimplemented("Console.SaveTimeDemo(" + text + ")");
	}

	/////////////////////////////////////////////////////////////////////////
	// Commandlet

	void Main(UObject* self, const std::string& parameters, int32_t& result)
	{
		(void)self;
		(void)parameters;
		// No commandlet is run: the parameters are ignored and the script gets 0 whatever they
		// were.
		LogUnimplemented("Commandlet.Main");
		result = 0;
	}

	/////////////////////////////////////////////////////////////////////////
	// ScriptedTexture

	UScriptedTexture* SelfTexture(UObject* self)
	{
		// Another class of object fails inside the cast; the test after it is for None, which the
		// cast lets through as null.
		UScriptedTexture* texture = UObject::Cast<UScriptedTexture>(self);
		if (!texture)
			ThrowError("Accessed None");
		return texture;
	}

	void DrawColoredText(UObject* self, float x, float y, const std::string& text, UObject* font, const Color& color)
	{
		UScriptedTexture* texture = SelfTexture(self);
		// A None font passes the cast and reaches the texture as null, while an object that is no
		// font raises the cast error before anything is drawn.
		UFont* f = UObject::Cast<UFont>(font);
		// The colour is handed over as four separate bytes, alpha included; DrawText has no colour
		// to pass and uses the texture's other operation.
		texture->DrawColoredText(x, y, text, f, color.R, color.G, color.B, color.A);
	}

	void DrawText(UObject* self, float x, float y, const std::string& text, UObject* font)
	{
		UScriptedTexture* texture = SelfTexture(self);
		UFont* f = UObject::Cast<UFont>(font);
		texture->DrawText(x, y, text, f);
	}

	void DrawTile(UObject* self, float x, float y, float xl, float yl, float u, float v, float ul, float vl, UObject* source, bool masked)
	{
		UScriptedTexture* texture = SelfTexture(self);
		// As with the fonts, a None source goes on as a null tile and only an object of the wrong
		// class is refused here.
		UTexture* tile = UObject::Cast<UTexture>(source);
		texture->DrawTile(x, y, xl, yl, u, v, ul, vl, tile, masked);
	}

	// Only checks what it is given.
	void ReplaceTexture(UObject* self, UObject* replacement)
	{
		// Both results are dropped on purpose, as the calls matter for their errors: a None Self
		// raises "Accessed None", and a replacement that is not a texture raises the cast error. A
		// None replacement passes, and the texture stays as it was.
		SelfTexture(self);
		UObject::Cast<UTexture>(replacement);
	}

	// The two out values stand between the text and the font in the script's order, while the
	// texture's own method takes the font last as well but the text first, so keep both orders
	// when changing either.
	void TextSize(UObject* self, const std::string& text, float& xl, float& yl, UObject* font)
	{
		UScriptedTexture* texture = SelfTexture(self);
		UFont* f = UObject::Cast<UFont>(font);
		texture->TextSize(text, xl, yl, f);
	}

	/////////////////////////////////////////////////////////////////////////
	// StatLog and StatLogFile: no file is ever opened or written.

	void Nothing(UObject* self)
	{
		(void)self;
	}

	// Static script functions have no Self, so their natives take none either; the signature must
	// match the kind of function, which is why there are pairs of otherwise equal stubs.
	void NothingStatic()
	{
	}

	void NothingWithText(UObject* self, const std::string& text)
	{
		(void)self;
		(void)text;
	}

	void NothingWithTextStatic(const std::string& text)
	{
		(void)text;
	}

	// Serves InitialCheck and LogMutator alike, since both take one object and return nothing.
	void NothingWithObject(UObject* self, UObject* object)
	{
		(void)self;
		(void)object;
	}

	void GetGMTRef(UObject* self, std::string& result)
	{
		(void)self;
		// A fixed placeholder: the script gets a non-empty string, but it says nothing about the
		// time zone of the machine.
		result = std::string("GMTRef dummy value");
	}

	void GetMapFileName(UObject* self, std::string& result)
	{
		(void)self;
		result = std::string("StatLog.GetMapFileName dummy value");
	}

	// The object is the script's argument, not Self: the function is registered as static with two
	// values, the player and the out checksum. The player is never looked at, so None is accepted
	// and every player gets the same text.
	void GetPlayerChecksum(UObject* player, std::string& checksum)
	{
		(void)player;
		checksum = std::string("GetPlayerChecksum dummy value");
	}

	void GetChecksum(UObject* self, std::string& checksum)
	{
		(void)self;
		// The same "0" for every log, so checksums cannot tell two logs apart.
		checksum = std::string("0");
	}
}

void RegisterConsoleNatives()
{
	// The engine version is read once, at registration, and picks the template instance for good;
	// RunningGame must therefore describe the game before this runs. Version 219 gets the
	// two-argument Message, 220 the three-argument one.
	if (RunningGame().EngineVersion >= 220)
		RegisterVMNativeFunc_2(ConsoleClass, "ConsoleCommand", &ConsoleCommand<true>, 0);
	else
		RegisterVMNativeFunc_2(ConsoleClass, "ConsoleCommand", &ConsoleCommand<false>, 0);
	RegisterVMNativeFunc_1(ConsoleClass, "SaveTimeDemo", &SaveTimeDemo, 0);
}

void RegisterCommandletNatives()
{
	RegisterVMNativeFunc_2(CommandletClass, "Main", &Main, 0);
}

void RegisterScriptedTextureNatives()
{
	// These functions return nothing, so the count in each registrar's name is that of the script
	// arguments alone: five here, ten for DrawTile.
	RegisterVMNativeFunc_5(ScriptedTextureClass, "DrawColoredText", &DrawColoredText, 474);
	RegisterVMNativeFunc_4(ScriptedTextureClass, "DrawText", &DrawText, 472);
	RegisterVMNativeFunc_10(ScriptedTextureClass, "DrawTile", &DrawTile, 473);
	RegisterVMNativeFunc_1(ScriptedTextureClass, "ReplaceTexture", &ReplaceTexture, 475);
	RegisterVMNativeFunc_4(ScriptedTextureClass, "TextSize", &TextSize, 476);
}

void RegisterStatLogNatives()
{
	RegisterVMNativeFunc_0(StatLogClass, "BatchLocal", &NothingStatic, 0);
	RegisterVMNativeFunc_1(StatLogClass, "BrowseRelativeLocalURL", &NothingWithTextStatic, 0);
	RegisterVMNativeFunc_0(StatLogClass, "ExecuteLocalLogBatcher", &Nothing, 0);
	RegisterVMNativeFunc_0(StatLogClass, "ExecuteSilentLogBatcher", &Nothing, 0);
	RegisterVMNativeFunc_0(StatLogClass, "ExecuteWorldLogBatcher", &Nothing, 0);
	RegisterVMNativeFunc_1(StatLogClass, "GetGMTRef", &GetGMTRef, 0);
	RegisterVMNativeFunc_1(StatLogClass, "GetMapFileName", &GetMapFileName, 0);
	// Counts two values because the native has no Self; a member function with the same C++
	// parameters would count one, as GetGMTRef does.
	RegisterVMNativeFunc_2(StatLogClass, "GetPlayerChecksum", &GetPlayerChecksum, 0);
	RegisterVMNativeFunc_1(StatLogClass, "InitialCheck", &NothingWithObject, 0);
	RegisterVMNativeFunc_1(StatLogClass, "LogMutator", &NothingWithObject, 0);
}

void RegisterStatLogFileNatives()
{
	// Opening, flushing and closing share one empty native, so a script may call them in any order
	// and as often as it likes.
	RegisterVMNativeFunc_0(StatLogFileClass, "CloseLog", &Nothing, 0);
	RegisterVMNativeFunc_0(StatLogFileClass, "FileFlush", &Nothing, 0);
	RegisterVMNativeFunc_1(StatLogFileClass, "FileLog", &NothingWithText, 0);
	RegisterVMNativeFunc_1(StatLogFileClass, "GetChecksum", &GetChecksum, 0);
	RegisterVMNativeFunc_0(StatLogFileClass, "OpenLog", &Nothing, 0);
	RegisterVMNativeFunc_1(StatLogFileClass, "Watermark", &NothingWithText, 0);
}
