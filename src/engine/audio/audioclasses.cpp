#include "audio/audioclasses.h"

std::string UQuorvelAudioDevice::GetPropertyAsString(const NameString& name)
{
	if (name == "Class")
		return "class'" + ConfigName + "'";
	return UAudioSubsystem::GetPropertyAsString(name);
}
