// ctest-program: own (the thread sanitizer build runs its walks on their own)
// The scripts of a package's structs walked ahead on a thread of their own: a
// package built byte by byte, loaded with the scripts walked ahead and without,
// must give the same structs; a script the thread cannot walk fails the load as
// it always did, and a script walked from other bytes is never taken.
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagestream.h"
#include "package/scriptprescan.h"
#include "package/ufield.h"
#include "vm/bytecode.h"
#include "vm/scriptruntime.h"

#include "packagefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace pkgtest;

namespace
{
	enum Names
	{
		None,
		Core,
		PackageName,
		ClassName,
		ObjectName,
		FunctionName,
		ModClass,
		Answer,
		Framed,
		Broken,
		Short,
	};

	// A function record: its state frame (when it has one), an empty tagged
	// list, no super or next field, the friendly name, the code, then the
	// function's own fields.
	Bytes FunctionRecord(int32_t friendlyName, int32_t next, const Bytes& code, int32_t declaredSize, bool stateFrame)
	{
		Bytes out;
		if (stateFrame)
		{
			PutIndex(out, 0); // function
			PutIndex(out, 0); // state
			PutI32(out, 0); // probe mask
			PutI32(out, 0);
			PutI32(out, 0); // latent action
		}
		PutIndex(out, 0); // tagged list: None
		PutIndex(out, 0); // super field
		PutIndex(out, next);
		PutIndex(out, 0); // script text
		PutIndex(out, 0); // children
		PutIndex(out, friendlyName);
		PutI32(out, 3); // line
		PutI32(out, 0); // text position
		PutI32(out, declaredSize);
		PutBytes(out, code);
		PutI16(out, 0); // native index
		PutU8(out, 0); // operator precedence
		PutI32(out, 0); // function flags
		return out;
	}

	// HasStateFrame, as an export's flags hold it.
	constexpr int32_t StateFrameFlag = 0x2000000;

	// QeMod: the class QeModClass with functions whose code is given, each
	// declaring its size or the size given.
	struct ModFunction
	{
		int32_t Name;
		Bytes Code;
		bool StateFrame = false;
		int32_t DeclaredSize = -1;
	};

	Fixture ModPackage(const std::vector<ModFunction>& functions, const std::vector<std::string>& moreNames = {})
	{
		Fixture mod;
		mod.Names = { "None", "Core", "Package", "Class", "Object", "Function", "QeModClass", "Answer", "Framed", "Broken", "Short" };
		mod.Names.insert(mod.Names.end(), moreNames.begin(), moreNames.end());
		mod.Imports = {
			{ Core, PackageName, 0, Core },
			{ Core, ClassName, -1, ObjectName },
			{ Core, ClassName, -1, FunctionName },
		};
		FixtureExport cls;
		cls.SuperRef = -2;
		cls.Name = ModClass;
		cls.Data = ClassRecord(-2, 0, 2, ModClass); // its children: the first function
		mod.Exports.push_back(cls);
		for (size_t i = 0; i < functions.size(); i++)
		{
			const ModFunction& function = functions[i];
			FixtureExport e;
			e.ClassRef = -3;
			e.OuterRef = 1;
			e.Name = function.Name;
			e.Flags = function.StateFrame ? StateFrameFlag : 0;
			// The next field: the function after it (exports count from 1, the class first).
			const int32_t next = i + 1 < functions.size() ? int32_t(i) + 3 : 0;
			const int32_t size = function.DeclaredSize >= 0 ? function.DeclaredSize : int32_t(function.Code.size());
			e.Data = FunctionRecord(function.Name, next, function.Code, size, function.StateFrame);
			mod.Exports.push_back(e);
		}
		return mod;
	}

	// return 42;
	const Bytes ReturnAnswer = { 0x04, 0x1D, 42, 0, 0, 0, 0x04, 0x0B };
	// return QeModClass.Answer (an object constant, an operand the loader looks up); end.
	const Bytes ReturnObject = { 0x04, 0x20, 0x02, 0x04, 0x0B };

	// What a loaded function is, for comparing two loads.
	struct LoadedFunction
	{
		std::vector<uint8_t> Code;
		std::vector<uint8_t> Stored;
		size_t Statements = 0;
		bool operator==(const LoadedFunction&) const = default;
	};

	class ScriptPrescanTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			InstallScriptRuntime();
			InstallNativeSubsystem();
			InstallNativeClasses();
		}

		~ScriptPrescanTest() override { ScriptPrescan::SetEnabled(defaultSetting); }

		// The manager over a Core of the manager's native classes alone and the mod.
		std::unique_ptr<PackageManager> Manager(const Fixture& mod)
		{
			auto manager = std::make_unique<PackageManager>(UT469());
			Fixture core;
			core.Names = { "None" };
			for (const auto& [name, fixture] : { std::pair<std::string, const Fixture&>{ "Core", core }, { "QeMod", mod } })
			{
				std::filesystem::path path = scratch / (name + ".u");
				WriteFile(path, fixture.Build());
				manager->AddPackageFile(NameString(name), path.string());
			}
			return manager;
		}

		// The package opened, its scripts walked ahead and waited for when asked.
		static Package* Open(PackageManager& manager, bool walkedAhead)
		{
			ScriptPrescan::SetEnabled(walkedAhead);
			Package* package = manager.GetPackage(NameString("QeMod"), NameString());
			if (walkedAhead)
			{
				EXPECT_NE(package->scriptPrescan, nullptr);
				if (package->scriptPrescan)
					package->scriptPrescan->WaitUntilDone();
			}
			else
			{
				EXPECT_EQ(package->scriptPrescan, nullptr);
			}
			return package;
		}

		static LoadedFunction Loaded(UClass* cls, const char* name)
		{
			LoadedFunction loaded;
			UFunction* function = cls->FindFunction(name);
			EXPECT_NE(function, nullptr) << name;
			if (!function)
				return loaded;
			loaded.Code.assign(function->Code.begin(), function->Code.end());
			loaded.Stored.assign(function->RawScript.begin(), function->RawScript.end());
			ScriptRuntime::Get().WaitForScriptsQuietly();
			if (function->Bytecode)
				loaded.Statements = function->Bytecode->Statements.Count;
			return loaded;
		}

		qetest::ScratchFolder scratch{ "qe-scriptprescan" };
		const bool defaultSetting = ScriptPrescan::Enabled();
	};

	TEST_F(ScriptPrescanTest, ScriptsWalkedAheadAreTakenAndLoadAsTheLoaderWalksThem)
	{
		const Fixture mod = ModPackage({ { Answer, ReturnAnswer }, { Framed, ReturnObject, true, 8 } });
		std::optional<std::vector<LoadedFunction>> first;
		for (bool walkedAhead : { false, true })
		{
			SCOPED_TRACE(walkedAhead ? "walked ahead" : "walked by the loader");
			auto manager = Manager(mod);
			Package* package = Open(*manager, walkedAhead);
			// Both functions, the one with a state frame too; the class has no script.
			if (walkedAhead)
			{
				EXPECT_EQ(package->scriptPrescan->ReadyCount(), 2u);
			}
			const uint64_t takenBefore = ScriptPrescan::ScriptsTaken();
			UClass* cls = package->GetUClass(NameString("QeModClass"));
			ASSERT_NE(cls, nullptr);
			package->LoadAllObjects();
			std::vector<LoadedFunction> loaded = { Loaded(cls, "Answer"), Loaded(cls, "Framed") };
			EXPECT_EQ(ScriptPrescan::ScriptsTaken() - takenBefore, walkedAhead ? 2u : 0u);
			if (walkedAhead)
			{
				EXPECT_EQ(package->scriptPrescan->ReadyCount(), 0u);
			}

			EXPECT_EQ(loaded[0].Code, std::vector<uint8_t>(ReturnAnswer.begin(), ReturnAnswer.end()));
			EXPECT_EQ(loaded[0].Stored, loaded[0].Code);
			// The object constant's index widened to four bytes; the stored bytes as they were.
			EXPECT_EQ(loaded[1].Code, std::vector<uint8_t>({ 0x04, 0x20, 0x02, 0, 0, 0, 0x04, 0x0B }));
			EXPECT_EQ(loaded[1].Stored, std::vector<uint8_t>(ReturnObject.begin(), ReturnObject.end()));
			EXPECT_EQ(loaded[0].Statements, 2u);
			EXPECT_EQ(loaded[1].Statements, 2u);
			if (first)
			{
				EXPECT_EQ(loaded, *first);
			}
			else
			{
				first = loaded;
			}
		}
	}

	TEST_F(ScriptPrescanTest, AScriptTheThreadCannotWalkFailsTheLoadAsBefore)
	{
		struct Case
		{
			const char* What;
			ModFunction Function;
			std::string Error;
		};
		const Case cases[] = {
			{ "an unknown token", { Broken, { 0x04, 0x03, 0x0B } }, "Unknown script bytecode token encountered: 3 at code offset 1 of QeMod.QeModClass.Broken" },
			{ "tokens making more code than declared", { Short, ReturnAnswer, false, 4 },
				"Bytecode load failed: QeMod.QeModClass.Short declares 4 bytes of script, its tokens make 6" },
			// The tokens go on into the function's fields and past the export's end.
			{ "tokens cut short by the export's end", { Short, ReturnAnswer, false, 200 }, "Unexpected end of file" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			const Fixture mod = ModPackage({ { Answer, ReturnAnswer }, c.Function });
			std::optional<std::string> first;
			for (bool walkedAhead : { false, true })
			{
				SCOPED_TRACE(walkedAhead ? "walked ahead" : "walked by the loader");
				auto manager = Manager(mod);
				Package* package = Open(*manager, walkedAhead);
				// Answer alone was walked.
				if (walkedAhead)
				{
					EXPECT_EQ(package->scriptPrescan->ReadyCount(), 1u);
				}
				std::string error;
				try
				{
					package->LoadAllObjects();
				}
				catch (const std::exception& e)
				{
					error = e.what();
				}
				EXPECT_NE(error.find(c.Error), std::string::npos) << error;
				error = error.substr(0, error.find('\n'));
				if (first)
				{
					EXPECT_EQ(error, *first);
				}
				else
				{
					first = error;
				}
				manager->pendingLoads = Array<UObject*>();
			}
		}
	}

	TEST_F(ScriptPrescanTest, AScriptWalkedFromOtherBytesIsNotTaken)
	{
		auto manager = Manager(ModPackage({ { Answer, ReturnAnswer } }));
		Package* package = Open(*manager, true);
		ASSERT_EQ(package->scriptPrescan->ReadyCount(), 1u);
		const int32_t answerExport = 1;
		const ExportTableEntry& entry = package->GetExport(answerExport);
		// The place the script begins at: its export's start, plus the
		// tagged list, the five indices and the three integers before it.
		const uint8_t* scriptStart = package->fileBytes->Data.get() + entry.SerialOffset + 6 + 12;

		// Bytes of another owner, at the same address.
		auto otherOwner = std::make_shared<int>(0);
		std::shared_ptr<const uint8_t> otherBytes(otherOwner, scriptStart);
		PrescannedScript script;
		EXPECT_FALSE(package->scriptPrescan->Take(answerExport, otherBytes, scriptStart, int32_t(ReturnAnswer.size()), script));
		// Given up: the loader walks it itself, to the same code.
		EXPECT_EQ(package->scriptPrescan->ReadyCount(), 0u);
		const uint64_t takenBefore = ScriptPrescan::ScriptsTaken();
		package->LoadAllObjects();
		EXPECT_EQ(ScriptPrescan::ScriptsTaken(), takenBefore);
		LoadedFunction loaded = Loaded(package->GetUClass(NameString("QeModClass")), "Answer");
		EXPECT_EQ(loaded.Code, std::vector<uint8_t>(ReturnAnswer.begin(), ReturnAnswer.end()));
	}

	TEST_F(ScriptPrescanTest, ALoadRacingTheThreadGetsEveryScriptRight)
	{
		// Many functions, loaded at once while the thread walks them: each
		// script is taken walked, or walked by the loader where it came first.
		std::vector<ModFunction> functions;
		std::vector<std::string> names;
		for (int i = 0; i < 300; i++)
		{
			names.push_back("F" + std::to_string(i));
			functions.push_back({ Short + 1 + i, i % 2 ? ReturnAnswer : ReturnObject, i % 3 == 0, i % 2 ? -1 : 8 });
		}
		auto manager = Manager(ModPackage(functions, names));
		ScriptPrescan::SetEnabled(true);
		Package* package = manager->GetPackage(NameString("QeMod"), NameString());
		ASSERT_NE(package->scriptPrescan, nullptr);
		UClass* cls = package->GetUClass(NameString("QeModClass"));
		ASSERT_NE(cls, nullptr);
		package->LoadAllObjects();
		for (int i = 0; i < 300; i++)
		{
			SCOPED_TRACE(names[size_t(i)]);
			LoadedFunction loaded = Loaded(cls, names[size_t(i)].c_str());
			if (i % 2)
				EXPECT_EQ(loaded.Code, std::vector<uint8_t>(ReturnAnswer.begin(), ReturnAnswer.end()));
			else
				EXPECT_EQ(loaded.Stored, std::vector<uint8_t>(ReturnObject.begin(), ReturnObject.end()));
		}
		// Nothing is left walked and not taken once the loads are over.
		package->scriptPrescan->WaitUntilDone();
		EXPECT_EQ(package->scriptPrescan->ReadyCount(), 0u);
	}
}
