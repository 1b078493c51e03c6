// Route search over the level's path network.
#include "level/pawn.h"

#include "level/actors.h"

void UPawn::ClearPaths()
{
}

bool UPawn::MarkEndPoints()
{
	return false;
}

UNavigationPoint* UPawn::FindNearestNavigationPoint(const vec3& point)
{
	(void)point;
	return nullptr;
}

NavRoute UPawn::SearchPath(UNavigationPoint* goal, int32_t maxItems)
{
	(void)goal;
	(void)maxItems;
	return {};
}

UNavigationPoint* UPawn::SetRouteCache(const NavRoute& route)
{
	return route.Points.empty() ? nullptr : route.Points.front();
}

UActor* UPawn::HandleRoute(const NavRoute& route)
{
	return SetRouteCache(route);
}

UActor* UPawn::FindPathToward(UObject* goal)
{
	(void)goal;
	return nullptr;
}

UActor* UPawn::FindPathTo(const vec3& point)
{
	return FindPathToward(FindNearestNavigationPoint(point));
}
