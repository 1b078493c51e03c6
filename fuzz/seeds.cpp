// Writes the fuzz seeds that come from the game data into a folder of the
// build (tools/fuzz runs it; they are never kept in the repository):
//   fuzz_seeds tables <folder>    the header and tables of each package of
//                                 the game data, without the object data
//                                 (offsets kept as they are), when under 16 KB
//   fuzz_seeds bytecode <folder>  the script of every function, state and
//                                 class of Core in its in-memory form, after
//                                 the control byte 0 (bytecode_fuzz.cpp)
//   fuzz_seeds compiler <folder>  the script text of every class of Core,
//                                 Engine, Fire and IpDrv that has one, when
//                                 under 32 KB

#include "fuzzgame.h"

#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "vm/vminstall.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	using Bytes = std::vector<uint8_t>;

	void PutI32(Bytes& out, int32_t value)
	{
		for (int i = 0; i < 4; i++)
			out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
	}

	void PutI16(Bytes& out, int32_t value)
	{
		out.push_back(uint8_t(value));
		out.push_back(uint8_t(uint32_t(value) >> 8));
	}

	void PutIndex(Bytes& out, int32_t value)
	{
		uint8_t bytes[5];
		int count = EncodeCompactIndex(value, bytes);
		out.insert(out.end(), bytes, bytes + count);
	}

	void Patch(Bytes& out, size_t at, int32_t value)
	{
		for (int i = 0; i < 4; i++)
			out[at + i] = uint8_t(uint32_t(value) >> (8 * i));
	}

	void WriteFile(const fs::path& path, const Bytes& bytes)
	{
		std::ofstream file(path, std::ios::binary | std::ios::trunc);
		file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
	}

	// Header, name table, export table, import table, as the reader reads them.
	Bytes Tables(const Package& package)
	{
		Bytes out;
		PutI32(out, int32_t(PackageFormat::Signature));
		PutI16(out, package.version);
		PutI16(out, package.licensee);
		PutI32(out, package.packageFlags);
		PutI32(out, int32_t(package.names.Count));
		PutI32(out, 0);
		PutI32(out, int32_t(package.exports.Count));
		PutI32(out, 0);
		PutI32(out, int32_t(package.imports.Count));
		PutI32(out, 0);
		if (package.version >= 68)
		{
			out.insert(out.end(), package.guid, package.guid + 16);
			PutI32(out, 1);
			PutI32(out, int32_t(package.exports.Count));
			PutI32(out, int32_t(package.names.Count));
		}
		else
		{
			PutI32(out, 0);
			PutI32(out, 0);
		}
		Patch(out, 16, int32_t(out.size()));
		for (const NameTableEntry& entry : package.names)
		{
			const std::string& text = entry.Name.ToString();
			if (package.version >= 64)
				PutIndex(out, int32_t(text.size()) + 1);
			out.insert(out.end(), text.begin(), text.end());
			out.push_back(0);
			PutI32(out, entry.Flags);
		}
		Patch(out, 24, int32_t(out.size()));
		for (const ExportTableEntry& entry : package.exports)
		{
			PutIndex(out, entry.ClassRef);
			PutIndex(out, entry.SuperRef);
			PutI32(out, entry.OuterRef);
			PutIndex(out, entry.ObjectName);
			PutI32(out, entry.ObjectFlags);
			PutIndex(out, entry.SerialSize);
			if (entry.SerialSize > 0)
				PutIndex(out, entry.SerialOffset);
		}
		Patch(out, 32, int32_t(out.size()));
		for (const ImportTableEntry& entry : package.imports)
		{
			PutIndex(out, entry.ClassPackage);
			PutIndex(out, entry.ClassName);
			PutI32(out, entry.OuterRef);
			PutIndex(out, entry.ObjectName);
		}
		return out;
	}

	int WriteTables(const fs::path& folder)
	{
		GameLaunchInfo info = fuzz::ScratchGame::Get().LaunchInfo();
		info.GameFolder.clear();
		PackageManager manager(info);
		int written = 0;
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fuzz::GameDataFolder()))
		{
			std::string extension = entry.path().extension().string();
			if (!entry.is_regular_file() || (extension != ".u" && extension != ".unr" && extension != ".utx" && extension != ".uax"))
				continue;
			try
			{
				Package* package = NewPackageFromPath(&manager, entry.path().stem().string(), entry.path().string());
				Bytes bytes = Tables(*package);
				if (bytes.size() > 16 * 1024)
					continue;
				WriteFile(folder / (entry.path().filename().string() + ".tables"), bytes);
				written++;
			}
			catch (const std::exception& e)
			{
				std::fprintf(stderr, "%s: %s\n", entry.path().c_str(), e.what());
			}
		}
		return written;
	}

	void StartGame()
	{
		InstallNativeSubsystem();
		InstallVmSubsystem();
		InstallNativeClasses();
	}

	int WriteScriptTexts(const fs::path& folder)
	{
		StartGame();
		int written = 0;
		for (const char* name : { "Core", "Engine", "Fire", "IpDrv" })
		{
			Package* package = fuzz::Manager().GetPackage(name);
			package->LoadAllObjects();
			for (UObject* object : package->objects)
			{
				UClass* cls = UObject::TryCast<UClass>(object);
				if (!cls || !cls->ScriptText || cls->ScriptText->Text.empty() || cls->ScriptText->Text.size() > 32 * 1024)
					continue;
				const std::string& text = cls->ScriptText->Text;
				WriteFile(folder / (std::string(name) + "." + cls->Name.ToString() + ".uc"), Bytes(text.begin(), text.end()));
				written++;
			}
		}
		return written;
	}

	int WriteBytecode(const fs::path& folder)
	{
		StartGame();
		Package* core = fuzz::Manager().GetPackage("Core");
		core->LoadAllObjects();
		int written = 0;
		for (UObject* object : core->objects)
		{
			UStruct* owner = UObject::TryCast<UStruct>(object);
			if (!owner || owner->Code.Count == 0 || owner->Code.Count > 4096)
				continue;
			Bytes bytes{ 0 };
			bytes.insert(bytes.end(), owner->Code.Data, owner->Code.Data + owner->Code.Count);
			std::string name = owner->Name.ToString();
			if (owner->OuterStruct)
				name = owner->OuterStruct->Name.ToString() + "." + name;
			WriteFile(folder / ("Core." + name + ".code"), bytes);
			written++;
		}
		return written;
	}
}

int main(int argc, char** argv)
{
	if (argc != 3)
	{
		std::fprintf(stderr, "usage: fuzz_seeds tables|bytecode|compiler <folder>\n");
		return 2;
	}
	std::string what = argv[1];
	fs::path folder = argv[2];
	fs::create_directories(folder);
	try
	{
		int written = 0;
		if (what == "tables")
			written = WriteTables(folder);
		else if (what == "bytecode")
			written = WriteBytecode(folder);
		else if (what == "compiler")
			written = WriteScriptTexts(folder);
		else
		{
			std::fprintf(stderr, "usage: fuzz_seeds tables|bytecode|compiler <folder>\n");
			return 2;
		}
		std::printf("%d %s seeds from the game data in %s\n", written, what.c_str(), folder.c_str());
		// A seed set that comes out empty means something is wrong with the data.
		return written > 0 ? 0 : 1;
	}
	catch (const std::exception& e)
	{
		std::fprintf(stderr, "fuzz_seeds %s: %s\n", what.c_str(), e.what());
		return 1;
	}
}
