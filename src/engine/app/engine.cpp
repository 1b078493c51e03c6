/*
 * Builds the running engine and takes it down again. The constructor marks the object heap and the
 * script node arenas, opens the packages, fills "Transient" with the objects the scripts see, then
 * makes the console and installs the hosts last. A failed start and the destructor both end by
 * dropping the packages and rewinding to those marks. Instance is the shared way in: it is set
 * before anything is created, and EndRunWithoutDisplay works through it.
 */
#include "app/engine.h"
#include "app/enginehosts.h"
#include "app/gamewindow.h"

#include "app/engineclasses.h"
#include "app/netclasses.h"
#include "audio/audioclasses.h"
#include "core/directory.h"
#include "core/logger.h"
#include "package/properties.h"
#include "render/rendersubsystem.h"
#include "core/random.h"
#include "deusex/consys.h"
#include "deusex/deusexclasses.h"
#include "deusex/graphicscontext.h"
#include "level/actors.h"
#include "level/level.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/renderclasses.h"
#include "vm/backgroundparse.h"
#include "vm/expressionarena.h"

#include <ctime>

Engine* Engine::Instance = nullptr;

namespace
{
	// A new object of the named class of the package "Engine" (or another
	// package) in "Transient", of the native class T.
	template<typename T>
	T* NewEngineObject(Package* transient, Package* classPackage, const char* className, const char* objectName)
	{
		UClass* cls = classPackage->GetUClass(className);
		// A missing class stops the start here, with a text such as "Could not find the class
		// Engine.Canvas for the object canvas".
		if (!cls)
			ThrowError("Could not find the class " + classPackage->GetPackageName().ToString() + "." + className + " for the object " + objectName);
		return UObject::Cast<T>(transient->NewObject(objectName, cls, EngineObjectFlags, true));
	}
}

ConsoleClassPath SplitConsoleClassPath(const std::string& value)
{
	// Only the first dot cuts: "Engine.Console" gives "Engine" and "Console", "A.B.C" gives "A"
	// and "B.C". An empty value gives two empty texts, which CreateConsole refuses.
	size_t dot = value.find('.');
	if (dot == std::string::npos)
		return { value, value };
	return { value.substr(0, dot), value.substr(dot + 1) };
}

// The marks are members declared before Packages and are taken in the initializer list, so
// everything the body creates lies after them and can be given back as a whole.
Engine::Engine(GameLaunchInfo launchInfo)
	: LaunchInfo(std::move(launchInfo)), HeapMark(GC::TakeMark()), ScriptNodeMark(ExpressionArena::Get().TakeMark()),
	  BackgroundScriptNodeMark(BackgroundParse::TakeArenaMark())
{
	Instance = this;
	// The destructor does not run for a constructor that throws, so the handler below has to undo
	// the start itself before passing the error on.
	try
	{
		Packages = std::make_unique<PackageManager>(LaunchInfo);
		RuntimeSeed((uint32_t)std::time(nullptr));
		CreateEngineObjects();
		if (LaunchInfo.IsDeusEx())
			CreateDeusExObjects();
		CreateConsole();
		InstallHosts();
	}
	catch (...)
	{
		// Nothing may reach a half-built engine.
		RemoveHosts();
		Instance = nullptr;
		UQuorvelAudioDevice::SetRunning(nullptr);
		Packages.reset();
		GiveBackSinceStart();
		throw;
	}
}

void Engine::CreateEngineObjects()
{
	Package* transient = Packages->GetPackage("Transient");
	Package* engine = Packages->GetPackage("Engine");

	GameEngine = NewEngineObject<UGameEngine>(transient, engine, "GameEngine", "gameengine");
	AudioDev = NewEngineObject<UQuorvelAudioDevice>(transient, engine, "QuorvelAudioDevice", "audiodev");
	// The actors' sounds go to this object from now on.
	UQuorvelAudioDevice::SetRunning(AudioDev);
	RenderDev = NewEngineObject<UQuorvelRenderDevice>(transient, engine, "QuorvelRenderDevice", "renderdev");
	NetDev = NewEngineObject<UQuorvelNetworkDevice>(transient, engine, "QuorvelNetworkDevice", "netdev");
	Client = NewEngineObject<UQuorvelClient>(transient, engine, "QuorvelClient", "client");
	Viewport = NewEngineObject<UViewport>(transient, engine, "Viewport", "viewport");
	ScriptCanvas = NewEngineObject<UCanvas>(transient, engine, "Canvas", "canvas");

	DefaultTexture = UObject::Cast<UTexture>(engine->GetUObject("Texture", "DefaultTexture"));
	if (!DefaultTexture)
		ThrowError("Could not find the texture DefaultTexture in package Engine");

	FloatRefProperty = GC::New<UFloatProperty>(NameString(), nullptr, 0);
	OutStringProperty = GC::New<UStrProperty>(NameString(), nullptr, 0);
}

// Runs after CreateEngineObjects, because the graphics context is given the ScriptCanvas made
// there.
void Engine::CreateDeusExObjects()
{
	Package* transient = Packages->GetPackage("Transient");
	Package* extension = Packages->GetPackage("Extension");
	DeusExPackage = Packages->GetPackage("DeusEx");

	GraphicsContext = NewEngineObject<UGC>(transient, extension, "GC", "gc");
	GraphicsContext->SetObjectPropertyByName("Canvas", ScriptCanvas);
	DXSaveInfo = NewEngineObject<UDXSaveInfo>(transient, DeusExPackage, "DeusExSaveInfo", "DeusExSaveInfo");

	Package* conText = Packages->GetPackage("DeusExConText");
	ConMissionList = UObject::Cast<UConversationMissionList>(conText->GetUObject("ConversationMissionList", "ConMissionList"));
}

void Engine::CreateConsole()
{
	ConsoleClassPath path = SplitConsoleClassPath(Packages->GetIniValue("System", "Engine.Engine", "Console"));
	Package* transient = Packages->GetPackage("Transient");
	// Also catches a value that ends at its first dot: "Engine." leaves the class name empty.
	if (path.className.empty())
		ThrowError("No console class: [Engine.Engine] Console is empty in the game's System ini");
	Package* consolePackage = Packages->GetPackage(NameString(path.package));
	Console = NewEngineObject<UConsole>(transient, consolePackage, path.className.c_str(), "console");

	// Console and viewport refer to each other, and the canvas to the viewport, so both must
	// already exist from CreateEngineObjects.
	Console->Viewport() = Viewport;
	ScriptCanvas->Viewport() = Viewport;
	Viewport->Console() = Console;
}

Engine::~Engine()
{
	if (AudioDev)
		AudioDev->ShutdownAudio();
	// Written after the audio shutdown, so that anything logged during it is still in the file.
	WriteLastRunLog();
	RemoveHosts();
	UQuorvelAudioDevice::SetRunning(nullptr);
	Instance = nullptr;
	// The renderer and the window hold textures and the level; the packages
	// hold the objects' roots. Then nothing refers to the engine's objects.
	Renderer.reset();
	Window.reset();
	Packages.reset();
	GiveBackSinceStart();
}

void Engine::WriteLastRunLog()
{
	try
	{
		std::filesystem::path folder = Directory::LocalAppDataFolder() / "QuorvelEngine";
		Directory::CreateRecursive(folder.string());
		Logger::Instance().SaveText((folder / "QE-Log-LastRun.txt").string());
	}
	catch (const std::exception&)
	{
		// An unwritable log is no reason to fail a shutdown.
	}
}

void Engine::EndRunWithoutDisplay()
{
	// Null before an engine exists and after one is gone; then nothing is done or logged.
	Engine* engine = Instance;
	if (!engine)
		return;
	LogMessage("The connection to the display was lost");
	try
	{
		// Instance is set before the audio device is made, so a loss of the display during the
		// start can find none here. Each step has its own try block, so a failure in one does not
		// keep the next from running.
		if (engine->AudioDev)
			engine->AudioDev->ShutdownAudio();
	}
	catch (...)
	{
		// The settings and the log still matter.
	}
	try
	{
		// Before the window the settings were not all read yet.
		if (engine->Window)
			engine->SaveConfigurations();
	}
	catch (const std::exception& e)
	{
		LogMessage(std::string("Could not save the configuration: ") + e.what());
	}
	engine->WriteLastRunLog();
}

// Both callers reset Packages first, since the packages hold the roots of the objects reclaimed
// here.
void Engine::GiveBackSinceStart()
{
	// The objects first: their scripts' nodes are gone with them, and then
	// the room of the nodes is used again.
	GC::ReclaimSince(HeapMark);
	BackgroundParse::RewindArena(BackgroundScriptNodeMark);
	ExpressionArena::Get().RewindTo(ScriptNodeMark);
}
