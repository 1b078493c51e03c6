/*
 * Puts the Deus Ex script classes within the engine's reach in two stages. InstallDeusExSubsystem
 * runs first and only hands things over: it gives the package code RegisterNativeClasses as a
 * callback, adds the bound tables and viewport windows, and stores function pointers in the shared
 * registrar table. The second stage comes when a PackageManager exists: the callback then ties C++
 * types to script class names, and the stored registrars enter the script functions. The install
 * step needs no knowledge of the game being run, because the callback asks the package manager
 * itself.
 */
#include "deusex/deusexinstall.h"

#include "deusex/consys.h"
#include "deusex/deusexclasses.h"
#include "deusex/deusexregistrars.h"
#include "deusex/extension.h"
#include "deusex/graphicscontext.h"
#include "deusex/viewportwindows.h"
#include "deusex/windows.h"
#include "native/nativeclasses.h"
#include "package/gamenatives.h"

namespace
{
	// Ties each C++ type to the script class it stands for. The template argument is the C++ type;
	// the arguments are the script package, the script class name and the name of its script base
	// class. The strings do the matching, so they must be spelled as the script packages spell
	// them, while the C++ name is free to differ: UDXGameDirectory is GameDirectory to scripts.
	void RegisterNativeClasses(PackageManager& m)
	{
		// The four script packages that own the classes below. A class entered under the wrong one
		// would be tied to a name that its script package does not hold.
		NameString extension("Extension");
		NameString conSys("ConSys");
		NameString deusEx("DeusEx");
		NameString deusExText("DeusExText");

		// The callback is installed without knowing the game, so the test has to be made here. For
		// another game the function ends without entering a class.
		if (m.IsDeusEx())
		{
			// The base is named without its package. PlayerPawnExt belongs to Extension, yet
			// DeusExPlayer further down names it as base from the DeusEx package.
			m.RegisterNativeClass<UPlayerPawnExt>(extension, "PlayerPawnExt", "PlayerPawn");
			m.RegisterNativeClass<UExtensionObject>(extension, "ExtensionObject", "Object");
			m.RegisterNativeClass<UFlagBase>(extension, "FlagBase", "ExtensionObject");
			m.RegisterNativeClass<UFlag>(extension, "Flag", "ExtensionObject");
			// The typed flags share Flag as their base, not FlagBase, which is a separate
			// ExtensionObject beside them.
			m.RegisterNativeClass<UFlagBool>(extension, "FlagBool", "Flag");
			m.RegisterNativeClass<UFlagByte>(extension, "FlagByte", "Flag");
			m.RegisterNativeClass<UFlagFloat>(extension, "FlagFloat", "Flag");
			m.RegisterNativeClass<UFlagInt>(extension, "FlagInt", "Flag");
			m.RegisterNativeClass<UFlagName>(extension, "FlagName", "Flag");
			m.RegisterNativeClass<UFlagRotator>(extension, "FlagRotator", "Flag");
			m.RegisterNativeClass<UFlagVector>(extension, "FlagVector", "Flag");
			m.RegisterNativeClass<UDXExtString>(extension, "ExtString", "Object");
			m.RegisterNativeClass<UDXGameDirectory>(deusEx, "GameDirectory", "Object");
			m.RegisterNativeClass<UDeusExLevelInfo>(deusEx, "DeusExLevelInfo", "Info");
			m.RegisterNativeClass<UDXTextParser>(deusExText, "DeusExTextParser", "Object");
			m.RegisterNativeClass<UDXSaveInfo>(deusEx, "DeusExSaveInfo", "Object");
			// GC is an ExtensionObject to scripts but a plain object natively.
			m.RegisterNativeClass<UGC>(extension, "GC", "ExtensionObject");
			m.RegisterNativeClass<UWindow>(extension, "Window", "ExtensionObject");
			m.RegisterNativeClass<UViewportWindow>(extension, "ViewportWindow", "Window");
			// Entries need not follow their bases: ToggleWindow names ButtonWindow here, before
			// ButtonWindow has its own entry, and CheckboxWindow in turn builds on ToggleWindow.
			// The chain that results is CheckboxWindow, ToggleWindow, ButtonWindow, TextWindow,
			// Window.
			m.RegisterNativeClass<UToggleWindow>(extension, "ToggleWindow", "ButtonWindow");
			m.RegisterNativeClass<UCheckboxWindow>(extension, "CheckboxWindow", "ToggleWindow");
			m.RegisterNativeClass<UTileWindow>(extension, "TileWindow", "Window");
			m.RegisterNativeClass<UTextWindow>(extension, "TextWindow", "Window");
			m.RegisterNativeClass<UButtonWindow>(extension, "ButtonWindow", "TextWindow");
			m.RegisterNativeClass<UTextLogWindow>(extension, "TextLogWindow", "TextWindow");
			m.RegisterNativeClass<ULargeTextWindow>(extension, "LargeTextWindow", "TextWindow");
			m.RegisterNativeClass<UEditWindow>(extension, "EditWindow", "LargeTextWindow");
			m.RegisterNativeClass<UTabGroupWindow>(extension, "TabGroupWindow", "Window");
			m.RegisterNativeClass<UModalWindow>(extension, "ModalWindow", "TabGroupWindow");
			// RootWindow reaches Window through ModalWindow and TabGroupWindow, so a change to
			// either of those script bases also changes what the root window inherits.
			m.RegisterNativeClass<URootWindow>(extension, "RootWindow", "ModalWindow");
			m.RegisterNativeClass<URadioBoxWindow>(extension, "RadioBoxWindow", "TabGroupWindow");
			m.RegisterNativeClass<UClipWindow>(extension, "ClipWindow", "TabGroupWindow");
			m.RegisterNativeClass<UScrollAreaWindow>(extension, "ScrollAreaWindow", "Window");
			m.RegisterNativeClass<UScaleWindow>(extension, "ScaleWindow", "Window");
			m.RegisterNativeClass<UScaleManagerWindow>(extension, "ScaleManagerWindow", "Window");
			m.RegisterNativeClass<UListWindow>(extension, "ListWindow", "Window");
			m.RegisterNativeClass<UComputerWindow>(extension, "ComputerWindow", "Window");
			m.RegisterNativeClass<UBorderWindow>(extension, "BorderWindow", "Window");
			m.RegisterNativeClass<UDeusExPlayer>(deusEx, "DeusExPlayer", "PlayerPawnExt");
			m.RegisterNativeClass<UScriptedPawn>(deusEx, "ScriptedPawn", "Pawn");
			m.RegisterNativeClass<UDeusExDecoration>(deusEx, "DeusExDecoration", "Decoration");
			// ConLight is a Light; the other ConSys entries descend from ConObject, directly or
			// through ConEvent.
			m.RegisterNativeClass<UConLight>(conSys, "ConLight", "Light");
			m.RegisterNativeClass<UConObject>(conSys, "ConObject", "Object");
			m.RegisterNativeClass<UConAudioList>(conSys, "ConAudioList", "ConObject");
			m.RegisterNativeClass<UConCamera>(conSys, "ConCamera", "ConObject");
			m.RegisterNativeClass<UConChoice>(conSys, "ConChoice", "ConObject");
			m.RegisterNativeClass<UConEvent>(conSys, "ConEvent", "ConObject");
			// The event kinds name ConEvent as base, which makes the functions that scripts
			// declare on ConEvent reachable from each kind. A new kind needs its own line here to
			// get its C++ type.
			m.RegisterNativeClass<UConEventAddCredits>(conSys, "ConEventAddCredits", "ConEvent");
			m.RegisterNativeClass<UConEventAddGoal>(conSys, "ConEventAddGoal", "ConEvent");
			m.RegisterNativeClass<UConEventAddNote>(conSys, "ConEventAddNote", "ConEvent");
			m.RegisterNativeClass<UConEventAddSkillPoints>(conSys, "ConEventAddSkillPoints", "ConEvent");
			m.RegisterNativeClass<UConEventAnimation>(conSys, "ConEventAnimation", "ConEvent");
			m.RegisterNativeClass<UConEventCheckFlag>(conSys, "ConEventCheckFlag", "ConEvent");
			m.RegisterNativeClass<UConEventCheckObject>(conSys, "ConEventCheckObject", "ConEvent");
			m.RegisterNativeClass<UConEventCheckPersona>(conSys, "ConEventCheckPersona", "ConEvent");
			m.RegisterNativeClass<UConEventChoice>(conSys, "ConEventChoice", "ConEvent");
			m.RegisterNativeClass<UConEventComment>(conSys, "ConEventComment", "ConEvent");
			m.RegisterNativeClass<UConEventEnd>(conSys, "ConEventEnd", "ConEvent");
			m.RegisterNativeClass<UConEventJump>(conSys, "ConEventJump", "ConEvent");
			m.RegisterNativeClass<UConEventMoveCamera>(conSys, "ConEventMoveCamera", "ConEvent");
			m.RegisterNativeClass<UConEventRandomLabel>(conSys, "ConEventRandomLabel", "ConEvent");
			m.RegisterNativeClass<UConEventSetFlag>(conSys, "ConEventSetFlag", "ConEvent");
			m.RegisterNativeClass<UConEventSpeech>(conSys, "ConEventSpeech", "ConEvent");
			m.RegisterNativeClass<UConEventTrade>(conSys, "ConEventTrade", "ConEvent");
			m.RegisterNativeClass<UConEventTransferObject>(conSys, "ConEventTransferObject", "ConEvent");
			m.RegisterNativeClass<UConEventTrigger>(conSys, "ConEventTrigger", "ConEvent");
			m.RegisterNativeClass<UConFlagRef>(conSys, "ConFlagRef", "ConObject");
			m.RegisterNativeClass<UConHistory>(conSys, "ConHistory", "ConObject");
			m.RegisterNativeClass<UConHistoryEvent>(conSys, "ConHistoryEvent", "ConObject");
			m.RegisterNativeClass<UConItem>(conSys, "ConItem", "ConObject");
			m.RegisterNativeClass<UConListItem>(conSys, "ConListItem", "ConObject");
			m.RegisterNativeClass<UConSpeech>(conSys, "ConSpeech", "ConObject");
			m.RegisterNativeClass<UConversation>(conSys, "Conversation", "ConObject");
			m.RegisterNativeClass<UConversationList>(conSys, "ConversationList", "ConObject");
			m.RegisterNativeClass<UConversationMissionList>(conSys, "ConversationMissionList", "ConObject");
		}
	}
}

// Call this before the package manager registers its classes and natives, since it supplies what
// those steps run. It calls none of the registrars itself.
void InstallDeusExSubsystem()
{
	// Passes the function, not its result: there is no PackageManager at this point, and the
	// callback receives one when it is run.
	AddNativeClassRegistrar(RegisterNativeClasses);
	AddDeusExBoundTables();
	InstallDeusExViewportWindows();

	// The reference matters: the assignments below must land in the shared table, and a local copy
	// would lose them when the function returns.
	GameNativeRegistrars& natives = SubsystemGameNativeRegistrars();
	// Table member and global function share one name, and the leading :: marks the right-hand
	// side as the global function. Each line stores a pointer without calling it. A new registrar
	// needs its declaration in deusexregistrars.h, a member in the table and a line here.
	natives.RegisterBorderWindowNatives = ::RegisterBorderWindowNatives;
	natives.RegisterButtonWindowNatives = ::RegisterButtonWindowNatives;
	natives.RegisterCheckboxWindowNatives = ::RegisterCheckboxWindowNatives;
	natives.RegisterClipWindowNatives = ::RegisterClipWindowNatives;
	natives.RegisterComputerWindowNatives = ::RegisterComputerWindowNatives;
	natives.RegisterEditWindowNatives = ::RegisterEditWindowNatives;
	natives.RegisterGCNatives = ::RegisterGCNatives;
	natives.RegisterLargeTextWindowNatives = ::RegisterLargeTextWindowNatives;
	natives.RegisterListWindowNatives = ::RegisterListWindowNatives;
	natives.RegisterModalWindowNatives = ::RegisterModalWindowNatives;
	natives.RegisterRadioBoxWindowNatives = ::RegisterRadioBoxWindowNatives;
	natives.RegisterRootWindowNatives = ::RegisterRootWindowNatives;
	natives.RegisterScaleManagerWindowNatives = ::RegisterScaleManagerWindowNatives;
	natives.RegisterScaleWindowNatives = ::RegisterScaleWindowNatives;
	natives.RegisterScrollAreaWindowNatives = ::RegisterScrollAreaWindowNatives;
	natives.RegisterTextLogWindowNatives = ::RegisterTextLogWindowNatives;
	natives.RegisterTextWindowNatives = ::RegisterTextWindowNatives;
	natives.RegisterTileWindowNatives = ::RegisterTileWindowNatives;
	// The table and the class list above do not match one to one. TimeDemo, WebRequest,
	// WebResponse, DebugInfo, DumpLocation and ParticleIterator have a registrar but no C++ type
	// in that list.
	natives.RegisterTimeDemoNatives = ::RegisterTimeDemoNatives;
	natives.RegisterToggleWindowNatives = ::RegisterToggleWindowNatives;
	natives.RegisterViewportWindowNatives = ::RegisterViewportWindowNatives;
	natives.RegisterWebRequestNatives = ::RegisterWebRequestNatives;
	natives.RegisterWebResponseNatives = ::RegisterWebResponseNatives;
	natives.RegisterWindowNatives = ::RegisterWindowNatives;
	// The reverse also holds: of the many ConSys classes only ConEvent, ConEventRandomLabel and
	// Conversation have a registrar here, and the rest get just their C++ type.
	natives.RegisterConEventNatives = ::RegisterConEventNatives;
	natives.RegisterConEventRandomLabelNatives = ::RegisterConEventRandomLabelNatives;
	natives.RegisterConversationNatives = ::RegisterConversationNatives;
	natives.RegisterDebugInfoNatives = ::RegisterDebugInfoNatives;
	natives.RegisterDeusExDecorationNatives = ::RegisterDeusExDecorationNatives;
	natives.RegisterDeusExPlayerNatives = ::RegisterDeusExPlayerNatives;
	natives.RegisterDeusExSaveInfoNatives = ::RegisterDeusExSaveInfoNatives;
	natives.RegisterDeusExTextParserNatives = ::RegisterDeusExTextParserNatives;
	natives.RegisterDumpLocationNatives = ::RegisterDumpLocationNatives;
	natives.RegisterExtensionObjectNatives = ::RegisterExtensionObjectNatives;
	natives.RegisterExtStringNatives = ::RegisterExtStringNatives;
	natives.RegisterFlagBaseNatives = ::RegisterFlagBaseNatives;
	natives.RegisterGameDirectoryNatives = ::RegisterGameDirectoryNatives;
	natives.RegisterParticleIteratorNatives = ::RegisterParticleIteratorNatives;
	natives.RegisterPlayerPawnExtNatives = ::RegisterPlayerPawnExtNatives;
	natives.RegisterScriptedPawnNatives = ::RegisterScriptedPawnNatives;
}
