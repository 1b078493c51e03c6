#pragma once

#include "core/array.h"
#include "core/nativeclassdecl.h"

#include <cstdint>
#include <unordered_map>

// The native sides of the bitmap classes: textures with their mip levels, the
// procedural textures, fonts and palettes. Their loaders fill the containers;
// a new object has every container empty and the initial values given here.

// Bitmap's script properties (Palette, USize, VSize, ...) are all its state.
QE_DECLARE_NATIVE_CLASS(UBitmap, UObject)

// One level of a texture; owns its pixel bytes.
struct MipLevel
{
	int32_t Width = 0;
	int32_t Height = 0;
	int32_t UBits = 0;
	int32_t VBits = 0;
	Array<uint8_t> Data;
};

class UTexture : public UBitmap
{
	QE_NATIVE_CLASS(UTexture)
public:
	using UBitmap::UBitmap;

	// The texture format code.
	int32_t Format = 0;
	// The levels rendering uses: a copy of Mips or CompMips made at load, which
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
};

QE_DECLARE_NATIVE_CLASS(UFractalTexture, UTexture)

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
};

QE_DECLARE_NATIVE_CLASS(UIceTexture, UFractalTexture)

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
};

QE_DECLARE_NATIVE_CLASS(UWaveTexture, UWaterTexture)
QE_DECLARE_NATIVE_CLASS(UWetTexture, UWaterTexture)

class UScriptedTexture : public UTexture
{
	QE_NATIVE_CLASS(UScriptedTexture)
public:
	using UTexture::UTexture;

	// Engine time of the last computed frame; -1 before the first.
	double LastUpdateTime = -1.0;
};

// One character cell of a font page.
struct FontCharacter
{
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
};

class UPalette : public UObject
{
	QE_NATIVE_CLASS(UPalette)
public:
	using UObject::UObject;

	// 32-bit colours, the bytes R, G, B, A in this order.
	Array<uint32_t> Colors;
};
