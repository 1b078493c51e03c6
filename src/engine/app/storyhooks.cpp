/*
 * Answers false to each request to perform a queued save.
 */
#include "app/storyhooks.h"

bool StorySave::PerformQueuedSave()
{
	return false;
}
