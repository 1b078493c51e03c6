/*
 * Finds .dds files below the game's Textures folder and loads them in place of a texture's own
 * pixels. GetTextureOverride is the path through it: it rules out textures that do not qualify,
 * looks the texture's key up in an index of the files and reads the file found there. The index is
 * one shared map filled on the first request. A match needs the file keys and the texture keys to
 * be built alike, as lowercased names joined by forward slashes.
 */
#include "render/textureoverrides.h"

#include "core/logger.h"
#include "core/runninggame.h"
#include "package/package.h"
#include "package/textures.h"
#include "render/renderhost.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace
{
	struct OverrideIndex
	{
		// Kept apart from Files because an empty map is also a valid result: without the flag, a
		// game with no overrides would walk the folder again on each request.
		bool Built = false;
		// Key to path: Textures/Pkg/Group/Wall.dds is filed under pkg/group/wall.
		std::unordered_map<std::string, std::string> Files;
	};

	OverrideIndex& Index()
	{
		static OverrideIndex index;
		return index;
	}

	std::string LowerOverrideKey(std::string text)
	{
		// tolower is defined only for unsigned char values and EOF, so a byte above 127 must not
		// reach it as a negative char.
		for (char& c : text)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		return text;
	}

	uint32_t ReadU32(std::span<const uint8_t> bytes, size_t offset)
	{
		// Lowest byte first, whatever the machine's own order: 00 02 00 00 gives 512. The caller
		// guarantees four bytes from offset on.
		return uint32_t(bytes[offset]) | (uint32_t(bytes[offset + 1]) << 8) | (uint32_t(bytes[offset + 2]) << 16) | (uint32_t(bytes[offset + 3]) << 24);
	}

	std::vector<uint8_t> ReadWholeFile(const std::string& path)
	{
		// Opened at its end, so that tellg gives the size.
		std::ifstream file(std::filesystem::path(path), std::ios::binary | std::ios::ate);
		if (!file)
			return {};
		const std::streamoff size = file.tellg();
		if (size <= 0)
			return {};
		std::vector<uint8_t> bytes(static_cast<size_t>(size));
		file.seekg(0);
		if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
			return {};
		return bytes;
	}
}

const std::unordered_map<std::string, std::string>& GetTextureOverrideIndex()
{
	OverrideIndex& index = Index();
	if (index.Built)
		return index.Files;
	// Set before the walk, so that the early return for a missing folder also counts as built.
	index.Built = true;

	const std::filesystem::path folder = std::filesystem::path(RunningGame().GameFolder) / "Textures";
	std::error_code ec;
	if (!std::filesystem::is_directory(folder, ec))
		return index.Files;

	// A folder that cannot be read partway through ends the walk with what
	// was found so far.
	std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
	for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
	{
		const std::filesystem::directory_entry& entry = *it;
		// A separate error code: an entry that cannot be examined is skipped, while ec, which ends
		// the loop, stays clear.
		std::error_code fileError;
		if (!entry.is_regular_file(fileError))
			continue;
		const std::filesystem::path& path = entry.path();
		if (LowerOverrideKey(path.extension().string()) != ".dds")
			continue;
		std::filesystem::path relative = path.lexically_relative(folder);
		relative.replace_extension();
		// emplace keeps the entry already there, so of two paths that differ only in case the one
		// the walk reaches first wins.
		index.Files.emplace(LowerOverrideKey(relative.generic_string()), path.string());
	}

	if (!index.Files.empty())
		LogMessage("Texture overrides: " + std::to_string(index.Files.size()) + " .dds files in " + folder.string());
	return index.Files;
}

void ResetTextureOverrideIndex()
{
	Index() = OverrideIndex();
}

std::string GetTextureOverrideKey(UTexture* texture)
{
	std::string key = texture->Name.ToString();
	Package* package = texture->Package;
	if (!package)
		return LowerOverrideKey(key);
	// The outers of an export, innermost first, from the package's export
	// table; a damaged table ends the walk.
	const Array<ExportTableEntry>& exports = package->exports;
	const Array<NameTableEntry>& names = package->names;
	const uint64_t index = uint64_t(texture->ExportIndex);
	// The export entry is used only when the package's object list holds this very texture at that
	// index; otherwise the key is just package/name.
	if (texture->ExportIndex >= 0 && index < exports.Count && index < package->objects.size() && package->objects[index] == texture)
	{
		int32_t outer = exports[index].OuterRef;
		// References above zero count from 1, so n means export n - 1, and zero or less ends the
		// walk. The step limit stops a circle of exports that name each other as outer.
		for (uint64_t steps = 0; outer > 0 && uint64_t(outer) <= exports.Count && steps < exports.Count; steps++)
		{
			const int32_t nameIndex = exports[uint64_t(outer) - 1].ObjectName;
			if (nameIndex < 0 || uint64_t(nameIndex) >= names.Count)
				break;
			key = names[uint64_t(nameIndex)].Name.ToString() + "/" + key;
			outer = exports[uint64_t(outer) - 1].OuterRef;
		}
	}
	return LowerOverrideKey(package->GetPackageName().ToString() + "/" + key);
}

bool LoadDDSMips(const std::string& path, TextureFormat& format, Array<TextureMip>& mips)
{
	const std::vector<uint8_t> bytes = ReadWholeFile(path);
	return ReadDDSMips(bytes, format, mips);
}

bool ReadDDSMips(std::span<const uint8_t> bytes, TextureFormat& format, Array<TextureMip>& mips)
{
	// Four bytes of magic and a header of 124 bytes, which states its own length in its first
	// field.
	constexpr size_t HeaderSize = 128;
	if (bytes.size() < HeaderSize || std::memcmp(bytes.data(), "DDS ", 4) != 0 || ReadU32(bytes, 4) != 124)
		return false;

	int32_t blockSize = 0;
	if (std::memcmp(bytes.data() + 84, "DXT1", 4) == 0)
	{
		format = TextureFormat::BC1;
		blockSize = 8;
	}
	else if (std::memcmp(bytes.data() + 84, "DXT3", 4) == 0)
	{
		format = TextureFormat::BC2;
		blockSize = 16;
	}
	else if (std::memcmp(bytes.data() + 84, "DXT5", 4) == 0)
	{
		format = TextureFormat::BC3;
		blockSize = 16;
	}
	else
	{
		return false;
	}

	int32_t height = static_cast<int32_t>(ReadU32(bytes, 12));
	int32_t width = static_cast<int32_t>(ReadU32(bytes, 16));
	// The lower bound also catches values that the cast made negative. The upper bound keeps the
	// largest level at 2048 x 2048 blocks of 16 bytes, 64 MiB.
	if (width < 1 || width > 8192 || height < 1 || height > 8192)
		return false;
	// A count of 0 is read as one level.
	const uint32_t levels = std::max<uint32_t>(ReadU32(bytes, 28), 1);

	mips.Clear();
	size_t offset = HeaderSize;
	for (uint32_t level = 0; level < levels; level++)
	{
		const size_t size = size_t((width + 3) / 4) * size_t((height + 3) / 4) * size_t(blockSize);
		// offset never passes the end, so the subtraction cannot wrap. A file cut short keeps the
		// levels that are complete.
		if (size > bytes.size() - offset)
			break;
		mips.Add(TextureMip());
		TextureMip& mip = mips[mips.Count - 1];
		mip.Width = width;
		mip.Height = height;
		mip.UBits = 0;
		mip.VBits = 0;
		mip.Data.Resize(size);
		std::memcpy(mip.Data.Data, bytes.data() + offset, size);
		// Halving stops at 1, so a larger level count in the header would otherwise go on adding
		// 1x1 levels.
		if (width == 1 && height == 1)
			break;
		width = std::max(width / 2, 1);
		height = std::max(height / 2, 1);
		offset += size;
	}
	return !mips.IsEmpty();
}

bool GetTextureOverride(UTexture* texture, TextureFormat& format, Array<TextureMip>& mips)
{
	if (!RenderHost::Get().IsFixOn("texture-overrides") || !texture || !texture->Package)
		return false;
	if (texture->bRealtime() || texture->bParametric())
		return false;
	if (!texture->Class || texture->GetClassName() != NameString("Texture"))
		return false;
	// Asked for only after the tests above, so the folder is not walked until a texture that
	// qualifies turns up.
	const std::unordered_map<std::string, std::string>& index = GetTextureOverrideIndex();
	if (index.empty())
		return false;
	auto it = index.find(GetTextureOverrideKey(texture));
	if (it == index.end())
		return false;
	if (LoadDDSMips(it->second, format, mips))
		return true;
	LogMessage("Texture overrides: " + it->second + " is not a DXT1/DXT3/DXT5 .dds file, skipped");
	return false;
}
