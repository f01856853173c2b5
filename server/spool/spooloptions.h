#pragma once
// The relay's limits for files kept for their recipients.

#include <QtGlobal>
#include <chrono>

namespace parvane::spool {

inline constexpr quint64 GiB = quint64(1) << 30;
inline constexpr quint64 MiB = quint64(1) << 20;

struct SpoolOptions {
    quint64 maxFileSize = 2 * GiB;
    quint64 senderQuota = 4 * GiB; // all files of one sending computer at a time
    quint64 totalQuota = 10 * GiB;
    quint64 freeSpaceMargin = 512 * MiB; // never fill the disk closer than this
    std::chrono::seconds keepTime = std::chrono::hours(24 * 7);
};

} // namespace parvane::spool
