/*
 * Decides whether a table row belongs to this process. It reads Q7_TEST_SHARD once into a
 * zero-based index and a count, and a malformed value ends the process with exit code 2.
 */
#include "tests/support/TestShard.h"

#include <QByteArray>
#include <QList>

#include <cstdio>
#include <cstdlib>

bool inThisShard(int row)
{
    static const auto [index, count] = [] {
        const QList<QByteArray> parts = qgetenv("Q7_TEST_SHARD").split('/');
        bool indexOk = false;
        bool countOk = false;
        const int k = parts.size() == 2 ? parts[0].toInt(&indexOk) : 0;
        const int n = parts.size() == 2 ? parts[1].toInt(&countOk) : 0;
        if (parts.size() == 2 && indexOk && countOk && n >= 1 && k >= 1 && k <= n)
            return std::pair{k - 1, n};
        // A shard that quietly ran every row, or none, would hide a broken registration.
        if (qEnvironmentVariableIsSet("Q7_TEST_SHARD")) {
            std::fprintf(stderr, "Q7_TEST_SHARD must be k/n with 1 <= k <= n\n");
            std::exit(2);
        }
        return std::pair{0, 1};
    }();
    // For 2/3 the index is 1 and the count is 3, so rows 1, 4 and 7 run here.
    return row % count == index;
}
