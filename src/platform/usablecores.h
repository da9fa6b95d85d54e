#pragma once

// How many processors this process may run on: its affinity mask where the
// system has one (a program started under `taskset -c 0,1` gets 2 however
// many the machine has), else what Qt counts. Always at least 1.
int UsableCores();
