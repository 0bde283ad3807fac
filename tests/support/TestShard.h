#pragma once

// A test whose table takes minutes is registered with SHARDS n: it then runs as n processes
// side by side, and a whole run waits for the slowest process instead of the sum of its rows.
// Each process is given Q7_TEST_SHARD=k/n and takes every n-th row, from its k-th (from 1).
// Without the variable (a test run by hand) every row is this process's.
bool inThisShard(int row);
