// libFuzzer entry point over the package header and its name, import and
// export tables: the input is a package file, opened as a package of a manager
// without a game folder. Opening must give the tables or an error; then every
// export is looked up by name and group as the package's own look-ups do, and
// every import's names and outer chain are followed, each look-up giving an
// answer or an error. No object is created. Each look-up walks the whole
// export table, so only the first and the last exports are looked up. Built
// and run by tools/fuzz.

#include "fuzzsupport.h"

#include "package/package.h"
#include "package/packagemanager.h"

#include <cstdint>
#include <cstdlib>
#include <exception>

namespace
{
	PackageManager& Manager()
	{
		static PackageManager* manager = [] {
			GameLaunchInfo info;
			info.GameExecutableName = "UnrealTournament";
			info.GameName = "Unreal Tournament";
			info.EngineVersion = 469;
			info.MajorPatch = 469;
			info.MinorPatch = 4;
			return new PackageManager(info);
		}();
		return *manager;
	}

	template<typename F>
	void Try(F&& call)
	{
		try
		{
			call();
		}
		catch (const std::exception& e)
		{
			fuzz::Report(e);
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static fuzz::ScratchFile file("Fuzz.u");
	PackageManager& manager = Manager();
	file.Write(data, size);

	fuzz::LogScope log;
	fuzz::HeapScope heap;
	Package* package = nullptr;
	try
	{
		package = NewPackageFromPath(&manager, "Fuzz", file.Path());
	}
	catch (const std::exception& e)
	{
		fuzz::Report(e);
		return 0;
	}

	static const NameString classClass("Class");
	for (uint64_t i = 0; i < package->exports.Count; i++)
	{
		if (i == 24 && package->exports.Count > 32)
			i = package->exports.Count - 8;
		const ExportTableEntry entry = package->GetExport(int32_t(i));
		Try([&] {
			NameString name = package->GetName(entry.ObjectName);
			// Only the class "Class" is matched by names alone; other classes
			// would create objects.
			int32_t found = package->FindObjectReference(classClass, name, NameString(), true);
			if (found < 0 || uint64_t(found) > package->exports.Count)
				std::abort();
			package->FindObjectReference(classClass, name, NameString(), false);
		});
	}
	for (uint64_t i = 0; i < package->imports.Count; i++)
	{
		Try([&] {
			int32_t ref = -int32_t(i) - 1;
			for (int steps = 0; ref != 0 && steps <= int(package->imports.Count); steps++)
			{
				const ImportTableEntry* entry = package->GetImport(ref);
				package->GetName(entry->ClassPackage);
				package->GetName(entry->ClassName);
				package->GetName(entry->ObjectName);
				ref = entry->OuterRef;
			}
		});
	}
	return 0;
}
