#include "render/renderclasses.h"

std::string UQuorvelRenderDevice::GetPropertyAsString(const NameString& name)
{
	if (name == "Class")
		return "class'" + ConfigName + "'";
	return URenderDevice::GetPropertyAsString(name);
}
