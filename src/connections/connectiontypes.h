#pragma once

// Type numbers of the connection kinds. They are stored in device profiles, so
// they never change; 6, 8 and 9 belong to no kind.
namespace ConnectionTypeKey {
constexpr int Serial = 0;
constexpr int CDM = 1;
constexpr int UDP = 2;
constexpr int TCP = 3;
constexpr int TCP_Relay = 4;
constexpr int LibUSB = 5;
constexpr int HTTP = 7;
constexpr int None = 10;
} // namespace ConnectionTypeKey

// True for the kinds that reach their machine over the network.
constexpr bool IsNetworkConnectionType(int typeKey)
{
    return typeKey == ConnectionTypeKey::UDP || typeKey == ConnectionTypeKey::TCP
        || typeKey == ConnectionTypeKey::TCP_Relay || typeKey == ConnectionTypeKey::HTTP;
}
