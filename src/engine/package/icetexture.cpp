// The ice texture: a source texture seen through rippled glass. The glass's
// pixel values shift the source's pixels sideways while the two slide against
// each other. The two Harry Potter titles compute the effect; every other game
// shows the source texture as it is.

#include "package/textures.h"

#include "core/runninggame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
	constexpr float DefaultIceFrameRate = 25.0f;
	// The fixed step of TimeMethod 0: one frame at 120 frames a second.
	constexpr float FixedIceStep = 0.008333334f;
	constexpr uint8_t NoSourceValue = 200;

	// A position truncated toward zero; one no int32 holds (not a number, or
	// far out after a long pan) wraps to 0, which the masks reduce anyway.
	int32_t TruncatePosition(float value)
	{
		if (!(std::fabs(value) < 2147483520.0f))
			return 0;
		return int32_t(value);
	}

	// ForceRefresh is a whole 32-bit word in the classes that declare it as an
	// int; where it is a bool sharing its word, only its own bit is touched.
	bool GetForceRefresh(UIceTexture* ice)
	{
		uint32_t mask = PropOffsets_IceTexture.ForceRefresh.BitfieldMask;
		uint32_t word = uint32_t(ice->ForceRefresh());
		return mask == 1 ? word != 0 : (word & mask) != 0;
	}

	void SetForceRefresh(UIceTexture* ice, bool value)
	{
		uint32_t mask = PropOffsets_IceTexture.ForceRefresh.BitfieldMask;
		int32_t& word = ice->ForceRefresh();
		if (mask == 1)
			word = value ? 1 : 0;
		else
			word = int32_t(value ? (uint32_t(word) | mask) : (uint32_t(word) & ~mask));
	}

	// The texture as a layer of a W x H ice texture: not the ice itself, with a
	// level 0 of that size holding all its pixels; null otherwise.
	UTexture* IceLayer(UIceTexture* ice, UObject* reference, int32_t width, int32_t height)
	{
		UTexture* texture = UObject::TryCast<UTexture>(reference);
		if (!texture || texture == ice || texture->Mipmaps.Count == 0)
			return nullptr;
		const MipLevel& level = texture->Mipmaps[0];
		if (level.Width != width || level.Height != height || level.Data.Count < uint64_t(width) * uint64_t(height))
			return nullptr;
		return texture;
	}

	bool IsPowerOfTwo(int32_t value)
	{
		return value > 0 && (value & (value - 1)) == 0;
	}
}

void UIceTexture::UpdateFrame()
{
	if (RunningGame().IsHarryPotter())
	{
		float rate = MaxFrameRate();
		if (!(rate > 0.0f))
			rate = DefaultIceFrameRate;
		RenderIce(1.0f / rate);
		return;
	}

	if (TextureChanged)
		return;
	if (Mipmaps.Count != 0)
	{
		MipLevel& level = Mipmaps[0];
		UTexture* source = TryCast<UTexture>(SourceTexture());
		uint64_t pixels = uint64_t(std::max(level.Width, 0)) * uint64_t(std::max(level.Height, 0));
		bool copy = source && source->Mipmaps.Count != 0 && source->Mipmaps[0].Width == level.Width &&
			source->Mipmaps[0].Height == level.Height && source->Mipmaps[0].Data.Count >= pixels && level.Data.Count >= pixels;
		if (copy)
		{
			const uint8_t* from = source->Mipmaps[0].Data.Data;
			uint8_t* to = level.Data.MutableData();
			for (uint64_t i = 0; i < pixels; i++)
				to[i] = from[i];
		}
		else
		{
			std::fill(level.Data.begin(), level.Data.end(), NoSourceValue);
		}
	}
	TextureChanged = true;
}

void UIceTexture::RenderIce(float step)
{
	if (Mipmaps.Count == 0)
		return;
	MipLevel& level = Mipmaps[0];
	const int32_t width = level.Width;
	const int32_t height = level.Height;
	if (width < 8 || height < 8 || !IsPowerOfTwo(width) || !IsPowerOfTwo(height))
		return;
	if (level.Data.Count < uint64_t(width) * uint64_t(height))
		return;

	UTexture* source = IceLayer(this, SourceTexture(), width, height);
	UTexture* glass = IceLayer(this, GlassTexture(), width, height);
	if (!source || !glass)
		return;

	if (source != OldSourceTex())
	{
		Palette() = source->Palette();
		SetForceRefresh(this, true);
	}
	OldSourceTex() = source;
	if (glass != OldGlassTex())
		SetForceRefresh(this, true);
	OldGlassTex() = glass;

	UpdateIcePosition(TimeMethod() != 0 ? step : FixedIceStep);

	int32_t u = TruncatePosition(UPosition());
	int32_t v = TruncatePosition(VPosition());
	if (u == OldUDisplace() && v == OldVDisplace() && !GetForceRefresh(this))
		return;
	OldUDisplace() = u;
	OldVDisplace() = v;

	const uint32_t uMask = uint32_t(width - 1);
	const uint32_t vMask = uint32_t(height - 1);
	const uint32_t uShift = uint32_t(u) & uMask;
	const uint32_t vShift = uint32_t(v) & vMask;
	const uint8_t* src = source->Mipmaps[0].Data.Data;
	const uint8_t* glassPixels = glass->Mipmaps[0].Data.Data;
	uint8_t* dest = level.Data.MutableData();

	if (MoveIce())
	{
		// The glass slides over a still source.
		for (uint32_t y = 0; y < uint32_t(height); y++)
		{
			const uint8_t* glassRow = glassPixels + uint64_t((vShift + y) & vMask) * uint32_t(width);
			const uint8_t* srcRow = src + uint64_t(y) * uint32_t(width);
			uint8_t* destRow = dest + uint64_t(y) * uint32_t(width);
			for (uint32_t x = 0; x < uint32_t(width); x++)
			{
				uint32_t g = glassRow[(uShift + x) & uMask];
				destRow[x] = srcRow[((x + g) & 0xFF) & uMask];
			}
		}
	}
	else
	{
		// The source slides under still glass.
		for (uint32_t y = 0; y < uint32_t(height); y++)
		{
			const uint8_t* glassRow = glassPixels + uint64_t(y) * uint32_t(width);
			const uint8_t* srcRow = src + uint64_t((vShift + y) & vMask) * uint32_t(width);
			uint8_t* destRow = dest + uint64_t(y) * uint32_t(width);
			for (uint32_t x = 0; x < uint32_t(width); x++)
			{
				uint32_t g = glassRow[x];
				destRow[x] = srcRow[(((uShift & 0xFF) + g + x) & 0xFF) & uMask];
			}
		}
	}

	SetForceRefresh(this, false);
	TextureChanged = true;
}

void UIceTexture::UpdateIcePosition(float step)
{
	float& masterCount = MasterCount();
	masterCount += step * 120.0f;
	float m = masterCount;

	UDisplace() -= float(int32_t(HorizPanSpeed()) - 128) * step * 2.0f;
	VDisplace() += float(int32_t(VertPanSpeed()) - 128) * step * 2.0f;

	float t = float(int32_t(Frequency()) + 1) * m;
	float a = float(int32_t(Amplitude()) + 1);
	float uDisplace = UDisplace();
	float vDisplace = VDisplace();

	switch (PanningStyle())
	{
	case 0:
		UPosition() = uDisplace;
		VPosition() = vDisplace;
		break;
	case 1:
		UPosition() = uDisplace + std::trunc(std::sin(t * 0.0012f) * a);
		VPosition() = vDisplace + std::trunc(std::cos(t * 0.0012f) * a);
		break;
	case 2:
		UPosition() = uDisplace + std::trunc(std::sin(t * 0.0012f) * a);
		VPosition() = vDisplace + std::trunc(std::cos(t * 0.0011f) * a);
		break;
	case 3:
		UPosition() = uDisplace + std::trunc(std::sin(t * 0.0012f) * a * 0.5f);
		VPosition() = vDisplace;
		break;
	case 4:
		UPosition() = uDisplace;
		VPosition() = vDisplace + std::trunc(std::cos(t * 0.0012f) * a * 0.5f);
		break;
	default:
		// Styles 5 and up leave the positions as they are.
		break;
	}
}
