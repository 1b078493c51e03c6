// The natives of the Deus Ex player classes (PlayerPawnExt, DeusExPlayer) and
// of DeusExDecoration: the root window and the frame's window passes, the
// player's transient objects, its save request and the conversation lists;
// and the natives of DebugInfo, DumpLocation and ParticleIterator, which the
// engine accepts without doing anything.
#include "deusex/deusexregistrars.h"

#include "deusex/consys.h"
#include "deusex/deusexclasses.h"
#include "deusex/gamehost.h"
#include "deusex/windowdrawingpass.h"
#include "deusex/windows.h"
#include "natives/objectnatives.h"
#include "natives/objectservices.h"
#include "package/inifile.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "render/renderclasses.h"
#include "render/renderhost.h"
#include "vm/nativebinding.h"
#include "vm/scripterrors.h"

#include <memory>
#include <optional>
#include <string>

namespace
{
	// The flags of the objects the engine makes in "Transient".
	constexpr ObjectFlags TransientObjectFlags = 0x4000;

	// A new object of the class at that path, under that name in "Transient",
	// with its class's defaults. A class that can't be found raises.
	UObject* NewTransientObject(UObject* self, const char* classPath, const char* name)
	{
		// The package manager is reached through Self, so the object is made in the running game's
		// own transient package.
		PackageManager& manager = RunningPackageManager(self);
		UClass* cls = manager.FindClass(NameString(classPath));
		return manager.GetTransientPackage()->NewObject(NameString(name), cls, TransientObjectFlags, true);
	}

	// Gives the player or decoration natives their typed Self. Null from the cast means None; an
	// object of another class has raised before that. Some natives below call it for this check
	// alone and drop the result.
	template<typename T>
	T* Self(UObject* self)
	{
		T* object = UObject::Cast<T>(self);
		if (!object)
			RaiseScriptError("Accessed None");
		return object;
	}

	// PlayerPawnExt.
	void PreRenderWindows(UObject* self, UObject* canvas)
	{
		UPlayerPawnExt* player = Self<UPlayerPawnExt>(self);
		// The canvas is cast only to check it: an object of another class raises before any window
		// work starts. The window pass itself does not receive it.
		UObject::Cast<UCanvas>(canvas);
		player->PreRenderWindows();
	}

	void PostRenderWindows(UObject* self, UObject* canvas)
	{
		UPlayerPawnExt* player = Self<UPlayerPawnExt>(self);
		UObject::Cast<UCanvas>(canvas);
		player->PostRenderWindows();
	}

	void InitRootWindow(UObject* self) { Self<UPlayerPawnExt>(self)->InitRootWindow(); }

	// DeusExPlayer.
	void GetDeusExVersion(UObject* self, std::string& result)
	{
		// The answer does not depend on the player, but a wrong Self still has to raise as it does
		// in the other natives.
		Self<UDeusExPlayer>(self);
		result = "1.112fm. Quorvel Engine Edition!";
	}

	// Shares its work with the decoration's native of the same script name; the two differ in the
	// class they demand of Self.
	void PlayerConBindEvents(UObject* self) { BuildConListItems(Self<UDeusExPlayer>(self)); }

	void CreateHistoryObject(UObject* self, UObject*& result)
	{
		Self<UDeusExPlayer>(self);
		// The cast makes sure that the class found by path really is a conversation history. The
		// history event and the log object below are handed out as plain objects without this
		// check.
		result = UObject::Cast<UConHistory>(NewTransientObject(self, "ConSys.ConHistory", "ConHistory"));
	}

	void CreateHistoryEvent(UObject* self, UObject*& result)
	{
		Self<UDeusExPlayer>(self);
		result = NewTransientObject(self, "ConSys.ConHistoryEvent", "ConHistoryEvent");
	}

	void CreateLogObject(UObject* self, UObject*& result)
	{
		Self<UDeusExPlayer>(self);
		result = NewTransientObject(self, "DeusEx.DeusExLog", "DeusExLog");
	}

	void SaveGame(UObject* self, int32_t slot, std::optional<std::string> description)
	{
		Self<UDeusExPlayer>(self);
		// Passes the slot and the text to the game host as a request. An omitted description
		// becomes an empty one.
		DeusExGameHost::Get().RequestSave(slot, description.value_or(std::string()));
	}

	// Unlike its neighbours this does not make a new object on each call: the player keeps the
	// first one and returns it again.
	void CreateGameDirectoryObject(UObject* self, UObject*& result) { result = Self<UDeusExPlayer>(self)->CreateGameDirectoryObject(); }

	void CreateDataVaultImageNoteObject(UObject* self, UObject*& result)
	{
		Self<UDeusExPlayer>(self);
		result = NewTransientObject(self, "DeusEx.DataVaultImageNote", "DataVaultImageNote");
	}

	void CreateDumpLocationObject(UObject* self, UObject*& result)
	{
		Self<UDeusExPlayer>(self);
		result = NewTransientObject(self, "DeusEx.DumpLocation", "DumpLocation");
	}

	// The texture is not looked at.
	void UnloadTexture(UObject* self, UObject* /*texture*/) { Self<UDeusExPlayer>(self); }

	// DeusExDecoration.
	void DecorationConBindEvents(UObject* self) { BuildConListItems(Self<UDeusExDecoration>(self)); }

	// A native that logs "Unimplemented: <class>.<function>" once and answers
	// its type's empty value.
	void Stub(const char* className, const char* function, int32_t index, const StubResult& result = StubResult::Nothing())
	{
		const std::string text = std::string(className) + "." + function;
		RegisterObjectStub(className, function, index, text.c_str(), result);
	}

	// The slot is the place of the result among the native's parameters, counted from 0. It is 0
	// when the result stands alone and 1 when one argument comes before it, as in the registration
	// of OpenDumpFile.
	StubResult NoText(int32_t slot) { return StubResult::At(slot, ExpressionValue::FromString(std::string())); }
	StubResult Zero(int32_t slot) { return StubResult::At(slot, ExpressionValue::FromInt(0)); }
	StubResult False(int32_t slot) { return StubResult::At(slot, ExpressionValue::FromBool(false)); }
}

// Reads the root window's class from the "Root" entry under "Engine.Engine" in the System
// settings, makes the window and ties it to the host and this player. A missing file or entry ends
// quietly with no root window, and the render passes below then do nothing.
void UPlayerPawnExt::InitRootWindow()
{
	PackageManager& manager = RunningPackageManager(this);
	std::unique_ptr<IniFile> ini = manager.CopyIniFile(NameString("System"));
	const std::string rootClass = ini ? ini->GetValue(NameString("Engine.Engine"), NameString("Root"), std::string()) : std::string();
	if (rootClass.empty())
		return;
	UClass* cls = manager.FindClass(NameString(rootClass));
	if (!cls)
		return;
	// A configured class that is not a kind of root window raises at this cast, before the host or
	// the player has been changed.
	URootWindow* root = UObject::Cast<URootWindow>(manager.GetTransientPackage()->NewObject(NameString("dxRootWindow"), cls, TransientObjectFlags, true));
	DeusExGameHost::Get().SetRootWindow(root);
	// Writes the script property of the player, so that scripts see the same window the host was
	// given.
	PropertyRef<UObject*>(this, PropOffsets_PlayerPawnExt.RootWindow) = root;
	root->parentPawn() = this;
	// Comes last on purpose: whatever the window sets up here can already reach its player, the
	// host and the player's RootWindow property.
	root->InitWindow();
}

void UPlayerPawnExt::PreRenderWindows()
{
	RenderHost& host = RenderHost::Get();
	// Without a renderer or a root window there is nothing to prepare. This is the ordinary case
	// until InitRootWindow has succeeded, so it is no error.
	if (RenderSubsystem* renderer = host.Renderer(); renderer && host.RootWindow())
		PrepareRootWindow(*renderer);
}

void UPlayerPawnExt::PostRenderWindows()
{
	RenderHost& host = RenderHost::Get();
	// Makes the same test again instead of relying on the earlier pass, since either object may
	// have come or gone in between.
	if (RenderSubsystem* renderer = host.Renderer(); renderer && host.RootWindow())
		DrawRootWindow(*renderer);
}

UDXGameDirectory* UDeusExPlayer::CreateGameDirectoryObject()
{
	// Made on first use and kept in a native member, so later calls get the same directory object
	// with its state.
	if (!GameDirectory)
		GameDirectory = UObject::Cast<UDXGameDirectory>(NewTransientObject(this, "DeusEx.GameDirectory", "GameDirectory"));
	return GameDirectory;
}

GCBlock* UDeusExPlayer::MarkReferences(GCBlock* head)
{
	head = UPlayerPawnExt::MarkReferences(head);
	// The member is a native pointer, so it has to be marked here. Without the mark the directory
	// could be collected while the player still returns it.
	return GC::Mark(head, GameDirectory);
}

void RegisterPlayerPawnExtNatives()
{
	const char* P = "PlayerPawnExt";
	RegisterVMNativeFunc_1(P, "PreRenderWindows", &PreRenderWindows, 1050);
	RegisterVMNativeFunc_1(P, "PostRenderWindows", &PostRenderWindows, 1051);
	RegisterVMNativeFunc_0(P, "InitRootWindow", &InitRootWindow, 1052);
}

// Provided natives and stubs are mixed in order of their index. Provided ones count the result
// among their parameters, so SaveGame with a slot and a description uses the form for two, and the
// creators, with a result alone, the form for one.
void RegisterDeusExPlayerNatives()
{
	const char* P = "DeusExPlayer";
	RegisterVMNativeFunc_1(P, "GetDeusExVersion", &GetDeusExVersion, 1099);
	RegisterVMNativeFunc_0(P, "ConBindEvents", &PlayerConBindEvents, 2100);
	// The result sits in slot 2, behind two arguments, and is the empty name.
	Stub(P, "SetBoolFlagFromString", 3001, StubResult::At(2, ExpressionValue::FromName(NameString())));
	RegisterVMNativeFunc_1(P, "CreateHistoryObject", &CreateHistoryObject, 3002);
	RegisterVMNativeFunc_1(P, "CreateHistoryEvent", &CreateHistoryEvent, 3003);
	RegisterVMNativeFunc_1(P, "CreateLogObject", &CreateLogObject, 3010);
	RegisterVMNativeFunc_2(P, "SaveGame", &SaveGame, 3011);
	Stub(P, "DeleteSaveGameFiles", 3012);
	RegisterVMNativeFunc_1(P, "CreateGameDirectoryObject", &CreateGameDirectoryObject, 3013);
	RegisterVMNativeFunc_1(P, "CreateDataVaultImageNoteObject", &CreateDataVaultImageNoteObject, 3014);
	RegisterVMNativeFunc_1(P, "CreateDumpLocationObject", &CreateDumpLocationObject, 3015);
	RegisterVMNativeFunc_1(P, "UnloadTexture", &UnloadTexture, 3016);
}

void RegisterDeusExDecorationNatives()
{
	// The script name is the same as in DeusExPlayer, but class and index differ, so each class
	// gets its own body.
	RegisterVMNativeFunc_0("DeusExDecoration", "ConBindEvents", &DecorationConBindEvents, 2101);
}

void RegisterParticleIteratorNatives()
{
	Stub("ParticleIterator", "UpdateParticles", 3017);
}

// Each function answers as if there were no dump files: empty texts, counts of 0, and false for
// opening, finding or selecting one. A script that loops until the first false or empty answer
// therefore stops at once.
void RegisterDumpLocationNatives()
{
	const char* D = "DumpLocation";
	Stub(D, "GetFirstDumpFile", 3020, NoText(0));
	Stub(D, "GetNextDumpFile", 3021, NoText(0));
	Stub(D, "GetDumpFileIndex", 3022, Zero(0));
	Stub(D, "GetDumpFileCount", 3023, Zero(0));
	Stub(D, "OpenDumpFile", 3024, False(1));
	Stub(D, "CloseDumpFile", 3025);
	Stub(D, "DeleteDumpFile", 3026);
	Stub(D, "GetFirstDumpFileLocation", 3027, False(0));
	Stub(D, "GetNextDumpFileLocation", 3028, False(0));
	Stub(D, "GetDumpLocationIndex", 3029, Zero(0));
	Stub(D, "SelectDumpFileLocation", 3030, False(1));
	// No result is given, so the stub sets no value for the caller.
	Stub(D, "GetDumpFileLocationInfo", 3031);
	Stub(D, "DeleteDumpFileLocation", 3032);
	Stub(D, "AddDumpFileLocation", 3033);
	Stub(D, "GetNextDumpFileLocationID", 3034, Zero(0));
	Stub(D, "GetCurrentUser", 3035, NoText(0));
	Stub(D, "SetPlayer", 3036);
	Stub(D, "SaveLocation", 3037);
	Stub(D, "LoadLocation", 3038);
	Stub(D, "HasLocationBeenSaved", 3039, False(0));
	// Slot 1 and not 0, unlike GetDumpFileCount: here an argument comes before the count.
	Stub(D, "GetDumpFileLocationCount", 3040, Zero(1));
}

void RegisterDebugInfoNatives()
{
	const char* D = "DebugInfo";
	Stub(D, "AddTimingData", 4000);
	Stub(D, "Command", 4001);
	Stub(D, "SetString", 4002);
	// The empty text goes to slot 1, behind the one argument, so a string stored with SetString is
	// not returned.
	Stub(D, "GetString", 4003, NoText(1));
}
