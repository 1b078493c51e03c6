#include "level/actor.h"

#include "core/namestring.h"
#include "core/scriptruntime.h"

void UActor::SetOwner(UActor* newOwner)
{
	if (UObject* oldOwner = Owner())
	{
		ScriptRuntime::Get().CallEventByName(oldOwner, NameString("LostChild"), this);
		// The handler may have changed the owner's list; the first entry of
		// this actor is taken out wherever it is now.
		if (UActor* oldActor = TryCast<UActor>(oldOwner))
		{
			Array<UActor*>& children = oldActor->Children;
			for (uint64_t i = 0; i < children.Count; i++)
			{
				if (children[i] == this)
				{
					for (uint64_t j = i + 1; j < children.Count; j++)
						children[j - 1] = children[j];
					children.Pop();
					break;
				}
			}
		}
	}

	Owner() = newOwner;

	if (newOwner)
	{
		ScriptRuntime::Get().CallEventByName(newOwner, NameString("GainedChild"), this);
		newOwner->Children.Add(this);
	}
}

bool UActor::IsOwnedBy(UActor* actor, UActor* other)
{
	// The owner chain is walked one step at a time. A second pointer, moved
	// up to the walker at every power of two of steps, catches a chain that
	// loops: when the walker meets it, the whole loop has been seen.
	UActor* walker = actor;
	UActor* marker = actor;
	uint64_t steps = 0;
	uint64_t nextJump = 1;
	while (walker)
	{
		if (walker == other)
			return true;
		walker = TryCast<UActor>(walker->Owner());
		if (walker == marker)
			return false;
		if (++steps == nextJump)
		{
			marker = walker;
			nextJump *= 2;
		}
	}
	return false;
}
