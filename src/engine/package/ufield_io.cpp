// The stored form of a field: the object's tagged values, then the field it
// extends and the next field of its struct's child list.

#include "package/ufield.h"

#include "package/objectstream.h"
#include "package/objectstreamwriter.h"

void UField::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	SuperField = stream->ReadObject<UField>();
	Next = stream->ReadObject<UField>();
}

void UField::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	stream->WriteObject(SuperField);
	stream->WriteObject(Next);
}
