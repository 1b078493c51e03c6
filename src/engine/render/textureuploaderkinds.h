#pragma once

#include "render/textureconversions.h"
#include "render/textureinfo.h"

#include <cstdint>
#include <map>
#include <memory>

// The uploader kinds that the families of texture uploaders share (the
// Vulkan TextureUploader, GLTextureUploader and D3D11TextureUploader), each a
// class template over the family's base class. A family's uploader of one
// kind is the template given that base, so that each conversion has one
// implementation whatever graphics API names the format it fills. Each kind
// derives directly from the family's base; the constructor takes the kind's
// own values first, then the base's arguments (the format it names).
namespace TextureUploaderKinds
{
	// Uncompressed codes that need no conversion: rows copied as they are.
	template<typename Family>
	class Simple : public Family
	{
	public:
		template<typename... FormatArgs>
		explicit Simple(int32_t bytesPerTexel, FormatArgs... format) : Family(format...), BytesPerTexel(bytesPerTexel) {}

		int32_t GetUploadSize(int32_t, int32_t, int32_t width, int32_t height) const override { return width * height * BytesPerTexel; }
		void UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t*, bool) const override
		{
			TextureConversions::CopyTexelRows(static_cast<uint8_t*>(dst), mip, x, y, width, height, BytesPerTexel);
		}

		const int32_t BytesPerTexel;
	};

	// Block codes with 4x4 blocks: the whole blocks the rectangle touches.
	template<typename Family>
	class Block4x4 : public Family
	{
	public:
		template<typename... FormatArgs>
		explicit Block4x4(int32_t bytesPerBlock, FormatArgs... format) : Family(format...), BytesPerBlock(bytesPerBlock) {}

		int32_t GetUploadSize(int32_t x, int32_t y, int32_t width, int32_t height) const override
		{
			return TextureConversions::BlockRectSize(x, y, width, height, 4, 4, BytesPerBlock);
		}
		void UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t*, bool) const override
		{
			TextureConversions::CopyBlockRows(static_cast<uint8_t*>(dst), mip, x, y, width, height, 4, 4, BytesPerBlock);
		}

		const int32_t BytesPerBlock;
	};

	// Palette indices to the palette's colours, 4 bytes a texel (P8).
	template<typename Family>
	class Paletted : public Family
	{
	public:
		using Family::Family;

		int32_t GetUploadSize(int32_t, int32_t, int32_t width, int32_t height) const override { return width * height * 4; }
		void UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette, bool masked) const override
		{
			TextureConversions::ConvertP8(static_cast<uint8_t*>(dst), mip, x, y, width, height, palette, masked);
		}
	};

	// A conversion that writes 4 bytes a texel from the level alone: the
	// light maps (BGRA8_LM) and the widened three-byte texels (RGB8).
	using FourByteConversion = void (*)(uint8_t* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height);

	template<typename Family, FourByteConversion Convert>
	class Converting : public Family
	{
	public:
		using Family::Family;

		int32_t GetUploadSize(int32_t, int32_t, int32_t width, int32_t height) const override { return width * height * 4; }
		void UploadRect(void* dst, const TextureMip* mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t*, bool) const override
		{
			Convert(static_cast<uint8_t*>(dst), mip, x, y, width, height);
		}
	};

	// A family's selection: its uploaders by format code, owned for the life
	// of the process.
	template<typename Uploader>
	using Table = std::map<int32_t, std::unique_ptr<Uploader>>;

	// The table's uploader of a code, or null when it has none.
	template<typename Uploader>
	const Uploader* Find(const Table<Uploader>& table, TextureFormat format)
	{
		auto it = table.find(static_cast<int32_t>(format));
		return it != table.end() ? it->second.get() : nullptr;
	}
}
