#include "deusex/consys.h"

void BuildConListItems(UActor* actor)
{
	(void)actor;
}
