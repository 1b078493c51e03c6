#pragma once

// The registrars of the natives of the Deus Ex script classes. Each enters the
// natives of the script class of its name into the native-function table;
// PackageManager::RegisterGameNatives runs them for Deus Ex only (InstallGameNatives
// in the native library hands them over). A native index that is already
// taken raises the table's error.

// The extension window system and its companions.
void RegisterBorderWindowNatives();
void RegisterButtonWindowNatives();
void RegisterCheckboxWindowNatives();
void RegisterClipWindowNatives();
void RegisterComputerWindowNatives();
void RegisterEditWindowNatives();
void RegisterGCNatives();
void RegisterLargeTextWindowNatives();
void RegisterListWindowNatives();
void RegisterModalWindowNatives();
void RegisterRadioBoxWindowNatives();
void RegisterRootWindowNatives();
void RegisterScaleManagerWindowNatives();
void RegisterScaleWindowNatives();
void RegisterScrollAreaWindowNatives();
void RegisterTextLogWindowNatives();
void RegisterTextWindowNatives();
void RegisterTileWindowNatives();
void RegisterTimeDemoNatives();
void RegisterToggleWindowNatives();
void RegisterViewportWindowNatives();
void RegisterWebRequestNatives();
void RegisterWebResponseNatives();
void RegisterWindowNatives();

// The game classes.
void RegisterConEventNatives();
void RegisterConEventRandomLabelNatives();
void RegisterConversationNatives();
void RegisterDebugInfoNatives();
void RegisterDeusExDecorationNatives();
void RegisterDeusExPlayerNatives();
void RegisterDeusExSaveInfoNatives();
void RegisterDeusExTextParserNatives();
void RegisterDumpLocationNatives();
void RegisterExtensionObjectNatives();
void RegisterExtStringNatives();
void RegisterFlagBaseNatives();
void RegisterGameDirectoryNatives();
void RegisterParticleIteratorNatives();
void RegisterPlayerPawnExtNatives();
void RegisterScriptedPawnNatives();
