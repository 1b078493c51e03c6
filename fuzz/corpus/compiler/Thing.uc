//=============================================================================
// A class of our own, with a bit of every construct.
//=============================================================================
class Thing extends Actor
	native
	config(User);

#exec Texture Import File=Textures\Thing.pcx Name=Thing

const Limit = 10;

enum EMode
{
	MODE_Off,
	MODE_On
};

struct Pair
{
	var() int A, B;
	var string Label;
};

var() config int Count;
var bool bOn, bOff;
var Pair Pairs[4];
var array<int> Items;
var class<Actor> Kind;
var EMode Mode;

replication
{
	reliable if (Role == ROLE_Authority)
		Count, Mode;
}

native final function int NativeThing(int A, optional float B);

function int Sum(int A, int B)
{
	local int i, Total;

	for (i = 0; i < A; i++)
	{
		if (i % 2 == 0)
			Total += i;
		else if (i > Limit)
			break;
		else
			continue;
	}
	while (Total > 100)
		Total /= 2;
	do
	{
		Total--;
	} until (Total < 50);
	switch (Mode)
	{
	case MODE_Off:
		Total = -Total;
		break;
	default:
		Total = Total * B ** 2;
	}
	foreach AllActors(class'Actor', Other)
		Total++;
	Pairs[0].A = Total;
	Items.Length = 3;
	return Total;
}

simulated event Tick(float DeltaTime)
{
	Super.Tick(DeltaTime);
	Log("tick" @ DeltaTime $ "s" @ vect(1,2,3) @ rot(0,16384,0));
}

static final operator(16) float Times(float A, Pair B)
{
	return A * B.A;
}

state Waiting
{
	ignores Touch;

	function BeginState()
	{
		SetTimer(1.0, true);
	}

Begin:
	Sleep(1.0);
	Goto('Begin');
}

auto state Idle extends Waiting
{
Begin:
	GotoState('Waiting');
	Stop;
}

defaultproperties
{
	Count=3
	bOn=True
	Pairs(0)=(A=1,B=2,Label="one")
	Items(0)=5
	Kind=Class'Engine.Actor'
	Mode=MODE_On
}
