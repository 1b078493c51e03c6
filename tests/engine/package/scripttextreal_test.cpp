// ctest-labels: gamedata
// The script texts of the game data's classes are left in their package files
// when the classes load and read when first asked for: each one read late is
// the text a load that copies it at once gives.
#include "core/file.h"
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"

#include "gamedata.h"
#include "realgame.h"
#include "scriptpackages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace
{
	TEST(ScriptTextReal, TextsReadLateEqualTextsReadAtOnce)
	{
		std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
		if (!real)
			QE_GAMEDATA_UNAVAILABLE();
		PackageManager& manager = real->Start();
		enginetest::ScriptPackages scripts = enginetest::LoadScriptPackages(manager, real->GameFolder());

		size_t texts = 0, bytes = 0, packages = 0;
		for (const enginetest::ScriptPackageLoad& load : scripts.Loads)
		{
			if (!load.Loaded)
				continue;
			SCOPED_TRACE(load.Name);
			Package* package = load.Loaded;
			Array<uint8_t> file = File::ReadAllBytes(package->GetPath());
			packages++;
			for (UObject* object : package->objects)
			{
				UClass* cls = UObject::TryCast<UClass>(object);
				if (!cls || !cls->ScriptText || cls->Package != package)
					continue;
				UTextBuffer* late = cls->ScriptText;
				SCOPED_TRACE(late->GetPathName());
				// Nothing of it was copied while the class loaded.
				EXPECT_TRUE(late->TextPending());
				EXPECT_TRUE(late->Text.empty());

				// The same export loaded from a copy of its bytes, which copies its text.
				const ExportTableEntry& entry = package->GetExport(late->ExportIndex);
				ASSERT_GT(entry.SerialSize, 0);
				ASSERT_LE(uint64_t(entry.SerialOffset) + uint64_t(entry.SerialSize), file.Count);
				std::unique_ptr<uint8_t[]> data(new uint8_t[size_t(entry.SerialSize)]);
				std::memcpy(data.get(), file.Data + entry.SerialOffset, size_t(entry.SerialSize));
				ObjectStream stream(package, std::move(data), entry.SerialOffset, entry.SerialSize, late->Name, late->Class);
				UTextBuffer* atOnce = GC::New<UTextBuffer>(late->Name, late->Class, ObjectFlags(0));
				atOnce->Load(&stream);
				EXPECT_FALSE(atOnce->TextPending());
				ASSERT_FALSE(atOnce->Text.empty());

				EXPECT_EQ(late->GetText(), atOnce->Text);
				EXPECT_FALSE(late->TextPending());
				EXPECT_FALSE(late->Unreadable);
				EXPECT_EQ(late->Pos, atOnce->Pos);
				EXPECT_EQ(late->Top, atOnce->Top);
				texts++;
				bytes += atOnce->Text.size();
			}
		}
		std::cout << "compared " << texts << " script texts (" << bytes << " bytes) of " << packages << " packages\n";
		// The data's script packages that load, and their classes' texts.
		EXPECT_EQ(packages, 9u);
		EXPECT_EQ(texts, 269u);
		EXPECT_GT(bytes, 1000000u);
	}
}
