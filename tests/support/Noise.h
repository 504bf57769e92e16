#pragma once
// Random bytes for the readers of damaged files: the same bytes on every run.
#include <QByteArray>

namespace testsupport {

inline QByteArray noise(int size, quint32 seed = 2463534242u)
{
    QByteArray bytes;
    bytes.reserve(size);
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes += char(x & 0xFF);
    }
    return bytes;
}

} // namespace testsupport
