#pragma once

// Fixture objects of the Deus Ex conversation classes: one hand-laid class
// with every property the conversation fix-ups and the mission look-up read,
// and objects of the native classes over it.

#include "core/gc.h"
#include "core/namestring.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace contest
{
	class ConversationObjects
	{
	public:
		ConversationObjects()
		{
			cls = GC::New<UClass>(NameString("ConFixture"), nullptr, 0);
			for (const char* name : { "eventList", "nextEvent", "giveObject", "checkObject", "conversations", "missions", "Next", "ConObject" })
				Add(GC::New<UObjectProperty>(NameString(name), nullptr, 0), sizeof(UObject*));
			Add(GC::New<UIntProperty>(NameString("missionNumber"), nullptr, 0), 8);
			Add(GC::New<UByteProperty>(NameString("eventType"), nullptr, 0), 8);
			Add(GC::New<UStrProperty>(NameString("ObjectName"), nullptr, 0), sizeof(std::string));
			cls->Alignment = 8;
			cls->StructSize = size;
			cls->PropertyData.Init(cls);
		}

		template<typename T = UObject>
		T* New(const std::string& name)
		{
			T* object = GC::New<T>(NameString(name), cls, 0);
			object->PropertyData.Init(cls);
			return object;
		}

		// An event of the native class T with a type and an object name.
		template<typename T>
		UObject* NewEvent(const std::string& name, uint8_t type, const std::string& objectName = {})
		{
			UObject* event = New<T>(name);
			SetType(event, type);
			*static_cast<std::string*>(event->PropertyValueRefByName(NameString("ObjectName"))) = objectName;
			return event;
		}

		static void SetType(UObject* event, uint8_t type)
		{
			*static_cast<uint8_t*>(event->PropertyValueRefByName(NameString("eventType"))) = type;
		}

		// Links the objects through the property: head.listProperty -> first, then nextProperty.
		static void Link(UObject* head, const char* listProperty, const char* nextProperty, const std::vector<UObject*>& objects)
		{
			UObject* previous = nullptr;
			for (UObject* object : objects)
			{
				if (previous)
					previous->SetObjectPropertyByName(nextProperty, object);
				else
					head->SetObjectPropertyByName(listProperty, object);
				previous = object;
			}
		}

		UClass* cls = nullptr;

	private:
		void Add(UProperty* property, uint32_t bytes)
		{
			property->DataOffset = size;
			cls->Properties.Add(property);
			size += (bytes + 7) / 8 * 8;
		}

		uint32_t size = 0;
	};
}
