/*
 * Builds one table of uploaders indexed by format code, from which GetUploader answers lookups;
 * formats not entered here have no uploader.
 */
#include "render/d3d11textureuploader.h"

namespace
{
	using D3D11UploaderTable = TextureUploaderKinds::Table<D3D11TextureUploader>;

	D3D11UploaderTable MakeD3D11UploaderTable()
	{
		using F = TextureFormat;
		using D = DXGIFormat;
		D3D11UploaderTable table;
		// The table entry takes ownership of the uploader.
		auto add = [&](F format, D3D11TextureUploader* uploader) { table[static_cast<int32_t>(format)].reset(uploader); };
		add(F::P8, new D3D11TextureUploader_P8(D::R8G8B8A8_UNORM));
		add(F::BGRA8_LM, new D3D11TextureUploader_BGRA8_LM(D::R8G8B8A8_UNORM));
		// The number is the data size in bytes: per texel for the simple uploaders, per 4x4 block
		// for BC1.
		add(F::R5G6B5, new D3D11TextureUploader_Simple(2, D::B5G6R5_UNORM));
		add(F::BC1, new D3D11TextureUploader_4x4Block(8, D::BC1_UNORM));
		add(F::RGB8, new D3D11TextureUploader_RGB8(D::R8G8B8A8_UNORM));
		add(F::BGRA8, new D3D11TextureUploader_Simple(4, D::B8G8R8A8_UNORM));
		add(F::RGBA32_F, new D3D11TextureUploader_Simple(16, D::R32G32B32A32_FLOAT));
		return table;
	}
}

const D3D11TextureUploader* D3D11TextureUploader::GetUploader(TextureFormat format)
{
	// Filled once, on the first call; lives until the process ends.
	static const D3D11UploaderTable table = MakeD3D11UploaderTable();
	return TextureUploaderKinds::Find(table, format);
}
