// Water, wave and wet textures: a rippling height field excited by the drops
// of the script property Drops, shaded into palette indices (water) or used to
// shift another texture's pixels sideways (wet); and rings that travel
// outward from the centre with the level time (wave).

#include "package/textures.h"

#include "package/uproperty.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
	// A drop as the script array stores it (eight bytes).
	constexpr uint64_t DropBytes = 8;

	// Byte positions of a drop's fields: Type, Depth, X, Y, ParamA to ParamD.
	namespace DropField
	{
		constexpr int Type = 0;
		constexpr int Depth = 1;
		constexpr int X = 2;
		constexpr int Y = 3;
		constexpr int ParamD = 7;
	}

	// The drops of the Drops array: its first element and how many whole drops
	// the array holds inside the property block.
	struct DropList
	{
		uint8_t* First = nullptr;
		uint64_t Count = 0;
	};

	DropList FindDrops(UWaterTexture* texture)
	{
		static const NameString drops("Drops");
		DropList list;
		if (!texture->HasProperty(drops))
			return list;
		UProperty* property = texture->GetProperty(drops);
		const PropertyDataBlock& block = texture->PropertyData;
		uint64_t offset = PropOffsets_WaterTexture.Drops.DataOffset;
		if (offset >= block.Size)
			return list;
		uint64_t bytes = uint64_t(std::max(property->ArrayDimension, 0)) * property->GetElementStride();
		bytes = std::min(bytes, block.Size - offset);
		list.First = static_cast<uint8_t*>(block.Data) + offset;
		list.Count = bytes / DropBytes;
		return list;
	}

	// The sine of the shared 1024-step table, by its truncated index.
	float TableSine(int index)
	{
		return float(std::sin(double(index & 1023) * 2.0 * std::numbers::pi / 1024.0));
	}
}

void UWaterTexture::SimulateWater()
{
	if (Mipmaps.Count == 0)
		return;
	const int W = Mipmaps[0].Width;
	const int H = Mipmaps[0].Height;
	if (W <= 0 || H <= 0)
		return;
	const uint64_t cells = uint64_t(W) * uint64_t(H);
	WaterBuffers[0].Resize(cells);
	WaterBuffers[1].Resize(cells);
	if (CurrentBuffer != 0 && CurrentBuffer != 1)
		CurrentBuffer = 0;
	Array<WaterCell>& current = WaterBuffers[CurrentBuffer];

	int32_t numDrops = NumDrops();
	DropList drops = FindDrops(this);
	uint64_t dropCount = std::min<uint64_t>(numDrops > 0 ? uint64_t(numDrops) : 0, drops.Count);
	for (uint64_t j = 0; j < dropCount; j++)
	{
		uint8_t* drop = drops.First + j * DropBytes;
		// A drop outside the field is ignored (its Depth still turns).
		bool inside = drop[DropField::X] < W && drop[DropField::Y] < H;
		WaterCell* cell = inside ? &current[uint64_t(drop[DropField::Y]) * uint64_t(W) + drop[DropField::X]] : nullptr;
		switch (drop[DropField::Type])
		{
		case 0:
			if (cell)
				cell->Height = float(int(drop[DropField::Depth]) - 128) * 0.003921569f;
			break;
		case 1:
			drop[DropField::Depth] = uint8_t(drop[DropField::Depth] + drop[DropField::ParamD]);
			if (cell)
				cell->Height = std::sin(float(drop[DropField::Depth]) * 0.02453125f);
			break;
		default:
			break;
		}
	}

	const int nextIndex = 1 - CurrentBuffer;
	Array<WaterCell>& next = WaterBuffers[nextIndex];
	for (int y = 0; y < H; y++)
	{
		const WaterCell* row = current.Data + size_t(y) * size_t(W);
		const WaterCell* up = current.Data + size_t(y == 0 ? H - 1 : y - 1) * size_t(W);
		const WaterCell* down = current.Data + size_t(y + 1 == H ? 0 : y + 1) * size_t(W);
		WaterCell* out = next.Data + size_t(y) * size_t(W);
		for (int x = 0; x < W; x++)
		{
			int left = x == 0 ? W - 1 : x - 1;
			int right = x + 1 == W ? 0 : x + 1;
			float h = row[x].Height;
			float l = row[left].Height;
			float r = row[right].Height;
			float u = up[x].Height;
			float d = down[x].Height;
			float a = (r - 2.0f * h + l) * 0.25f + row[x].Velocity + (u - 2.0f * h + d) * 0.25f;
			out[x].Height = (h + a) * 0.999f;
			out[x].Velocity = (a - (h + a) * 0.005f) * 0.998f;
			out[x].SlopeU = (r - l) * 0.5f;
			out[x].SlopeV = (d - u) * 0.5f;
		}
	}
	CurrentBuffer = nextIndex;
}

void UWaterTexture::UpdateFrame()
{
	if (TextureChanged)
		return;
	SimulateWater();
	if (Mipmaps.Count == 0)
		return;
	MipLevel& level = Mipmaps[0];
	const uint64_t cells = uint64_t(std::max(level.Width, 0)) * uint64_t(std::max(level.Height, 0));
	// An empty field, or one whose pixels went missing, has no frame to compute.
	if (cells == 0 || level.Data.Count < cells)
		return;
	const Array<WaterCell>& current = WaterBuffers[CurrentBuffer];
	uint8_t* pixels = level.Data.MutableData();
	for (uint64_t i = 0; i < cells; i++)
	{
		const WaterCell& cell = current[i];
		float s = std::sqrt(0.04f + cell.SlopeU * cell.SlopeU + cell.SlopeV * cell.SlopeV);
		float v = s > 1.1920929e-7f ? std::fabs(0.2f / s) * 255.0f + 128.0f : 128.0f;
		pixels[i] = uint8_t(int(std::clamp(v, 0.0f, 255.0f)));
	}
	TextureChanged = true;
}

void UWaveTexture::UpdateFrame()
{
	if (TextureChanged || Mipmaps.Count == 0)
		return;
	MipLevel& level = Mipmaps[0];
	const int W = level.Width;
	const int H = level.Height;
	if (W <= 0 || H <= 0 || level.Data.Count < uint64_t(W) * uint64_t(H))
		return;
	float time = LevelTimeSeconds ? LevelTimeSeconds() : 0.0f;
	float c = time * 3.0f;
	int cx = W / 2;
	int cy = H / 2;
	float k = 3.0f / float(W);
	uint8_t* pixels = level.Data.MutableData();
	for (int y = 0; y < H; y++)
	{
		for (int x = 0; x < W; x++)
		{
			float dy = float(cy - y);
			float dx = float(cx - x);
			float dist = std::sqrt(dy * dy + dx * dx);
			// The low ten bits of the two's-complement index.
			int64_t index = int64_t((dist * 0.6f - c) * 162.97466f);
			float v = std::max(0.0f, 1.0f - k * dist) * (TableSine(int(index & 1023)) * 0.5f) * 120.0f + 85.0f + 0.5f;
			pixels[size_t(y) * size_t(W) + size_t(x)] = uint8_t(std::clamp(int(v), 0, 255));
		}
	}
	TextureChanged = true;
}

void UWetTexture::UpdateFrame()
{
	if (TextureChanged)
		return;
	SimulateWater();
	TextureChanged = true;
	if (Mipmaps.Count == 0)
		return;
	MipLevel& level = Mipmaps[0];
	const int W = level.Width;
	const int H = level.Height;
	if (W <= 0 || H <= 0 || level.Data.Count < uint64_t(W) * uint64_t(H))
		return;
	UTexture* source = TryCast<UTexture>(SourceTexture());
	if (!source || source->Mipmaps.Count == 0)
		return;
	const MipLevel& from = source->Mipmaps[0];
	if (from.Width != W || from.Height != H || from.Data.Count < uint64_t(W) * uint64_t(H))
		return;
	const Array<WaterCell>& current = WaterBuffers[CurrentBuffer];
	uint8_t* pixels = level.Data.MutableData();
	for (int y = 0; y < H; y++)
	{
		for (int x = 0; x < W; x++)
		{
			size_t i = size_t(y) * size_t(W) + size_t(x);
			float shift = current[i].SlopeU * -0.5f * float(W);
			// Clamped as a float first: a wild slope must not overflow the int.
			float fx = std::clamp(float(x) - std::trunc(shift), 0.0f, float(W - 1));
			if (!(fx >= 0.0f))
				fx = 0.0f;
			int sx = int(fx);
			pixels[i] = from.Data[size_t(y) * size_t(W) + size_t(sx)];
		}
	}
}
