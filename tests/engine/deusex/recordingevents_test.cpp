// Events raised by name on objects of classes that no package holds (as the
// window classes of the stand-in packages are in memory) reach recording
// handlers bound by name, whose actions answer through out floats.
#include "level/scriptevents.h"

#include "package/properties.h"
#include "package/ufield.h"
#include "vm/vminstall.h"

#include "eventhandlers.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
	// Makes an object outside any package. Its property data must be set up from the class before
	// the object is used, as the constructor call alone does not do that here.
	UObject* NewObjectOf(UClass* cls, const char* name)
	{
		UObject* object = GC::New<UObject>(NameString(name), cls, ObjectFlags(0));
		object->PropertyData.Init(cls);
		return object;
	}
}

TEST(DeusExRecordingEvents, ByNameWithObjectsAndOutFloats)
{
	// Both must be installed before any event is raised by name.
	InstallVmSubsystem();
	InstallLevelScriptRuntime();
	UClass* cls = GC::New<UClass>(NameString("QeStandInWindow"), nullptr, ObjectFlags(0));
	cls->PropertyData.Init(cls);
	UObject* parent = NewObjectOf(cls, "Parent");
	UObject* child = NewObjectOf(cls, "Child");

	// Both handlers write to this one log, so it also keeps the order of the events across them.
	auto log = std::make_shared<enginetest::EventLog>();
	enginetest::RecordingHandler added(cls, "ChildAdded", enginetest::NewEventSignature("ChildAdded", { { "Child", "ObjectProperty" } }), log);
	// The third entry, true, marks an out parameter. The first float is overwritten and the second
	// added to, which proves that the handler sees the caller's value as well as changing it: 20 +
	// 2.5 gives 22.5, while 10 becomes 120.
	enginetest::RecordingHandler query(cls, "ParentRequestedPreferredSize",
		enginetest::NewEventSignature("ParentRequestedPreferredSize",
			{ { "bWidthSpecified", "BoolProperty" }, { "preferredWidth", "FloatProperty", true }, { "bHeightSpecified", "BoolProperty" }, { "preferredHeight", "FloatProperty", true } }),
		log, [](UObject*, ExpressionValue* values) {
			enginetest::OutFloat(values[1]) = 120.0f;
			enginetest::OutFloat(values[3]) += 2.5f;
		});

	// Lower case on purpose: event names ignore case, and the log shows the name as the handler
	// was bound, "ChildAdded".
	CallEventByName(parent, NameString("childadded"), { ExpressionValue::FromObject(child) });
	// A reference to a C++ float needs a property that tells its type; this one belongs to no
	// class and serves both floats.
	UFloatProperty* floatRef = GC::New<UFloatProperty>(NameString("FloatRef"), nullptr, ObjectFlags(0));
	float width = 10.0f;
	float height = 20.0f;
	CallEventByName(child, NameString("ParentRequestedPreferredSize"),
		{ ExpressionValue::FromBool(false), ExpressionValue::PropertyRef(&width, floatRef), ExpressionValue::FromBool(true), ExpressionValue::PropertyRef(&height, floatRef) });
	// An event without a handler reaches nothing.
	CallEventByName(child, NameString("ChildRemoved"), { ExpressionValue::FromObject(parent) });

	ASSERT_EQ(log->size(), 2u);
	EXPECT_EQ((*log)[0].Object, parent);
	EXPECT_EQ((*log)[0].Handler, "QeStandInWindow.ChildAdded");
	ASSERT_EQ((*log)[0].Args.size(), 1u);
	EXPECT_EQ((*log)[0].Args[0].ToObject(), child);
	EXPECT_EQ((*log)[1].Object, child);
	ASSERT_EQ((*log)[1].Args.size(), 4u);
	EXPECT_FALSE((*log)[1].Args[0].ToBool());
	EXPECT_TRUE((*log)[1].Args[2].ToBool());
	EXPECT_EQ(width, 120.0f);
	EXPECT_EQ(height, 22.5f);
}
