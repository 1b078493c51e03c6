#pragma once

#include "package/propertyoffset.h"

// The bound properties of the statistics logs, the IpDrv links and the UPak path iterators.
// One table per script class, one member per property name, in binding order;
// the process-wide instances start unbound and are bound once at start-up.

// Engine.StatLog
struct PropertyOffsets_StatLog
{
	PropertyOffset Context;
	PropertyOffset DecoderRingURL;
	PropertyOffset GameCreator;
	PropertyOffset GameCreatorURL;
	PropertyOffset GameName;
	PropertyOffset LocalBatcherParams;
	PropertyOffset LocalBatcherURL;
	PropertyOffset LocalLogDir;
	PropertyOffset LocalStandard;
	PropertyOffset LocalStatsURL;
	PropertyOffset LogInfoURL;
	PropertyOffset LogVersion;
	PropertyOffset TimeStamp;
	PropertyOffset WorldBatcherParams;
	PropertyOffset WorldBatcherURL;
	PropertyOffset WorldLogDir;
	PropertyOffset WorldStandard;
	PropertyOffset WorldStatsURL;
	PropertyOffset bWorld;
	PropertyOffset bWorldBatcherError;
};
inline PropertyOffsets_StatLog PropOffsets_StatLog;

// Engine.StatLogFile
struct PropertyOffsets_StatLogFile
{
	PropertyOffset LogAr;
	PropertyOffset StatLogFile;
	PropertyOffset StatLogFinal;
	PropertyOffset bWatermark;
};
inline PropertyOffsets_StatLogFile PropOffsets_StatLogFile;

// IpDrv.InternetLink
struct PropertyOffsets_InternetLink
{
	PropertyOffset DataPending;
	PropertyOffset LinkMode;
	PropertyOffset Port;
	PropertyOffset PrivateResolveInfo;
	PropertyOffset ReceiveMode;
	PropertyOffset RemoteSocket;
	PropertyOffset Socket;
};
inline PropertyOffsets_InternetLink PropOffsets_InternetLink;

// IpDrv.UdpLink
struct PropertyOffsets_UdpLink
{
	PropertyOffset BroadcastAddr;
};
inline PropertyOffsets_UdpLink PropOffsets_UdpLink;

// IpDrv.TcpLink
struct PropertyOffsets_TcpLink
{
	PropertyOffset AcceptClass;
	PropertyOffset LinkState;
	PropertyOffset RemoteAddr;
	PropertyOffset SendFIFO;
};
inline PropertyOffsets_TcpLink PropOffsets_TcpLink;

// UPak.PathNodeIterator
struct PropertyOffsets_PathNodeIterator
{
	PropertyOffset NodePath;
	PropertyOffset NodeCount;
	PropertyOffset NodeIndex;
	PropertyOffset NodeCost;
	PropertyOffset NodeStart;
};
inline PropertyOffsets_PathNodeIterator PropOffsets_PathNodeIterator;

// UPak.PawnPathNodeIterator
struct PropertyOffsets_PawnPathNodeIterator
{
	PropertyOffset Pawn;
};
inline PropertyOffsets_PawnPathNodeIterator PropOffsets_PawnPathNodeIterator;
