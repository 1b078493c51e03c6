// The natives of script classes InternetLink, TcpLink and UdpLink.
#include "natives/nativeregistrars.h"

void RegisterInternetLinkNatives()
{
}

void RegisterTcpLinkNatives()
{
}

void RegisterUdpLinkNatives()
{
}
