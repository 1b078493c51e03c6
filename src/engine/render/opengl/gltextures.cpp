/*
 * Keeps GL textures by cache key and fills them from the levels of a TextureInfo. GetTexture looks
 * the key up, creates an entry on a miss and hands it to UploadTexture, which makes new storage
 * when size, format or level count differ and then lets UploadData convert and send the levels.
 * UpdateTextureRegion instead replaces a rectangle in the first level of an entry that already
 * exists. The conversions share one scratch buffer, so its contents last until the next request
 * for it. Uploads bind the texture on unit 0 and leave it bound, so callers have to set their own
 * bindings afterwards.
 */
#include "render/opengl/gltextures.h"

#include "package/textures.h"
#include "render/gltextureuploader.h"
#include "render/opengl/glrenderdevice.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace
{
	// The numbers are raw TextureFormat values, so renumbering that enum breaks the test. It has
	// to agree with the uploaders whose PixelFormat is 0, because UploadData tells block formats
	// by that field while the storage size is chosen by this test.
	bool IsBlockCompressed(TextureFormat format)
	{
		const int32_t code = static_cast<int32_t>(format);
		return code == 3 || (code >= 6 && code <= 14);
	}

	// The levels a width x height texture can have, down to 1x1.
	int MaxLevelsFor(int32_t width, int32_t height)
	{
		// The longer side decides: 256 x 64 is halved eight times to reach 1 and so has 9 levels.
		int levels = 1;
		int32_t size = std::max(width, height);
		while (size > 1)
		{
			size >>= 1;
			levels++;
		}
		return levels;
	}

	void FillMapping(GLCachedTexture* entry, const TextureInfo& info)
	{
		entry->UScale = info.UScale;
		entry->VScale = info.VScale;
		entry->PanU = info.Pan.x;
		entry->PanV = info.Pan.y;
		// Factor from texture units to the 0 to 1 range: a USize of 256 with a UScale of 2 gives
		// 1/512. It uses the size in the description, not that of the stored level.
		entry->UMult = 1.0f / (static_cast<float>(info.USize) * info.UScale);
		entry->VMult = 1.0f / (static_cast<float>(info.VSize) * info.VScale);
	}
}

// Makes no GL call. The white texture is created on demand, and renderer->Uploads has to exist by
// the first GetTexture call that uploads.
GLTextureManager::GLTextureManager(GLRenderDevice* renderer) : renderer(renderer)
{
}

GLTextureManager::~GLTextureManager()
{
	Flush();
	NullTexture.reset();
}

// Destroys the cached entries, so pointers handed out by GetTexture become invalid, except the one
// for a null info, which lives until the destructor. The memo holds plain pointers into the maps
// and has to be cleared with them, or FindEntry could return a destroyed entry.
void GLTextureManager::Flush()
{
	Maps[0].clear();
	Maps[1].clear();
	for (int i = 0; i < 2; i++)
	{
		MemoKey[i] = nullptr;
		MemoEntry[i] = nullptr;
	}
}

// Remembers the last lookup in each map, so repeated requests for one key skip the search. A miss
// is remembered as a null entry, which the first test rejects, so a missing key is searched for
// again.
GLCachedTexture* GLTextureManager::FindEntry(int map, const void* key)
{
	if (MemoEntry[map] && MemoKey[map] == key)
		return MemoEntry[map];
	MemoKey[map] = key;
	auto it = Maps[map].find(key);
	MemoEntry[map] = it != Maps[map].end() ? it->second.get() : nullptr;
	return MemoEntry[map];
}

// Returns an entry owned by this manager, creating or refreshing it as needed. A null info gives a
// shared 1x1 white texture, which leaves a colour multiplied by it unchanged.
GLCachedTexture* GLTextureManager::GetTexture(TextureInfo* info, bool masked)
{
	if (!info)
	{
		if (!NullTexture)
		{
			auto entry = std::make_unique<GLCachedTexture>();
			entry->Texture = std::make_shared<GLTexture>();
			gl.ActiveTexture(GL_TEXTURE0);
			gl.BindTexture(GL_TEXTURE_2D, entry->Texture->name);
			renderer->SetObjectLabel(GL_TEXTURE, entry->Texture->name, "TextureManager.NullTexture");
			const uint32_t white = 0xFFFFFFFF;
			gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
			gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, &white);
			// The default maximum level is 1000, and a mipmapping filter would then treat a
			// texture with one level as incomplete.
			gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
			entry->LevelWidth = 1;
			entry->LevelHeight = 1;
			entry->LevelCount = 1;
			NullTexture = std::move(entry);
		}
		return NullTexture.get();
	}

	// The texture's own flag can turn masking on but not off.
	if (info->Texture && info->Texture->bMasked())
		masked = true;
	// Masking changes the upload for P8 alone, so that format may have a separate entry in each
	// map, while the others share one entry in map 0 whatever the caller asks for.
	const int map = (masked && info->Format == TextureFormat::P8) ? 1 : 0;

	GLCachedTexture* entry = FindEntry(map, info->CacheKey);
	if (!entry)
	{
		auto created = std::make_unique<GLCachedTexture>();
		entry = created.get();
		Maps[map][info->CacheKey] = std::move(created);
		// FindEntry has already stored the key with a null entry; filling in the pointer lets the
		// next request hit the memo.
		MemoEntry[map] = entry;
		renderer->Uploads->UploadTexture(entry, *info, map == 1);
	}
	else if (info->bRealtimeChanged)
	{
		// The flag belongs to the caller's description; clearing it keeps the next call from
		// uploading the same pixels again.
		info->bRealtimeChanged = false;
		renderer->Uploads->UploadTexture(entry, *info, map == 1);
	}

	// Done on each call, also on a hit, because scale and pan are not part of the key and can
	// change while the pixels stay the same.
	FillMapping(entry, *info);
	return entry;
}

void GLTextureManager::UpdateTextureRegion(TextureInfo* info, int x, int y, int width, int height)
{
	if (!info)
		return;
	// An entry that was never cached is left alone here; GetTexture uploads the whole texture when
	// it is first asked for.
	GLCachedTexture* entry = FindEntry(0, info->CacheKey);
	if (!entry || !entry->Texture)
		return;
	renderer->Uploads->UploadTextureRect(entry, *info, x, y, width, height);
	// Keeps the next GetTexture call from sending the whole texture again.
	info->bRealtimeChanged = false;
}

// Takes a size in bytes and rounds it up to words of four: 10 bytes need 3 words. The buffer grows
// but is not shrunk here, and growing can move it, so a pointer from an earlier call must not be
// used after a new one.
void* GLUploadManager::GetUploadBuffer(size_t count)
{
	const size_t words = (count + 3) / 4;
	if (UploadBuffer.size() < words)
	{
		// Grows by at least half: with a capacity of 100 words, a request for 110 reserves 150 and
		// one for 400 reserves 400.
		if (UploadBuffer.capacity() < words)
			UploadBuffer.reserve(std::max(UploadBuffer.capacity() + UploadBuffer.capacity() / 2, words));
		UploadBuffer.resize(words, 0);
	}
	return UploadBuffer.data();
}

// Makes storage if the entry has none that fits, then sends the data. Storage that still fits is
// reused, so a refresh keeps the same GL texture.
void GLUploadManager::UploadTexture(GLCachedTexture* entry, const TextureInfo& info, bool masked)
{
	const GLTextureUploader* uploader = GLTextureUploader::GetUploaderFor(info);
	// Storage is made for the first level as it is stored; a texture whose
	// first level does not hold its data has nothing to draw and is white,
	// so that a hostile size never allocates storage no data fills.
	const TextureMip* first = GetCheckedTextureMip(info, 0);
	const bool drawable = uploader && first && info.USize > 0 && info.VSize > 0 && info.USize <= 0x4000 && info.VSize <= 0x4000 && first->Width <= 0x4000 &&
		first->Height <= 0x4000;

	GLenum internalFormat = GL_RGBA8;
	GLenum allocFormat = GL_RGBA;
	GLenum allocType = GL_UNSIGNED_BYTE;
	int32_t width = 1;
	int32_t height = 1;
	int levels = 1;
	if (drawable)
	{
		internalFormat = uploader->InternalFormat;
		// A PixelFormat of 0 marks block formats, which have no pixel transfer format. The
		// defaults above then serve for the allocation, where no pixels are passed.
		if (uploader->PixelFormat != 0)
		{
			allocFormat = uploader->PixelFormat;
			allocType = uploader->PixelType;
		}
		width = first->Width;
		height = first->Height;
		levels = info.NumMips;
	}
	else
	{
		// An uploader may exist for the format although the data is unusable; clearing it sends
		// this case to the white pixel below.
		uploader = nullptr;
	}

	const int blockSize = (drawable && IsBlockCompressed(info.Format)) ? 4 : 0;

	// A description whose size, format or level count changed under the
	// same key gets storage of its own size.
	const int32_t formatCode = drawable ? static_cast<int32_t>(info.Format) : -1;
	if (entry->Texture && (entry->AllocatedWidth != width || entry->AllocatedHeight != height || entry->AllocatedFormat != formatCode || entry->AllocatedMips != levels))
		entry->Texture.reset();

	if (!entry->Texture)
	{
		// These are the sizes before the padding below, because the next call compares them with
		// the unpadded size of the description.
		entry->AllocatedWidth = width;
		entry->AllocatedHeight = height;
		entry->AllocatedFormat = formatCode;
		entry->AllocatedMips = levels;
		entry->DummyMipmapCount = 0;
		// Block formats get a first GL level at least 4 on each side, with the real first level
		// moved down the chain. A 2x8 texture gets 4x16 storage and sits in level 1; a 1x4 texture
		// also gets 4x16 but sits in level 2. With a blockSize of 0 nothing is padded.
		if (width < blockSize || height < blockSize)
		{
			if (width == 1 || height == 1)
			{
				width *= 4;
				height *= 4;
				levels += 2;
				entry->DummyMipmapCount = 2;
			}
			else
			{
				width *= 2;
				height *= 2;
				levels += 1;
				entry->DummyMipmapCount = 1;
			}
		}
		// Levels past 1x1 cannot exist in GL.
		levels = std::min(levels, MaxLevelsFor(width, height));

		entry->Texture = std::make_shared<GLTexture>();
		gl.ActiveTexture(GL_TEXTURE0);
		gl.BindTexture(GL_TEXTURE_2D, entry->Texture->name);
		if (info.Texture)
			renderer->SetObjectLabel(GL_TEXTURE, entry->Texture->name, info.Texture->Name.ToString());
		int32_t w = width;
		int32_t h = height;
		// Each level gets storage without data, so the chain is complete even if UploadData later
		// skips a level.
		for (int i = 0; i < levels; i++)
		{
			if (blockSize == 0)
				gl.TexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(internalFormat), w, h, 0, allocFormat, allocType, nullptr);
			else
				gl.TexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(internalFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
			w = std::max(w / 2, 1);
			h = std::max(h / 2, 1);
		}
		// GL keeps an error until it is read, so one left behind by an earlier call would also
		// show up here.
		if (gl.GetError() != GL_NO_ERROR)
			throw std::runtime_error("UploadTexture failed");
		// Limits sampling to the levels that exist: three levels give a maximum of 2, and the
		// chain need not reach 1x1.
		gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::max(levels - 1, 0));
		// The padded size, from which UploadData and UploadTextureRect work out the size of each
		// level.
		entry->LevelWidth = width;
		entry->LevelHeight = height;
		entry->LevelCount = levels;
	}

	if (uploader)
	{
		UploadData(entry, info, masked, uploader, entry->DummyMipmapCount, blockSize);
	}
	else
	{
		uint32_t* white = static_cast<uint32_t*>(GetUploadBuffer(4));
		*white = 0xFFFFFFFF;
		// Bound again because the block above is skipped when the storage is reused.
		gl.ActiveTexture(GL_TEXTURE0);
		gl.BindTexture(GL_TEXTURE_2D, entry->Texture->name);
		gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
		gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
		if (gl.GetError() != GL_NO_ERROR)
			throw std::runtime_error("UploadWhite failed");
	}
}

void GLUploadManager::UploadData(GLCachedTexture* entry, const TextureInfo& info, bool masked, const GLTextureUploader* uploader, int firstLevel, int blockSize)
{
	gl.ActiveTexture(GL_TEXTURE0);
	gl.BindTexture(GL_TEXTURE_2D, entry->Texture->name);
	// Rows are packed without gaps. With the default alignment of 4, GL would expect a padding
	// byte after each row of three one-byte pixels.
	gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
	for (int i = 0; i < info.NumMips; i++)
	{
		// Only levels whose data passes the length check are taken.
		const TextureMip* mip = GetCheckedTextureMip(info, i);
		if (!mip)
			continue;
		// Skips the leading padded levels: with a DummyMipmapCount of 2 the first mip goes to
		// level 2.
		const int level = firstLevel + i;
		if (level >= entry->LevelCount)
			break;
		const int32_t levelWidth = std::max(entry->LevelWidth >> level, 1);
		const int32_t levelHeight = std::max(entry->LevelHeight >> level, 1);

		// For block formats a side counts as at least one block, so a 2x2 mip is treated as 4x4;
		// otherwise blockSize is 0 and the mip's own size stands.
		const int32_t w = std::max(mip->Width, blockSize);
		const int32_t h = std::max(mip->Height, blockSize);
		// The rectangle converted stays inside the level's own data; for
		// block formats it covers the same whole blocks as w x h.
		const int32_t count = uploader->GetUploadSize(0, 0, mip->Width, mip->Height);
		// The same buffer serves level after level, which works because GL has read the data by
		// the time the upload call returns.
		void* buffer = GetUploadBuffer(static_cast<size_t>(count));
		uploader->UploadRect(buffer, mip, 0, 0, mip->Width, mip->Height, info.Palette, masked);

		if (uploader->PixelFormat != 0)
		{
			// A level whose size does not follow the halving chain cannot go
			// into the storage made for it.
			if (w != levelWidth || h != levelHeight)
				continue;
			gl.TexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, uploader->PixelFormat, uploader->PixelType, buffer);
			if (gl.GetError() != GL_NO_ERROR)
				throw std::runtime_error("UploadData failed");
		}
		else
		{
			// Specified at the GL level's own size, so that the chain of
			// levels stays complete; the blocks are those of w x h.
			if ((levelWidth + 3) / 4 != (w + 3) / 4 || (levelHeight + 3) / 4 != (h + 3) / 4)
				continue;
			// For a 2x2 mip in level 1 of 4x4 storage, w is 4 and levelWidth is 2; both round up
			// to one block, so the level is accepted and specified as 2x2.
			gl.CompressedTexImage2D(GL_TEXTURE_2D, level, uploader->InternalFormat, levelWidth, levelHeight, 0, count, buffer);
			if (gl.GetError() != GL_NO_ERROR)
				throw std::runtime_error("UploadData(compressed) failed");
		}
	}
}

// Replaces part of the first level and leaves the smaller levels as they are. A rectangle or entry
// that does not fit is ignored without an error. The entry must already have a texture, which
// UpdateTextureRegion checks.
void GLUploadManager::UploadTextureRect(GLCachedTexture* entry, const TextureInfo& info, int x, int y, int width, int height)
{
	const GLTextureUploader* uploader = GLTextureUploader::GetUploaderFor(info);
	if (!uploader || info.NumMips < 1 || !info.Mips || x < 0 || y < 0 || width <= 0 || height <= 0)
		return;
	const TextureMip* mip = GetCheckedTextureMip(info, 0);
	// The sums are made in 64 bits, so a large x or y cannot overflow and slip past the bounds
	// test.
	if (!mip || static_cast<int64_t>(x) + width > mip->Width || static_cast<int64_t>(y) + height > mip->Height)
		return;
	// Only storage made for this format at this size takes the rectangle.
	if (entry->AllocatedFormat != static_cast<int32_t>(info.Format) || entry->AllocatedWidth != mip->Width || entry->AllocatedHeight != mip->Height)
		return;
	const int level = entry->DummyMipmapCount;
	if (level >= entry->LevelCount || mip->Width != std::max(entry->LevelWidth >> level, 1) || mip->Height != std::max(entry->LevelHeight >> level, 1))
		return;
	// Block formats take whole blocks: the rectangle starts on a block and
	// ends on one or at the level's edge.
	const bool compressed = uploader->PixelFormat == 0;
	// In a level 10 wide, x = 8 with width 2 passes because it ends at the edge, while x = 4 with
	// width 2 is refused.
	if (compressed && (x % 4 != 0 || y % 4 != 0 || (width % 4 != 0 && x + width != mip->Width) || (height % 4 != 0 && y + height != mip->Height)))
		return;

	const int32_t size = uploader->GetUploadSize(x, y, width, height);
	// The buffer is rounded up to a multiple of 16, so 20 bytes become 32, but GL is given the
	// exact size.
	void* buffer = GetUploadBuffer(static_cast<size_t>((size + 15) / 16 * 16));
	// Not masked, in line with GetTexture, which uploads the entries of map 0 that way.
	uploader->UploadRect(buffer, mip, x, y, width, height, info.Palette, false);
	gl.ActiveTexture(GL_TEXTURE0);
	gl.BindTexture(GL_TEXTURE_2D, entry->Texture->name);
	gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
	// The GL level that holds the first level comes after the leading ones.
	if (compressed)
		gl.CompressedTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, uploader->InternalFormat, size, buffer);
	else
		gl.TexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, uploader->PixelFormat, uploader->PixelType, buffer);
	if (gl.GetError() != GL_NO_ERROR)
		throw std::runtime_error("UploadTextureRect failed");
}

// Called for its side effect: the texture is uploaded ahead of use and the returned entry is
// dropped. Translucent cancels Masked, except when all flag bits are set, which counts as masked
// although Translucent is among them.
void GLRenderDevice::CacheTexture(TextureInfo* texture, uint32_t polyFlags)
{
	const bool masked = (polyFlags & PolyFlags::Masked) && (!(polyFlags & PolyFlags::Translucent) || polyFlags == 0xFFFFFFFF);
	Textures->GetTexture(texture, masked);
}

// A format counts as supported when an uploader is registered for it; the driver is not asked.
bool GLRenderDevice::IsTextureFormatSupported(int format)
{
	return GLTextureUploader::GetUploader(static_cast<TextureFormat>(format)) != nullptr;
}

void GLRenderDevice::UpdateTextureRegion(TextureInfo* texture, int x, int y, int width, int height)
{
	Textures->UpdateTextureRegion(texture, x, y, width, height);
}
