/*
 * Lets the player skip a cut-scene with Space: the screen fades to black, the level runs at eight
 * times its speed in small steps, and the picture fades back when the scene is over. One static
 * SkipRecord holds the state, which goes from Idle through FadeOut and Running to Reveal and back
 * to Idle; a cancel, timeout, pause or level change goes to Reveal early. OnKeyDown latches the
 * key, UpdateCutsceneSkip acts on it and moves the fade, GetSubStepCount and KeepSubStepping steer
 * the level's steps, and DrawCutsceneOverlay draws on top.
 */
#include "app/mods/modframe.h"
#include "app/mods/modprops.h"
#include "app/mods/modregistry.h"

#include "app/storyhooks.h"
#include "audio/audioclasses.h"
#include "core/errors.h"
#include "core/logger.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/renderclasses.h"
#include "render/rendersubsystem.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace HP1::Mods
{
	namespace
	{
		constexpr int32_t KeySpace = 32;
		constexpr int32_t KeyEscape = 27;
		// Real seconds of the fade to black and of the fade back.
		constexpr float FadeSeconds = 0.3f;
		// Seconds a skip may last, its fade to black included, before it gives up and lets the
		// scene go on at normal speed.
		constexpr float SkipTimeout = 30.0f;
		// Seconds a skip may go on without a current scene, while the camera or the scene's actor
		// is still finishing.
		constexpr float TailTimeout = 3.0f;
		constexpr float SkipSpeed = 8.0f;
		// Longer frames are cut to this before the speed-up, so a frame asks for at most 0.8 s of
		// level time.
		constexpr float MaxSkipFrame = 0.1f;
		constexpr float SubStepTime = 0.016666668f;

		struct SkipRecord
		{
			CutsceneSkipState state = CutsceneSkipState::Idle;
			// The last scene seen; CheckSceneEnd looks for its actor by this name once the HUD no
			// longer gives the scene.
			NameString sceneName;
			// 0 shows the scene, 1 is fully black. The value moves linearly; DrawCutsceneOverlay
			// smooths it.
			float fade = 0.0f;
			float totalTime = 0.0f;
			float tailTime = 0.0f;
			// True from StartSkip until the reveal begins, so during FadeOut too, unlike the state
			// of that name.
			bool running = false;
			UTexture* blackTexture = nullptr;
			// Set by key events between updates; the next update moves it to spacePressed, which
			// then holds for that one update.
			bool spaceLatch = false;
			bool spacePressed = false;
		};

		SkipRecord& Skip()
		{
			static SkipRecord skip;
			return skip;
		}

		UObject* Player()
		{
			return CurrentModWorld().player;
		}

		bool FastForwardingOrFading()
		{
			CutsceneSkipState state = Skip().state;
			return state == CutsceneSkipState::FadeOut || state == CutsceneSkipState::Running;
		}

		bool HasLevelInfo()
		{
			return CurrentModWorld().levelInfo != nullptr;
		}

		void StartSkip(UObject* scene)
		{
			SkipRecord& skip = Skip();
			skip.sceneName = scene->Name;
			skip.state = CutsceneSkipState::FadeOut;
			skip.totalTime = 0.0f;
			skip.tailTime = 0.0f;
			skip.fade = 0.0f;
			skip.running = true;
			if (UQuorvelAudioDevice* audio = CurrentModWorld().audio)
			{
				// Stops just the channels in use whose slot is 3 or 5; other sounds play on
				// through the fade.
				for (int32_t i = 0; i < int32_t(audio->SoundChannels.Count); i++)
				{
					const SoundChannel& channel = audio->SoundChannels[i];
					int32_t slot = UQuorvelAudioDevice::SoundSlotOfId(channel.Id);
					if (channel.Id != 0 && (slot == 3 || slot == 5))
						audio->StopChannel(i);
				}
			}
			LogMessage("Cutscene skip: fade out " + skip.sceneName.ToString());
		}

		UTexture* FadeTexture()
		{
			SkipRecord& skip = Skip();
			if (skip.blackTexture)
				return skip.blackTexture;
			PackageManager* packages = CurrentModWorld().packages;
			if (!packages)
				ThrowError("Cutscene skip: no package manager for the fade texture");
			Package* transient = packages->GetPackage("Transient");
			UClass* cls = packages->FindClass(NameString("Engine.Texture"));
			UTexture* texture = UObject::Cast<UTexture>(transient->NewObject(NameString("CutsceneSkipBlack"), cls, 0x4000, true));
			texture->Format = 5;
			if (uint8_t* format = PropertyPointer<UByteProperty, uint8_t>(texture, "Format"))
				*format = 5;
			for (auto [name, value] : { std::pair("USize", 256), std::pair("VSize", 1), std::pair("UClamp", 256), std::pair("VClamp", 1) })
			{
				if (int32_t* size = IntProp(texture, name))
					*size = value;
			}
			// Base-two logarithms of the sizes above: 2^8 = 256 and 2^0 = 1.
			for (auto [name, value] : { std::pair("UBits", 8), std::pair("VBits", 0) })
			{
				if (uint8_t* bits = PropertyPointer<UByteProperty, uint8_t>(texture, name))
					*bits = uint8_t(value);
			}
			MipLevel mip;
			mip.Width = 256;
			mip.Height = 1;
			mip.UBits = 8;
			mip.VBits = 0;
			mip.Data.Resize(1024);
			// Column u gets u as its fourth byte, so picking a column picks the strength of the
			// black.
			for (int u = 0; u < 256; u++)
				mip.Data[u * 4 + 3] = uint8_t(u);
			texture->Mips = Array<MipLevel>();
			texture->Mips.Add(mip);
			texture->Mipmaps = texture->Mips;
			texture->TextureChanged = true;
			skip.blackTexture = texture;
			return texture;
		}
	}

	// Null during a spell lesson even if the HUD still holds a scene, so a lesson can neither be
	// skipped nor count as a running scene.
	UObject* GetCurrentCutScene()
	{
		UObject* player = Player();
		if (!player || StateNameOf(player) == "SpellLearning")
			return nullptr;
		UObject* hud = GetObjectProp(player, "myHUD");
		if (!hud || !GetBoolProp(hud, "bCutSceneMode"))
			return nullptr;
		return GetObjectProp(hud, "curCutScene");
	}

	bool IsInSpellLearning()
	{
		UObject* player = Player();
		return player && StateNameOf(player) == "SpellLearning";
	}

	bool IsMenuBookOpen()
	{
		UObject* book = GetObjectProp(CurrentModWorld().console, "menuBook");
		return book && GetBoolProp(book, "bIsOpen");
	}

	bool IsGamePaused()
	{
		std::string* pauser = StrProp(CurrentModWorld().levelInfo, "Pauser");
		return pauser && !pauser->empty();
	}

	bool IsCutsceneSkipActive()
	{
		return Skip().state != CutsceneSkipState::Idle;
	}

	// FadeOut still plays at normal speed; the speed-up waits until the screen is black.
	bool IsCutsceneFastForwarding()
	{
		return Skip().state == CutsceneSkipState::Running && HasLevelInfo() && !IsGamePaused() && !IsMenuBookOpen();
	}

	CutsceneSkipState GetCutsceneSkipState()
	{
		return Skip().state;
	}

	float GetCutsceneFade()
	{
		return Skip().fade;
	}

	UObject* GetCutsceneFadeTexture()
	{
		return Skip().blackTexture;
	}

	// Keeps the texture, since FadeTexture would otherwise create the named object a second time.
	void ResetCutsceneSkip()
	{
		UTexture* texture = Skip().blackTexture;
		Skip() = SkipRecord();
		Skip().blackTexture = texture;
	}

	// Leaves the fade where it stands, so a skip cancelled at 0.4 needs 0.12 s to fade back, not
	// the full 0.3 s.
	void BeginCutsceneReveal(const std::string& reason)
	{
		SkipRecord& skip = Skip();
		skip.state = CutsceneSkipState::Reveal;
		skip.sceneName = NameString();
		skip.running = false;
		LogMessage("Cutscene skip: reveal (" + reason + ")");
	}

	// Returns true when the key is used up. During a skip that is every key, so none reaches the
	// game behind the black screen.
	bool OnKeyDown(int32_t key)
	{
		SkipRecord& skip = Skip();
		if (skip.state != CutsceneSkipState::Idle)
		{
			if (key == KeyEscape && skip.state != CutsceneSkipState::Reveal)
				BeginCutsceneReveal("cancelled");
			return true;
		}
		if (key == KeySpace && IsOn("cutscene-skip") && GetCurrentCutScene() && !IsMenuBookOpen() && HasLevelInfo() && !IsGamePaused())
		{
			skip.spaceLatch = true;
			return true;
		}
		// Space outside a scene is latched for WasSpacePressed but still passed on.
		if (key == KeySpace)
			skip.spaceLatch = true;
		HP1::EnvHooks::NoteFlyToggleKey(key);
		return false;
	}

	bool WasSpacePressed()
	{
		return Skip().spacePressed;
	}

	void UpdateCutsceneSkip(float elapsed)
	{
		SkipRecord& skip = Skip();
		// Done before the early returns, so a press lasts one update even with the skip switched
		// off.
		skip.spacePressed = skip.spaceLatch;
		skip.spaceLatch = false;
		if (!IsOn("cutscene-skip") || !HasLevelInfo())
			return;

		if (skip.state == CutsceneSkipState::Idle)
		{
			UObject* scene = GetCurrentCutScene();
			if (!scene || !skip.spacePressed || IsMenuBookOpen() || IsGamePaused())
				return;
			StartSkip(scene);
		}
		else if (skip.state == CutsceneSkipState::Reveal)
		{
			// The clamp makes the fade land on exactly 0, which the comparison below relies on;
			// FadeOut does the same with 1.
			skip.fade = std::max(0.0f, skip.fade - std::max(0.0f, elapsed) / FadeSeconds);
			if (skip.fade == 0.0f)
			{
				skip.state = CutsceneSkipState::Idle;
				LogMessage("Cutscene skip: idle");
			}
			return;
		}

		// Also reached right after StartSkip, as the fade begins in the same update as the key
		// press.
		if (IsMenuBookOpen() || IsGamePaused())
		{
			BeginCutsceneReveal("paused");
			return;
		}
		skip.totalTime += elapsed;
		if (skip.totalTime > SkipTimeout)
		{
			BeginCutsceneReveal("timeout; scene continues normally");
			return;
		}
		if (GetCurrentCutScene())
		{
			skip.tailTime = 0.0f;
		}
		else
		{
			skip.tailTime += elapsed;
			if (skip.tailTime > TailTimeout)
			{
				BeginCutsceneReveal("camera tail timeout");
				return;
			}
		}
		if (skip.state == CutsceneSkipState::FadeOut)
		{
			skip.fade = std::min(1.0f, skip.fade + std::max(0.0f, elapsed) / FadeSeconds);
			if (skip.fade == 1.0f)
			{
				skip.state = CutsceneSkipState::Running;
				LogMessage("Cutscene skip: running (8x, bounded steps)");
			}
		}
	}

	// The reveal carries on into the new level from the current fade; a key latched in the old
	// level is dropped.
	void OnLevelChange()
	{
		SkipRecord& skip = Skip();
		if (skip.state != CutsceneSkipState::Idle)
		{
			BeginCutsceneReveal("level change/load");
			skip.totalTime = 0.0f;
			skip.tailTime = 0.0f;
		}
		skip.spaceLatch = false;
		skip.spacePressed = false;
	}

	// Turns levelTime into the sped-up time of the whole frame and returns how many steps keep
	// each near 1/60 s. A frame of 0.02 s becomes 0.16 s, and 9.6 rounds up to 10 steps. Outside
	// Running, levelTime stays as it is.
	int GetSubStepCount(float& levelTime)
	{
		if (!IsCutsceneFastForwarding())
			return 1;
		// A frame time that is not a number counts as none.
		float d = std::isnan(levelTime) ? 0.0f : std::clamp(levelTime, 0.0f, MaxSkipFrame);
		levelTime = SkipSpeed * d;
		return std::max(1, int(std::ceil(SkipSpeed * d / SubStepTime)));
	}

	namespace
	{
		// After a sub-step: the scene's end.
		void CheckSceneEnd()
		{
			SkipRecord& skip = Skip();
			if (!FastForwardingOrFading())
				return;
			// Must come before the scene check: GetCurrentCutScene gives null in a lesson, and a
			// camera still in CutState would then keep the lesson running fast.
			if (IsInSpellLearning())
			{
				BeginCutsceneReveal("spell lesson; timer protected");
				return;
			}
			if (UObject* scene = GetCurrentCutScene())
			{
				skip.sceneName = scene->Name;
				return;
			}
			UObject* cam = GetObjectProp(Player(), "cam");
			// The scene is gone from the HUD, but the skip holds on while the camera or the
			// scene's actor is still busy; TailTimeout bounds this wait.
			if (cam && StateNameOf(cam) == "CutState")
				return;
			if (ULevel* level = CurrentModWorld().level)
			{
				for (UActor* actor : level->Actors)
				{
					if (!actor || GetBoolProp(actor, "bDeleteMe") || actor->Name != skip.sceneName)
						continue;
					if (GetBoolProp(actor, "bPlaying"))
						return;
					break;
				}
			}
			BeginCutsceneReveal("finished");
		}
	}

	// The end check comes first, so a scene that ends in one sub-step stops the fast steps at once
	// instead of speeding through normal play.
	bool KeepSubStepping()
	{
		CheckSceneEnd();
		return IsCutsceneFastForwarding();
	}

	// Holds the level while the picture fades back into a spell lesson; it lets go once the fade
	// reaches 0 and the state is Idle.
	bool IsLevelTickPaused()
	{
		return Skip().state == CutsceneSkipState::Reveal && IsInSpellLearning();
	}

	bool SuppressPlayerTick(UPlayerPawn* player)
	{
		return SuppressPlayerTickOf(player);
	}

	// Clears the movement and fire input while a skip or its reveal is on. True, meaning the tick
	// is to be left out, comes only for a walking player outside cut-scene mode, whose
	// acceleration is cleared as well.
	bool SuppressPlayerTickOf(UObject* player)
	{
		if (Skip().state == CutsceneSkipState::Idle || !player)
			return false;
		for (const char* axis : { "aLookUp", "aTurn", "aStrafe", "aForward", "aUp" })
		{
			if (float* value = FloatProp(player, axis))
				*value = 0.0f;
		}
		SetBoolProp(player, "bJumpStatus", false);
		for (const char* button : { "bAltFire", "bFire" })
		{
			if (uint8_t* value = PropertyPointer<UByteProperty, uint8_t>(player, button))
				*value = 0;
		}
		UObject* hud = GetObjectProp(player, "myHUD");
		if (hud && GetBoolProp(hud, "bCutSceneMode"))
			return false;
		if (StateNameOf(player) == "PlayerWalking")
		{
			if (vec3* acceleration = PropertyPointer<UStructProperty, vec3>(player, "Acceleration"))
				*acceleration = vec3(0.0f);
			return true;
		}
		return false;
	}

	bool IsCutsceneSkipRunning()
	{
		return Skip().running;
	}

	void DrawCutsceneOverlay(UCanvas* canvas)
	{
		if (!canvas || !IsOn("cutscene-skip"))
			return;
		SkipRecord& skip = Skip();
		if (skip.state == CutsceneSkipState::Idle)
		{
			if (GetCurrentCutScene() && !IsMenuBookOpen())
				DrawCornerText(canvas, "Press Space to skip");
			return;
		}
		UTexture* texture = FadeTexture();
		// Smoothstep of the fade, scaled to a column of the texture: 0.25 gives 40, 0.5 gives 128
		// and 1 gives 255.
		float u = std::round((3.0f - 2.0f * skip.fade) * skip.fade * skip.fade * 255.0f);
		if (RenderSubsystem* renderer = CurrentModWorld().renderer)
		{
			renderer->DrawTile(texture, 0.0f, 0.0f, float(canvas->SizeX()), float(canvas->SizeY()), u, 0.0f, 1.0f, 1.0f, 1.0f, vec4(1.0f),
				vec4(0.0f), 0x10000800);
		}
		if (skip.state == CutsceneSkipState::Running)
			DrawCornerText(canvas, "Skipping...");
	}
}
