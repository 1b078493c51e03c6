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
//   fuzz_seeds package <folder>   for each class whose objects a package of
//                                 the game data holds (models, meshes, fonts,
//                                 textures, sounds, classes...) and the
//                                 scratch game of the package target has, its
//                                 smallest object: the package's tables with
//                                 that one object's data, when under 64 KB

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
#include <map>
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

	// Header, the data of one export (none when keep is -1), name table,
	// export table, import table, as the reader reads them. The other exports
	// keep no data.
	Bytes Tables(const Package& package, int64_t keep = -1, const Bytes& kept = {})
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
		int32_t keptOffset = int32_t(out.size());
		out.insert(out.end(), kept.begin(), kept.end());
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
		for (uint64_t i = 0; i < package.exports.Count; i++)
		{
			const ExportTableEntry& entry = package.exports[i];
			PutIndex(out, entry.ClassRef);
			PutIndex(out, entry.SuperRef);
			PutI32(out, entry.OuterRef);
			PutIndex(out, entry.ObjectName);
			PutI32(out, entry.ObjectFlags);
			if (keep < 0)
			{
				PutIndex(out, entry.SerialSize);
				if (entry.SerialSize > 0)
					PutIndex(out, entry.SerialOffset);
			}
			else if (int64_t(i) == keep)
			{
				PutIndex(out, int32_t(kept.size()));
				PutIndex(out, keptOffset);
			}
			else
			{
				PutIndex(out, 0);
			}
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


	// The packages of the game data, with the manager that reads their tables.
	template<typename F>
	int ForEachDataPackage(F&& visit)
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
				written += visit(*package, entry.path());
			}
			catch (const std::exception& e)
			{
				std::fprintf(stderr, "%s: %s\n", entry.path().c_str(), e.what());
			}
		}
		return written;
	}

	std::string ClassNameOf(const Package& package, const ExportTableEntry& entry)
	{
		if (entry.ClassRef == 0)
			return "Class";
		if (entry.ClassRef < 0)
			return package.GetName(package.GetImport(entry.ClassRef)->ObjectName).ToString();
		return package.GetName(package.GetExport(entry.ClassRef - 1).ObjectName).ToString();
	}

	// The package an imported class comes from: the outermost import of its
	// outer chain; "" for a class the package exports or a damaged chain.
	std::string ClassPackageOf(const Package& package, const ExportTableEntry& entry)
	{
		if (entry.ClassRef >= 0)
			return "";
		const ImportTableEntry* import = package.GetImport(entry.ClassRef);
		for (uint64_t steps = 0; import->OuterRef < 0 && steps < package.imports.Count; steps++)
			import = package.GetImport(import->OuterRef);
		return package.GetName(import->ObjectName).ToString();
	}

	int WriteObjects(const fs::path& folder)
	{
		return ForEachDataPackage([&](const Package& package, const fs::path& path) {
			auto known = [&](const std::string& name) {
				return name == "Core" || name == "Engine" || name == "Fire" || name == "IpDrv" || name == package.GetPackageName().ToString();
			};
			// In a package built on others that the scratch game lacks, the
			// script objects (classes and their fields) would fail to load:
			// only its resources (Engine's, Fire's and IpDrv's classes) are taken.
			bool lacking = false;
			for (const ImportTableEntry& import : package.imports)
			{
				if (import.OuterRef == 0 && !known(package.GetName(import.ObjectName).ToString()))
					lacking = true;
			}
			// The smallest object of each class that the scratch game has (the
			// classes of Core, Engine, Fire and IpDrv, and the package's own).
			std::map<std::string, uint64_t> smallest;
			for (uint64_t i = 0; i < package.exports.Count; i++)
			{
				const ExportTableEntry& entry = package.exports[i];
				if (entry.SerialSize <= 0 || entry.SerialSize > 48 * 1024)
					continue;
				std::string from = ClassPackageOf(package, entry);
				if ((!from.empty() && !known(from)) || (lacking && (from.empty() || from == "Core")))
					continue;
				std::string cls = ClassNameOf(package, entry);
				auto found = smallest.find(cls);
				if (found == smallest.end() || package.exports[found->second].SerialSize > entry.SerialSize)
					smallest[cls] = i;
			}
			std::ifstream file(path, std::ios::binary);
			int written = 0;
			for (const auto& [cls, index] : smallest)
			{
				const ExportTableEntry& entry = package.exports[index];
				Bytes data(size_t(entry.SerialSize));
				file.seekg(entry.SerialOffset);
				file.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
				if (!file)
				{
					file.clear();
					continue;
				}
				Bytes bytes = Tables(package, int64_t(index), data);
				if (bytes.size() > 64 * 1024)
					continue;
				WriteFile(folder / (path.filename().string() + "." + cls + ".unr"), bytes);
				written++;
			}
			return written;
		});
	}

	int WriteTables(const fs::path& folder)
	{
		return ForEachDataPackage([&](const Package& package, const fs::path& path) {
			Bytes bytes = Tables(package);
			if (bytes.size() > 16 * 1024)
				return 0;
			WriteFile(folder / (path.filename().string() + ".tables"), bytes);
			return 1;
		});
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
				if (!cls || !cls->ScriptText)
					continue;
				// Read from the package file when first asked for.
				const std::string& text = cls->ScriptText->GetText();
				if (text.empty() || text.size() > 32 * 1024)
					continue;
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
		std::fprintf(stderr, "usage: fuzz_seeds tables|bytecode|compiler|package <folder>\n");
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
		else if (what == "package")
			written = WriteObjects(folder);
		else
		{
			std::fprintf(stderr, "usage: fuzz_seeds tables|bytecode|compiler|package <folder>\n");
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
