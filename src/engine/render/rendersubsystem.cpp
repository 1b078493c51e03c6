/*
 * Drives a frame from the running game's state: it opens the device with Lock, sets up a 2D
 * canvas, raises script events around the 3D scene and closes with Unlock. Game frames, message
 * frames and movie frames share PrepareCanvas, which fills UIScale and CanvasFrame, so it has to
 * run before anything is drawn in canvas units. Steps that draw hand the device the frame they
 * need first, since the scene and the canvas use different ones. The rest describes textures for
 * the device, with FrameTime, PanClock and FrameCounter deciding how they animate.
 */
#include "render/rendersubsystem.h"

#include "render/levelrenderdata.h"

#include "core/runninggame.h"
#include "level/actor.h"
#include "level/model.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/textures.h"
#include "render/renderclasses.h"
#include "render/renderhooks.h"
#include "render/renderhost.h"

#include <algorithm>
#include <cstring>

RenderSubsystem::RenderSubsystem(RenderDevice* device) : Device(device)
{
}

namespace
{
	bool IsStoryTitle()
	{
		return RunningGame().IsHP1OrHP2();
	}

	int32_t EngineVersion()
	{
		return RunningGame().EngineVersion;
	}

	// The canvas events take the script canvas as their one argument.
	Array<ExpressionValue> CanvasArgument()
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromObject(RenderHost::Get().Canvas()));
		return args;
	}

	void RaiseWithCanvas(UObject* object, EventName event)
	{
		CallEvent(object, event, CanvasArgument());
	}

	// The canvas size in canvas units: the viewport over the UI scale, truncated.
	int32_t CanvasUnits(int32_t pixels, float uiScale)
	{
		// With a UI scale of 1.40625, 1920 pixels become 1365 units; the fraction of a unit is
		// dropped.
		return static_cast<int32_t>(static_cast<float>(pixels) / uiScale);
	}
}

void RenderSubsystem::DrawGame(float deltaTime)
{
	if (!Device)
		return;
	RenderHost& host = RenderHost::Get();
	RenderStoryHooks& hooks = RenderStoryHooks::Get();
	const bool story = IsStoryTitle();

	FrameTime = deltaTime;
	// Advanced once here, before any drawing, so that all surfaces of the frame pan by the same
	// clock. A frame of 0.5 seconds adds 32.
	PanClock += deltaTime * 64.0f;

	// Between levels there is no level whose glow could pulse.
	if (ULevel* level = host.CurrentLevel())
		LevelRenderData::Of(level).UpdateGlow(deltaTime);

	ViewsDrawn = 0;
	SurfacesDrawn = 0;
	ActorsDrawn = 0;
	LightMapsUpdated = 0;

	// Half scale and no fog stay in force when no player supplies a flash; the stand-alone frames
	// pass the same values.
	vec3 flashScale(0.5f, 0.5f, 0.5f);
	vec3 flashFog(0.0f, 0.0f, 0.0f);
	if (story)
	{
		if (UActor* actor = host.ViewportActor())
			hooks.GetStoryScreenFlash(actor, flashScale, flashFog);
	}
	else if (UPlayerPawn* player = UObject::TryCast<UPlayerPawn>(host.ViewActor()))
	{
		flashScale = player->FlashScale();
		flashFog = player->FlashFog();
	}

	Device->Brightness = host.ClientBrightness();
	Device->Lock(vec4(flashScale, 1.0f), vec4(flashFog, 1.0f), vec4(0.0f, 0.0f, 0.0f, 0.0f), nullptr, nullptr);

	PrepareCanvas();
	CallPreRender();

	// The console is asked only above version 219; older engines draw the world regardless.
	if (!(EngineVersion() > 219 && host.ConsoleNoDrawWorld()))
	{
		DrawScene();
		DrawOverlays();
		if (RunningGame().IsDeusEx())
			CallPostRenderFlash();
		// Comes after the scene and the overlays but before DrawPostRender, so the flash does not
		// tint what the PostRender events draw. It is skipped together with the world.
		Device->DrawFlashOverlay();
	}

	DrawPostRender();
	Device->Unlock(true);

	if (story)
		hooks.TakeScheduledShots(Device);
}

void RenderSubsystem::DrawLevelInfo(const std::string& text)
{
	if (!Device)
		return;
	RenderHost& host = RenderHost::Get();
	RenderStoryHooks& hooks = RenderStoryHooks::Get();
	const bool story = IsStoryTitle();

	Device->Brightness = host.ClientBrightness();
	Device->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 0.0f), nullptr, nullptr);

	PrepareCanvas();
	// The console's message is laid out in the pillarboxed area, so the frame is fitted before the
	// device gets it.
	if (story)
		hooks.ComputeStoryViewport(CanvasFrame, UIScale, true);
	Device->SetSceneFrame(&CanvasFrame);

	// The event takes its arguments by position: the canvas first, then the text.
	Array<ExpressionValue> args = CanvasArgument();
	args.Add(ExpressionValue::FromString(std::string(text)));
	CallEventByName(host.Console(), NameString("DrawLevelInfo"), std::move(args));

	// Undoes the pillarbox, leaving CanvasFrame and the canvas size at the full window width.
	if (story)
		hooks.ComputeStoryViewport(CanvasFrame, UIScale, false);
	Device->Unlock(true);
}

void RenderSubsystem::DrawVideoFrame(TextureInfo* frame, TextureInfo* overlay)
{
	if (!Device)
		return;
	RenderHost& host = RenderHost::Get();

	// Movies keep their own brightness, whatever the client's setting.
	Device->Brightness = 0.4f;
	Device->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 0.0f), nullptr, nullptr);
	PrepareCanvas();
	Device->SetSceneFrame(&CanvasFrame);

	const float w = static_cast<float>(CanvasUnits(host.ViewportWidth(), UIScale));
	const float h = static_cast<float>(CanvasUnits(host.ViewportHeight(), UIScale));
	// Serves as both destination and clip rectangle, so nothing is cut off and the picture
	// stretches to the canvas whatever its own proportions.
	const TileRect whole{ 0.0f, 0.0f, w, h };
	const vec4 white(1.0f, 1.0f, 1.0f, 1.0f);
	const vec4 noFog(0.0f, 0.0f, 0.0f, 0.0f);
	if (frame)
	{
		TileRect texels{ 0.0f, 0.0f, static_cast<float>(frame->USize), static_cast<float>(frame->VSize) };
		ClipAndDrawTile(frame, whole, texels, whole, 1.0f, white, noFog, PolyFlags::TwoSided);
	}
	// Drawn second, because it blends over the movie frame already there.
	if (overlay)
	{
		TileRect texels{ 0.0f, 0.0f, static_cast<float>(overlay->USize), static_cast<float>(overlay->VSize) };
		ClipAndDrawTile(overlay, whole, texels, whole, 1.0f, white, noFog, PolyFlags::AlphaBlend | PolyFlags::TwoSided);
	}

	Device->DrawFlashOverlay();
	Device->Unlock(true);
}

void RenderSubsystem::OnLevelChange()
{
	if (Device)
		Device->Flush(true);
	// This frees the padded copies, so a texture description made earlier must not be used
	// afterwards if its Palette points into one.
	PaddedPalettes.clear();
	ForgetFailedTextureLoads();
	if (ULevel* level = RenderHost::Get().CurrentLevel())
		LevelRenderData::Of(level).Reset(level);
}

void RenderSubsystem::UpdateTexture(UTexture* texture)
{
	// Many surfaces may share a texture; the stamp lets the first request in a scene advance it
	// and turns the later ones away, so its speed does not depend on how often it is seen.
	if (!texture || texture->LastUpdateFrame == FrameCounter)
		return;
	texture->UpdateAnimation(FrameTime);
	texture->LastUpdateFrame = FrameCounter;
}

void RenderSubsystem::GetTextureInfo(TextureInfo& out, UTexture* texture)
{
	// Set before the null check, so a null texture still overwrites an old key. The remaining
	// fields then keep whatever the caller had in them.
	out.CacheKey = texture;
	out.Texture = texture;
	if (!texture)
		return;
	out.UScale = texture->DrawScale();
	out.VScale = texture->DrawScale();
	out.Format = static_cast<TextureFormat>(texture->Format);
	// Borrowed from the texture, not copied: the description holds only while the mipmap array
	// stays as it is.
	out.Mips = texture->Mipmaps.Data;
	out.NumMips = static_cast<int32_t>(texture->Mipmaps.Size());
	out.USize = texture->USize();
	out.VSize = texture->VSize();
	out.Palette = GetPaletteColors(UObject::TryCast<UPalette>(texture->Palette()));
	// Reading the mark also clears it, so only the first description after a change reports it. A
	// caller that will not pass the description on to the device should use GetUnscaledTextureInfo
	// with takeChange false.
	out.bRealtimeChanged = texture->TextureChanged;
	texture->TextureChanged = false;
}

void RenderSubsystem::GetUnscaledTextureInfo(TextureInfo& out, UTexture* texture, bool takeChange)
{
	// Saved first, because GetTextureInfo clears the mark; without the copy it could not be put
	// back below.
	const bool changed = texture && texture->TextureChanged;
	GetTextureInfo(out, texture);
	if (!takeChange)
	{
		if (texture)
			texture->TextureChanged = changed;
		out.bRealtimeChanged = false;
	}
	out.UScale = 1.0f;
	out.VScale = 1.0f;
	out.Pan = vec2(0.0f, 0.0f);
}

namespace
{
	// Bytes R, G, B, A in memory.
	constexpr uint32_t OpaqueBlack = 0xFF000000;

	// Works for both BspSurface and Poly, which share the field names used here. The pan is stored
	// negated: PanU 16 with AutoUPan, speed 1 and a clock of 64 gives -16 - 64 = -80. Without the
	// flag it is -16.
	template<typename SurfaceRecord>
	void PanSurfaceTexture(TextureInfo& out, const SurfaceRecord& surface, float uPanSpeed, float vPanSpeed, float panClock)
	{
		out.Pan.x = -static_cast<float>(surface.PanU);
		out.Pan.y = -static_cast<float>(surface.PanV);
		if (surface.PolyFlags & PolyFlags::AutoUPan)
			out.Pan.x -= uPanSpeed * panClock;
		if (surface.PolyFlags & PolyFlags::AutoVPan)
			out.Pan.y -= vPanSpeed * panClock;
	}
}

void RenderSubsystem::GetSurfaceTextureInfo(TextureInfo& out, const BspSurface& surface, UTexture* texture, float uPanSpeed, float vPanSpeed)
{
	GetTextureInfo(out, texture);
	PanSurfaceTexture(out, surface, uPanSpeed, vPanSpeed, PanClock);
}

void RenderSubsystem::GetSurfaceTextureInfo(TextureInfo& out, const Poly& poly, UTexture* texture, float uPanSpeed, float vPanSpeed)
{
	GetTextureInfo(out, texture);
	PanSurfaceTexture(out, poly, uPanSpeed, vPanSpeed, PanClock);
}

void RenderSubsystem::PrepareCanvas()
{
	RenderHost& host = RenderHost::Get();
	const bool story = IsStoryTitle();
	const int32_t width = host.ViewportWidth();
	const int32_t height = host.ViewportHeight();

	// Outside the story titles the scale is a whole number, rounded to the nearest multiple of the
	// base height and at least 1. Below version 400, a height of 1080 gives 1464 / 768 = 1, and
	// 1152 is the first height to give 2. From version 400 on, the step to 2 comes at 1440.
	if (story)
		UIScale = RenderStoryHooks::Get().StoryUiScale(height);
	else if (EngineVersion() < 400)
		UIScale = static_cast<float>(std::max(1, (height + 384) / 768));
	else
		UIScale = static_cast<float>(std::max(1, (height + 480) / 960));

	CanvasFrame.X = 0;
	CanvasFrame.Y = 0;
	CanvasFrame.Width = width;
	CanvasFrame.Height = height;
	CanvasFrame.FX = static_cast<float>(width);
	CanvasFrame.FY = static_cast<float>(height);
	CanvasFrame.FX2 = CanvasFrame.FX * 0.5f;
	CanvasFrame.FY2 = CanvasFrame.FY * 0.5f;
	CanvasFrame.ObjectToView = mat4::Identity();
	CanvasFrame.WorldToView = mat4::Identity();
	CanvasFrame.FovAngle = host.ViewFOV();
	CanvasFrame.Projection = GetSceneFrameProjection(CanvasFrame.FovAngle, CanvasFrame.FX, CanvasFrame.FY);

	const int32_t w = CanvasUnits(width, UIScale);
	const int32_t h = CanvasUnits(height, UIScale);
	if (EngineVersion() > 219)
		host.SetConsoleFrame(static_cast<float>(w), static_cast<float>(h));
	UCanvas* canvas = host.Canvas();
	if (canvas)
	{
		canvas->CurX() = 0.0f;
		canvas->CurY() = 0.0f;
		canvas->ClipX() = static_cast<float>(w);
		canvas->ClipY() = static_cast<float>(h);
		canvas->SizeX() = w;
		canvas->SizeY() = h;
	}

	// Must follow the plain setup above, since the hook refits both the frame and the canvas size
	// that were just written.
	if (story)
		RenderStoryHooks::Get().ComputeStoryViewport(CanvasFrame, UIScale, false);

	// Raised last, so the script's Reset sees the final sizes.
	CallEvent(canvas, EventName::Reset);
}

void RenderSubsystem::CallPreRender()
{
	RenderHost& host = RenderHost::Get();
	// Scripts may draw from these events, so the canvas frame has to be current before the first
	// one.
	Device->SetSceneFrame(&CanvasFrame);
	RaiseWithCanvas(host.Console(), EventName::PreRender);
	if (UActor* actor = host.ViewportActor())
		RaiseWithCanvas(actor, EventName::PreRender);
}

void RenderSubsystem::DrawOverlays()
{
	RenderHost& host = RenderHost::Get();
	Device->SetSceneFrame(&CanvasFrame);
	UActor* actor = host.ViewportActor();
	if (!actor)
		return;

	if (IsStoryTitle())
	{
		// No overlays in the behind view. Otherwise the event goes to the player's view target if
		// there is one, else to the viewport actor.
		UPawn* pawn = UObject::TryCast<UPawn>(actor);
		if (pawn && pawn->bBehindView())
			return;
		UPlayerPawn* player = UObject::TryCast<UPlayerPawn>(actor);
		UObject* viewTarget = player ? player->ViewTarget() : nullptr;
		RaiseWithCanvas(viewTarget ? viewTarget : actor, EventName::RenderOverlays);
		return;
	}

	if (EngineVersion() > 219)
	{
		RaiseWithCanvas(actor, EventName::RenderOverlays);
		return;
	}

	// The older engines draw the held weapon themselves, in the frame of the
	// world drawing. The weapon stays hidden in the world between frames.
	UPawn* pawn = UObject::TryCast<UPawn>(actor);
	UActor* weapon = pawn ? UObject::TryCast<UActor>(pawn->Weapon()) : nullptr;
	if (!weapon)
		return;
	CallEventByName(weapon, NameString("InvCalcView"));
	// The weapon is a 3D mesh, so it needs the scene's frame instead of the canvas one.
	Device->SetSceneFrame(&View.Frame);
	weapon->bHidden() = false;
	// The second pass runs only when the first reports that something is left for it.
	if (View.DrawMesh(weapon, 0))
		View.DrawMesh(weapon, 1);
	weapon->bHidden() = true;
	// Puts the canvas frame back for the 2D drawing that follows.
	Device->SetSceneFrame(&CanvasFrame);
}

void RenderSubsystem::CallPostRenderFlash()
{
	Device->SetSceneFrame(&CanvasFrame);
	if (UActor* actor = RenderHost::Get().ViewportActor())
		CallEventByName(actor, NameString("PostRenderFlash"), CanvasArgument());
}

void RenderSubsystem::DrawPostRender()
{
	RenderHost& host = RenderHost::Get();
	RenderStoryHooks& hooks = RenderStoryHooks::Get();
	const bool story = IsStoryTitle();

	Device->SetSceneFrame(&CanvasFrame);
	// The viewport actor goes before the console here, the reverse of CallPreRender, so the
	// console draws on top.
	if (UActor* actor = host.ViewportActor())
		RaiseWithCanvas(actor, EventName::PostRender);
	if (story)
	{
		// The pillarbox applies to the console's event alone; it is undone right after, so that
		// the statistics and the debug overlay use the full width.
		hooks.ComputeStoryViewport(CanvasFrame, UIScale, true);
		Device->SetSceneFrame(&CanvasFrame);
	}
	RaiseWithCanvas(host.Console(), EventName::PostRender);
	if (story)
	{
		hooks.ComputeStoryViewport(CanvasFrame, UIScale, false);
		Device->SetSceneFrame(&CanvasFrame);
	}
	if (RunningGame().IsHP1())
		hooks.DrawModOverlays(host.Canvas());

	DrawStats();
	if (ShowCollisionDebug)
		DrawCollisionDebug();
}

// The buffer grows but never shrinks, and old contents are not cleared. Each call returns the same
// storage, so a later call reuses the vertices of an earlier one, and a larger request may move
// them.
vec3* RenderSubsystem::GetScratchVertices(int count)
{
	if (ScratchVertices.Size() < static_cast<size_t>(count))
		ScratchVertices.Resize(count);
	return ScratchVertices.Data;
}

const uint32_t* RenderSubsystem::GetPaletteColors(UPalette* palette)
{
	if (!palette || palette->Colors.Size() == 0)
		return nullptr;
	if (palette->Colors.Size() >= 256)
		return palette->Colors.Data;

	// A short palette from a package: the devices read 256 colours.
	Array<uint32_t>& padded = PaddedPalettes[palette];
	// A new entry has size 0 and is filled without reaching the comparison. An existing copy is
	// compared on each request, so a palette whose colours were changed in place gets a fresh one.
	if (padded.Size() != 256 || std::memcmp(padded.Data, palette->Colors.Data, palette->Colors.Size() * sizeof(uint32_t)) != 0)
	{
		padded.Resize(256);
		// With 16 colours, entries 0 to 15 are copied and 16 to 255 become opaque black.
		for (uint64_t i = 0; i < 256; i++)
			padded[i] = i < palette->Colors.Size() ? palette->Colors[i] : OpaqueBlack;
	}
	return padded.Data;
}
