#pragma once

#include <QString>
#include <algorithm>

namespace bench {

// A bench's arguments after its name, each optional: the `index`-th (from 1) as a count of at
// least one, or as a time in seconds of at least one; `fallback` when it is not given.
inline int countArgument(int argc, char *argv[], int index, int fallback)
{
    return argc > index ? std::max(1, QString::fromLatin1(argv[index]).toInt()) : fallback;
}

inline double secondsArgument(int argc, char *argv[], int index, double fallback)
{
    return argc > index ? std::max(1.0, QString::fromLatin1(argv[index]).toDouble()) : fallback;
}

} // namespace bench
