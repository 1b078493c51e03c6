#include "app/engineclasses.h"
#include "app/netclasses.h"

// The settings objects answer "Class" with their settings section; every
// other property is the object's script property.

std::string UQuorvelClient::GetPropertyAsString(const NameString& name)
{
	if (name == "Class")
		return "class'" + ConfigName + "'";
	return UClient::GetPropertyAsString(name);
}

std::string UQuorvelNetworkDevice::GetPropertyAsString(const NameString& name)
{
	if (name == "Class")
		return "class'" + ConfigName + "'";
	return UNetDriver::GetPropertyAsString(name);
}
