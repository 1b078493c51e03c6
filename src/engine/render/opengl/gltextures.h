#pragma once

#include "render/opengl/globjects.h"
#include "render/textureinfo.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class GLRenderDevice;
class GLTextureUploader;

// One cached texture: its GL texture and the mapping values of its last description.
struct GLCachedTexture
{
	std::shared_ptr<GLTexture> Texture;
	// Levels put in front of a small block-compressed texture (0, 1 or 2):
	// the sampler's minimum level of detail.
	int DummyMipmapCount = 0;
	float UScale = 0.0f;
	float VScale = 0.0f;
	float PanU = 0.0f;
	float PanV = 0.0f;
	// 1 / (width x UScale) and 1 / (height x VScale).
	float UMult = 0.0f;
	float VMult = 0.0f;

	// What the GL storage was made for: a description of another size,
	// format or level count gets new storage.
	int32_t AllocatedWidth = 0;
	int32_t AllocatedHeight = 0;
	int32_t AllocatedFormat = -1;
	int32_t AllocatedMips = 0;
	// The size of GL level 0 and the number of GL levels.
	int32_t LevelWidth = 0;
	int32_t LevelHeight = 0;
	int32_t LevelCount = 0;
};

// The texture cache: one GL texture per cache key, a second masked copy for
// palettised textures, and a 1x1 white texture for draws without one.
class GLTextureManager
{
public:
	explicit GLTextureManager(GLRenderDevice* renderer);
	~GLTextureManager();
	GLTextureManager(const GLTextureManager&) = delete;
	GLTextureManager& operator=(const GLTextureManager&) = delete;

	// Never null: the null texture without a description.
	GLCachedTexture* GetTexture(TextureInfo* info, bool masked);
	void Flush();
	void UpdateTextureRegion(TextureInfo* info, int x, int y, int width, int height);

	// The number of entries of each map, for the tests.
	size_t CachedCount(int map) const { return Maps[map].size(); }

private:
	GLCachedTexture* FindEntry(int map, const void* key);

	GLRenderDevice* renderer = nullptr;
	std::unordered_map<const void*, std::unique_ptr<GLCachedTexture>> Maps[2];
	const void* MemoKey[2] = {};
	GLCachedTexture* MemoEntry[2] = {};
	std::unique_ptr<GLCachedTexture> NullTexture;
};

// Converts and uploads texture levels through one growing scratch buffer.
class GLUploadManager
{
public:
	explicit GLUploadManager(GLRenderDevice* renderer) : renderer(renderer) {}

	void UploadTexture(GLCachedTexture* entry, const TextureInfo& info, bool masked);
	void UploadData(GLCachedTexture* entry, const TextureInfo& info, bool masked, const GLTextureUploader* uploader, int firstLevel, int blockSize);
	void UploadTextureRect(GLCachedTexture* entry, const TextureInfo& info, int x, int y, int width, int height);
	// At least count bytes, valid until the next call; grows, never shrinks.
	void* GetUploadBuffer(size_t count);

	const std::vector<uint32_t>& Buffer() const { return UploadBuffer; }

private:
	GLRenderDevice* renderer = nullptr;
	std::vector<uint32_t> UploadBuffer;
};
