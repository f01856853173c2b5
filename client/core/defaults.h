#pragma once
// The client's fixed values: default identity, connect time-out. Windows-1251 bytes.

#include <chrono>

namespace parvane {

// "Инкогнито": the nickname while the user has chosen none.
inline constexpr char DefaultUserName[] = "\xC8\xED\xEA\xEE\xE3\xED\xE8\xF2\xEE";
inline constexpr char DefaultServerName[] = "127.0.0.1";

// How long a connection attempt to the relay may take before it counts as failed.
inline constexpr std::chrono::milliseconds ConnectTimeout{5000};

} // namespace parvane
