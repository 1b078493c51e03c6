#pragma once

#include "core/array.h"
#include "core/color.h"
#include "package/mipdata.h"
#include "package/nativeclassdecl.h"
#include "package/propertyoffset.h"
#include "package/propertyoffsets_textures.h"

#include <cstdint>
#include <string>
#include <unordered_map>

// The native sides of the bitmap classes: textures with their mip levels, the
// procedural textures, fonts and palettes. Their loaders fill the containers;
// a new object has every container empty and the initial values given here.

// Bitmap's script properties (Palette, USize, VSize, ...) are all its state.
class UBitmap : public UObject
{
	QE_NATIVE_CLASS(UBitmap)
public:
	using UObject::UObject;

	// Script properties, through the offsets bound at start-up (PropOffsets_Bitmap).
	uint8_t& Format() { return PropertyRef<uint8_t>(this, PropOffsets_Bitmap.Format); }
	PropertyArray<int32_t, 2>& InternalTime() { return PropertyRef<PropertyArray<int32_t, 2>>(this, PropOffsets_Bitmap.InternalTime); }
	Color& MaxColor() { return PropertyRef<Color>(this, PropOffsets_Bitmap.MaxColor); }
	Color& MipZero() { return PropertyRef<Color>(this, PropOffsets_Bitmap.MipZero); }
	UObject*& Palette() { return PropertyRef<UObject*>(this, PropOffsets_Bitmap.Palette); }
	uint8_t& UBits() { return PropertyRef<uint8_t>(this, PropOffsets_Bitmap.UBits); }
	int32_t& UClamp() { return PropertyRef<int32_t>(this, PropOffsets_Bitmap.UClamp); }
	int32_t& USize() { return PropertyRef<int32_t>(this, PropOffsets_Bitmap.USize); }
	uint8_t& VBits() { return PropertyRef<uint8_t>(this, PropOffsets_Bitmap.VBits); }
	int32_t& VClamp() { return PropertyRef<int32_t>(this, PropOffsets_Bitmap.VClamp); }
	int32_t& VSize() { return PropertyRef<int32_t>(this, PropOffsets_Bitmap.VSize); }
};

class UFont;

// One level of a texture; its pixel bytes are shared with its copies until
// one of them changes.
struct MipLevel
{
	int32_t Width = 0;
	int32_t Height = 0;
	int32_t UBits = 0;
	int32_t VBits = 0;
	MipData Data;
};

class UTexture : public UBitmap
{
	QE_NATIVE_CLASS(UTexture)
public:
	using UBitmap::UBitmap;

	// The texture format code.
	int32_t Format = 0;
	// The levels rendering uses: a copy of Mips or CompMips made at load (whose
	// pixels are the stored ones until something changes them), which
	// procedural textures rewrite.
	Array<MipLevel> Mipmaps;
	// The levels as stored in the package.
	Array<MipLevel> Mips;
	// The compressed levels, when the package has them ("bHasComp").
	Array<MipLevel> CompMips;
	// The pixels changed since a render device last took the texture.
	bool TextureChanged = false;
	// The render frame in which the texture last animated (at most once a frame).
	int32_t LastUpdateFrame = -1;
	// The priming frames (PrimeCount of them) have run.
	bool Primed = false;

	// The tagged properties, then the levels (texture data).
	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
	// Advances the texture by the seconds of one drawn frame: the priming frames
	// on the first call, then UpdateFrame at MaxFrameRate (25 a second when it is
	// not positive), at most 11 frames a call. The renderer calls it at most once
	// per rendered frame.
	virtual void UpdateAnimation(float seconds);
	// Computes one frame; here, one step along the AnimNext chain.
	virtual void UpdateFrame();

	// The texture data alone: Mips, and CompMips when the object has a true
	// "bHasComp"; then Format and Mipmaps from the levels in use.
	void LoadTextureData(ObjectStream* stream);
	void SaveTextureData(ObjectStreamWriter* stream);
	bool HasCompressedLevels();

	// Script properties, through the offsets bound at start-up (PropOffsets_Texture).
	// The script arrays Mips and CompMips have no accessor: the members above
	// of the same names hold the levels.
	float& Accumulator() { return PropertyRef<float>(this, PropOffsets_Texture.Accumulator); }
	float& Alpha() { return PropertyRef<float>(this, PropOffsets_Texture.Alpha); }
	UObject*& AnimCurrent() { return PropertyRef<UObject*>(this, PropOffsets_Texture.AnimCurrent); }
	UObject*& AnimNext() { return PropertyRef<UObject*>(this, PropOffsets_Texture.AnimNext); }
	UObject*& BumpMap() { return PropertyRef<UObject*>(this, PropOffsets_Texture.BumpMap); }
	uint8_t& CompFormat() { return PropertyRef<uint8_t>(this, PropOffsets_Texture.CompFormat); }
	UObject*& DetailTexture() { return PropertyRef<UObject*>(this, PropOffsets_Texture.DetailTexture); }
	float& Diffuse() { return PropertyRef<float>(this, PropOffsets_Texture.Diffuse); }
	float& DrawScale() { return PropertyRef<float>(this, PropOffsets_Texture.DrawScale); }
	UObject*& FootstepSound() { return PropertyRef<UObject*>(this, PropOffsets_Texture.FootstepSound); }
	float& Friction() { return PropertyRef<float>(this, PropOffsets_Texture.Friction); }
	UObject*& HitSound() { return PropertyRef<UObject*>(this, PropOffsets_Texture.HitSound); }
	uint8_t& LODSet() { return PropertyRef<uint8_t>(this, PropOffsets_Texture.LODSet); }
	UObject*& MacroTexture() { return PropertyRef<UObject*>(this, PropOffsets_Texture.MacroTexture); }
	float& MaxFrameRate() { return PropertyRef<float>(this, PropOffsets_Texture.MaxFrameRate); }
	float& MinFrameRate() { return PropertyRef<float>(this, PropOffsets_Texture.MinFrameRate); }
	float& MipMult() { return PropertyRef<float>(this, PropOffsets_Texture.MipMult); }
	uint8_t& PrimeCount() { return PropertyRef<uint8_t>(this, PropOffsets_Texture.PrimeCount); }
	uint8_t& PrimeCurrent() { return PropertyRef<uint8_t>(this, PropOffsets_Texture.PrimeCurrent); }
	float& Specular() { return PropertyRef<float>(this, PropOffsets_Texture.Specular); }
	BitfieldBool bAutoUPan() { return PropertyBool(this, PropOffsets_Texture.bAutoUPan); }
	BitfieldBool bAutoVPan() { return PropertyBool(this, PropOffsets_Texture.bAutoVPan); }
	BitfieldBool bBigWavy() { return PropertyBool(this, PropOffsets_Texture.bBigWavy); }
	BitfieldBool bCloudWavy() { return PropertyBool(this, PropOffsets_Texture.bCloudWavy); }
	BitfieldBool bDirtyShadows() { return PropertyBool(this, PropOffsets_Texture.bDirtyShadows); }
	BitfieldBool bEnvironment() { return PropertyBool(this, PropOffsets_Texture.bEnvironment); }
	BitfieldBool bFakeBackdrop() { return PropertyBool(this, PropOffsets_Texture.bFakeBackdrop); }
	BitfieldBool bGouraud() { return PropertyBool(this, PropOffsets_Texture.bGouraud); }
	BitfieldBool bHasComp() { return PropertyBool(this, PropOffsets_Texture.bHasComp); }
	BitfieldBool bHighColorQuality() { return PropertyBool(this, PropOffsets_Texture.bHighColorQuality); }
	BitfieldBool bHighLedge() { return PropertyBool(this, PropOffsets_Texture.bHighLedge); }
	BitfieldBool bHighShadowDetail() { return PropertyBool(this, PropOffsets_Texture.bHighShadowDetail); }
	BitfieldBool bHighTextureQuality() { return PropertyBool(this, PropOffsets_Texture.bHighTextureQuality); }
	BitfieldBool bInvisible() { return PropertyBool(this, PropOffsets_Texture.bInvisible); }
	BitfieldBool bLowShadowDetail() { return PropertyBool(this, PropOffsets_Texture.bLowShadowDetail); }
	BitfieldBool bMasked() { return PropertyBool(this, PropOffsets_Texture.bMasked); }
	BitfieldBool bMirrored() { return PropertyBool(this, PropOffsets_Texture.bMirrored); }
	BitfieldBool bModulate() { return PropertyBool(this, PropOffsets_Texture.bModulate); }
	BitfieldBool bNoMerge() { return PropertyBool(this, PropOffsets_Texture.bNoMerge); }
	BitfieldBool bNoSmooth() { return PropertyBool(this, PropOffsets_Texture.bNoSmooth); }
	BitfieldBool bNotSolid() { return PropertyBool(this, PropOffsets_Texture.bNotSolid); }
	BitfieldBool bParametric() { return PropertyBool(this, PropOffsets_Texture.bParametric); }
	BitfieldBool bPortal() { return PropertyBool(this, PropOffsets_Texture.bPortal); }
	BitfieldBool bRealtime() { return PropertyBool(this, PropOffsets_Texture.bRealtime); }
	BitfieldBool bRealtimeChanged() { return PropertyBool(this, PropOffsets_Texture.bRealtimeChanged); }
	BitfieldBool bSemisolid() { return PropertyBool(this, PropOffsets_Texture.bSemisolid); }
	BitfieldBool bSmallWavy() { return PropertyBool(this, PropOffsets_Texture.bSmallWavy); }
	BitfieldBool bSpecialLit() { return PropertyBool(this, PropOffsets_Texture.bSpecialLit); }
	BitfieldBool bTransparent() { return PropertyBool(this, PropOffsets_Texture.bTransparent); }
	BitfieldBool bTwoSided() { return PropertyBool(this, PropOffsets_Texture.bTwoSided); }
	BitfieldBool bUnlit() { return PropertyBool(this, PropOffsets_Texture.bUnlit); }
	BitfieldBool bWaterWavy() { return PropertyBool(this, PropOffsets_Texture.bWaterWavy); }
	BitfieldBool bX2() { return PropertyBool(this, PropOffsets_Texture.bX2); }
	BitfieldBool bX3() { return PropertyBool(this, PropOffsets_Texture.bX3); }
	BitfieldBool bX4() { return PropertyBool(this, PropOffsets_Texture.bX4); }
	BitfieldBool bX5() { return PropertyBool(this, PropOffsets_Texture.bX5); }
	BitfieldBool bX6() { return PropertyBool(this, PropOffsets_Texture.bX6); }
	BitfieldBool bX7() { return PropertyBool(this, PropOffsets_Texture.bX7); }
};

class UFractalTexture : public UTexture
{
	QE_NATIVE_CLASS(UFractalTexture)
public:
	using UTexture::UTexture;

	// The texture data, then one palettised level of UClamp x VClamp zero bytes
	// in Mipmaps (Mips keep the stored levels, which Save writes back). A clamp
	// of zero or less, or one above MaxFractalClamp, raises.
	void Load(ObjectStream* stream) override;

	static constexpr int32_t MaxFractalClamp = 4096;

	// Script properties, through the offsets bound at start-up (PropOffsets_FractalTexture).
	uint8_t& AuxPhase() { return PropertyRef<uint8_t>(this, PropOffsets_FractalTexture.AuxPhase); }
	uint8_t& DrawPhase() { return PropertyRef<uint8_t>(this, PropOffsets_FractalTexture.DrawPhase); }
	int32_t& GlobalPhase() { return PropertyRef<int32_t>(this, PropOffsets_FractalTexture.GlobalPhase); }
	int32_t& LightOutput() { return PropertyRef<int32_t>(this, PropOffsets_FractalTexture.LightOutput); }
	int32_t& SoundOutput() { return PropertyRef<int32_t>(this, PropOffsets_FractalTexture.SoundOutput); }
	int32_t& UMask() { return PropertyRef<int32_t>(this, PropOffsets_FractalTexture.UMask); }
	int32_t& VMask() { return PropertyRef<int32_t>(this, PropOffsets_FractalTexture.VMask); }
};

// A spark as stored in the package (eight bytes).
struct FireSpark
{
	uint8_t Type = 0;
	uint8_t Heat = 0;
	uint8_t X = 0;
	uint8_t Y = 0;
	uint8_t ParamA = 0;
	uint8_t ParamB = 0;
	uint8_t ParamC = 0;
	uint8_t ParamD = 0;
};

// A live particle of a fire texture.
struct FireParticle
{
	int32_t Kind = 0;
	float X = 0.0f;
	float Y = 0.0f;
	float A = 0.0f;
	float B = 0.0f;
	int32_t Heat = 0;
	uint8_t Life = 0;
	int32_t Decay = 0;
};

class UFireTexture : public UFractalTexture
{
	QE_NATIVE_CLASS(UFireTexture)
public:
	using UFractalTexture::UFractalTexture;

	// The output plane of the propagation step, resized to the pixel count on
	// every update.
	Array<uint8_t> ScratchPixels;
	// The cooling table: the pixel value for a sum of four neighbours.
	uint8_t HeatTable[1024] = {};
	// The RenderHeat the table was built for; -1 matches no byte value, so the
	// first update always builds it.
	int32_t CachedRenderHeat = -1;
	Array<FireParticle> Particles;
	// The sparks as loaded.
	Array<FireSpark> Sparks;

	// The fractal load, then the spark count (compact index) and the sparks.
	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
	// Sparks, then particles, then the plane blurred upward through HeatTable.
	// Draws from RuntimeRand. Computes nothing while TextureChanged is set or
	// the plane is empty.
	void UpdateFrame() override;

	// Script properties, through the offsets bound at start-up (PropOffsets_FireTexture).
	// The script array Sparks has no accessor: the member above holds the sparks.
	uint8_t& DrawMode() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.DrawMode); }
	uint8_t& FX_Area() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.FX_Area); }
	uint8_t& FX_AuxSize() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.FX_AuxSize); }
	uint8_t& FX_Frequency() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.FX_Frequency); }
	uint8_t& FX_Heat() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.FX_Heat); }
	uint8_t& FX_HorizSpeed() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.FX_HorizSpeed); }
	uint8_t& FX_Phase() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.FX_Phase); }
	uint8_t& FX_Size() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.FX_Size); }
	uint8_t& FX_VertSpeed() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.FX_VertSpeed); }
	int32_t& NumSparks() { return PropertyRef<int32_t>(this, PropOffsets_FireTexture.NumSparks); }
	int32_t& OldRenderHeat() { return PropertyRef<int32_t>(this, PropOffsets_FireTexture.OldRenderHeat); }
	uint8_t& PenDownX() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.PenDownX); }
	uint8_t& PenDownY() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.PenDownY); }
	uint8_t& RenderHeat() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.RenderHeat); }
	PropertyArray<uint8_t, 1028>& RenderTable() { return PropertyRef<PropertyArray<uint8_t, 1028>>(this, PropOffsets_FireTexture.RenderTable); }
	uint8_t& SparkType() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.SparkType); }
	int32_t& SparksLimit() { return PropertyRef<int32_t>(this, PropOffsets_FireTexture.SparksLimit); }
	uint8_t& StarStatus() { return PropertyRef<uint8_t>(this, PropOffsets_FireTexture.StarStatus); }
	BitfieldBool bRising() { return PropertyBool(this, PropOffsets_FireTexture.bRising); }
};

class UIceTexture : public UFractalTexture
{
	QE_NATIVE_CLASS(UIceTexture)
public:
	using UFractalTexture::UFractalTexture;

	// The two Harry Potter titles: one frame of the ice effect at MaxFrameRate
	// (25 when not positive). Every other game: a copy of SourceTexture when it
	// has the ice texture's size, else every pixel 200.
	void UpdateFrame() override;
	// One frame of the ice effect: the glass's pixel values shift the source's
	// pixels sideways, as the two slide against each other.
	void RenderIce(float step);
	// Advances the panning and the oscillation of the panning style.
	void UpdateIcePosition(float step);

	// Script properties, through the offsets bound at start-up (PropOffsets_IceTexture).
	uint8_t& Amplitude() { return PropertyRef<uint8_t>(this, PropOffsets_IceTexture.Amplitude); }
	int32_t& ForceRefresh() { return PropertyRef<int32_t>(this, PropOffsets_IceTexture.ForceRefresh); }
	uint8_t& Frequency() { return PropertyRef<uint8_t>(this, PropOffsets_IceTexture.Frequency); }
	UObject*& GlassTexture() { return PropertyRef<UObject*>(this, PropOffsets_IceTexture.GlassTexture); }
	uint8_t& HorizPanSpeed() { return PropertyRef<uint8_t>(this, PropOffsets_IceTexture.HorizPanSpeed); }
	template<typename T> decltype(auto) LocalSource() { return PropertyAccess<T>(this, PropOffsets_IceTexture.LocalSource); }
	float& MasterCount() { return PropertyRef<float>(this, PropOffsets_IceTexture.MasterCount); }
	BitfieldBool MoveIce() { return PropertyBool(this, PropOffsets_IceTexture.MoveIce); }
	UObject*& OldGlassTex() { return PropertyRef<UObject*>(this, PropOffsets_IceTexture.OldGlassTex); }
	UObject*& OldSourceTex() { return PropertyRef<UObject*>(this, PropOffsets_IceTexture.OldSourceTex); }
	int32_t& OldUDisplace() { return PropertyRef<int32_t>(this, PropOffsets_IceTexture.OldUDisplace); }
	int32_t& OldVDisplace() { return PropertyRef<int32_t>(this, PropOffsets_IceTexture.OldVDisplace); }
	uint8_t& PanningStyle() { return PropertyRef<uint8_t>(this, PropOffsets_IceTexture.PanningStyle); }
	UObject*& SourceTexture() { return PropertyRef<UObject*>(this, PropOffsets_IceTexture.SourceTexture); }
	float& TickAccu() { return PropertyRef<float>(this, PropOffsets_IceTexture.TickAccu); }
	uint8_t& TimeMethod() { return PropertyRef<uint8_t>(this, PropOffsets_IceTexture.TimeMethod); }
	float& UDisplace() { return PropertyRef<float>(this, PropOffsets_IceTexture.UDisplace); }
	float& UPosition() { return PropertyRef<float>(this, PropOffsets_IceTexture.UPosition); }
	float& VDisplace() { return PropertyRef<float>(this, PropOffsets_IceTexture.VDisplace); }
	float& VPosition() { return PropertyRef<float>(this, PropOffsets_IceTexture.VPosition); }
	uint8_t& VertPanSpeed() { return PropertyRef<uint8_t>(this, PropOffsets_IceTexture.VertPanSpeed); }
};

// One cell of a water height field.
struct WaterCell
{
	float Height = 0.0f;
	float Velocity = 0.0f;
	float SlopeU = 0.0f;
	float SlopeV = 0.0f;
};

class UWaterTexture : public UFractalTexture
{
	QE_NATIVE_CLASS(UWaterTexture)
public:
	using UFractalTexture::UFractalTexture;

	// The current and the next state of the height field.
	Array<WaterCell> WaterBuffers[2];
	// Which of the two buffers is current.
	int32_t CurrentBuffer = 0;

	// One step of the height field: the drops (those outside the field are
	// ignored; at most as many as the Drops array holds), then the ripples.
	void SimulateWater();
	// A step, then the slopes shaded into the plane.
	void UpdateFrame() override;

	// Script properties, through the offsets bound at start-up (PropOffsets_WaterTexture).
	uint8_t& DropType() { return PropertyRef<uint8_t>(this, PropOffsets_WaterTexture.DropType); }
	template<typename T> decltype(auto) Drops() { return PropertyAccess<T>(this, PropOffsets_WaterTexture.Drops); }
	uint8_t& FX_Amplitude() { return PropertyRef<uint8_t>(this, PropOffsets_WaterTexture.FX_Amplitude); }
	uint8_t& FX_Depth() { return PropertyRef<uint8_t>(this, PropOffsets_WaterTexture.FX_Depth); }
	uint8_t& FX_Frequency() { return PropertyRef<uint8_t>(this, PropOffsets_WaterTexture.FX_Frequency); }
	uint8_t& FX_Phase() { return PropertyRef<uint8_t>(this, PropOffsets_WaterTexture.FX_Phase); }
	uint8_t& FX_Radius() { return PropertyRef<uint8_t>(this, PropOffsets_WaterTexture.FX_Radius); }
	uint8_t& FX_Size() { return PropertyRef<uint8_t>(this, PropOffsets_WaterTexture.FX_Size); }
	uint8_t& FX_Speed() { return PropertyRef<uint8_t>(this, PropOffsets_WaterTexture.FX_Speed); }
	uint8_t& FX_Time() { return PropertyRef<uint8_t>(this, PropOffsets_WaterTexture.FX_Time); }
	int32_t& NumDrops() { return PropertyRef<int32_t>(this, PropOffsets_WaterTexture.NumDrops); }
	int32_t& OldWaveAmp() { return PropertyRef<int32_t>(this, PropOffsets_WaterTexture.OldWaveAmp); }
	PropertyArray<uint8_t, 1028>& RenderTable() { return PropertyRef<PropertyArray<uint8_t, 1028>>(this, PropOffsets_WaterTexture.RenderTable); }
	template<typename T> decltype(auto) SourceFields() { return PropertyAccess<T>(this, PropOffsets_WaterTexture.SourceFields); }
	uint8_t& WaterParity() { return PropertyRef<uint8_t>(this, PropOffsets_WaterTexture.WaterParity); }
	PropertyArray<uint8_t, 1536>& WaterTable() { return PropertyRef<PropertyArray<uint8_t, 1536>>(this, PropOffsets_WaterTexture.WaterTable); }
	uint8_t& WaveAmp() { return PropertyRef<uint8_t>(this, PropOffsets_WaterTexture.WaveAmp); }
};

class UWaveTexture : public UWaterTexture
{
	QE_NATIVE_CLASS(UWaveTexture)
public:
	using UWaterTexture::UWaterTexture;

	// Rings travelling outward from the centre with the level time.
	void UpdateFrame() override;

	// The level time the rings follow: TimeSeconds of the engine's current
	// LevelInfo, installed by the code that owns the level; 0 without one.
	static inline float (*LevelTimeSeconds)() = nullptr;

	// Script properties, through the offsets bound at start-up (PropOffsets_WaveTexture).
	uint8_t& BumpMapAngle() { return PropertyRef<uint8_t>(this, PropOffsets_WaveTexture.BumpMapAngle); }
	uint8_t& BumpMapLight() { return PropertyRef<uint8_t>(this, PropOffsets_WaveTexture.BumpMapLight); }
	uint8_t& PhongRange() { return PropertyRef<uint8_t>(this, PropOffsets_WaveTexture.PhongRange); }
	uint8_t& PhongSize() { return PropertyRef<uint8_t>(this, PropOffsets_WaveTexture.PhongSize); }
};

class UWetTexture : public UWaterTexture
{
	QE_NATIVE_CLASS(UWetTexture)
public:
	using UWaterTexture::UWaterTexture;

	// A step, then the source texture's pixels shifted sideways by the slopes,
	// when the source has the wet texture's size.
	void UpdateFrame() override;

	// Script properties, through the offsets bound at start-up (PropOffsets_WetTexture).
	template<typename T> decltype(auto) LocalSourceBitmap() { return PropertyAccess<T>(this, PropOffsets_WetTexture.LocalSourceBitmap); }
	UObject*& OldSourceTex() { return PropertyRef<UObject*>(this, PropOffsets_WetTexture.OldSourceTex); }
	UObject*& SourceTexture() { return PropertyRef<UObject*>(this, PropOffsets_WetTexture.SourceTexture); }
};

class UScriptedTexture : public UTexture
{
	QE_NATIVE_CLASS(UScriptedTexture)
public:
	using UTexture::UTexture;

	// Engine time of the last computed frame; -1 before the first.
	double LastUpdateTime = -1.0;

	// The texture data, then, as the fractal textures, one palettised level of
	// UClamp x VClamp zero bytes in Mipmaps (Mips keep the stored levels, which
	// Save writes back). A clamp of zero or less, or one above
	// UFractalTexture::MaxFractalClamp, raises.
	void Load(ObjectStream* stream) override;

	// Copies SourceTexture over the picture, then raises "RenderTexture" on
	// NotifyActor; before engine version 469 at most one frame per 0.0125 s
	// of the engine's real time.
	void UpdateFrame() override;

	// The drawing operations of the script natives, on level 0. Samples outside
	// the source are clamped to its edge; a source or destination without a
	// level, or of a format other than 0, draws nothing.
	void DrawTile(float x, float y, float xl, float yl, float u, float v, float ul, float vl, UTexture* source, bool masked);
	void DrawTileOpaque(float x, float y, float xl, float yl, float u, float v, float ul, float vl, UTexture* source);
	// Source index 0 is transparent.
	void DrawTileMasked(float x, float y, float xl, float yl, float u, float v, float ul, float vl, UTexture* source);
	// Every non-zero source pixel becomes the palette index.
	void DrawTileColored(float x, float y, float xl, float yl, float u, float v, float ul, float vl, UTexture* source, uint8_t index);
	// Each glyph at its own size, masked; a glyph without a texture neither
	// draws nor advances.
	void DrawText(float x, float y, const std::string& text, UFont* font);
	// As DrawText in the palette index nearest the colour (alpha ignored);
	// nothing without a palette.
	void DrawColoredText(float x, float y, const std::string& text, UFont* font, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
	// The summed glyph widths and the tallest glyph; unchanged without a font.
	void TextSize(const std::string& text, float& xl, float& yl, UFont* font);

	// Script properties, through the offsets bound at start-up (PropOffsets_ScriptedTexture).
	template<typename T> decltype(auto) Junk1() { return PropertyAccess<T>(this, PropOffsets_ScriptedTexture.Junk1); }
	template<typename T> decltype(auto) Junk2() { return PropertyAccess<T>(this, PropOffsets_ScriptedTexture.Junk2); }
	template<typename T> decltype(auto) Junk3() { return PropertyAccess<T>(this, PropOffsets_ScriptedTexture.Junk3); }
	float& LocalTime() { return PropertyRef<float>(this, PropOffsets_ScriptedTexture.LocalTime); }
	UObject*& NotifyActor() { return PropertyRef<UObject*>(this, PropOffsets_ScriptedTexture.NotifyActor); }
	UObject*& SourceTexture() { return PropertyRef<UObject*>(this, PropOffsets_ScriptedTexture.SourceTexture); }
};

// One character cell of a font page.
struct FontCharacter
{
	int32_t StartU = 0;
	int32_t StartV = 0;
	int32_t USize = 0;
	int32_t VSize = 0;
};

// A character found for a code: its page texture and rectangle. The empty
// glyph has no texture and all four numbers 0.
struct FontGlyph
{
	UTexture* Texture = nullptr;
	int32_t StartU = 0;
	int32_t StartV = 0;
	int32_t USize = 0;
	int32_t VSize = 0;
};

struct FontPage
{
	// The page texture; may be the font itself.
	UTexture* Texture = nullptr;
	Array<FontCharacter> Characters;
};

// A font is a texture whichever super class its script class has: an old
// font is itself the texture of its only page.
class UFont : public UTexture
{
	QE_NATIVE_CLASS(UFont)
public:
	UFont(NameString name, UClass* cls, ObjectFlags flags) : UTexture(name, cls, flags)
	{
		CharRemap.max_load_factor(1.0f);
		CharRemap.rehash(8);
	}

	Array<FontPage> Pages;
	// The count stored after the pages.
	int32_t GlyphsPerPage = 0;
	// Code point -> character index, consulted first when RemapEnabled.
	std::unordered_map<uint16_t, uint16_t> CharRemap;
	bool RemapEnabled = false;
	// Built at run time from a system font.
	bool IsNativeFont = false;

	// Older packages store the font as its own texture with one page of
	// characters; newer ones a list of pages, then the remap.
	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// The glyph stored for the code (through CharRemap when RemapEnabled: a code
	// above 0xFFFF or without an entry gives character 32), counting the
	// characters across the pages in order; the empty glyph past the last page.
	FontGlyph FindGlyph(uint32_t code) const;
	// FindGlyph, where a glyph of width 0 counts as missing: a missing lower-case
	// ASCII letter falls back to its upper case, then anything missing to the
	// space. The look-up of all text drawing.
	FontGlyph GetGlyph(uint32_t code) const;
	// Makes this a one-page run-time font of the given characters, looked up
	// through the given code-point map.
	void SetNativeFont(UTexture* texture, Array<FontCharacter>&& characters, std::unordered_map<uint16_t, uint16_t>&& map);
};

// The engine's accumulated real time in seconds: the engine loop sets it once
// per frame, the scripted texture's frame limit reads it. 0 until set.
double EngineRealTime();
void SetEngineRealTime(double seconds);

// The code points of UTF-8 text for glyph look-up, in order; a malformed or cut
// sequence gives '?' for its first byte and decoding goes on at the next.
Array<int32_t> GetTextCodePoints(const std::string& text);

class UPalette : public UObject
{
	QE_NATIVE_CLASS(UPalette)
public:
	using UObject::UObject;

	// 32-bit colours, the bytes R, G, B, A in this order. The script array of
	// the same name is reached through PropOffsets_Palette.Colors.
	Array<uint32_t> Colors;

	// The colour count, then the colours; packages before version 66 store no
	// alpha, and their colours load opaque.
	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// The index of the colour nearest to R, G, B (squared distance, alpha
	// ignored; the earliest of equals); 0 for an empty palette.
	uint8_t BestMatch(uint8_t r, uint8_t g, uint8_t b) const;
};
