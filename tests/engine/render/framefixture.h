#pragma once

// A game frame without a game: a fake engine (RenderHost), fake story hooks,
// a recording device and in-memory script objects (console, canvas, player,
// weapon) whose render events are natives that note each call. Everything the
// frame does ends up in one trace, in order: the device's calls by name, the
// events as "<object>.<event>", the hooks and the mesh drawing.

#include "core/gc.h"
#include "core/gamelaunchinfo.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"
#include "package/textures.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/uproperty.h"
#include "recordingrenderdevice.h"
#include "render/renderclasses.h"
#include "render/renderhooks.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace frametest
{
	// The engine as the renderer sees it, with every answer set by the test.
	struct FakeRenderHost : RenderHost
	{
		int32_t Width = 800;
		int32_t Height = 600;
		UActor* Actor = nullptr;
		UCanvas* CanvasObject = nullptr;
		UObject* ConsoleObject = nullptr;
		bool NoDrawWorld = false;
		float Brightness = 0.7f;
		ULevel* Level = nullptr;
		UActor* View = nullptr;
		float Fov = 90.0f;
		int64_t Clock = 0;
		// The console's FrameX and FrameY as last set, and how often.
		float FrameX = -1.0f;
		float FrameY = -1.0f;
		int FrameSets = 0;

		int32_t ViewportWidth() override { return Width; }
		int32_t ViewportHeight() override { return Height; }
		UActor* ViewportActor() override { return Actor; }
		UCanvas* Canvas() override { return CanvasObject; }
		UObject* Console() override { return ConsoleObject; }
		bool ConsoleNoDrawWorld() override { return NoDrawWorld; }
		void SetConsoleFrame(float frameX, float frameY) override
		{
			FrameX = frameX;
			FrameY = frameY;
			FrameSets++;
		}
		float ClientBrightness() override { return Brightness; }
		ULevel* CurrentLevel() override { return Level; }
		UActor* ViewActor() override { return View; }
		float ViewFOV() override { return Fov; }
		int64_t LastFrameTime() override { return Clock; }
	};

	// The device's calls since the last mark, then the label.
	class FrameTrace
	{
	public:
		explicit FrameTrace(qetest::RecordingRenderDevice& device) : device(device) {}

		void Mark(const std::string& label)
		{
			Catch();
			Entries.push_back(label);
		}
		// Everything so far, the device's latest calls included.
		const std::vector<std::string>& Get()
		{
			Catch();
			return Entries;
		}
		void Clear()
		{
			Catch();
			Entries.clear();
		}

		std::vector<std::string> Entries;

	private:
		void Catch()
		{
			for (; seen < device.Log.size(); seen++)
				Entries.push_back(device.Log[seen].Name);
		}

		qetest::RecordingRenderDevice& device;
		size_t seen = 0;
	};

	// The story hooks, noted in the trace; the flash and UI scale as set.
	struct FakeStoryHooks : RenderStoryHooks
	{
		explicit FakeStoryHooks(FrameTrace& trace) : trace(trace) {}

		void GetStoryScreenFlash(UActor* player, vec3& flashScale, vec3& flashFog) override
		{
			trace.Mark("GetStoryScreenFlash " + player->Name.ToString());
			flashScale = StoryFlashScale;
			flashFog = StoryFlashFog;
		}
		void ComputeStoryViewport(SceneFrame& frame, float uiScale, bool pillarbox) override
		{
			trace.Mark(pillarbox ? "ComputeStoryViewport pillarbox" : "ComputeStoryViewport full");
			ViewportScale = uiScale;
			if (pillarbox)
			{
				frame.X = 100;
				frame.Width = 600;
			}
			else
			{
				frame.X = 0;
			}
		}
		float StoryUiScale(int32_t viewportHeight) override
		{
			trace.Mark("StoryUiScale");
			return RenderStoryHooks::StoryUiScale(viewportHeight);
		}
		void TakeScheduledShots(RenderDevice* device) override { trace.Mark(device ? "TakeScheduledShots" : "TakeScheduledShots without device"); }
		void DrawModOverlays(UCanvas* canvas) override { trace.Mark(canvas ? "DrawModOverlays" : "DrawModOverlays without canvas"); }

		vec3 StoryFlashScale = vec3(0.25f, 0.25f, 0.25f);
		vec3 StoryFlashFog = vec3(0.1f, 0.2f, 0.3f);
		float ViewportScale = 0.0f;

	private:
		FrameTrace& trace;
	};

	// The engine's renderer over the recording device, with the fakes
	// installed and in-memory script objects, for as long as it lives. The
	// script properties the frame reads live in small blocks of the fixture's
	// own layout; the engine's bindings come back when it goes.
	class FrameFixture
	{
	public:
		// Block layout.
		static constexpr uint64_t LevelOffset = 0;
		static constexpr uint64_t FlagsOffset = 8;
		static constexpr uint64_t WeaponOffset = 16;
		static constexpr uint64_t ViewTargetOffset = 24;
		static constexpr uint64_t FlashScaleOffset = 32;
		static constexpr uint64_t FlashFogOffset = 44;
		static constexpr uint64_t CanvasOffset = 56;
		// 80 to 111 are left to the scene tests.
		static constexpr uint64_t RendMapOffset = 112;
		// The canvas's SmallFont (None: the statistics overlay draws nothing).
		static constexpr uint64_t SmallFontOffset = 120;
		static constexpr uint64_t BlockSize = 128;
		// Bits of the flags word.
		static constexpr uint32_t HiddenBit = 1;
		static constexpr uint32_t DeleteMeBit = 2;
		static constexpr uint32_t BehindViewBit = 4;
		static constexpr uint32_t BegunPlayBit = 8;

		explicit FrameFixture(const std::string& gameId = "UnrealTournament", int32_t engineVersion = 469)
			: Trace(Device), Hooks(Trace), Renderer(&Device)
		{
			savedActor = PropOffsets_Actor;
			savedPawn = PropOffsets_Pawn;
			savedPlayerPawn = PropOffsets_PlayerPawn;
			savedLevelInfo = PropOffsets_LevelInfo;
			savedCanvas = PropOffsets_Canvas;
			PropOffsets_Actor.Level = { LevelOffset, 1 };
			PropOffsets_Actor.bHidden = { FlagsOffset, HiddenBit };
			PropOffsets_Actor.bDeleteMe = { FlagsOffset, DeleteMeBit };
			PropOffsets_Pawn.bBehindView = { FlagsOffset, BehindViewBit };
			PropOffsets_LevelInfo.bBegunPlay = { FlagsOffset, BegunPlayBit };
			PropOffsets_Pawn.Weapon = { WeaponOffset, 1 };
			PropOffsets_PlayerPawn.ViewTarget = { ViewTargetOffset, 1 };
			PropOffsets_PlayerPawn.FlashScale = { FlashScaleOffset, 1 };
			PropOffsets_PlayerPawn.FlashFog = { FlashFogOffset, 1 };
			PropOffsets_PlayerPawn.RendMap = { RendMapOffset, 1 };
			PropOffsets_Canvas.CurX = { CanvasOffset + 0, 1 };
			PropOffsets_Canvas.CurY = { CanvasOffset + 4, 1 };
			PropOffsets_Canvas.ClipX = { CanvasOffset + 8, 1 };
			PropOffsets_Canvas.ClipY = { CanvasOffset + 12, 1 };
			PropOffsets_Canvas.SizeX = { CanvasOffset + 16, 1 };
			PropOffsets_Canvas.SizeY = { CanvasOffset + 20, 1 };
			PropOffsets_Canvas.SmallFont = { SmallFontOffset, 1 };

			Game.GameExecutableName = gameId;
			Game.EngineVersion = engineVersion;
			SetRunningGame(&Game);
			RenderHost::Install(&Host);
			RenderStoryHooks::Install(&Hooks);
			SceneView::InstallMeshDrawer([this](SceneView& view, UActor* actor, int pass) {
				Trace.Mark("DrawMesh " + actor->Name.ToString() + " pass " + std::to_string(pass) + (actor->bHidden() ? " hidden" : " shown") +
					(&view == &Renderer.View ? "" : " in another view"));
				return pass == 0 && MeshIsTranslucent;
			});

			objectParm = NewParm<UObjectProperty>("Canvas");
			stringParm = NewParm<UStrProperty>("Text");

			LevelInfo = NewObject<ULevelInfo>("LevelInfo0", nullptr);
			PropertyBool(LevelInfo, PropOffsets_LevelInfo.bBegunPlay) = true;
			Level = GC::New<ULevel>(NameString("MyLevel"), nullptr, ObjectFlags(0));

			UClass* consoleClass = NewClass("FrameConsole");
			UClass* canvasClass = NewClass("FrameCanvas");
			UClass* playerClass = NewClass("FramePlayer");
			UClass* weaponClass = NewClass("FrameWeapon");
			for (const char* event : { "PreRender", "PostRender" })
				Handle(consoleClass, event, { objectParm });
			Handle(consoleClass, "DrawLevelInfo", { objectParm, stringParm });
			Handle(canvasClass, "Reset", {});
			for (const char* event : { "PreRender", "PostRender", "RenderOverlays", "PostRenderFlash" })
				Handle(playerClass, event, { objectParm });
			Handle(weaponClass, "InvCalcView", {});
			Handle(weaponClass, "RenderOverlays", { objectParm });

			Console = NewObject<UObject>("Console0", consoleClass);
			Canvas = NewObject<UCanvas>("Canvas0", canvasClass);
			Player = NewObject<UPlayerPawn>("Player0", playerClass);
			Weapon = NewObject<UActor>("Weapon0", weaponClass);
			for (UActor* actor : { static_cast<UActor*>(Player), Weapon })
				actor->Level() = LevelInfo;
			Player->FlashScale() = vec3(0.5f, 0.5f, 0.5f);

			Host.ConsoleObject = Console;
			Host.CanvasObject = Canvas;
			Host.Actor = Player;
			Host.View = Player;
			Host.Level = Level;
		}

		~FrameFixture()
		{
			handlers.clear();
			SceneView::InstallMeshDrawer({});
			RenderStoryHooks::Install(nullptr);
			RenderHost::Install(nullptr);
			SetRunningGame(nullptr);
			for (UObject* object : blocks)
				object->PropertyData.FreeBuffer();
			PropOffsets_Actor = savedActor;
			PropOffsets_Pawn = savedPawn;
			PropOffsets_PlayerPawn = savedPlayerPawn;
			PropOffsets_LevelInfo = savedLevelInfo;
			PropOffsets_Canvas = savedCanvas;
		}

		FrameFixture(const FrameFixture&) = delete;
		FrameFixture& operator=(const FrameFixture&) = delete;

		// An object of class T with a zeroed block of the fixture's layout.
		template<typename T>
		T* NewObject(const std::string& name, UClass* cls)
		{
			T* object = GC::New<T>(NameString(name), cls, ObjectFlags(0));
			object->PropertyData.Data = std::calloc(1, BlockSize);
			object->PropertyData.Size = BlockSize;
			blocks.push_back(object);
			return object;
		}

		// A class whose event of that name notes its calls in Events, with one
		// object argument when objectArgument is set.
		UClass* NewClassWithEvent(const char* className, const char* event, bool objectArgument)
		{
			UClass* cls = NewClass(className);
			Handle(cls, event, objectArgument ? std::vector<UProperty*>{ objectParm } : std::vector<UProperty*>{});
			return cls;
		}

		// The arguments the events got, in order: for each event its label and
		// the values (objects by name, strings as they are).
		struct EventCall
		{
			std::string Label;
			std::vector<std::string> Args;
		};
		std::vector<EventCall> Events;

		GameLaunchInfo Game;
		qetest::RecordingRenderDevice Device;
		FrameTrace Trace;
		FakeRenderHost Host;
		FakeStoryHooks Hooks;
		RenderSubsystem Renderer;
		bool MeshIsTranslucent = true;

		ULevelInfo* LevelInfo = nullptr;
		ULevel* Level = nullptr;
		UObject* Console = nullptr;
		UCanvas* Canvas = nullptr;
		UPlayerPawn* Player = nullptr;
		UActor* Weapon = nullptr;

	private:
		// The handler of one event of a class: a native noting the call.
		class Handler
		{
		public:
			Handler(FrameFixture* fixture, UClass* owner, const char* event, const std::vector<UProperty*>& parms) : owner(owner), name(event)
			{
				UFunction* function = GC::New<UFunction>(name, nullptr, ObjectFlags(0));
				function->FunctionFlags = FunctionFlag::Native;
				function->NativeIndex = 0;
				function->NativeArgs = true;
				function->NativeOwner = owner;
				function->OuterStruct = owner;
				for (UProperty* parm : parms)
					function->Properties.Add(parm);
				const size_t count = parms.size();
				NativeFunctions::RegisterNativeFunc(owner->Name, name, 0, [fixture, count, event = std::string(event)](UObject* object, ExpressionValue* values) {
					std::string label = object->Name.ToString() + "." + event;
					EventCall call{ label, {} };
					for (size_t i = 0; i < count; i++)
					{
						if (values[i].GetType() == ExpressionValueType::Object)
							call.Args.push_back(values[i].ToObject() ? values[i].ToObject()->Name.ToString() : "None");
						else
							call.Args.push_back(values[i].ToString());
					}
					fixture->Events.push_back(std::move(call));
					fixture->Trace.Mark(label);
				});
				owner->ClassFunctions[name] = function;
			}
			~Handler() { owner->ClassFunctions.erase(name); }
			Handler(const Handler&) = delete;
			Handler& operator=(const Handler&) = delete;

		private:
			UClass* owner;
			NameString name;
		};

		UClass* NewClass(const char* name)
		{
			UClass* cls = GC::New<UClass>(NameString(name), nullptr, ObjectFlags(0));
			cls->PropertyData.Init(cls);
			return cls;
		}

		template<typename T>
		UProperty* NewParm(const char* name)
		{
			T* property = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
			property->PropertyFlags = PropertyFlag::Parm;
			return property;
		}

		void Handle(UClass* cls, const char* event, const std::vector<UProperty*>& parms)
		{
			handlers.push_back(std::make_unique<Handler>(this, cls, event, parms));
		}

		UProperty* objectParm = nullptr;
		UProperty* stringParm = nullptr;
		std::vector<std::unique_ptr<Handler>> handlers;
		std::vector<UObject*> blocks;
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_Pawn savedPawn;
		PropertyOffsets_PlayerPawn savedPlayerPawn;
		PropertyOffsets_LevelInfo savedLevelInfo;
		PropertyOffsets_Canvas savedCanvas;
	};
}
